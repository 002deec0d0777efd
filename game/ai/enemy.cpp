// The enemy's calls that behaviours, strategies and the rope use (enemy.h):
// requests, strategy changes and behaviour scripts as script tasks.
#include "enemy.h"

#include <cstring>

#include "enemyrank.h"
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
    if (actionRunning) {
        return;
    }
    // A change ends whatever the old script did, a throw included: the arm
    // holds no grenade for a later hit to drop.
    if (pendingSwitch != nullptr) {
        AiBehaviour *behaviour = pendingSwitch;
        pendingSwitch = nullptr;
        throwingGrenade = false;
        SwitchBehaviour(this, behaviour);
    }
    if (pendingStrategy) {
        pendingStrategy = false;
        requestedBehaviourId = 0;
        throwingGrenade = false;
        ResetStrategy(strategyId);
        SwitchBehaviourById(this, initialBehaviourId);
        return;
    }
    if (requestedBehaviourId != 0) {
        const std::uint32_t behaviourId = requestedBehaviourId;
        requestedBehaviourId = 0;
        throwingGrenade = false;
        ResetMovement();
        SwitchBehaviourById(this, behaviourId);
    }
}

void Cenemy1::ResetStrategy(std::uint32_t strategyId) {
    // A new plan starts from a standstill: no walk of the old one goes on.
    ResetMovement();
    UnsubscribeStrategyEvents();
    currentStrategy = &defaultStrategy;
    delayedStimulus = -1;
    if (strategyId != 0) {
        AiLookup lookup(AI_LOOKUP_STRATEGY);
        SendGameEvent(&strategyId, &lookup);
        if (lookup.foundStrategy != nullptr) {
            currentStrategy = lookup.foundStrategy;
        }
    }
    SubscribeStrategyEvents();
}

void Cenemy1::SubscribeStrategyEvents() {
    for (int k = 0; k < 3; ++k) {
        const std::uint32_t id = currentStrategy != nullptr ? currentStrategy->eventId[k] : 0;
        strategyEventId[k] = id;
        // An id named twice is subscribed once: each delivery already
        // checks every slot.
        bool earlier = false;
        for (int j = 0; j < k; ++j) {
            earlier = earlier || strategyEventId[j] == id;
        }
        if (id != 0 && !earlier) {
            SubscribeGameEvent(this, &strategyEventId[k]);
        }
    }
}

void Cenemy1::UnsubscribeStrategyEvents() {
    for (std::uint32_t &id : strategyEventId) {
        // The enemy holds one subscription per id: one it hears for another
        // reason too (its activation event, an own event) stays.
        if (id != 0 && !HearsBesidesStrategy(id)) {
            UnsubscribeGameEvent(this, &id);
        }
        id = 0;
    }
}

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
    if (state != ENEMY_STATE_ACTIVE || TaskIsAlive(taskHandle) || script == nullptr || TaskPoolLow() != 0) {
        return 0;
    }
    BehaviourScriptStart begin = {script, this, data};
    taskHandle = TaskSpawn(BehaviourScriptTask, &begin, nullptr);
    return taskHandle > 0 ? taskHandle : 0;
}

bool EnemySuccessorName(const char *name, char *out, std::size_t size) {
    if (out == nullptr || size == 0) {
        return false;
    }
    out[0] = '\0';
    if (name == nullptr) {
        return false;
    }
    if (name[0] == '_') {
        ++name;
    }
    std::size_t stem = std::strlen(name);
    while (stem > 0 && name[stem - 1] >= '0' && name[stem - 1] <= '9') {
        --stem;
    }
    const char *digits = name + stem;
    std::size_t digitCount = std::strlen(digits);
    // The number plus one, added as text so that no count of digits
    // overflows; "" counts as 0.
    char number[256];
    if (digitCount + 2 > sizeof number) {
        return false;
    }
    number[0] = '0';
    std::memcpy(number + 1, digits, digitCount);
    std::size_t length = digitCount + 1;
    number[length] = '\0';
    std::size_t at = length;
    while (at > 0) {
        --at;
        if (number[at] == '9') {
            number[at] = '0';
        } else {
            ++number[at];
            break;
        }
    }
    const char *sum = number[0] == '0' && length > 1 ? number + 1 : number;
    const std::size_t sumLength = std::strlen(sum);
    if (1 + stem + sumLength + 1 > size) {
        return false;
    }
    out[0] = '_';
    std::memcpy(out + 1, name, stem);
    std::memcpy(out + 1 + stem, sum, sumLength + 1);
    return true;
}
