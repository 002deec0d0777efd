/*
 * Prints two lines of debug text, the hero's position and below it the main camera's, while the
 * GPS option is above 0. Both lines are built in the same buffer, so after a full pass it holds
 * the camera line.
 */
#include "hudgps.h"

#include <cstdio>
#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameoptions.h"
#include "heroservices.h"
#include "levelmanager.h"

namespace {
const CEntityClassRegistration hudGpsRegistration("HudGPS", HudGPSCreate);
constexpr float kLineHeight = 64.0f;
} // namespace

CCommandHandler *HudGPSCreate(const CCommandPacket &packet) { return new (std::nothrow) HudGPS(packet); }

// The font starts as a copy of the shared template and is then loaded; the destructor releases it.
HudGPS::HudGPS(const CCommandPacket &packet) : Hud(packet), font_(HudFontTemplate()) { HudFontLoad(&font_); }

HudGPS::~HudGPS() { HudFontRelease(&font_); }

void HudGPS::Render(RzCamera *camera) {
    if (!visible_ || GameOptions.showGps <= 0) {
        return;
    }
    Vector3 hero;
    GetHeroPosition(&hero);
    // Bounded: positions far out print long numbers.
    std::snprintf(text_, sizeof text_, "GPS %0.2f, %0.2f, %0.2f", hero.x * 0.1f, hero.y * 0.1f, hero.z * 0.1f);
    renderer_.DrawText(font_, nullptr, text_, camera, position_, placement_, scale_, red_, green_, blue_, alpha_,
                       sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
    // The position shown is the main camera's, while the camera passed in only draws the text.
    // Unlike the hero's, its coordinates are printed without the factor of 0.1.
    RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
    if (!frame) {
        return;
    }
    const RzV3d &at = RzFrameModellingMatrix(frame)->pos;
    const char *title = GetLevelTitle(GetCurrentLevelIndex());
    if (title) {
        std::snprintf(text_, sizeof text_, "%s CAM %0.2f, %0.2f, %0.2f", title, at.x, at.y, at.z);
    } else {
        std::snprintf(text_, sizeof text_, "CAM %0.2f, %0.2f, %0.2f", at.x, at.y, at.z);
    }
    HudPosition below = position_;
    // The line step follows the text scale: at 0.5 the second line sits 32 units lower.
    below.y += kLineHeight * scale_;
    renderer_.DrawText(font_, nullptr, text_, camera, below, placement_, scale_, red_, green_, blue_, alpha_,
                       sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
}
