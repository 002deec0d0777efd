/*
 * Maps each renderer's own command numbers onto one shared set of actions through a table of
 * member pointers, then stores render states or changes the attached world. Taking over the main
 * world remembers the earlier one, so that it can be given back later. Values are kept here for
 * the renderer to read; only the world commands act at once.
 */
#include "worldrendersettings.h"

#include "bacamera.h"
#include "baframe.h"
#include "baworld.h"
#include "commandpacket.h"
#include "frameloop.h"
#include "gameutilities.h"
#include "plcore/bamatrix.h"
#include "plcore/baresour.h"
#include "rzplightmap.h"

namespace {

const std::uint32_t kWorldPrelit = 0x08;
const std::uint32_t kWorldLight = 0x20;

// The shared commands, in the order of the numbers' members.
enum SharedCommand {
    TAKE_MAIN_WORLD,
    CULL_MODE,
    SOURCE_BLEND,
    DESTINATION_BLEND,
    VERTEX_ALPHA,
    DEPTH_WRITE,
    DEPTH_TEST,
    PRELIT,
    LIT,
    LIGHT_MAP_STYLE,
    FOG_TYPE,
    SHARED_COMMAND_COUNT
};
// Entry i must name the member for SharedCommand i. The assertion below checks only the count, so
// a swapped pair would still compile and apply the wrong setting.
std::uint32_t WorldRenderCommandNumbers::*const kNumber[] = {
    &WorldRenderCommandNumbers::takeMainWorld,    &WorldRenderCommandNumbers::cullMode,
    &WorldRenderCommandNumbers::sourceBlend,      &WorldRenderCommandNumbers::destinationBlend,
    &WorldRenderCommandNumbers::vertexAlpha,      &WorldRenderCommandNumbers::depthWrite,
    &WorldRenderCommandNumbers::depthTest,        &WorldRenderCommandNumbers::prelit,
    &WorldRenderCommandNumbers::lit,              &WorldRenderCommandNumbers::lightMapStyle,
    &WorldRenderCommandNumbers::fogType,
};
static_assert(sizeof kNumber / sizeof kNumber[0] == SHARED_COMMAND_COUNT, "one number per shared command");

} // namespace

void WorldRenderSetCameraClip(RzCamera *camera, float nearDistance, float farDistance) {
    // Comparing with the current far plane picks the order. From 1 to 100, a move to 200 and 500
    // sets the far distance first, since a near distance of 200 would pass the old 100; a move to
    // 0.5 and 50 sets the near distance first.
    if (nearDistance < camera->farPlane) {
        RzCameraSetNearDistance(camera, nearDistance);
        RzCameraSetFarDistance(camera, farDistance);
    } else {
        RzCameraSetFarDistance(camera, farDistance);
        RzCameraSetNearDistance(camera, nearDistance);
    }
    if (RzFrame *frame = RzCameraFrame(camera)) {
        RzAffineMatrixClassify(RzFrameWorldMatrix(frame), nullptr);
    }
}

void WorldRenderSettings::Attach(RzBspWorld *world) {
    world_ = world;
    worldFlags_.Attach(world);
}

bool WorldRenderSettings::ApplyCommand(const CCommandEntry &entry) {
    const std::uint32_t command = entry.GetCommand();
    int kind = 0;
    // The kNoWorldRenderCommand test stops an entry with that number from matching a setting the
    // renderer lacks. If two members shared a number, the earlier one would win.
    while (kind < SHARED_COMMAND_COUNT && (command == kNoWorldRenderCommand || numbers_.*kNumber[kind] != command)) {
        ++kind;
    }
    if (kind == SHARED_COMMAND_COUNT) {
        return false;
    }
    std::uint32_t bits = 0;
    // The command is one of the shared ones even when its value does not read, so the caller is
    // told it was handled.
    if (!entry.GetUInt32(&bits)) {
        return true;
    }
    const std::int32_t value = static_cast<std::int32_t>(bits);
    switch (kind) {
    case TAKE_MAIN_WORLD:
        if (value) {
            TakeMainWorld();
        }
        break;
    case CULL_MODE:
        // Stored one higher: 0, 1 and 2 become 1, 2 and 3. Other values, including negative ones,
        // keep the earlier mode.
        if (value >= 0 && value <= 2) {
            states_.cullMode = value + 1;
        }
        break;
    case SOURCE_BLEND: states_.sourceBlend = BlendModeFromIndex(value); break;
    case DESTINATION_BLEND: states_.destinationBlend = BlendModeFromIndex(value); break;
    case VERTEX_ALPHA: states_.vertexAlpha = value; break;
    case DEPTH_WRITE: states_.depthWrite = value; break;
    case DEPTH_TEST: states_.depthTest = value; break;
    case PRELIT:
    case LIT: worldFlags_.Set(world_, kind == PRELIT ? kWorldPrelit : kWorldLight, value != 0); break;
    case LIGHT_MAP_STYLE:
        if (world_ && RzpLightMapCountWorldLightMaps(world_) != 0) {
            // Only the low three bits count, so 9 chooses style 1.
            RzpLightMapChooseRenderStyle(bits & 7, world_);
        }
        break;
    default:  // FOG_TYPE
        if (value >= 0 && value <= 3) {
            fogType_ = value;
        }
        break;
    }
    return true;
}

void WorldRenderSettings::TakeMainWorld() {
    // Taking the main world twice would make this world its own previous
    // one, and giving it back would then move into nothing.
    if (world_ && MainWorld != world_) {
        previousWorld_ = MainWorld;
        MoveWorldObjects(previousWorld_, world_);
        CurrentWorld = MainWorld = world_;
    }
}

void WorldRenderSettings::GiveMainWorldBack() {
    // If another world has taken over since, MainWorld differs from world_ and is left alone.
    // After a successful return a second call does nothing for the same reason.
    if (world_ && MainWorld == world_ && previousWorld_ && previousWorld_ != world_) {
        MoveWorldObjects(world_, previousWorld_);
        CurrentWorld = MainWorld = previousWorld_;
    }
}

