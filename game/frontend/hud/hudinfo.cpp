#include "hudinfo.h"

#include <new>

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "hudicon.h"
#include "menupad.h"
#include "padinput.h"

namespace {

const CEntityClassRegistration hudInfoRegistration("hudinfo", HudInfoCreate);

// Before this many seconds the pad is not read, so a press left over from
// the screen before cannot skip the picture.
constexpr float kPadDeadTime = 2.0f;

// The picture's alpha `seconds` away from a moment it covers the screen
// whole (the cycle's start and end): 255 there, 0 a second away, along a
// square so the change is quick near the covered moment and slow near clear.
std::uint8_t Cover(float seconds) {
    const float f = 1.0f - seconds;
    return static_cast<std::uint8_t>(static_cast<int>(f * f * 255.0f));
}

} // namespace

CCommandHandler *HudInfoCreate(const CCommandPacket &packet) { return new (std::nothrow) HudInfo(packet); }

HudInfo::HudInfo(const CCommandPacket &packet) : Hud(packet) { padRef_.Register("iMsgPadRawData", nullptr); }

HudInfo::~HudInfo() {
    padRef_.Unregister();
    HudLoadTexture(&picture_, nullptr, nullptr);
}

void HudInfo::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "hudinfo"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        switch (entry.GetCommand()) {
        case HUD_INFO_PICTURE: HudLoadTexture(&picture_, entry.GetString(), "hudinfo"); break;
        case HUD_INFO_DURATION: {
            float seconds = 0.0f;
            if (entry.GetFloat(&seconds)) {
                // Not (seconds >= least): a NaN is taken as the least too.
                duration_ = !(seconds >= kLeastDuration) ? kLeastDuration : seconds;
            }
            break;
        }
        default: break;
        }
    }
}

void HudInfo::Tick() {
    timer_ += FrameTime;
    if (timer_ < 1.0f) {
        pictureAlpha_ = Cover(timer_);
    }
    if (timer_ > kPadDeadTime) {
        PadRecord pad = {};
        BroadcastIfRegistered(padRef_, &pad);
        if ((pad.buttons & 0xFF & MENU_BUTTON_SELECT) && timer_ < duration_ - 1.0f) {
            timer_ = duration_ - 1.0f;
        }
    }
    const float left = duration_ - timer_;
    if (left < 1.0f) {
        pictureAlpha_ = Cover(left);
    }
    if (timer_ > duration_) {
        pictureAlpha_ = 255;
        timer_ = 0.0f;
    }
}

void HudInfo::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (eventId && *eventId != 0 && *eventId == *HudRunTickEventId()) {
        Tick();
    }
    Hud::OnGameEvent(eventId, data);
}

void HudInfo::Render(RzCamera *camera) {
    if (!visible_ || !picture_) {
        return;
    }
    renderer_.DrawSprite(camera, picture_, position_, placement_, scale_, red_, green_, blue_, pictureAlpha_,
                         sourceBlend_, destinationBlend_);
}
