// The behaviour base and the enemy calls of the AI stand-in (aibehaviour.h,
// enemy.h), over the framework's game events and the rope: no enemy exists
// yet, so the calls keep what they are told; scripts run as script tasks.
#include "enemy.h"
#include "scripttask.h"
#include "fysxrope.h"
#include "gameevents.h"

void AiBehaviour::FindById(const std::uint32_t *eventId, void *data) {
    if (data != nullptr && behaviourId_ != 0 && *eventId == behaviourId_) {
        static_cast<AiBehaviourQuery *>(data)->answer = this;
    }
}

void AiBehaviourSetName(AiBehaviour *behaviour, const char *name) {
    ResubscribeGameEventByName(behaviour, &behaviour->behaviourId_, name);
}

void AiBehaviourClearName(AiBehaviour *behaviour) {
    UnsubscribeGameEvent(behaviour, &behaviour->behaviourId_);
    behaviour->behaviourId_ = 0;
}

bool Cenemy1::RequestBehaviour(std::uint32_t behaviourId) {
    if (behaviourId == 0 || behaviourId == currentBehaviourId) {
        return false;
    }
    requestedBehaviourId = behaviourId;
    return true;
}

void Cenemy1::ResetMovement() { movementReset = true; }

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
