// Stand-in for the "idle" behaviour until the idle and waiting behaviours
// exist: the enemy takes the animation of command 1 (default the stance)
// through the dispatcher and stands there.
#include <new>

#include "commandpacketreader.h"
#include "enemy.h"
#include "entityclassregistration.h"
#include "metabehaviours.h"
#include "scripttask.h"

namespace {

constexpr std::int32_t kStanceAnimation = 1;

enum IdleCommand : std::uint32_t {
    IDLE_NAME = 0,
    IDLE_ANIMATION = 1,
};

class idle : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override {
        ApplySection(packet, "idle");
        for (CCommandPacketReader r(packet, "idle"); !r.AtEnd(); r.Next()) {
            std::int32_t value = 0;
            if (r.GetEntry().GetCommand() == IDLE_ANIMATION && r.GetEntry().GetInt32(&value)) {
                animation = value;
            }
        }
    }
    // Unlike the meta behaviours it stays: the previous behaviour is kept.
    int Enter(Cenemy1 *enemy) override { return AiBehaviour::Enter(enemy); }
    void Run(Cenemy1 *enemy) override { enemy->StartBehaviourScript(Stand, this); }

private:
    static void Stand(Cenemy1 *enemy, void *data) {
        const std::int32_t wanted = static_cast<idle *>(data)->animation;
        enemy->AnimStateDispatch(wanted);
        for (;;) {
            TaskYield();
        }
    }

    std::int32_t animation = kStanceAnimation;
};

CCommandHandler *CreateIdle(const CCommandPacket &packet) {
    idle *made = new (std::nothrow) idle();
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

const CEntityClassRegistration idleRegistration("idle", CreateIdle);

} // namespace
