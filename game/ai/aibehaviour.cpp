// The behaviour base: names, searches and the switch between behaviours.
#include "aibehaviour.h"

#include "enemy.h"
#include "fwlog.h"
#include "gameevents.h"
#include "scripttask.h"

AiLookup *AiLookupOf(void *data, AiLookupKind kind) {
    AiLookup *lookup = static_cast<AiLookup *>(data);
    if (lookup == nullptr || lookup->tag != AiLookup::kTag || lookup->kind != kind) {
        return nullptr;
    }
    return lookup;
}

void AiBehaviour::FindById(const std::uint32_t *eventId, void *data) {
    AiLookup *lookup = AiLookupOf(data, AI_LOOKUP_BEHAVIOUR);
    if (lookup != nullptr && behaviourId_ != 0 && *eventId == behaviourId_) {
        lookup->answer = this;
    }
}

void AiBehaviour::OnTargetRegained(Cenemy1 *enemy) {
    enemy->ReactToStimulus(ENEMY_STIMULUS_TARGET_REGAINED, nullptr);
}

void AiBehaviour::OnTargetLost(Cenemy1 *enemy) {
    enemy->ReactToStimulus(ENEMY_STIMULUS_TARGET_LOST, nullptr);
}

int AiBehaviour::Enter(Cenemy1 *enemy) {
    EnemyReleaseCover(enemy);
    enemy->movementStatus = ENEMY_MOVE_IDLE;
    return 1;
}

void AiBehaviourSetName(AiBehaviour *behaviour, const char *name) {
    ResubscribeGameEventByName(behaviour, &behaviour->behaviourId_, name);
}

void AiBehaviourClearName(AiBehaviour *behaviour) {
    UnsubscribeGameEvent(behaviour, &behaviour->behaviourId_);
    behaviour->behaviourId_ = 0;
}

namespace {

// Meta behaviours switch on from inside their Enter, so one switch may run
// a chain of them; level data can close the chain into a loop (a strategy
// change whose next behaviour changes the cover group, whose next one
// changes the strategy again). The chain ends at this many switches within
// one: the enemy stays in the behaviour it last entered.
constexpr int kMostNestedSwitches = 16;
int nestedSwitches = 0;

bool SwitchesLoop(const Cenemy1 *enemy) {
    if (nestedSwitches < kMostNestedSwitches) {
        return false;
    }
    LogPrintf(LOG_WARNING, "Cenemy1 %d: behaviours switch on to each other in a loop; the switch stops",
              static_cast<int>(enemy->Index()));
    return true;
}

} // namespace

void SwitchBehaviour(Cenemy1 *enemy, AiBehaviour *behaviour) {
    if (enemy == nullptr || behaviour == nullptr) {
        return;
    }
    if (TaskCurrent() != 0) {
        // Killing the task from inside itself would cut the caller short.
        enemy->pendingSwitch = behaviour;
        return;
    }
    if (SwitchesLoop(enemy)) {
        return;
    }
    if (TaskIsAlive(enemy->taskHandle) && enemy->taskHandle > 0) {
        TaskKill(&enemy->taskHandle);
    }
    if (enemy->currentBehaviour != nullptr) {
        enemy->currentBehaviour->Exit(enemy);
    }
    AiBehaviour *old = enemy->currentBehaviour;
    enemy->currentBehaviour = behaviour;
    ++nestedSwitches;
    const int entered = behaviour->Enter(enemy);
    --nestedSwitches;
    if (entered != 0) {
        enemy->previousBehaviour = old;
    }
}

int SwitchBehaviourById(Cenemy1 *enemy, std::uint32_t behaviourId) {
    if (enemy == nullptr || behaviourId == 0) {
        return 0;
    }
    if (TaskCurrent() != 0) {
        enemy->RequestBehaviour(behaviourId);
        return 0;
    }
    AiLookup lookup(AI_LOOKUP_BEHAVIOUR);
    SendGameEvent(&behaviourId, &lookup);
    if (lookup.answer == nullptr || lookup.answer == enemy->currentBehaviour || SwitchesLoop(enemy)) {
        return 0;
    }
    enemy->currentBehaviourId = behaviourId;
    SwitchBehaviour(enemy, lookup.answer);
    return 1;
}
