/*
 * Computes a logo's alpha from the time spent in running ticks and draws the logo with it.
 * Commands supply the texture and the mode, each running tick turns the timer and mode into
 * logoAlpha_, and Render hands that value to the sprite renderer. Nothing here resets the timer,
 * so a fade mode set after the fade time jumps to its end alpha on the next tick.
 */
#include "torvologo.h"

#include <new>

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "hudicon.h"

namespace {
const CEntityClassRegistration torvoLogoRegistration("torvologo", TorvoLogoCreate);
} // namespace

CCommandHandler *TorvoLogoCreate(const CCommandPacket &packet) { return new (std::nothrow) TorvoLogo(packet); }

TorvoLogo::TorvoLogo(const CCommandPacket &packet) : Hud(packet) {}

TorvoLogo::~TorvoLogo() { HudLoadTexture(&logo_, nullptr, nullptr); }

void TorvoLogo::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "torvologo"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        switch (entry.GetCommand()) {
        case TORVO_LOGO_TEXTURE: HudLoadTexture(&logo_, entry.GetString(), "torvologo"); break;
        case TORVO_LOGO_MODE: entry.GetInt32(&mode_); break;
        default: break;  // the duration word: nothing reads it
        }
    }
}

// Id 0 counts as no event, so a tick id that is still 0 matches nothing. With 0.01 s on the timer
// a fade out gives 0.75 * 255, cut to 191, and a fade in gives 63.
void TorvoLogo::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (eventId && *eventId != 0 && *eventId == *HudRunTickEventId()) {
        // The timer runs on for good: once past the fade the alpha stays.
        timer_ += FrameTime;
        const bool fading = timer_ < kFadeSeconds;
        const float done = timer_ / kFadeSeconds;
        switch (mode_) {
        case TORVO_LOGO_HIDDEN: logoAlpha_ = 0; break;
        case TORVO_LOGO_FADE_OUT:
            logoAlpha_ = fading ? static_cast<std::uint8_t>(static_cast<int>((1.0f - done) * 255.0f)) : 0;
            break;
        case TORVO_LOGO_FADE_IN:
            logoAlpha_ = fading ? static_cast<std::uint8_t>(static_cast<int>(done * 255.0f)) : 255;
            break;
        default: break;  // an unknown mode keeps its alpha
        }
    }
    Hud::OnGameEvent(eventId, data);
}

void TorvoLogo::Render(RzCamera *camera) {
    if (!visible_ || !logo_) {
        return;
    }
    // The logo's own logoAlpha_ goes where other HUD items pass the base's alpha_.
    renderer_.DrawSprite(camera, logo_, position_, placement_, scale_, red_, green_, blue_, logoAlpha_, sourceBlend_,
                         destinationBlend_);
}
