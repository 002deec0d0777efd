// FysxManager: the level behaviour that advances the physics lists in
// fixed 1/60 s steps on "RunTick", draws the visible bodies on "render" and
// answers shots and forwards blasts through the quadtree. Its commands set the program-wide
// tuning of the physics state (fysxstate.h).
#ifndef FYSXMANAGER_H
#define FYSXMANAGER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "fysxstate.h"
#include "gameeventlistener.h"
#include "messageref.h"
#include "shothit.h"

// The "FysxManager" section: the tuning of the physics state.
enum FysxManagerCommand : std::uint32_t {
    FYSX_MANAGER_GRAVITY = 0,  // FysxGravity = value × −10
    FYSX_MANAGER_FRAGMENT_DAMPING = 1,
    FYSX_MANAGER_SIMPLEX_DAMPING = 2,
    FYSX_MANAGER_SIMPLEX_REST_THRESHOLD = 3,
    FYSX_MANAGER_SIMPLEX_REST_STEPS = 4,
    FYSX_MANAGER_ROPE_DAMPING = 5,
    FYSX_MANAGER_ROPE_REST_THRESHOLD = 6,
    FYSX_MANAGER_ROPE_REST_STEPS = 7,
};

// Called as the manager goes, before the quad tree empties: a system above
// physics that keeps bodies of its own in the lists (the pickups) deletes
// the loose ones here. One hook; a later one replaces it, null removes it.
void FysxManagerSetTeardownHook(void (*hook)());

class FysxManager : public CCommandHandler, public CEventHandler, public CGameEventListener, public ShotAnswerer {
public:
    FysxManager();
    // Empties the quadtree, whose root's bounds go back to none.
    ~FysxManager() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    // "render" with the camera: the visible bodies of Static, Glass,
    // ProxyClump, Rope and Shrapnel.
    void OnMessage(const CMessage *message) override;
    // "RunTick": the steps; "BulletExplosion": the quadtree's blast test.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    // A bullet: the bodies of the quadtree its ray crosses, from the nearest
    // hit so far. Lines of fire pass the bodies.
    ShotHit AnswerShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &nearest) override;

    // The tick's stepping with a frame time (seconds).
    static void RunTick(float frameTime);

private:
    std::uint32_t runTickId_ = 0;
    CMessageRef render_;
};

#endif
