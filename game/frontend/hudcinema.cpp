/*
 * Grows and shrinks two screen-wide bars, and switches the HUD and the hero's actions around them.
 * Named events drive it: Start subscribes to the running tick, Tick moves the height toward its
 * target and rebuilds the vertices, and Stop unsubscribes again. Render only draws the vertices
 * that the last tick left. The mode taken from the start event must survive until Stop, which
 * reads it to decide what to give back.
 */
#include "hudcinema.h"

#include <new>

#include "bacamera.h"
#include "baraster.h"
#include "barendst.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "heroservices.h"
#include "pipe/p2/baim3d.h"

namespace {

const CEntityClassRegistration hudCinemaRegistration("CHudCinema", CHudCinemaCreate);

// The start event's data carries one of these values. CINEMA_NONE stands between runs, so a Stop
// in that mode sends nothing. CINEMA_KEEP_HUD_OFF is the mode whose end gives back neither the HUD
// nor the hero's actions.
enum CinemaMode : std::int32_t { CINEMA_NONE = -1, CINEMA_LEVEL_START = 0, CINEMA_KEEP_HUD_OFF = 1,
                                 CINEMA_IN_PLAY = 2 };

void CinemaSend(const char *name, void *data = nullptr) {
    std::uint32_t id = 0;
    SendGameEvent(GameEventIdFromName(&id, name), data);
}

// Alpha takes the top byte, then red, green and blue: (128, 255, 0, 0) packs to 0x80FF0000.
std::uint32_t CinemaPack(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | b;
}

// The states the bars change, saved and put back in this order.
const RzRenderStateId kCinemaSavedStates[] = {
    RZ_RS_SOURCE_BLEND, RZ_RS_DESTINATION_BLEND, RZ_RS_DEPTH_WRITE, RZ_RS_DEPTH_TEST,
    RZ_RS_VERTEX_ALPHA, RZ_RS_FOG_ENABLE,        RZ_RS_CULL_MODE,
};

} // namespace

CCommandHandler *CHudCinemaCreate(const CCommandPacket &packet) { return new (std::nothrow) CHudCinema(packet); }

CHudCinema::CHudCinema(const CCommandPacket &packet) : Hud(packet) {
    // The bars tick only while they run.
    UnsubscribeGameEvent(this, HudRunTickEventId());
    // Height 0 gives both bars no area. The Stop that follows finds mode_ still at CINEMA_NONE, so
    // building the object sends no event and leaves the hero alone.
    BuildBars(0.0f, CinemaPack(128, 255, 0, 0));
    Stop();
}

CHudCinema::~CHudCinema() {
    UnsubscribeGameEvent(this, &startId_);
    UnsubscribeGameEvent(this, &retractId_);
    UnsubscribeGameEvent(this, &disableId_);
}

void CHudCinema::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "CHudCinema"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        float real = 0.0f;
        switch (entry.GetCommand()) {
        case HUD_CINEMA_START_EVENT: ResubscribeGameEventByName(this, &startId_, entry.GetString()); break;
        case HUD_CINEMA_RETRACT_EVENT: ResubscribeGameEventByName(this, &retractId_, entry.GetString()); break;
        case HUD_CINEMA_DISABLE_EVENT: ResubscribeGameEventByName(this, &disableId_, entry.GetString()); break;
        case HUD_CINEMA_MAXIMUM_HEIGHT:
            // The value is read into a local first, so an entry that fails to read as a float
            // leaves the old setting in place.
            if (entry.GetFloat(&real)) {
                maximum_ = real;
            }
            break;
        case HUD_CINEMA_SPEED:
            if (entry.GetFloat(&real)) {
                speed_ = real;
            }
            break;
        default: break;
        }
    }
}

// The inner edges at height (pixels); nothing without a main camera raster.
void CHudCinema::BuildBars(float height, std::uint32_t colour) {
    // Each group of four corners is one triangle strip, left edge before right. On a 640 by 480
    // raster a height of 60 puts the top bar at y 0 to 60 and the bottom bar at 420 to 480.
    if (!MainCamera || !MainCamera->frameBuffer) {
        return;
    }
    const float w = static_cast<float>(MainCamera->frameBuffer->width);
    const float h = static_cast<float>(MainCamera->frameBuffer->height);
    const float z = RzEngineInstance ? RzEngineInstance->device.zBufferNear : 0.0f;
    const float recip = MainCamera->nearPlane > 0.0f ? 1.0f / MainCamera->nearPlane : 1.0f;
    const float corners[8][2] = {{0, 0}, {0, height}, {w, 0}, {w, height},
                                 {0, h - height}, {0, h}, {w, h - height}, {w, h}};
    for (int i = 0; i < 8; ++i) {
        bars_[i] = {corners[i][0], corners[i][1], z, recip, colour, 0.0f, 0.0f};
    }
}

// The mode is taken even while the bars already run: a second start event does not restart the
// growth, but it does change what Stop gives back. Without data the mode stays as it was, which
// after a Stop is CINEMA_NONE.
void CHudCinema::Start(const void *data) {
    if (data) {
        mode_ = *static_cast<const std::int32_t *>(data);
    }
    if (active_) {
        return;
    }
    current_ = 0.0f;
    target_ = maximum_;
    barAlpha_ = 0;
    retracting_ = 0;
    if (HeroPresent()) {
        if (mode_ == CINEMA_KEEP_HUD_OFF || mode_ == CINEMA_IN_PLAY) {
            CinemaSend("iMsgDisableHud");
        }
        HeroSetActionSwitch(0);
    }
    if (mode_ == CINEMA_LEVEL_START) {
        CinemaSend("iMsgShowTitle");
    }
    active_ = 1;
    visible_ = 1;
    SubscribeGameEvent(this, HudRunTickEventId());
}

// Also the way out for a disable event and for a finished retract. mode_ is cleared last because
// the branches above choose the events by it.
void CHudCinema::Stop() {
    active_ = 0;
    visible_ = 0;
    current_ = 0.0f;
    target_ = 0.0f;
    retracting_ = 0;
    barAlpha_ = 0;
    UnsubscribeGameEvent(this, HudRunTickEventId());
    if (HeroPresent()) {
        if (mode_ == CINEMA_LEVEL_START) {
            CinemaSend("iMsgStartHud");
            HeroSetActionSwitch(1);
            std::int32_t objectives[2] = {1, -1};
            CinemaSend("iMsgEnabledObjectives", objectives);
        } else if (mode_ == CINEMA_IN_PLAY) {
            CinemaSend("iMsgEnableHUD");
            HeroSetActionSwitch(1);
        }
    }
    mode_ = CINEMA_NONE;
}

// Speed counts per tick and is not scaled by frame time. With a maximum of 60 and a speed of 7 the
// height runs 7, 14 and so on to 56, then lands on 60, because 63 would overshoot.
void CHudCinema::Tick() {
    // A speed of 0 or less arrives at once instead of never.
    if (current_ < target_) {
        current_ = speed_ > 0.0f && current_ + speed_ < target_ ? current_ + speed_ : target_;
    } else if (current_ > target_) {
        current_ = speed_ > 0.0f && current_ - speed_ > target_ ? current_ - speed_ : target_;
    }
    // A retract ends when the bars are gone, also when they never grew.
    if (retracting_ && current_ <= target_) {
        Stop();
        return;
    }
    // The bars fade in with their height: 30 of 60 gives 0.5 * 255, cut to 127. A maximum of 0
    // gives alpha 0 instead of a division by zero.
    const float fraction = maximum_ > 0.0f ? current_ / maximum_ : 0.0f;
    barAlpha_ = static_cast<std::uint8_t>(static_cast<std::int32_t>(fraction * 255.0f));
    if (MainCamera && MainCamera->frameBuffer) {
        // Heights are in units of a 480-line screen, so 60 becomes 135 pixels on a raster 1080
        // lines high. Rebuilding here also picks up a raster whose size has changed.
        BuildBars(current_ * static_cast<float>(MainCamera->frameBuffer->height) / 480.0f,
                  CinemaPack(barAlpha_, red_, green_, blue_));
    }
}

void CHudCinema::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // The three event ids start at 0 until a command names them, so an incoming id of 0 must not
    // be compared with them.
    if (id != 0) {
        if (id == *HudRunTickEventId()) {
            if (active_) {
                Tick();
            }
        } else if (id == startId_) {
            Start(data);
        } else if (id == retractId_) {
            if (active_) {
                target_ = 0.0f;
                retracting_ = 1;
                CinemaSend("iMsgEndTransmission");
            }
        } else if (id == disableId_) {
            if (active_) {
                Stop();
            }
        }
    }
    Hud::OnGameEvent(eventId, data);
}

void CHudCinema::Render(RzCamera *) {
    if (!visible_ || !RzEngineInstance || !RzEngineInstance->device.im2DPrimitive) {
        return;
    }
    // The bars set their own states: quads still waiting go out under theirs.
    HudRenderer::FlushQuads();
    RzInt32 saved[sizeof kCinemaSavedStates / sizeof kCinemaSavedStates[0]];
    for (std::size_t i = 0; i < sizeof kCinemaSavedStates / sizeof kCinemaSavedStates[0]; ++i) {
        saved[i] = RzRenderStateGetInt(kCinemaSavedStates[i]);
    }
    // The raster is a pointer and does not fit the integer array, so it is saved and put back on
    // its own.
    void *raster = nullptr;
    RzRenderStateGet(RZ_RS_TEXTURE_RASTER, &raster);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, nullptr);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
    // Two strips, because one strip of all eight vertices would also fill the picture between the
    // bars.
    RzEngineInstance->device.im2DPrimitive(RZ_PRIMITIVE_TRIANGLE_STRIP, &bars_[0], 4);
    RzEngineInstance->device.im2DPrimitive(RZ_PRIMITIVE_TRIANGLE_STRIP, &bars_[4], 4);
    for (std::size_t i = 0; i < sizeof kCinemaSavedStates / sizeof kCinemaSavedStates[0]; ++i) {
        if (kCinemaSavedStates[i] == RZ_RS_CULL_MODE) {
            RzRenderStateSet(RZ_RS_TEXTURE_RASTER, raster);
        }
        RzRenderStateSetInt(kCinemaSavedStates[i], saved[i]);
    }
}
