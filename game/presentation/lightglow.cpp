/*
 * Draws a glow of camera-facing sprites at a world position, straight from the tick event rather
 * than from a separate render call. Update works out how directly the main camera looks at the
 * glow, leaves early when nothing could show, and otherwise emits the textured elements as one
 * sorted batch. Enabling and disabling work by joining and leaving the tick event, while the
 * screen-effect events only set a flag that Update checks. Texture loading, element commands and
 * the rotation direction come from the functions shared with the lens flare.
 */
#include "lightglow.h"

#include <cmath>
#include <cstring>
#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "particlesource.h"
#include "im3d.h"
#include "lensflare.h"
#include "pipe/p2/baim3d.h"
#include "systemcommands.h"
#include "vector3.h"

namespace {

CCommandHandler *CreateLightGlow(const CCommandPacket &packet) { return new (std::nothrow) LightGlow(packet); }

const CEntityClassRegistration registration("LightGlow", CreateLightGlow);

// ApplyCommands casts the offset within an element straight to FlareElementCommand, so both enums
// must keep the same order. The check covers two of the offsets.
static_assert(LIGHT_GLOW_ELEMENT_SIZE - LIGHT_GLOW_ELEMENT_TEXTURE == FLARE_ELEMENT_SIZE &&
                  LIGHT_GLOW_ELEMENT_MAX_ALPHA - LIGHT_GLOW_ELEMENT_TEXTURE == FLARE_ELEMENT_MAX_ALPHA,
              "a glow element's commands come in the shared order");

} // namespace

LightGlow::LightGlow(const CCommandPacket &) {
    RzAffineMatrixSetIdentity(&matrix_);
    // The id has to be known before Subscribe, which uses it without looking it up.
    GameEventIdFromName(&runTickId_, "RunTick");
    Subscribe(true);
    SubscribeGameEventByName(this, &efxOffId_, "iMsgScreenEfxRenderOff");
    SubscribeGameEventByName(this, &efxOnId_, "iMsgScreenEfxRenderOn");
}

LightGlow::~LightGlow() {
    Subscribe(false);
    UnsubscribeGameEvent(this, &efxOffId_);
    UnsubscribeGameEvent(this, &efxOnId_);
    UnsubscribeGameEvent(this, &enableId_);
    UnsubscribeGameEvent(this, &disableId_);
    UnsubscribeGameEvent(this, &positionId_);
    for (FlareElement &e : elements_) {
        FlareElementRelease(e);
    }
}

// ticking_ remembers the current state, so repeated enable or disable events neither subscribe
// twice nor unsubscribe twice.
void LightGlow::Subscribe(bool on) {
    if (on && !ticking_) {
        SubscribeGameEvent(this, &runTickId_);
    } else if (!on && ticking_) {
        UnsubscribeGameEvent(this, &runTickId_);
    }
    ticking_ = on;
}

void LightGlow::ApplyCommands(const CCommandPacket &packet) {
    if (ReadPlacedMatrix(packet, &matrix_)) {
        // A later position event overwrites this position but not matrix_.
        position_[0] = matrix_.pos.x;
        position_[1] = matrix_.pos.y;
        position_[2] = matrix_.pos.z;
    }
    for (CCommandPacketReader r(packet, "LightGlow"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        std::int32_t i = 0;
        switch (command) {
        case LIGHT_GLOW_POSITION_EVENT:
            ResubscribeGameEventByName(this, &positionId_, e.GetString());
            break;
        case LIGHT_GLOW_ENABLE_EVENT:
            ResubscribeGameEventByName(this, &enableId_, e.GetString());
            break;
        case LIGHT_GLOW_DISABLE_EVENT:
            ResubscribeGameEventByName(this, &disableId_, e.GetString());
            break;
        case LIGHT_GLOW_TICK:
            if (e.GetInt32(&i)) Subscribe(i != 0);
            break;
        default:
            // Element commands run from 4 to 18, five for each of three elements. Command 11 has
            // offset 7, which is element 1 with remainder 2, its colour.
            if (command >= LIGHT_GLOW_ELEMENT_TEXTURE &&
                command < LIGHT_GLOW_ELEMENT_TEXTURE + LIGHT_GLOW_ELEMENT_COMMANDS * LIGHT_GLOW_ELEMENTS) {
                // The element commands come in the shared order.
                const std::uint32_t index = command - LIGHT_GLOW_ELEMENT_TEXTURE;
                FlareElementApplyCommand(elements_[index / LIGHT_GLOW_ELEMENT_COMMANDS],
                                         static_cast<FlareElementCommand>(index % LIGHT_GLOW_ELEMENT_COMMANDS), e);
            }
            break;
        }
    }
}

void LightGlow::OnMessage(const CMessage *) {}

void LightGlow::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // Event names that were not configured leave their ids at 0, so an event with id 0 would match
    // one of them.
    if (!id) {
        return;
    }
    if (id == runTickId_) {
        Update();
    } else if (id == positionId_) {
        // The event's data must point to three floats; without data the glow stays where it is.
        if (data) std::memcpy(position_, data, sizeof position_);
    } else if (id == enableId_) {
        Subscribe(true);
    } else if (id == disableId_) {
        // The enable event's own subscription is untouched, so a disabled glow can still be
        // switched on again.
        Subscribe(false);
    } else if (id == efxOffId_) {
        drawing_ = 0;
    } else if (id == efxOnId_) {
        drawing_ = 1;
    }
}

float LightGlow::Facing(const RzAffineMatrix &camera, const float position[3]) {
    Vector3 dir = {camera.pos.x - position[0], camera.pos.y - position[1], camera.pos.z - position[2]};
    dir.Normalize();
    Vector3 a = {camera.at.x, camera.at.y, camera.at.z};
    a.Normalize();
    // dir points from the glow to the camera, hence the minus sign: f is 1 when the camera looks
    // right at the glow and negative when the glow lies behind it.
    const float f = -a.Dot(dir);
    if (f < 0.0f) {
        return -1.0f;
    }
    // Stretches 0.87 to 1 over 0 to 1, so f = 0.935 gives about 0.5. The glow starts to show
    // within about 29.5 degrees of the view axis.
    const float k = (f - 0.87f) * 7.692308f;
    return k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
}

void LightGlow::Update() {
    // Returning here or for a missing camera frame leaves facing_ at its last value.
    if (!drawing_) {
        return;
    }
    RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
    if (!frame) {
        return;
    }
    const RzAffineMatrix &camera = *RzFrameWorldMatrix(frame);
    facing_ = Facing(camera, position_);
    if (facing_ < 0.0f) {
        return;
    }
    // Looks for the largest size among textured elements, with negative sizes counted as 0. Sizes
    // 2, 5 and 3 give 5; -1 remains only when no element has a texture, and then there is nothing
    // to draw.
    float radius = -1.0f;
    for (const FlareElement &e : elements_) {
        if (e.texture && e.size > radius) {
            radius = e.size < 0.0f ? 0.0f : e.size;
        }
    }
    if (radius < 0.0f) {
        return;
    }
    RzBoundSphere sphere = {{position_[0], position_[1], position_[2]}, radius};
    // Tested before the batch is begun, so the early returns have no open batch to close.
    if (RzCameraSphereVisibility(MainCamera, &sphere) == RZ_FRUSTUM_OUTSIDE) {
        return;
    }
    float dx = 0, dy = 0;
    ScreenDirectionOf(position_, &dx, &dy);
    Im3dSortedBatchBegin();
    for (const FlareElement &e : elements_) {
        if (!e.texture) {
            continue;
        }
        Im3dSetTexture(e.texture);
        Im3dSetRenderStateInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
        Im3dSetRenderStateInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ONE);
        Im3dSetRenderStateInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
        Im3dSetRenderStateInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
        // If the primitive cannot be started, the element is skipped without calling
        // Im3dEndPrimitive.
        if (!Im3dBeginPrimitive(RZ_PRIMITIVE_TRIANGLE_STRIP, 0x11, 4)) {
            continue;
        }
        // A facing of 0.5 with a maximum alpha of 200 gives 100. facing_ lies between 0 and 1 here
        // and maxAlpha was clamped to 255 when set by command, so the value fits a byte.
        const std::uint8_t alpha = static_cast<std::uint8_t>(facing_ * static_cast<float>(e.maxAlpha));
        const float s = e.size;
        static const float kCorners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        static const float kUV[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (int k = 0; k < 4; ++k) {
            // Corners lie at plus and minus the size, so a sprite is twice its size wide, in world
            // units.
            float a = kCorners[k][0] * s, b = kCorners[k][1] * s;
            if (e.rotate) {
                // Turns the corner in the sprite's own plane, with dx and dy as cosine and sine,
                // before it is placed in the world.
                const float ra = a * dx - b * dy, rb = a * dy + b * dx;
                a = ra;
                b = rb;
            }
            // Offsets along the camera's right and up axes keep the sprite parallel to the view
            // plane. With axes (1, 0, 0) and (0, 1, 0) and size 2, corner (-1, 1) lands at the
            // position plus (-2, 2, 0).
            const float p[3] = {position_[0] + a * camera.right.x + b * camera.up.x,
                                position_[1] + a * camera.right.y + b * camera.up.y,
                                position_[2] + a * camera.right.z + b * camera.up.z};
            Im3dTexCoord(kUV[k][0], kUV[k][1]);
            Im3dColor(static_cast<std::uint8_t>(e.colour >> 16), static_cast<std::uint8_t>(e.colour >> 8),
                      static_cast<std::uint8_t>(e.colour), alpha);
            Im3dVertex(p);
        }
        Im3dEndPrimitive();
    }
    // Ordinary alpha blending comes back before the batch ends, so the additive mode is not the
    // last one set.
    Im3dSetRenderStateInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
    Im3dSetRenderStateInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
    Im3dSetRenderStateInt(RZ_RS_VERTEX_ALPHA, RZ_FALSE);
    Im3dSortedBatchEnd(position_);
}
