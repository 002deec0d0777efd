// The enemy's calls that behaviours, strategies and the rope use (enemy.h):
// requests, strategy changes and behaviour scripts as script tasks.
#include "enemy.h"
#include "scripttask.h"
#include "fysxrope.h"
#include "gameevents.h"

bool Cenemy1::RequestBehaviour(std::uint32_t behaviourId) {
    if (behaviourId == 0 || behaviourId == currentBehaviourId) {
        return false;
    }
    requestedBehaviourId = behaviourId;
    return true;
}

void Cenemy1::ApplyPendingChange() {
    if (pendingSwitch != nullptr) {
        AiBehaviour *behaviour = pendingSwitch;
        pendingSwitch = nullptr;
        SwitchBehaviour(this, behaviour);
    }
    if (requestedBehaviourId != 0) {
        const std::uint32_t behaviourId = requestedBehaviourId;
        requestedBehaviourId = 0;
        ResetMovement();
        SwitchBehaviourById(this, behaviourId);
    }
}

void Cenemy1::ResetMovement() { movementReset = true; }

void Cenemy1::ReactToStimulus(std::int32_t stimulus, const Vector3 *point) {
    if (currentStrategy != nullptr) {
        currentStrategy->ApplyStimulus(this, stimulus, point);
    }
}

void Cenemy1::ResetStrategy(std::uint32_t strategyId) {
    currentStrategy = &defaultStrategy;
    delayedStimulus = -1;
    if (strategyId == 0) {
        return;
    }
    AiLookup lookup(AI_LOOKUP_STRATEGY);
    SendGameEvent(&strategyId, &lookup);
    if (lookup.foundStrategy != nullptr) {
        currentStrategy = lookup.foundStrategy;
    }
}

void EnemyReleaseCover(Cenemy1 *enemy) { enemy->coverPoint = nullptr; }

namespace {

// What a behaviour script task starts with; copied before its first yield.
struct BehaviourScriptStart {
    AiBehaviourScript script;
    Cenemy1 *enemy;
    void *data;
};

void BehaviourScriptTask(TaskStartRecord *start) {
    const BehaviourScriptStart begin = *static_cast<BehaviourScriptStart *>(start->data);
    begin.script(begin.enemy, begin.data);
}

} // namespace

int Cenemy1::StartBehaviourScript(AiBehaviourScript script, void *data) {
    if (!active || TaskIsAlive(taskHandle) || script == nullptr || TaskPoolLow() != 0) {
        return 0;
    }
    BehaviourScriptStart begin = {script, this, data};
    taskHandle = TaskSpawn(BehaviourScriptTask, &begin, nullptr);
    return taskHandle > 0 ? taskHandle : 0;
}

void Cenemy1::SlideDownRope(FysxRope *rope, float target) {
    if (rope != nullptr) {
        position = rope->GetPointAt(target);
    }
}
