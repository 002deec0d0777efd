/*
 * Draws the aiming mark from the newest data message. The constructor links the object to that
 * message, OnMessage copies its payload, and Render turns the copied angles into a pixel position
 * and the weapon's accuracy into extra size. The spread carries over from one draw to the next, so
 * Render changes state, and how often it is called sets how fast the mark widens.
 */
#include "hudcrosshair.h"

#include <cmath>
#include <new>

#include "bacamera.h"
#include "baraster.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "cweapon.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameoptions.h"
#include "heroservices.h"
#include "hudicon.h"
#include "message.h"

namespace {

const CEntityClassRegistration crossHairRegistration("HudCrossHair", HudCrossHairCreate);

constexpr std::uint16_t kDataPriority = 0x8000;

} // namespace

CCommandHandler *HudCrossHairCreate(const CCommandPacket &packet) { return new (std::nothrow) HudCrossHair(packet); }

HudCrossHair::HudCrossHair(const CCommandPacket &packet) : Hud(packet) {
    dataRef_.Register("MSG_CROSSHAIRDATA", nullptr);
    Link(dataRef_, nullptr, kDataPriority);
}

HudCrossHair::~HudCrossHair() {
    // Undone in the reverse order of the constructor: the link goes while the reference is still
    // registered.
    Unlink(dataRef_);
    dataRef_.Unregister();
    for (RzNamedTexture *&t : textures_) {
        HudLoadTexture(&t, nullptr, nullptr);
    }
}

void HudCrossHair::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudCrossHair"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        const std::uint32_t command = entry.GetCommand();
        float value = 0.0f;
        const bool hasValue = entry.GetFloat(&value);
        if (command < HUD_CROSSHAIR_DATA_MESSAGE) {
            // Division picks the picture and the remainder its setting: command 7 is kind 2,
            // remainder 1, the size at rest. Commands below 15 keep kind within the five slots.
            const std::uint32_t kind = command / 3;
            switch (command % 3) {
            case 0: HudLoadTexture(&textures_[kind], entry.GetString(), "HudCrossHair"); break;
            case 1:
                if (hasValue) {
                    baseSize_[kind] = value;
                }
                break;
            default:
                if (hasValue) {
                    maximumSize_[kind] = value;
                }
                break;
            }
        } else if (command == HUD_CROSSHAIR_DATA_MESSAGE) {
            // The link is made for the entry that the reference names, so it is removed before the
            // name changes and made again afterwards.
            Unlink(dataRef_);
            dataRef_.Reregister(entry.GetString(), "float*");
            Link(dataRef_, "float*", kDataPriority);
        } else if (command == HUD_CROSSHAIR_SPREAD_SCALE && hasValue) {
            spreadScale_ = value;
        } else if (command == HUD_CROSSHAIR_LIMIT && hasValue) {
            limit_ = value;
        } else if (command == HUD_CROSSHAIR_CENTRE_SIZE && hasValue) {
            centreSize_ = value;
        }
    }
}

void HudCrossHair::OnMessage(const CMessage *message) {
    if (message && dataRef_.IsRegistered() && message->entry == dataRef_.GetEntry()) {
        if (message->data) {
            // The whole structure is copied, so the sender's data need not outlive the call. A
            // data message without a payload keeps the last copy, and either way the message does
            // not go on to the base class.
            data_ = *static_cast<const HeroCrosshairData *>(message->data);
        }
        return;
    }
    Hud::OnMessage(message);
}

void HudCrossHair::Render(RzCamera *camera) {
    // Kinds past the five pictures draw nothing rather than read past them.
    if (!visible_ || GamePausedFlag || data_.kind < 0 || data_.kind >= kKinds || !camera || !camera->frameBuffer) {
        // The spread is not eased on this path, so it stands still while the game is paused.
        return;
    }
    const float cx = static_cast<float>(camera->frameBuffer->width / 2);
    const float cy = static_cast<float>(camera->frameBuffer->height / 2);
    const float t = std::tan(data_.offsetAngle);
    const float sine = data_.directionAngle == 0.0f ? 0.0f : std::sin(data_.directionAngle);
    const float cosine = data_.directionAngle == 0.0f ? 1.0f : std::cos(data_.directionAngle);
    // Dividing the tangent by the view window gives a fraction of half the screen, and cx or cy
    // turns that into pixels. With an angle of 0.1, a view window of 0.5 and cy = 240 the shift is
    // about 48 pixels. A direction of 0 moves the mark straight down.
    const float x = cx - t / camera->viewWindow.x * cx * sine;
    const float y = cy + t / camera->viewWindow.y * cy * cosine;

    std::uint8_t r = red_, g = green_, b = blue_;
    if (data_.highlight == HERO_CROSSHAIR_ON_TARGET && GameOptions.crosshairOption == 0) {
        r = 255;
        g = 0;
        b = 32;
    }
    float accuracy = 1.0f;
    HeroWeaponAccuracy(&accuracy);
    const int kind = data_.kind;
    // Covers 70% of the remaining gap on each draw. With accuracy 0.5 and a scale of 40 the goal
    // is 20, and the spread goes 0, 14, 18.2. Full accuracy makes the goal 0.
    spread_ += ((1.0f - accuracy) * spreadScale_ - spread_) * 0.7f;
    // Worked out anew for the current kind, so a limit set by command lasts only until this line.
    // Sizes of 32 at rest and 48 at most allow a spread of 16.
    limit_ = maximumSize_[kind] - baseSize_[kind];
    if (spread_ > limit_) {
        spread_ = limit_;
    }
    // An accuracy above 1 (a weapon's floor set above it) would make the
    // spread negative and the picture a huge flipped quad over the screen:
    // the crosshair never gets smaller than at rest.
    if (!(spread_ >= 0.0f)) {
        // Comes after the upper limit, which is itself negative when the widest size is below the
        // resting one. The negated test also catches a NaN, which would otherwise stay in spread_
        // for good.
        spread_ = 0.0f;
    }
    const HudPosition at = {x, y, position_.depth, position_.sentScale};
    renderer_.DrawSpritePixels(camera, textures_[kind], at, placement_, baseSize_[kind] + spread_, r, g, b, alpha_,
                               sourceBlend_, destinationBlend_);
    // The picture of kind 2 is also the centre mark: it is drawn over every kind at a fixed size
    // that ignores the spread.
    renderer_.DrawSpritePixels(camera, textures_[2], at, placement_, centreSize_, r, g, b, alpha_, sourceBlend_,
                               destinationBlend_);
}
