/*
 * Drives the physics lists for as long as a level's manager exists. Tick events become a number of
 * fixed steps, render messages draw the visible bodies, and explosions and bullet questions are
 * handed to the quadtree. The settings and lists live in the shared FysxState, so they outlast the
 * manager; its destructor therefore clears the tree.
 */
#include "fysxmanager.h"

#include <cstdio>
#include <new>

#include "bulletmessage.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "message.h"

FysxState &Fysx() {
    static FysxState state;
    return state;
}

namespace {

// Zero before any constructor runs, so a system may register from its own
// static objects.
void (*fysxManagerTeardownHook)() = nullptr;

const float kStepSquared = kFysxStep * kFysxStep;
// The most steps one frame may run, which bounds the work after a long frame.
const int kMaxSteps = 4;

// The factory applies the packet once the manager exists.
CCommandHandler *CreateFysxManager(const CCommandPacket &) { return new (std::nothrow) FysxManager(); }

const CEntityClassRegistration registration("FysxManager", CreateFysxManager);

} // namespace

void FysxManagerSetTeardownHook(void (*hook)()) { fysxManagerTeardownHook = hook; }

FysxManager::FysxManager() {
    Fysx().managerPresent = true;
    // Bodies left over from before are only noted here; they are not deleted.
    for (FysxList *list : Fysx().lists) {
        const unsigned long count = list->Count();
        if (count != 0) {
            // Kept for a debugger; not shown.
            char diagnostic[128];
            std::snprintf(diagnostic, sizeof diagnostic, "Global %s List not empty on level load, contains %lu elements",
                          list->Name(), count);
        }
    }
    GameEventIdFromName(&runTickId_, "RunTick");
    SubscribeGameEvent(this, &runTickId_);
    render_.Register("render", "RzCamera*");
    Link(render_, "RzCamera*", 0x8000);
    RegisterBulletTarget(this);
    RegisterShotAnswerer(this);
}

FysxManager::~FysxManager() {
    Fysx().managerPresent = false;
    UnsubscribeGameEvent(this, &runTickId_);
    Unlink(render_);
    render_.Unregister();
    UnregisterBulletTarget(this);
    UnregisterShotAnswerer(this);
    // The hook runs while the quadtree still has its contents and bounds; both are cleared after
    // it.
    if (fysxManagerTeardownHook != nullptr) {
        fysxManagerTeardownHook();
    }
    // The next level's tree is built for that level's bounds alone: the
    // root forgets this one's until the next world sets them.
    Fysx().quadRoot.Clear();
    Fysx().quadRoot.SetBounds(0.0f, 0.0f, 0.0f, 0.0f);
}

void FysxManager::ApplyCommands(const CCommandPacket &packet) {
    static const CommandField<FysxState> fields[] = {
        FloatField(FYSX_MANAGER_FRAGMENT_DAMPING, &FysxState::fragmentDamping),
        FloatField(FYSX_MANAGER_SIMPLEX_DAMPING, &FysxState::simplexDamping),
        FloatField(FYSX_MANAGER_SIMPLEX_REST_THRESHOLD, &FysxState::simplexRestThreshold),
        UInt32Field(FYSX_MANAGER_SIMPLEX_REST_STEPS, &FysxState::simplexRestSteps),
        FloatField(FYSX_MANAGER_ROPE_DAMPING, &FysxState::ropeDamping),
        FloatField(FYSX_MANAGER_ROPE_REST_THRESHOLD, &FysxState::ropeRestThreshold),
        UInt32Field(FYSX_MANAGER_ROPE_REST_STEPS, &FysxState::ropeRestSteps),
    };
    FysxState &fysx = Fysx();
    for (CCommandPacketReader reader(packet, "FysxManager"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        float value;
        // A gravity entry that yields no float falls through to the field table like any other
        // command.
        if (entry.GetCommand() == FYSX_MANAGER_GRAVITY && entry.GetFloat(&value)) {
            // The setting is a positive multiple of ten pointing down: 1 gives -10, 0.5 gives -5.
            fysx.FysxGravity = value * -10.0f;
            // Gravity times the step squared is the displacement per step, so it has to be
            // recomputed whenever gravity changes.
            fysx.FysxGravityStep = fysx.FysxGravity * kStepSquared;
        } else {
            ApplyCommandField(entry, fields, &fysx);
        }
    }
}

void FysxManager::OnMessage(const CMessage *message) {
    // The last test covers an unregistered output: two null entries would compare equal and let
    // the message through.
    if (!message || message->entry != render_.GetEntry() || !message->entry) {
        return;
    }
    RzCamera *camera = static_cast<RzCamera *>(message->data);
    FysxState &fysx = Fysx();
    fysx.staticList.RenderVisible(camera);
    fysx.glassList.RenderVisible(camera);
    fysx.proxyClumpList.RenderVisible(camera);
    fysx.ropeList.RenderVisible(camera);
    fysx.shrapnelList.RenderVisible(camera);
}

void FysxManager::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (!eventId) {
        return;
    }
    // An id of 0 is treated as unset, so an event that was never named cannot trigger a branch.
    if (*eventId == runTickId_ && runTickId_ != 0) {
        RunTick(FrameTime);
    } else if (*eventId != 0 && *eventId == bulletEvents.explosion && data) {
        Fysx().quadRoot.TestBulletMessage(static_cast<BulletMessage *>(data));
    }
}

ShotHit FysxManager::AnswerShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &nearest) {
    // Other questions pass the nearest hit through unchanged.
    if (question != SHOT_QUESTION_BULLET) {
        return nearest;
    }
    return Fysx().quadRoot.AnswerBulletRay(shot, nearest);
}

void FysxManager::RunTick(float frameTime) {
    FysxState &fysx = Fysx();
    fysx.stepAccumulator += frameTime;
    int steps = 0;
    // Whole steps are taken out of the accumulator and the remainder waits for the next frame.
    // With 6.5 steps stored, six are removed and half a step stays; the cap below then runs four,
    // and the other two are dropped rather than caught up later.
    while (fysx.stepAccumulator >= kFysxStep) {
        fysx.stepAccumulator -= kFysxStep;
        ++steps;
    }
    fysx.FysxStepCount = steps > kMaxSteps ? kMaxSteps : steps;
    // Static bodies and proxy clumps step once per frame, even when no fixed step is due, and see
    // this flag as 1.
    fysx.FysxLastStep = 1;
    fysx.staticList.StepAll();
    fysx.proxyClumpList.StepAll();
    for (int i = 0; i < fysx.FysxStepCount; ++i) {
        // Lets a body do once-per-frame work in the final step only: with three steps the flag
        // reads 0, 0, 1.
        fysx.FysxLastStep = (i == fysx.FysxStepCount - 1) ? 1 : 0;
        fysx.glassList.StepAll();
        fysx.ropeList.StepAll();
        fysx.pickupList.StepAll();
        fysx.shrapnelList.StepAll();
        fysx.simplexList.StepAll();
    }
}
