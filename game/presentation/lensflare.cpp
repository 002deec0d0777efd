/*
 * Lays a light's flare sprites out in a 640 × 480 frame on the tick event and later draws them
 * scaled to the raster of the camera being rendered. The tick leads through Update, which tests
 * the line of sight and projects the light, to UpdateFromProjection, which stores visibility,
 * direction, intensity and element positions. Render works from those stored results, so a flare
 * shows nothing until a tick has found it visible. Flares enter themselves in a table shared by
 * this code, which LensFlareRenderAll walks. The FlareElement functions and ScreenDirectionOf
 * stand apart from the class because LightGlow uses them too.
 */
#include "lensflare.h"

#include <cmath>
#include <cstring>
#include <new>

#include "bacamera.h"
#include "badevice.h"
#include "baframe.h"
#include "pipe/p2/baim3d.h"
#include "baraster.h"
#include "barendst.h"
#include "batextur.h"
#include "colllasthit.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "particlesource.h"
#include "gameutilities.h"
#include "systemcommands.h"
#include "vector3.h"

namespace {

const float kCentreX = LENS_FLARE_FRAME_WIDTH * 0.5f;
const float kCentreY = LENS_FLARE_FRAME_HEIGHT * 0.5f;

// The table does not own its flares: a destroyed flare takes its own pointer out. flareCount is
// one past the highest slot ever taken since the last clear, not the number of live flares, so
// there can be null gaps below it.
LensFlare *flareTable[LENS_FLARE_SLOTS] = {};
std::int32_t flareCount = 0;

CCommandHandler *CreateLensFlare(const CCommandPacket &packet) { return new (std::nothrow) LensFlare(packet); }

const CEntityClassRegistration registration("LensFlare", CreateLensFlare);

// The main camera's raster size; 640 × 480 without one.
void RasterSize(float *width, float *height) {
    // Both sizes come out above zero even without a camera or with an empty raster, which matters
    // because callers divide by them.
    const RzDeviceRaster *raster = MainCamera ? MainCamera->frameBuffer : nullptr;
    *width = raster && raster->width > 0 ? static_cast<float>(raster->width) : LENS_FLARE_FRAME_WIDTH;
    *height = raster && raster->height > 0 ? static_cast<float>(raster->height) : LENS_FLARE_FRAME_HEIGHT;
}

} // namespace

// The old texture goes first, so a null or empty name, or a load that fails, leaves the element
// without a texture, and the draw loops then skip it.
void FlareElementSetTexture(FlareElement &element, const char *name) {
    FlareElementRelease(element);
    if (!name || !*name) {
        return;
    }
    element.texture = RzNamedTextureLoad(name, nullptr);
    // Width and height are in texels and act as the base that the element's size factor multiplies
    // in LensFlare::Render.
    if (element.texture && element.texture->raster) {
        element.width = static_cast<float>(element.texture->raster->width);
        element.height = static_cast<float>(element.texture->raster->height);
    }
}

void FlareElementRelease(FlareElement &element) {
    if (element.texture) {
        RzNamedTextureRelease(element.texture);
        element.texture = nullptr;
    }
}

// An entry whose value cannot be read as the wanted type leaves the field as it was.
void FlareElementApplyCommand(FlareElement &element, FlareElementCommand command, const CCommandEntry &entry) {
    std::int32_t i = 0;
    float f = 0;
    switch (command) {
    case FLARE_ELEMENT_TEXTURE:
        FlareElementSetTexture(element, entry.GetString());
        break;
    case FLARE_ELEMENT_SIZE:
        if (entry.GetFloat(&f)) element.size = f;
        break;
    case FLARE_ELEMENT_COLOUR:
        // The top byte is cleared because the draw code puts its own alpha there.
        if (entry.GetInt32(&i)) element.colour = static_cast<std::uint32_t>(i) & 0xFFFFFF;
        break;
    case FLARE_ELEMENT_ROTATE:
        if (entry.GetInt32(&i)) element.rotate = i != 0;
        break;
    case FLARE_ELEMENT_MAX_ALPHA:
        // Clamped to a byte's range, so 300 becomes 255 and -5 becomes 0; the alpha computed from
        // it later has to fit in eight bits.
        if (entry.GetInt32(&i)) element.maxAlpha = i < 0 ? 0 : (i > 255 ? 255 : i);
        break;
    }
}

LensFlare::LensFlare(const CCommandPacket &) {
    RzAffineMatrixSetIdentity(&matrix_);
    // The first free slot wins, so a slot given up by a destroyed flare is used again before the
    // table grows. With no free slot, slot_ stays -1.
    for (std::int32_t i = 0; i < LENS_FLARE_SLOTS; ++i) {
        if (!flareTable[i]) {
            flareTable[i] = this;
            slot_ = i;
            if (i >= flareCount) flareCount = i + 1;
            break;
        }
    }
    SubscribeGameEventByName(this, &runTickId_, "RunTick");
    SubscribeGameEventByName(this, &efxOffId_, "iMsgScreenEfxRenderOff");
    SubscribeGameEventByName(this, &efxOnId_, "iMsgScreenEfxRenderOn");
    RelinkByName(setSimpleCamera_, "SET_SIMPLECAMERA", "return RzReal");
}

LensFlare::~LensFlare() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &efxOffId_);
    UnsubscribeGameEvent(this, &efxOnId_);
    Unlink(setSimpleCamera_);
    setSimpleCamera_.Unregister();
    // The slot is compared with this because LensFlareListClear may have emptied the table and a
    // newer flare may have taken the same slot since; clearing it blindly would stop that flare
    // from being drawn.
    if (slot_ >= 0 && flareTable[slot_] == this) {
        flareTable[slot_] = nullptr;
    }
    for (FlareElement &e : elements_) {
        FlareElementRelease(e);
    }
}

void LensFlare::ApplyCommands(const CCommandPacket &packet) {
    // Without a placement in the packet, the earlier source position stays in force.
    if (ReadPlacedMatrix(packet, &matrix_)) {
        source_[0] = matrix_.pos.x;
        source_[1] = matrix_.pos.y;
        source_[2] = matrix_.pos.z;
    }
    for (CCommandPacketReader r(packet, "LensFlare"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        if (command >= LENS_FLARE_ELEMENT_COMMANDS * LENS_FLARE_ELEMENTS) {
            continue;
        }
        // The quotient picks the element and the remainder the property: command 14 is element 2
        // (14 / 6) with remainder 2, its size. Numbers from 72 up were skipped above, so the index
        // stays within the 12 elements.
        FlareElement &element = elements_[command / LENS_FLARE_ELEMENT_COMMANDS];
        float f = 0;
        switch (command % LENS_FLARE_ELEMENT_COMMANDS) {
        case LENS_FLARE_TEXTURE: FlareElementApplyCommand(element, FLARE_ELEMENT_TEXTURE, e); break;
        case LENS_FLARE_LINE_POSITION:
            if (e.GetFloat(&f)) element.t = f;
            break;
        case LENS_FLARE_SIZE: FlareElementApplyCommand(element, FLARE_ELEMENT_SIZE, e); break;
        case LENS_FLARE_COLOUR: FlareElementApplyCommand(element, FLARE_ELEMENT_COLOUR, e); break;
        case LENS_FLARE_ROTATE: FlareElementApplyCommand(element, FLARE_ELEMENT_ROTATE, e); break;
        case LENS_FLARE_MAX_ALPHA: FlareElementApplyCommand(element, FLARE_ELEMENT_MAX_ALPHA, e); break;
        }
    }
}

void LensFlare::OnMessage(const CMessage *message) {
    if (message && message->entry == setSimpleCamera_.GetEntry() && message->data) {
        // Copies three floats, so the sender's data must hold at least that many. The position
        // lasts until the next Update that finds a main camera with a frame, which overwrites it.
        std::memcpy(camera_, message->data, sizeof camera_);
    }
}

void LensFlare::OnGameEvent(const std::uint32_t *eventId, void *) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // Id 0 is turned away because an id member that was never filled in is also 0 and would match
    // it.
    if (!id) {
        return;
    }
    if (id == runTickId_) {
        Update();
    } else if (id == efxOffId_) {
        // Only drawing stops; Update goes on each tick, so the flare is up to date when the
        // effects come back on.
        efxOff_ = 1;
    } else if (id == efxOnId_) {
        efxOff_ = 0;
    }
}

bool LensFlare::IsOccluded(const Vector3 &from, const Vector3 &to) {
    return CollLineBlocked(&from, &to, 0) != 0;
}

void LensFlare::Update() {
    // The viewing camera is the main camera: its frame gives the position
    // the line of sight starts from.
    if (RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr) {
        const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
        camera_[0] = m->pos.x;
        camera_[1] = m->pos.y;
        camera_[2] = m->pos.z;
    }
    const RzV3d source = {source_[0], source_[1], source_[2]};
    RzV3d projected = {0, 0, 0};
    const Vector3 from = {camera_[0], camera_[1], camera_[2]};
    const Vector3 to = {source_[0], source_[1], source_[2]};
    // The line of sight is tested first, and a blocked light is not projected at all; projected
    // then stays at zero, which is harmless since UpdateFromProjection ignores the point when told
    // it is not visible.
    const bool projects = !IsOccluded(from, to) && ProjectToRaster(&projected, &source);
    float width, height;
    RasterSize(&width, &height);
    UpdateFromProjection(projects, projected.x, projected.y, width, height);
}

void LensFlare::UpdateFromProjection(bool visible, float px, float py, float rasterWidth, float rasterHeight) {
    if (!visible || rasterWidth <= 0.0f || rasterHeight <= 0.0f) {
        // Direction, intensity and element positions keep their last values here, so visible_ has
        // to be checked before they are used.
        visible_ = 0;
        return;
    }
    visible_ = 1;
    // Raster pixels into the 640 × 480 frame.
    const float ox = px * (LENS_FLARE_FRAME_WIDTH / rasterWidth) - kCentreX;
    const float oy = py * (LENS_FLARE_FRAME_HEIGHT / rasterHeight) - kCentreY;
    // Distance from the centre in frame units. A point at (960, 480) on a 1280 × 960 raster
    // becomes (480, 240) in the frame, which gives an offset of (160, 0) and d = 160.
    const float d = std::sqrt(ox * ox + oy * oy);
    Vector3 dir = {ox, oy, 0.0f};
    dir.Normalize();
    direction_[0] = dir.x;
    direction_[1] = dir.y;
    // Fades linearly to nothing at 400 units, exactly the distance from the centre to a corner of
    // the frame (320, 240). At d = 160 the intensity is 0.6.
    const float k = 1.0f - d * 0.0025f;
    intensity_ = k < 0.0f ? 0.0f : (k > 1.0f ? 1.0f : k);
    for (FlareElement &e : elements_) {
        // t = 1 puts the element on the light, 0 on the centre and -1 on the opposite side: with
        // an offset of (160, 0), t = -1 gives x = 160.
        e.x = kCentreX + direction_[0] * d * e.t;
        e.y = kCentreY + direction_[1] * d * e.t;
    }
}

void LensFlare::DrawElement(const FlareElement &element, const float corners[4][2], float z, float recipZ) {
    // The fraction is cut off, so intensity 0.5 with a maximum of 255 gives 127; a result of 0
    // draws nothing.
    const std::int32_t alpha = static_cast<std::int32_t>(intensity_ * static_cast<float>(element.maxAlpha));
    if (alpha <= 0 || !RzEngineInstance || !RzEngineInstance->device.im2DPrimitive) {
        return;
    }
    // Texture coordinates in the corner order that Render builds: left top, left bottom, right
    // top, right bottom. A strip needs this zigzag, so both tables must change together.
    static const float kUV[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    RzIm2DVertex v[4];
    const std::uint32_t colour = static_cast<std::uint32_t>(alpha) << 24 | (element.colour & 0xFFFFFF);
    for (int k = 0; k < 4; ++k) {
        v[k] = {corners[k][0], corners[k][1], z, recipZ, colour, kUV[k][0], kUV[k][1]};
    }
    RzEngineInstance->device.im2DPrimitive(RZ_PRIMITIVE_TRIANGLE_STRIP, v, 4);
}

void LensFlare::Render(RzCamera *camera) {
    if (efxOff_ || !visible_ || intensity_ == 0.0f || !camera || !camera->frameBuffer) {
        return;
    }
    const float rw = static_cast<float>(camera->frameBuffer->width);
    const float rh = static_cast<float>(camera->frameBuffer->height);
    const float sx = rw / LENS_FLARE_FRAME_WIDTH, sy = rh / LENS_FLARE_FRAME_HEIGHT;
    if (!RzCameraStartRender(camera)) {
        return;
    }
    RzRenderStateSetInt(RZ_RS_SHADE_MODE, RZ_SHADE_GOURAUD);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
    // Additive blending: the sprite's colour, weighted by its alpha, is added to the picture, so
    // overlapping elements brighten each other.
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ONE);
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    // Every sprite gets the near depth value and the reciprocal of the near plane distance,
    // falling back to 1 when that plane is not positive, which avoids a division by zero.
    const float z = RzEngineInstance ? RzEngineInstance->device.zBufferNear : 0.0f;
    const float recipZ = camera->nearPlane > 0.0f ? 1.0f / camera->nearPlane : 1.0f;
    for (FlareElement &e : elements_) {
        if (!e.texture) {
            continue;
        }
        const float cx = sx * e.x, cy = sy * e.y;
        const float w = sx * e.width * e.size, h = sy * e.height * e.size;
        const float x0 = cx - w * 0.5f, y0 = cy - h * 0.5f, x1 = x0 + w, y1 = y0 + h;
        // Wholly beyond one edge of the raster: skipped.
        if ((x0 < 0 && x1 < 0) || (x0 > rw && x1 > rw) || (y0 < 0 && y1 < 0) || (y0 > rh && y1 > rh)) {
            continue;
        }
        float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y0}, {x1, y1}};
        if (e.rotate) {
            for (auto &c : corners) {
                // direction_ serves as the cosine and sine of the turn about the sprite's centre.
                // For direction (0, 1), an offset (dx, dy) becomes (-dy, dx), a quarter turn.
                const float dx = c[0] - cx, dy = c[1] - cy;
                c[0] = cx + dx * direction_[0] - dy * direction_[1];
                c[1] = cy + dx * direction_[1] + dy * direction_[0];
            }
        }
        std::memcpy(e.corners, corners, sizeof corners);
        RzRenderStateSet(RZ_RS_TEXTURE_RASTER, e.texture->raster);
        DrawElement(e, corners, z, recipZ);
    }
    // Puts the blend pair back to ordinary alpha blending, so that the additive mode does not
    // carry over to what is drawn next.
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
    RzCameraFinishRender(camera);
}

void LensFlareRenderAll(RzCamera *camera) {
    for (std::int32_t i = 0; i < flareCount && i < LENS_FLARE_SLOTS; ++i) {
        // Gaps left by destroyed flares are passed over.
        if (flareTable[i]) {
            flareTable[i]->Render(camera);
        }
    }
}

// Forgets the flares without destroying them; they keep their event subscriptions but are no
// longer drawn through the table.
void LensFlareListClear() {
    std::memset(flareTable, 0, sizeof flareTable);
    flareCount = 0;
}

void ScreenDirectionOf(const float point[3], float *outX, float *outY) {
    const RzV3d p = {point[0], point[1], point[2]};
    RzV3d projected = {0, 0, 0};
    float x = 0, y = 0;
    if (ProjectToRaster(&projected, &p)) {
        float width, height;
        RasterSize(&width, &height);
        x = projected.x * (LENS_FLARE_FRAME_WIDTH / width);
        y = projected.y * (LENS_FLARE_FRAME_HEIGHT / height);
    }
    // A point that does not project leaves x and y at 0, so the offset is (-320, -240) and the
    // result (-0.8, -0.6).
    Vector3 d = {x - kCentreX, y - kCentreY, 0};
    d.Normalize();
    *outX = d.x;
    *outY = d.y;
}
