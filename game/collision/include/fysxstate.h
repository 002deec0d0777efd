// The physics module's state: the eight body lists, the static quadtree,
// the tuning that the manager's commands set and the stepping of the
// current tick. One instance for the program, reached through Fysx(). The
// lists and the tree hold the bodies of the entities that own them and
// empty as those go; the tuning stays as last set, from level to level.
#ifndef FYSXSTATE_H
#define FYSXSTATE_H

#include <cstdint>

#include "fysxlist.h"
#include "fysxquadnode.h"

// Step length: the float 1/60.
constexpr float kFysxStep = 0.016666668f;

struct FysxState {
    FysxList staticList{"Static"};
    FysxList glassList{"Glass"};
    FysxList proxyClumpList{"ProxyClump"};
    FysxList proxyList{"Proxy"};
    FysxList ropeList{"Rope"};
    FysxList pickupList{"Pickup"};
    FysxList simplexList{"Simplex"};
    FysxList shrapnelList{"Shrapnel"};
    // The eight lists in their order.
    FysxList *const lists[8] = {&staticList, &glassList,  &proxyClumpList, &proxyList,
                                &ropeList,   &pickupList, &simplexList,    &shrapnelList};

    // The root of the static quadtree: bounds all zero until a level world
    // sets them, and again once the level's manager has gone.
    FysxQuadNode quadRoot = {0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, {nullptr, nullptr, nullptr, nullptr}};

    // Downward pull on the bodies, and the same as a displacement per step
    // on y (FysxGravity × (1/60)²).
    float FysxGravity = -98.0f;
    float FysxGravityStep = -98.0f * (kFysxStep * kFysxStep);
    // Damping of glass fragments and shrapnel.
    float fragmentDamping = 0.001f;
    // Simplex bodies: velocity damping; the mean squared movement per step
    // at or under which a body counts as resting, and the resting steps
    // after which it stops.
    float simplexDamping = 0.0f;
    float simplexRestThreshold = 0.0f;
    std::uint32_t simplexRestSteps = 0;
    // Ropes: the same three.
    float ropeDamping = 0.0f;
    float ropeRestThreshold = 0.0f;
    std::uint32_t ropeRestSteps = 0;

    // Blast walks of the quadtree (FysxQuadNode::TestBulletMessage): how
    // many have begun, and the serial of the innermost one under way (0
    // when none is).
    std::uint64_t blastWalksBegun = 0;
    std::uint64_t blastWalkUnderWay = 0;

    int FysxStepCount = 0;          // steps of the current tick, 0-4
    std::uint8_t FysxLastStep = 0;  // 1 during the tick's last step
    float stepAccumulator = 0.0f;   // seconds not yet stepped
    bool managerPresent = false;    // a FysxManager exists
};

// The one instance.
FysxState &Fysx();

#endif
