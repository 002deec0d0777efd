#include "samplewindhud.h"

#include <string>

#include "levelwriter.h"
#include "samplecoursesound.h"

namespace sample {

const char *const kWindCalmEvent = "iMsgWindCalm";
const char *const kWindLeverArmEvent = "iMsgWindLeverArm";
const char *const kWindLeverBackEvent = "iMsgWindLeverBack";

namespace {

// The widgets' "Hud" section: at (x, y), in the colour given, blending by
// alpha; hidden until the lever is pulled and again once the wind calms
// (without show and hide events, shown from the start).
PacketWriter &WindHudSection(PacketWriter &packet, std::int32_t x, std::int32_t y, std::int32_t colour, float scale,
                             bool duringWind) {
    packet.Class("Hud")
        .Int(0, 0x100)
        .Int(1, colour)
        .Int(3, x)
        .Int(4, y)
        .Float(5, scale)
        .Int(16, 4)   // source alpha
        .Int(17, 5);  // inverse source alpha
    if (duringWind) {
        packet.Text(12, kWindLeverEvent).Text(13, kWindCalmEvent).Int(15, 0);
    }
    return packet;
}

} // namespace

void AddWindHud(LevelWriter &level, std::int32_t firstId) {
    // The wind's time counting down, high in the middle.
    PacketWriter timer;
    timer.Class("HudTimer").Id(firstId + SAMPLE_WIND_TIMER);
    WindHudSection(timer, 250, 60, 0xFFFFFF, 0.5f, true)
        .Class("HudTimer")
        .Text(1, kWindLeverEvent)
        .Text(2, kWindCalmEvent)
        .Float(4, kWindSeconds);
    level.CreateEntity(timer.Finish());
    // A pale strip down the left edge while the wind blows.
    PacketWriter strip;
    strip.Class("HudTiledThing").Id(firstId + SAMPLE_WIND_STRIP);
    WindHudSection(strip, 0, 0, 0xC0E0FF, 1.0f, true).Class("HudTiledThing").Text(0, "whtbar");
    level.CreateEntity(strip.Finish());
    // The wind's end: the HUD calms and the lever, deactivated by its pull,
    // is armed for the next one.
    const std::string calm = std::string(kWindCalmEvent) + ";" + std::to_string(kWindSeconds) + "\n" +
                             kWindLeverArmEvent + ";" + std::to_string(kWindSeconds) + "\n";
    level.CreateEntity(PacketWriter()
                           .Class("CChainReaction")
                           .Id(firstId + SAMPLE_WIND_CALM)
                           .Class("CChainReaction")
                           .Text(0, kWindLeverEvent)
                           .Text(2, calm.c_str())
                           .Finish());
    // The pulled lever back in the world every six seconds of play (an
    // active lever ignores it).
    level.CreateEntity(PacketWriter()
                           .Class("Reminder")
                           .Id(firstId + SAMPLE_WIND_REMINDER)
                           .Class("Reminder")
                           .Text(0, kWindLeverBackEvent)
                           .Float(1, kWindLeverBackMinutes)
                           .Finish());
    // The position readout, low on the left, for testers who switch it on.
    PacketWriter gps;
    gps.Class("HudGPS").Id(firstId + SAMPLE_WIND_GPS);
    WindHudSection(gps, 100, 400, 0xFFFF80, 0.3f, false);
    level.CreateEntity(gps.Finish());
    PacketWriter slide;
    slide.Class("HudSlideBar").Id(firstId + SAMPLE_WIND_SLIDE_BAR);
    WindHudSection(slide, 0, 0, 0xFFFFFF, 1.0f, false).Class("HudSlideBar").Text(0, "whtbar").Text(1, "hudbar");
    level.CreateEntity(slide.Finish());
}

} // namespace sample
