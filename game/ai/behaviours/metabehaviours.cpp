// The meta behaviours changeStrategy, changeCoverGroup and lastBehavior.
#include "metabehaviours.h"

#include <new>

#include "commandpacketreader.h"
#include "enemy.h"
#include "entityclassregistration.h"
#include "gameevents.h"

namespace {

// Builds first and applies the commands afterwards, since they reach the virtual ApplyCommand.
// Null means the allocation failed.
template <class T>
CCommandHandler *CreateMetaBehaviour(const CCommandPacket &packet) {
    T *made = new (std::nothrow) T();
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

const CEntityClassRegistration changeStrategyRegistration("changeStrategy", CreateMetaBehaviour<changeStrategy>);
const CEntityClassRegistration changeCoverGroupRegistration("changeCoverGroup",
                                                            CreateMetaBehaviour<changeCoverGroup>);
const CEntityClassRegistration lastBehaviorRegistration("lastBehavior", CreateMetaBehaviour<lastBehavior>);

// Only command 0 means the same for each MetaBehaviour; the other numbers belong to the two
// classes below.
enum MetaBehaviourCommand : std::uint32_t {
    META_NAME = 0,
    META_TARGET_NAME = 1,  // the strategy or the cover group
    META_NEXT_BEHAVIOUR = 2,
};

} // namespace

// Takes the name back, so that it no longer leads to a destroyed behaviour.
MetaBehaviour::~MetaBehaviour() {
    AiBehaviourClearName(this);
}

// Handles only entries that have text. Classes with number commands read the section a second time
// themselves, and commands a class does not know end in its ApplyCommand without effect.
void MetaBehaviour::ApplySection(const CCommandPacket &packet, const char *className) {
    for (CCommandPacketReader r(packet, className); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const char *text = e.GetString();
        if (text == nullptr) {
            continue;
        }
        if (e.GetCommand() == META_NAME) {
            AiBehaviourSetName(this, text);
        } else {
            ApplyCommand(e.GetCommand(), text);
        }
    }
}

void changeStrategy::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == META_TARGET_NAME) {
        GameEventIdFromName(&strategyId, text);
    } else if (command == META_NEXT_BEHAVIOUR) {
        GameEventIdFromName(&nextBehaviourId, text);
    }
}

int changeStrategy::Enter(Cenemy1 *enemy) {
    // The strategy is set before the switch, so the next behaviour is entered under the new one.
    enemy->ResetStrategy(strategyId);
    SwitchBehaviourById(enemy, nextBehaviourId);
    return 0;
}

void changeCoverGroup::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == META_TARGET_NAME) {
        GameEventIdFromName(&coverGroupId, text);
    } else if (command == META_NEXT_BEHAVIOUR) {
        GameEventIdFromName(&nextBehaviourId, text);
    }
}

int changeCoverGroup::Enter(Cenemy1 *enemy) {
    enemy->movementStatus = ENEMY_MOVE_IDLE;
    // The old cover point is let go before the group changes and before the switch, so the next
    // behaviour starts without a hold on a point of the former group.
    EnemyReleaseCover(enemy);
    enemy->coverGroupId = coverGroupId;
    SwitchBehaviourById(enemy, nextBehaviourId);
    return 0;
}

int lastBehavior::Enter(Cenemy1 *enemy) {
    // Without the test against itself, the switch would enter this behaviour again from its own
    // Enter, over and over.
    if (enemy->previousBehaviour != nullptr && enemy->previousBehaviour != this) {
        SwitchBehaviour(enemy, enemy->previousBehaviour);
    }
    return 0;
}
