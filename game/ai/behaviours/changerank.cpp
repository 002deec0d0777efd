// "changeRank": the section and the script.
#include "changerank.h"

#include <new>

#include "commandpacketreader.h"
#include "enemy.h"
#include "enemyrank.h"
#include "entityclassregistration.h"
#include "gameevents.h"
#include "scripttask.h"

namespace {

// The section is applied before the pointer is handed back, so the caller gets a behaviour already
// filled in. When memory runs out, the nothrow new gives null and null is returned.
CCommandHandler *CreateChangeRank(const CCommandPacket &packet) {
    changeRank *made = new (std::nothrow) changeRank();
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

const CEntityClassRegistration changeRankRegistration("changeRank", CreateChangeRank);

enum ChangeRankCommand : std::uint32_t {
    CHANGE_RANK_NAME = 0,
    CHANGE_RANK_RANK = 1,
    CHANGE_RANK_NEXT_BEHAVIOUR = 2,
};

} // namespace

changeRank::~changeRank() {
    AiBehaviourClearName(this);
}

void changeRank::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "changeRank"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const char *text = e.GetString();
        std::int32_t i = 0;
        switch (e.GetCommand()) {
        case CHANGE_RANK_NAME:
            if (text != nullptr) {
                AiBehaviourSetName(this, text);
            }
            break;
        case CHANGE_RANK_RANK:
            // An entry that gives no number leaves the rank as it was. A number outside 0 to 7
            // becomes 0, so 9 is stored as rank 0.
            if (e.GetInt32(&i)) {
                rank = EnemyRankClamp(i);
            }
            break;
        case CHANGE_RANK_NEXT_BEHAVIOUR:
            if (text != nullptr) {
                GameEventIdFromName(&nextBehaviourId, text);
            }
            break;
        default:
            break;
        }
    }
}

void changeRank::Run(Cenemy1 *enemy) {
    // The object travels as a void pointer, so Script must cast it back to changeRank itself; with
    // two base classes, a cast to one of them could give a wrong address.
    enemy->StartBehaviourScript(Script, this);
}

void changeRank::Script(Cenemy1 *enemy, void *data) {
    const changeRank *self = static_cast<const changeRank *>(data);
    if (self->rank != enemy->Rank()) {
        enemy->SetRank(self->rank);
    }
    // The request comes before TaskExit, because no line after the end of the script's own task
    // would run.
    enemy->RequestBehaviour(self->nextBehaviourId);
    TaskExit(enemy->TaskHandle());
}
