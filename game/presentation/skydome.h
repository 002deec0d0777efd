// "Skydome": a clump of sky geometry kept out of the world and drawn by the
// world render before the world, with its own render states, fog and clip
// planes; it can follow the hero horizontally. Sky domes sit in one of two
// lists (skydomelist.h), sorted by priority.
#ifndef SKYDOME_H
#define SKYDOME_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "listnode.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

struct RzCamera;
struct RzClumpModel;
struct RzFrame;

// The render-state block of a sky dome; two domes with equal blocks share
// their state set-up.
struct SkydomeStates {
    std::int32_t cullMode;
    std::int32_t sourceBlend;
    std::int32_t destinationBlend;
    std::int32_t depthWrite;
    std::int32_t depthTest;
    std::int32_t unused;
    std::uint32_t fogColour;
    // Three settings that are kept and compared but never applied.
    std::int32_t spareFlag;
    float spareDistance;
    float secondSpareDistance;
    std::int32_t fogType;
    float fogDensity;
    float fogDistance;
    float nearPlane;
    float farPlane;
};

// The commands of the "Skydome" section.
enum SkydomeCommand : std::uint32_t {
    SKYDOME_CULL_MODE = 0,              // int, 0 to 2
    SKYDOME_SOURCE_BLEND = 1,           // int, blend index
    SKYDOME_DESTINATION_BLEND = 2,      // int, blend index
    SKYDOME_DEPTH_WRITE = 3,            // int
    SKYDOME_DEPTH_TEST = 4,             // int
    SKYDOME_FOG_COLOUR = 5,             // int, 0xAARRGGBB
    SKYDOME_SPARE_FLAG = 6,             // int, 0 or 1
    SKYDOME_SPARE_DISTANCE = 7,         // float, distance
    SKYDOME_SECOND_SPARE_DISTANCE = 8,  // float, distance
    SKYDOME_FOG_TYPE = 9,               // int, 0 to 3
    SKYDOME_FOG_DENSITY = 10,           // float
    SKYDOME_FOG_DISTANCE = 11,          // float, distance
    SKYDOME_NEAR_PLANE = 12,            // float, distance
    SKYDOME_FAR_PLANE = 13,             // float, distance
    SKYDOME_FOLLOW_HERO = 14,           // int
    SKYDOME_LIST = 15,                  // int, 0 or 1
    SKYDOME_PRIORITY = 16,              // int
    SKYDOME_ANSWER_EVENT = 17,          // name
};

class Skydome : public ListNode, public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    // The clump from the packet, withdrawn from the current world; "RunTick"
    // subscribed. In no list until command 15 or 16.
    explicit Skydome(const CCommandPacket &packet);
    ~Skydome() override;

    // "CSystemCommands" onto the clump, then "Skydome" commands 0-17.
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    // Destroyed through the entity registry, never by the list flush.
    void Release() override {}

    // Draws the clump's atomics once per frame each.
    void RenderClump();

    const SkydomeStates &States() const { return states_; }
    std::int32_t Priority() const { return priority_; }
    std::int32_t ListIndex() const { return listIndex_; }
    bool Follows() const { return follow_ != 0; }
    RzClumpModel *Clump() const { return clump_; }

private:
    RzClumpModel *clump_ = nullptr;
    std::uint8_t follow_ = 0;
    SkydomeStates states_ = {};
    Vector3 lastHero_ = {0.0f, 0.0f, 0.0f};
    RzAffineMatrix placement_ = {};
    std::int32_t priority_ = 0;
    std::int32_t listIndex_ = 0;
    RzFrame *root_ = nullptr;
    std::uint32_t answerEventId_ = 0;
    std::uint32_t runTickId_ = 0;
    bool inList_ = false;

    friend class SkydomeList;
};

#endif
