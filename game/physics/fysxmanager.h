// FysxManager: the level behaviour that advances the physics lists in
// fixed 1/60 s steps on "RunTick", draws the visible bodies on "render" and
// forwards bullet events to the quadtree. Its commands set the program-wide
// tuning values below.
#ifndef FYSXMANAGER_H
#define FYSXMANAGER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "messageref.h"

// Step length: the float 1/60.
constexpr float kFysxStep = 0.016666668f;

// Tuning (command 0 sets gravity = value × −10; 1-7 copy their word).
extern float FysxGravity;          // −98 at start
extern float FysxGravityStep;      // FysxGravity × (1/60)², per step on y
extern float FysxFragmentDamping;  // 1: glass fragments and shrapnel (0.001)
extern float FysxSimplexDamping;   // 2
extern float FysxSimplexRestThreshold;     // 3
extern std::uint32_t FysxSimplexRestSteps; // 4
extern float FysxRopeDamping;              // 5
extern float FysxRopeRestThreshold;        // 6
extern std::uint32_t FysxRopeRestSteps;    // 7

extern int FysxStepCount;           // steps of the current tick, 0-4
extern std::uint8_t FysxLastStep;   // 1 during the tick's last step
extern float FysxStepAccumulator;   // seconds not yet stepped
extern bool FysxManagerPresent;

class FysxManager : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    explicit FysxManager(const CCommandPacket &packet);
    ~FysxManager() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    // "render" with the camera: the visible bodies of Static, Glass,
    // ProxyClump, Rope and Shrapnel.
    void OnMessage(const CMessage *message) override;
    // "RunTick": the steps; "BulletCollision"/"BulletExplosion": the
    // quadtree's bullet test.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // The tick's stepping with a frame time (seconds).
    static void RunTick(float frameTime);

private:
    std::uint32_t runTickId_ = 0;
    CMessageRef render_;
};

#endif
