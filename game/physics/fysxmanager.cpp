/*
 * Drives the physics lists from game events and messages. Construction subscribes to the tick,
 * links to the render message and registers for bullets; destruction undoes each of these. RunTick
 * turns variable frame time into whole fixed steps and shares its progress through the global step
 * variables. The tuning globals belong to the program, not to the manager, so values set by one
 * packet outlast it.
 */
#include "fysxmanager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bulletmessage.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fysxlist.h"
#include "fysxpickup.h"
#include "fysxquadnode.h"
#include "gameevents.h"
#include "message.h"

float FysxGravity = -98.0f;
// The step squared is folded in once, giving about -0.0272 per step at -98; whoever changes
// FysxGravity must recompute this too.
float FysxGravityStep = -98.0f * (kFysxStep * kFysxStep);
float FysxFragmentDamping = 0.001f;
float FysxSimplexDamping = 0.0f;
float FysxSimplexRestThreshold = 0.0f;
std::uint32_t FysxSimplexRestSteps = 0;
float FysxRopeDamping = 0.0f;
float FysxRopeRestThreshold = 0.0f;
std::uint32_t FysxRopeRestSteps = 0;

int FysxStepCount = 0;
std::uint8_t FysxLastStep = 0;
float FysxStepAccumulator = 0.0f;
bool FysxManagerPresent = false;

namespace {

const float kStepSquared = kFysxStep * kFysxStep;
const int kMaxSteps = 4;

CCommandHandler *CreateFysxManager(const CCommandPacket &packet) { return new (std::nothrow) FysxManager(packet); }

const CEntityClassRegistration registration("FysxManager", CreateFysxManager);

// Commands 1-7: the 32-bit word copied unchanged.
void *const kWordTargets[8] = {nullptr,
                               &FysxFragmentDamping,
                               &FysxSimplexDamping,
                               &FysxSimplexRestThreshold,
                               &FysxSimplexRestSteps,
                               &FysxRopeDamping,
                               &FysxRopeRestThreshold,
                               &FysxRopeRestSteps};

} // namespace

FysxManager::FysxManager(const CCommandPacket &packet) {
    FysxManagerPresent = true;
    // Bodies already in the lists are only counted; they stay linked and will be stepped by this
    // manager.
    for (FysxList *list : FysxAllLists) {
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
    ApplyCommands(packet);
}

FysxManager::~FysxManager() {
    FysxManagerPresent = false;
    UnsubscribeGameEvent(this, &runTickId_);
    Unlink(render_);
    render_.Unregister();
    UnregisterBulletTarget(this);
    FysxPickupDeleteLoose();  // entity-owned pickups go with their entities
    FysxQuadRoot.Clear();
}

void FysxManager::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader reader(packet, "FysxManager"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        const std::uint32_t command = entry.GetCommand();
        if (command == 0) {
            float value;
            if (entry.GetFloat(&value)) {
                // A value of 9.8 becomes -98, so positive input pulls down on y.
                FysxGravity = value * -10.0f;
                FysxGravityStep = FysxGravity * kStepSquared;
            }
        } else if (command < 8) {
            std::uint32_t word;
            if (entry.GetUInt32(&word)) {
                // Copying raw bits lets one path serve float and integer targets; the packet must
                // hold the type its target expects, as nothing is converted.
                std::memcpy(kWordTargets[command], &word, sizeof word);
            }
        }
    }
}

void FysxManager::OnMessage(const CMessage *message) {
    // The null test on the entry matters: without it, a message with no entry would match a
    // reference that has none either.
    if (!message || message->entry != render_.GetEntry() || !message->entry) {
        return;
    }
    RzCamera *camera = static_cast<RzCamera *>(message->data);
    FysxStaticList.RenderVisible(camera);
    FysxGlassList.RenderVisible(camera);
    FysxProxyClumpList.RenderVisible(camera);
    FysxRopeList.RenderVisible(camera);
    FysxShrapnelList.RenderVisible(camera);
}

void FysxManager::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (!eventId) {
        return;
    }
    // An id of 0 counts as unset here and below, so an unresolved name can't match an event
    // carrying 0.
    if (*eventId == runTickId_ && runTickId_ != 0) {
        RunTick(FrameTime);
    } else if (*eventId != 0 && (*eventId == BulletCollisionEventId || *eventId == BulletExplosionEventId) && data) {
        FysxQuadRoot.TestBulletMessage(static_cast<BulletMessage *>(data));
    }
}

void FysxManager::RunTick(float frameTime) {
    FysxStepAccumulator += frameTime;
    int steps = 0;
    // The loop takes out every whole step, even those beyond the cap, so a long frame slows the
    // simulation instead of leaving a backlog. From an empty accumulator, 0.11 s takes out six
    // steps, runs four and keeps about 0.01 s.
    while (FysxStepAccumulator >= kFysxStep) {
        FysxStepAccumulator -= kFysxStep;
        ++steps;
    }
    FysxStepCount = steps > kMaxSteps ? kMaxSteps : steps;
    // These two lists step once per tick whatever the step count, even when it is 0, and they see
    // the flag as 1.
    FysxLastStep = 1;
    FysxStaticList.StepAll();
    FysxProxyClumpList.StepAll();
    for (int i = 0; i < FysxStepCount; ++i) {
        FysxLastStep = (i == FysxStepCount - 1) ? 1 : 0;
        FysxGlassList.StepAll();
        FysxRopeList.StepAll();
        FysxPickupList.StepAll();
        FysxShrapnelList.StepAll();
        FysxSimplexList.StepAll();
    }
}
