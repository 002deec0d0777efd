// The enemies' footstep listener: a step event carries the frame of the foot
// that touched down; when the ground stored for the body being animated has
// a step effect, "FootStepParticles" goes out with the foot's world position
// and the up vector, which the dust effects answer.
#include "enemyfootsteps.h"

#include "baframe.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "surfacelist.h"
#include "vector3.h"

namespace {

class EnemyFootstepListener : public CGameEventListener {
public:
    // A second start subscribes afresh rather than twice.
    void Start() {
        Stop();
        ground_ = 0;
        SubscribeGameEventByName(this, &rightStep_, "V_R_step");
        SubscribeGameEventByName(this, &leftStep_, "V_L_step");
        GameEventIdFromName(&dust_, "FootStepParticles");
        subscribed_ = true;
    }
    void Stop() {
        if (subscribed_) {
            UnsubscribeGameEvent(this, &rightStep_);
            UnsubscribeGameEvent(this, &leftStep_);
            subscribed_ = false;
        }
    }
    void SetGround(std::uint32_t word) { ground_ = word; }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        RzFrame *foot = static_cast<RzFrame *>(data);
        const RzAffineMatrix *m = foot != nullptr ? RzFrameWorldMatrix(foot) : nullptr;
        if (m == nullptr || SurfaceList::GetStepEffect(ground_ & 0xFFFFu) != 1) {
            return;
        }
        Vector3 record[2] = {{m->pos.x, m->pos.y, m->pos.z}, {0.0f, 1.0f, 0.0f}};
        SendGameEventAt(&dust_, record, m->pos);
    }

private:
    std::uint32_t rightStep_ = 0;
    std::uint32_t leftStep_ = 0;
    std::uint32_t dust_ = 0;
    std::uint32_t ground_ = 0;
    bool subscribed_ = false;
};

EnemyFootstepListener &Listener() {
    static EnemyFootstepListener listener;
    return listener;
}

} // namespace

void EnemyFootstepsStart() { Listener().Start(); }

void EnemyFootstepsStop() { Listener().Stop(); }

void EnemyFootstepsSetGround(std::uint32_t surfaceWord) { Listener().SetGround(surfaceWord); }
