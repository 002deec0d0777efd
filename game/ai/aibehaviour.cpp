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

void SwitchBehaviour(Cenemy1 *enemy, AiBehaviour *behaviour) {
    if (enemy == nullptr || behaviour == nullptr) {
        return;
    }
    if (TaskCurrent() != 0) {
        // Killing the task from inside itself would cut the caller short.
        enemy->pendingSwitch = behaviour;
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
    if (behaviour->Enter(enemy) != 0) {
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
    if (lookup.answer == nullptr || lookup.answer == enemy->currentBehaviour) {
        return 0;
    }
    enemy->currentBehaviourId = behaviourId;
    SwitchBehaviour(enemy, lookup.answer);
    return 1;
}
