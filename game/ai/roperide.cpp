#include "roperide.h"

#include <new>

#include "enemy.h"
#include "scripttask.h"

namespace {

FysxRopeRider *MakeRopeRide(FysxRope *rope) { return new (std::nothrow) RopeRide(rope); }

// Every rope named as a behaviour gets its ride from here; the game links
// the AI whole, so this runs before any level is read.
const struct RopeRideRegistration {
    RopeRideRegistration() { FysxRopeSetRiderFactory(MakeRopeRide); }
} ropeRideRegistration;

} // namespace

RopeRide::~RopeRide() { AiBehaviourClearName(this); }

void RopeRide::SetName(const char *name) { AiBehaviourSetName(this, name); }

void RopeRide::Run(Cenemy1 *enemy) {
    if (enemy != nullptr) {
        enemy->StartBehaviourScript(SlideTask, rope_);
    }
}

void RopeRide::SlideTask(Cenemy1 *enemy, void *rope) {
    FysxRope *self = static_cast<FysxRope *>(rope);
    enemy->SlideDownRope(self, self->SlideTarget());
    enemy->ResetMovement();
    enemy->RequestBehaviour(self->NextBehaviourId());
    TaskExit(enemy->TaskHandle());
}
