/*
 * Draws drops on the camera lens, swings up to two matrices in a wandering wind and plays
 * lightning with thunder, all from one entity. Packet commands set rates, times and colours; each
 * RunTick event then advances the effects, and the render message draws the drops the tick left in
 * the live list. DustStormOn and DustStormOff gate the drops alone, so wind and lightning run on
 * without them. The wind matrices and the flash clump belong to other objects and are asked for
 * again by event before use, while the light, its frame and the texture are released here. The
 * background and fog colours read at construction are what each flash starts from and returns to.
 */
#include "rain.h"

#include <cmath>
#include <cstring>
#include <new>

#include "bacamera.h"
#include "badevice.h"
#include "baframe.h"
#include "baraster.h"
#include "barendst.h"
#include "batextur.h"
#include "balight.h"
#include "baworobj.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fades.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "message.h"
#include "particlesource.h"
#include "rztquat.h"
#include "rztslerp.h"
#include "gamesound.h"
#include "systemcommands.h"

namespace {

// RandomNext results are multiplied by this to become a fraction: 69984 gives 0.5.
const float kRandomScale = 1.0f / 139968.0f;

const RzInt32 kTriangleList = 3;

// Running out of memory gives a null handler instead of an exception.
CCommandHandler *CreateRain(const CCommandPacket &packet) { return new (std::nothrow) CRain(packet); }

const CEntityClassRegistration registration("CRain", CreateRain);

// Takes the eight bits from shift upwards as 0 to 1: word 0x00FF8000 with shift 8 gives 0x80 /
// 255, about 0.502.
float Channel(std::uint32_t word, int shift) { return static_cast<float>((word >> shift) & 0xFF) / 255.0f; }

std::uint8_t Byte(float v) {
    const float b = v * 255.0f;
    return SaturatedFloatCast<std::uint8_t>(b);  // NaN gives 0
}

// The quaternion of q at t between the set-up's two (weights by the sine
// kernel, or linear when nearly parallel).
RztQuat SlerpAt(const RztSlerp &s, float t) {
    float a, b;
    if (s.nearlyParallel) {
        // Linear weights sum to 1: t = 0.25 gives 0.75 and 0.25.
        a = 1.0f - t;
        b = t;
    } else {
        a = RztSinKernel((1.0f - t) * s.angle);
        b = RztSinKernel(t * s.angle);
    }
    return {a * s.startQuat.x + b * s.endQuat.x, a * s.startQuat.y + b * s.endQuat.y,
            a * s.startQuat.z + b * s.endQuat.z, a * s.startQuat.w + b * s.endQuat.w};
}

// A zero vector stays as it is, since dividing by its length would give NaN.
void Normalise(RzV3d &v) {
    const float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (l > 0.0f) {
        v.x /= l;
        v.y /= l;
        v.z /= l;
    }
}

} // namespace

// The packet is not read here; settings arrive through ApplyCommands. matrix_ has to be identity
// before SetLightKind, which copies it into the light's frame.
CRain::CRain(const CCommandPacket &) {
    RzAffineMatrixSetIdentity(&matrix_);
    // Chains the pool into the free list, the last entry ending in null. Spawning and ageing only
    // move entries between this list and the live one, so rain allocates nothing while it runs.
    for (std::int32_t i = 0; i < RAIN_LENS_DROPS; ++i) {
        drops_[i].next = i + 1 < RAIN_LENS_DROPS ? &drops_[i + 1] : nullptr;
    }
    freeDrops_ = &drops_[0];
    getBackground_.Register("iMsgGetBackgroundColor", nullptr);
    getFog_.Register("iMsgGetFogColor", nullptr);
    setBackground_.Register("iMsgSetBackgroundColor", nullptr);
    setFog_.Register("iMsgSetFogColor", nullptr);
    // Zeroed first, so the base colour is defined even if nothing answers the broadcast.
    std::uint8_t rgba[4] = {0, 0, 0, 0};
    BroadcastMessage(getBackground_, rgba);
    std::uint32_t fog = 0;
    BroadcastMessage(getFog_, &fog);
    for (int c = 0; c < 4; ++c) {
        background_[c] = rgba[c] / 255.0f;
    }
    // The fog word holds alpha in its top byte, then red, green and blue, while fog_ runs red
    // first and alpha last: 0xFF000000 gives {0, 0, 0, 1}. SendWorldColours packs the same layout
    // again.
    fog_[0] = Channel(fog, 16);
    fog_[1] = Channel(fog, 8);
    fog_[2] = Channel(fog, 0);
    fog_[3] = Channel(fog, 24);
    SetLightKind(1);
    SubscribeGameEventByName(this, &runTickId_, "RunTick");
    SubscribeGameEventByName(this, &onId_, "DustStormOn");
    SubscribeGameEventByName(this, &offId_, "DustStormOff");
    render_.Register("render", "RzCamera*");
    LinkWithPriority(render_, "RzCamera*", 65000);
}

CRain::~CRain() {
    if (texture_) {
        RzNamedTextureRelease(texture_);
    }
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &onId_);
    UnsubscribeGameEvent(this, &offId_);
    Unlink(render_);
    render_.Unregister();
    getBackground_.Unregister();
    getFog_.Unregister();
    setBackground_.Unregister();
    setFog_.Unregister();
    // A handle of -1 marks a slot with no sound to stop.
    for (std::int32_t &handle : thunderHandles_) {
        if (handle != -1) {
            StopSound(handle);
            handle = -1;
        }
    }
    if (light_) {
        // The frame is fetched before the detach, after which the light no longer leads to it. The
        // light leaves its world before it is deleted, so the world keeps no pointer to it.
        RzFrame *frame = RzLightSourceFrame(light_);
        if (RzBspWorld *world = RzLightSourceOwningWorld(light_)) {
            RzBspWorldWithdrawLight(world, light_);
        }
        RzLightSourceAttachFrame(light_, nullptr);
        RzLightSourceDelete(light_);
        if (frame) {
            RzFrameDelete(frame);
        }
    }
}

// Replaces the light with one of another type but reuses the old frame. If creation fails, light_
// stays null, which SetLightColour, ApplyCommands and the destructor test for.
void CRain::SetLightKind(std::int32_t kind) {
    RzFrame *frame = nullptr;
    if (light_) {
        frame = RzLightSourceFrame(light_);
        if (RzBspWorld *world = RzLightSourceOwningWorld(light_)) {
            RzBspWorldWithdrawLight(world, light_);
        }
        RzLightSourceAttachFrame(light_, nullptr);
        RzLightSourceDelete(light_);
        light_ = nullptr;
    }
    // Kinds other than 0 (ambient) give a directional light.
    light_ = RzLightSourceNew(kind == 0 ? RZ_LIGHT_AMBIENT : RZ_LIGHT_DIRECTIONAL);
    if (!light_) {
        // With no new light to carry it, the old frame would leak.
        if (frame) RzFrameDelete(frame);
        return;
    }
    // Black until a flash sets a colour, so a new light adds nothing to the scene.
    const RzLightColour black = {0, 0, 0, 0};
    RzLightSourceSetColour(light_, &black);
    if (!frame) {
        frame = RzFrameNew();
    }
    if (frame) {
        *RzFrameModellingMatrix(frame) = matrix_;
        // The matrix was written directly, so the frame has to be told that what it derived from
        // the old one is out of date.
        RzFrameMarkDirty(frame);
        RzLightSourceAttachFrame(light_, frame);
    }
    if (MainWorld) {
        RzBspWorldInsertLight(MainWorld, light_);
    }
}

// Commands apply in packet order on top of the present values: a later one wins and an absent one
// changes nothing. The matrix is read first, so a light made by RAIN_LIGHT_KIND in the same packet
// already takes the new placement.
void CRain::ApplyCommands(const CCommandPacket &packet) {
    // Plain float settings go through this table; the switch below handles commands that need a
    // conversion or have a side effect.
    static const CommandField<CRain> fields[] = {
        FloatField(RAIN_DROP_LIFE, &CRain::dropLife_),
        FloatField(RAIN_DROP_LIFE_SPREAD, &CRain::dropLifeSpread_),
        FloatField(RAIN_DROP_SIZE, &CRain::dropSize_),
        FloatField(RAIN_DROP_SIZE_SPREAD, &CRain::dropSizeSpread_),
        FloatField(RAIN_WIND_TURN_DURATION, &CRain::turnDuration_),
        FloatField(RAIN_FADE_IN, &CRain::fadeIn_),
        FloatField(RAIN_FADE_OUT, &CRain::fadeOut_),
        FloatField(RAIN_LIGHTNING_RISE, &CRain::riseTime_),
        FloatField(RAIN_LIGHTNING_FALL, &CRain::fallTime_),
    };
    if (ReadPlacedMatrix(packet, &matrix_)) {
        RzAffineMatrixClassify(&matrix_, nullptr);
        if (RzFrame *frame = light_ ? RzLightSourceFrame(light_) : nullptr) {
            *RzFrameModellingMatrix(frame) = matrix_;
            RzFrameMarkDirty(frame);
        }
    }
    for (CCommandPacketReader r(packet, "CRain"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, fields, this)) {
            continue;
        }
        std::int32_t i = 0;
        float f = 0;
        const bool hasInt = e.GetInt32(&i);
        const bool hasFloat = e.GetFloat(&f);
        switch (e.GetCommand()) {
        case RAIN_DROP_TEXTURE:
            // The old texture is released before its pointer is overwritten. A command without a
            // string leaves the drops untextured.
            if (texture_) RzNamedTextureRelease(texture_);
            texture_ = e.GetString() ? RzNamedTextureLoad(e.GetString(), nullptr) : nullptr;
            break;
        case RAIN_DROP_SOURCE_BLEND:
            // Values 1 to 10 are stored one higher and any other value, 0 included, becomes 1: 4
            // is stored as 5.
            if (hasInt) sourceBlend_ = i >= 1 && i <= 10 ? i + 1 : 1;
            break;
        case RAIN_DROP_DESTINATION_BLEND:
            if (hasInt) destinationBlend_ = i >= 1 && i <= 10 ? i + 1 : 1;
            break;
        // Kept as the time between drops: a rate of 20 gives 0.05. A value that is not a finite
        // float counts as 0.
        case RAIN_DROP_RATE:
            // A rate of 0 or less spawns nothing.
            dropInterval_ = hasFloat && f > 0.0f && std::isfinite(f) ? 1.0f / f : 0.0f;
            break;
        case RAIN_RELINK_RENDER:
            // Unlinked first, so that render_ is not linked twice.
            Unlink(render_);
            LinkWithPriority(render_, "RzCamera*", 65000);
            break;
        case RAIN_DROP_COLOUR:
            // The top byte is cleared because RenderLensDrops puts each drop's own alpha there.
            if (hasInt) dropColour_ = static_cast<std::uint32_t>(i) & 0xFFFFFF;
            break;
        case RAIN_DROP_ALPHA:
            // Has to fit a byte, as the faded value is shifted into the top byte of a vertex
            // colour: 300 becomes 255.
            if (hasInt) dropAlpha_ = i < 0 ? 0 : (i > 255 ? 255 : i);
            break;
        case RAIN_WIND_ON:
            if (hasInt) {
                // The current wait or turn begins again, while windState_ keeps which of the two
                // it is.
                windOn_ = i;
                windElapsed_ = 0;
            }
            break;
        case RAIN_WIND_TARGET_A_EVENT:
        case RAIN_WIND_TARGET_B_EVENT:
            // Gives index 0 for A and 1 for B, which needs the two command numbers to be adjacent.
            GameEventIdFromName(&windQueryIds_[e.GetCommand() - RAIN_WIND_TARGET_A_EVENT], e.GetString());
            break;
        // Either range draws a new end orientation at once, so a turn in progress heads there from
        // now on.
        case RAIN_WIND_YAW_RANGE:
        case RAIN_WIND_PITCH_RANGE:
            if (hasFloat) {
                (e.GetCommand() == RAIN_WIND_YAW_RANGE ? yawRange_ : pitchRange_) = f;
                RzAffineMatrix m;
                RandomWindMatrix(&m);
                RztQuat q;
                RztQuatFromMatrix(&q, &m);
                windEnd_ = {q.x, q.y, q.z, q.w};
            }
            break;
        case RAIN_WIND_WAIT:
        case RAIN_WIND_WAIT_SPREAD:
            if (hasFloat) {
                (e.GetCommand() == RAIN_WIND_WAIT ? waitBase_ : waitSpread_) = f;
                // Drawn again after either part changes, so the two commands may come in any
                // order.
                wait_ = RandomJitter(waitBase_, waitSpread_);
            }
            break;
        case RAIN_THUNDER_SOUND_1:
        case RAIN_THUNDER_SOUND_2:
        case RAIN_THUNDER_SOUND_3: {
            const char *name = e.GetString();
            // Names fill the slots in order of arrival, whichever of the three commands brings
            // them; once the slots are full, further names are ignored.
            if (name && *name && thunderCount_ < RAIN_THUNDER_SOUNDS) {
                thunderIds_[thunderCount_++] = SoundGetId(name);
            }
            break;
        }
        case RAIN_FLASH_CLUMP_EVENT:
            GameEventIdFromName(&flashQueryId_, e.GetString());
            break;
        case RAIN_FADE_ALPHA:
            if (hasInt) fadeColour_.alpha = static_cast<RzUInt8>(i);
            break;
        case RAIN_LIGHTNING_COLOUR:
            if (hasInt) {
                const std::uint32_t w = static_cast<std::uint32_t>(i);
                lightningColour_[0] = Channel(w, 16);
                lightningColour_[1] = Channel(w, 8);
                lightningColour_[2] = Channel(w, 0);
                lightningColour_[3] = Channel(w, 24);
            }
            break;
        // The interval is also the switch: OnGameEvent skips the lightning while it is 0.
        case RAIN_LIGHTNING_INTERVAL:
        case RAIN_LIGHTNING_INTERVAL_SPREAD:
            if (hasFloat) {
                (e.GetCommand() == RAIN_LIGHTNING_INTERVAL ? lightningInterval_ : lightningIntervalSpread_) = f;
                lightningWait_ = RandomJitter(lightningInterval_, lightningIntervalSpread_);
            }
            break;
        case RAIN_LIGHT_KIND:
            if (hasInt) SetLightKind(i);
            break;
        default:
            break;
        }
    }
}

// Turning the rain off hides the remaining drops at once. They stay in the live list without
// ageing and go on from there when it returns.
void CRain::OnMessage(const CMessage *message) {
    if (raining_ && message && message->entry == render_.GetEntry()) {
        RenderLensDrops(static_cast<RzCamera *>(message->data));
    }
}

void CRain::OnGameEvent(const std::uint32_t *eventId, void *) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // An id of 0 counts as no event, so it cannot match a member id that is still 0.
    if (!id) {
        return;
    }
    if (id == onId_) {
        raining_ = 1;
    } else if (id == offId_) {
        raining_ = 0;
    } else if (id == runTickId_) {
        if (raining_) {
            RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
            if (frame) {
                const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
                // The y share of the view direction: at = (0, 3, 4) has length 5 and gives 0.6.
                const float length = std::sqrt(m->at.x * m->at.x + m->at.y * m->at.y + m->at.z * m->at.z);
                const RzDeviceRaster *raster = MainCamera->frameBuffer;
                EmitLensDrops(length > 0.0f ? m->at.y / length : 0.0f, raster ? static_cast<float>(raster->width) : 0.0f,
                              raster ? static_cast<float>(raster->height) : 0.0f);
            }
            // Runs without a camera too, so drops already on the lens still expire.
            AgeLensDrops();
        }
        if (windOn_) {
            // Targets are asked for afresh every tick: an object that
            // answered may have been deleted since.
            for (int k = 0; k < 2; ++k) {
                windTargets_[k] = nullptr;
                if (windQueryIds_[k]) {
                    SendGameEvent(&windQueryIds_[k], &windTargets_[k]);
                }
            }
            // While neither target answers, the wind stands still: its state and elapsed time do
            // not move.
            if (windTargets_[0] || windTargets_[1]) {
                UpdateWind();
            }
        }
        if (lightningInterval_ != 0.0f) {
            // Asked before the lightning step, which may start a fade on the clump.
            QueryFlashClump();
            UpdateLightning();
        }
    }
}

// Turns elapsed time into whole drops and carries the remainder over. A dropInterval_ of 0.1 with
// lookY 0.5 gives an interval of 0.2, so a sum of 0.5 spawns two drops and leaves 0.1.
void CRain::EmitLensDrops(float lookY, float rasterWidth, float rasterHeight) {
    // A level or downward view catches no drops, and returning here keeps the division below from
    // a zero lookY.
    if (lookY <= 0.0f || dropInterval_ <= 0.0f) {
        return;
    }
    accumulator_ += FrameTime;
    const float interval = dropInterval_ / lookY;
    // More drops a tick than there are slots only find the slots full; a huge
    // rate from level data would otherwise loop for ever once the interval is
    // too small to lower the sum. The rest is dropped.
    for (int n = 0; accumulator_ >= interval; ++n) {
        if (n == RAIN_LENS_DROPS) {
            accumulator_ = 0.0f;
            break;
        }
        accumulator_ -= interval;
        SpawnLensDrop(rasterWidth, rasterHeight);
    }
    if (accumulator_ < 0.0f) {
        accumulator_ = 0.0f;
    }
}

// Moves an entry from the head of the free list to the tail of the live one, so the live list runs
// from oldest to newest. A full pool ignores the request.
void CRain::SpawnLensDrop(float rasterWidth, float rasterHeight) {
    if (dropCount_ >= RAIN_LENS_DROPS || !freeDrops_) {
        return;
    }
    RainLensDrop *drop = freeDrops_;
    freeDrops_ = drop->next;
    // A RandomNext of 34992 is a quarter, so a raster 640 wide gives x = 160.
    drop->x = static_cast<float>(RandomNext()) * kRandomScale * rasterWidth;
    drop->y = static_cast<float>(RandomNext()) * kRandomScale * rasterHeight;
    drop->age = 0;
    drop->life = RandomJitter(dropLife_, dropLifeSpread_);
    drop->halfSize = RandomJitter(dropSize_, dropSizeSpread_);
    drop->next = nullptr;
    if (dropTail_) {
        dropTail_->next = drop;
    } else {
        dropHead_ = drop;
    }
    dropTail_ = drop;
    ++dropCount_;
}

// Lives differ from drop to drop, so one may expire anywhere in the list; previous allows it to be
// unlinked from the middle.
void CRain::AgeLensDrops() {
    RainLensDrop *previous = nullptr;
    for (RainLensDrop *drop = dropHead_; drop;) {
        // Saved first, because freeing a drop reuses its next for the free list.
        RainLensDrop *next = drop->next;
        drop->age += FrameTime;
        if (drop->age >= drop->life) {
            (previous ? previous->next : dropHead_) = next;
            // The tail falls back to the entry before, or to null when the list is empty, which is
            // what SpawnLensDrop tests.
            if (dropTail_ == drop) dropTail_ = previous;
            drop->next = freeDrops_;
            freeDrops_ = drop;
            --dropCount_;
        } else {
            previous = drop;
        }
        drop = next;
    }
}

// Fades linearly with age: dropAlpha_ 200 at age 1 of a life of 4 gives 0.75 * 200 = 150.
std::int32_t CRain::DropAlpha(const RainLensDrop &drop) const {
    if (drop.life <= 0.0f) {
        return 0;
    }
    const float a = (1.0f - drop.age / drop.life) * static_cast<float>(dropAlpha_);
    return a <= 0.0f ? 0 : SaturatedFloatCast<std::int32_t>(a);
}

void CRain::RenderLensDrops(RzCamera *camera) {
    // RzCameraStartRender stands last so that it runs only when there is something to draw. Once
    // it succeeds, the path has to reach RzCameraFinishRender.
    if (!dropCount_ || !camera || !RzEngineInstance || !RzEngineInstance->device.im2DIndexedPrimitive ||
        !RzCameraStartRender(camera)) {
        return;
    }
    // Sized for a full pool, with four corners and six indices a drop. The indices are 16-bit, so
    // 4 * RAIN_LENS_DROPS may not exceed 65536.
    RzIm2DVertex vertices[4 * RAIN_LENS_DROPS];
    RzUInt16 indices[6 * RAIN_LENS_DROPS];
    const float z = RzEngineInstance->device.zBufferNear;
    const float recipW = camera->nearPlane > 0.0f ? 1.0f / camera->nearPlane : 1.0f;
    std::int32_t n = 0;
    for (const RainLensDrop *drop = dropHead_; drop && n < RAIN_LENS_DROPS; drop = drop->next, ++n) {
        const std::uint32_t colour = static_cast<std::uint32_t>(DropAlpha(*drop)) << 24 | dropColour_;
        const float xs[2] = {drop->x - drop->halfSize, drop->x + drop->halfSize};
        const float ys[2] = {drop->y - drop->halfSize, drop->y + drop->halfSize};
        static const float kUV[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        for (int k = 0; k < 4; ++k) {
            // The high bit of k picks x and the low bit y, so corners 0 and 1 are on the left, 2
            // and 3 on the right.
            vertices[4 * n + k] = {xs[k >> 1], ys[k & 1], z, recipW, colour, kUV[k][0], kUV[k][1]};
        }
        const RzUInt16 b = static_cast<RzUInt16>(4 * n);
        // Two triangles share the edge between corners 1 and 2: the second drop has b = 4 and
        // gives 4 5 6 and 6 5 7.
        const RzUInt16 quad[6] = {b, static_cast<RzUInt16>(b + 1), static_cast<RzUInt16>(b + 2),
                                  static_cast<RzUInt16>(b + 2), static_cast<RzUInt16>(b + 1),
                                  static_cast<RzUInt16>(b + 3)};
        std::memcpy(&indices[6 * n], quad, sizeof quad);
    }
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, texture_ ? texture_->raster : nullptr);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, sourceBlend_);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, destinationBlend_);
    RzRenderStateSetInt(RZ_RS_SHADE_MODE, RZ_SHADE_GOURAUD);
    // With depth off, the drops cover the scene and overlapping ones do not cut each other; vertex
    // alpha, set below, is what makes the fade visible.
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    RzEngineInstance->device.im2DIndexedPrimitive(kTriangleList, vertices, 4 * n, indices, 6 * n);
    RzCameraFinishRender(camera);
}

// Each angle lies around zero by its range: a pitchRange_ of 30 with a RandomNext of 69984 gives
// 30 - 30 = 0. The turn about z comes before the one about x, and swapping them would give another
// orientation.
void CRain::RandomWindMatrix(RzAffineMatrix *out) const {
    const float alpha = static_cast<float>(RandomNext()) * 2.0f * pitchRange_ * kRandomScale - pitchRange_;
    const float beta = static_cast<float>(RandomNext()) * 2.0f * yawRange_ * kRandomScale - yawRange_;
    RzAffineMatrixSetIdentity(out);
    const RzV3d z = {0, 0, 1}, x = {1, 0, 0};
    RzAffineMatrixRotateDegrees(out, &z, beta + 180.0f, RZ_COMBINE_AFTER);
    RzAffineMatrixRotateDegrees(out, &x, alpha, RZ_COMBINE_AFTER);
}

void CRain::WriteWindTargets(const RainQuat &q) {
    const RztQuat rq = {q.x, q.y, q.z, q.w};
    // The quaternion may not have unit length: one of length 2 has k2 = 4 and is scaled by 0.5. A
    // zero one is passed on unscaled, avoiding the division.
    const float k2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    RztQuat scaled = rq;
    if (k2 > 0.0f) {
        // RztQuatToMatrixRotation uses k = 2: scale for a non-unit q.
        const float s = std::sqrt(1.0f / k2);
        scaled = {rq.x * s, rq.y * s, rq.z * s, rq.w * s};
    }
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    RztQuatToMatrixRotation(&m, &scaled);
    // Only the axes are written, so the target keeps its position.
    if (RzAffineMatrix *a = windTargets_[0]) {
        a->right = m.right;
        a->up = m.up;
        a->at = m.at;
        RzAffineMatrixMarkChanged(a);
    }
    if (RzAffineMatrix *b = windTargets_[1]) {
        // The second target always points along negative y and follows only the heading. Dropping
        // y from up keeps it at right angles to at, and right is up cross at: up (0, 0, 1) gives
        // right (1, 0, 0).
        b->at = {0, -1, 0};
        RzV3d up = {m.up.x, 0, m.up.z};
        Normalise(up);
        b->up = up;
        b->right = {up.y * b->at.z - up.z * b->at.y, up.z * b->at.x - up.x * b->at.z, up.x * b->at.y - up.y * b->at.x};
        RzAffineMatrixMarkChanged(b);
    }
}

// State 0 waits without writing to the targets; state 1 turns from windStart_ to windEnd_ over
// turnDuration_.
void CRain::UpdateWind() {
    if (windState_ == 0) {
        if (windElapsed_ <= wait_) {
            windElapsed_ += FrameTime;
            return;
        }
        windElapsed_ = 0;
        windState_ = 1;
        // Starting from the target's present orientation avoids a jump, even if something else has
        // turned it. Without a first target, the previous end serves as the start.
        if (windTargets_[0]) {
            RztQuat q;
            RztQuatFromMatrix(&q, windTargets_[0]);
            windStart_ = {q.x, q.y, q.z, q.w};
        } else {
            windStart_ = windEnd_;
        }
        RzAffineMatrix m;
        RandomWindMatrix(&m);
        RztQuat q;
        RztQuatFromMatrix(&q, &m);
        windEnd_ = {q.x, q.y, q.z, q.w};
        return;
    }
    // Writes the exact end once the time is over, since frame steps seldom land on it.
    if (windElapsed_ > turnDuration_) {
        windElapsed_ = 0;
        windState_ = 0;
        wait_ = RandomJitter(waitBase_, waitSpread_);
        WriteWindTargets(windEnd_);
        return;
    }
    // A duration of 0 goes straight to the end instead of dividing by zero; otherwise 0.5 of 2
    // gives t = 0.25.
    const float t = turnDuration_ > 0.0f ? windElapsed_ / turnDuration_ : 1.0f;
    RainQuat q;
    if (t <= 0.0f) {
        q = windStart_;
    } else if (t >= 1.0f) {
        q = windEnd_;
    } else {
        const RztQuat p = {windStart_.x, windStart_.y, windStart_.z, windStart_.w};
        const RztQuat e = {windEnd_.x, windEnd_.y, windEnd_.z, windEnd_.w};
        RztSlerp s;
        RztSlerpSetup(&p, &e, &s);
        const RztQuat r = SlerpAt(s, t);
        q = {r.x, r.y, r.z, r.w};
    }
    WriteWindTargets(q);
    // Counted after the write, so the first tick of a turn writes the start itself.
    windElapsed_ += FrameTime;
}

void CRain::QueryFlashClump() {
    if (!flashQueryId_) {
        return;
    }
    // Asked for every tick, like the wind targets: the clump's owner may
    // have gone since the last answer.
    RzClumpModel *answer = nullptr;
    SendGameEvent(&flashQueryId_, &answer);
    // A clump that is new, or back after a tick without an answer, is sent to alpha 0 with no
    // duration, so it does not show before a flash.
    const bool arrived = answer && answer != flashClump_;
    // Stored when null too, so that FadeFlashClump cannot use a pointer from an earlier tick.
    flashClump_ = answer;
    if (arrived) {
        const RzRGBA clear = {255, 255, 255, 0};
        FadeFlashClump(clear, 0.0f);
    }
}

void CRain::FadeFlashClump(const RzRGBA &to, float duration) {
    if (flashClump_) {
        FadeStart(flashClump_, nullptr, &to, duration, nullptr, nullptr, 1, nullptr);
    }
}

void CRain::PlayThunder() {
    if (thunderCount_ <= 0) {
        return;
    }
    // With three sounds, a RandomFloat of 0.7 gives 2.1 and so index 2. The clamp below covers a
    // result of 1, which would land one past the last sound.
    std::int32_t k = static_cast<std::int32_t>(RandomFloat() * static_cast<float>(thunderCount_));
    k = k < 0 ? 0 : (k >= thunderCount_ ? thunderCount_ - 1 : k);
    // Kept by slot so that the destructor can stop the sound.
    thunderHandles_[k] = PlaySoundByIdRanged(thunderIds_[k], nullptr, 5000.0f, 10000.0f, 1.0f, 0);
}

void CRain::SetLightColour(const float rgb[3]) {
    std::memcpy(lightColour_, rgb, sizeof lightColour_);
    if (light_) {
        const RzLightColour c = {rgb[0], rgb[1], rgb[2], 1.0f};
        RzLightSourceSetColour(light_, &c);
    }
}

// Background goes out as four bytes and fog as one word, matching how the constructor read them:
// fog {1, 0, 0, 1} becomes 0xFFFF0000.
void CRain::SendWorldColours(const float background[4], const float fog[4]) {
    std::uint8_t rgba[4];
    for (int c = 0; c < 4; ++c) {
        rgba[c] = Byte(background[c]);
    }
    BroadcastMessage(setBackground_, rgba);
    std::uint32_t word = static_cast<std::uint32_t>(Byte(fog[3])) << 24 | static_cast<std::uint32_t>(Byte(fog[0])) << 16 |
                         static_cast<std::uint32_t>(Byte(fog[1])) << 8 | Byte(fog[2]);
    BroadcastMessage(setFog_, &word);
}

// Takes one step of the cycle of wait, rise, peak and fall. Each state compares phaseTime_ as the
// previous tick left it, because the time is advanced at the very end.
void CRain::UpdateLightning() {
    switch (lightningState_) {
    case LIGHTNING_WAIT:
        if (phaseTime_ >= lightningWait_) {
            lightningState_ = LIGHTNING_RISE;
            phaseTime_ = 0;
        }
        break;
    case LIGHTNING_RISE: {
        // Undoes the random speed of the wait, so the rise and the fall last as long as they are
        // set to.
        phaseSpeed_ = 1.0f;
        // A rise time of 0 reaches the peak at once, without dividing.
        const bool reached = phaseTime_ >= riseTime_;
        // A phase time of 0.1 in a rise of 0.4 gives f = 0.25, which takes a background channel
        // from 0.2 towards 1.0 as far as 0.4.
        const float f = reached || riseTime_ <= 0.0f ? 1.0f : phaseTime_ / riseTime_;
        float light[3], bg[4], fog[4];
        for (int c = 0; c < 4; ++c) {
            if (c < 3) light[c] = f * lightningColour_[c];
            bg[c] = (lightningColour_[c] - background_[c]) * f + background_[c];
            fog[c] = (lightningColour_[c] - fog_[c]) * f + fog_[c];
        }
        SetLightColour(light);
        SendWorldColours(bg, fog);
        FadeFlashClump(fadeColour_, fadeIn_);
        if (reached) {
            lightningState_ = LIGHTNING_PEAK;
            phaseTime_ = 0;
            // Played once a flash, as the state has already left the rise.
            PlayThunder();
        }
        break;
    }
    // Holds the full colours for one more tick. Time goes on counting, so the fall begins two
    // frame steps in.
    case LIGHTNING_PEAK:
        lightningState_ = LIGHTNING_FALL;
        break;
    default: {
        const bool reached = phaseTime_ >= fallTime_;
        // The rise in reverse: at f = 0.25 the light keeps 0.75 of its colour, and at 1 it is
        // black with the base colours back.
        const float f = reached || fallTime_ <= 0.0f ? 1.0f : phaseTime_ / fallTime_;
        float light[3], bg[4], fog[4];
        for (int c = 0; c < 4; ++c) {
            if (c < 3) light[c] = (1.0f - f) * lightningColour_[c];
            bg[c] = (background_[c] - lightningColour_[c]) * f + lightningColour_[c];
            fog[c] = (fog_[c] - lightningColour_[c]) * f + lightningColour_[c];
        }
        SetLightColour(light);
        SendWorldColours(bg, fog);
        const RzRGBA clear = {255, 255, 255, 0};
        FadeFlashClump(clear, fadeOut_);
        if (reached) {
            lightningState_ = LIGHTNING_WAIT;
            phaseTime_ = 0;
            lightningWait_ = RandomJitter(lightningInterval_, lightningIntervalSpread_);
            // Varies the pace of the next wait: a RandomFloat of 0.5 gives 1.2, so a wait of 6 is
            // over after 5.
            phaseSpeed_ = RandomFloat() * 2.0f + 0.2f;
        }
        break;
    }
    }
    phaseTime_ += FrameTime * phaseSpeed_;
}
