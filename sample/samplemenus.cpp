#include "samplemenus.h"

#include <cstring>
#include <filesystem>

#include "levelwriter.h"
#include "samplesavepoint.h"
#include "sampletexture.h"

namespace sample {

// The title: the first section moves behind the main page, which loses its
// option tags (2, 28, 3) and gains an exit item (tag 5) that opens the page
// of id 4; its only item asks before it goes to slot 4 (the demo end, which
// closes the program).
const char *const kTitleMenuScript =
    "AE_MENU1DEV -menuID 2 -menuType list\r\n"
    "-label DESERT\r\n-exit\r\n-tag 3\r\n"
    "-end\r\n"
    "AE_MAIN -menuID 3 -menuType list\r\n"
    "-label NEW GAME\r\n-exit\r\n-tag 0\r\n"
    "-label LOAD GAME\r\n-exit\r\n-tag 1\r\n"
    "-label DEMO END\r\n-exit\r\n-tag 4\r\n"
    "-end\r\n"
    "AE_OPTION -menuID 4 -menuType list\r\n"
    "-label LEAVE THE DEMO\r\n-confirm NO 0 YES\r\n-tag 4\r\n"
    "-end\r\n"
    "AE_DIFF -menuID 11 -menuType list\r\n"
    "-label NORMAL\r\n-exit\r\n-tag 0\r\n"
    "-label HARD\r\n-exit\r\n-tag 32\r\n"
    "-end\r\n";

// The pause menu: resume (tag 1) and the audio page (tag 21) first, then the
// control (tag 19) and video (tag 20) pages; each option page ends in an
// item going back (tag 25). The look option's flag 0 (its default) has the
// up key aim down, so the item shows ON for it; the crosshair option only
// turns the cross's red on a target on and off.
const char *const kPauseMenuScript =
    "AE_MENU1DEV -menuID 0 -menuType list\r\n"
    "-label RESUME\r\n-exit\r\n-tag 1\r\n"
    "-label AUDIO\r\n-exit\r\n-tag 21\r\n"
    "-label CONTROLS\r\n-exit\r\n-tag 19\r\n"
    "-label VIDEO\r\n-exit\r\n-tag 20\r\n"
    "-label QUIT TO TITLE\r\n-exit\r\n-tag 0\r\n"
    "-end\r\n"
    "AE_CONTROL -menuID 5 -menuType list\r\n"
    "-label INVERT LOOK\r\n-choice ON 0 OFF\r\n-tag 3\r\n"
    "-label SENSITIVITY\r\n-slider 1 5 10\r\n-tag 12\r\n"
    "-label VIBRATION\r\n-choice OFF 1 ON\r\n-tag 11\r\n"
    "-label RED ON TARGET\r\n-choice OFF 1 ON\r\n-tag 29\r\n"
    "-label BACK\r\n-exit\r\n-tag 25\r\n"
    "-end\r\n"
    "AE_VIDEO -menuID 6 -menuType list\r\n"
    "-label BRIGHTNESS\r\n-slider 0 50 100\r\n-tag 10\r\n"
    "-label BACK\r\n-exit\r\n-tag 25\r\n"
    "-end\r\n"
    "AE_AUDIO -menuID 7 -menuType list\r\n"
    "-label EFFECTS\r\n-slider 0 100 100\r\n-tag 7\r\n"
    "-label MUSIC\r\n-slider 0 100 100\r\n-tag 8\r\n"
    "-label BACK\r\n-exit\r\n-tag 25\r\n"
    "-end\r\n"
    "AE_PAUSEDB -menuID 8 -menuType list\r\n"
    "-label FRAME RATE\r\n-choice OFF 0 ON\r\n-tag 15\r\n"
    "-end\r\n"
    "AE_SURE -menuID 9 -menuType list\r\n"
    "-label QUIT TO TITLE\r\n-confirm NO 0 YES\r\n-tag 26\r\n"
    "-end\r\n";

namespace {

// The text as the text resource's bytes, with its terminator.
Bytes ScriptBytes(const char *text) { return Bytes(text, text + std::strlen(text) + 1); }

// The section "Hud" of the menu widgets: drawn after the world render, in
// a light blue, blending by alpha, at (0, y), at the scale given.
PacketWriter &MenuHudSection(PacketWriter &packet, std::int32_t y, float scale) {
    return packet.Class("Hud")
        .Int(0, 0x100)
        .Int(1, 0x84AEF7)
        .Int(2, 255)
        .Int(3, 0)
        .Int(4, y)
        .Float(5, scale)
        .Int(15, 1)
        .Int(16, 4)   // source alpha
        .Int(17, 5);  // inverse source alpha
}

// `saveEvent`, when given, is the event on which the save screen runs a
// save in play.
void AddMenu(LevelWriter &level, std::int32_t firstId, const std::string &scriptId, const char *script,
             std::int32_t y, float scale, const char *saveEvent = nullptr) {
    level.Embedded(scriptId, scriptId, "rzID_TEXTFILE", ScriptBytes(script));
    level.CreateEntity(PacketWriter().Class("menuManager").Id(firstId + SAMPLE_MENU_MANAGER).Finish());
    PacketWriter card;
    card.Class("memCard").Id(firstId + SAMPLE_MENU_MEMCARD).Class("memCard").Int(0, 0);
    if (saveEvent) {
        card.Text(4, saveEvent);
    }
    MenuHudSection(card, 0, 0.3f);
    level.CreateEntity(card.Finish());
    PacketWriter menu;
    menu.Class("HudMenu").Id(firstId + SAMPLE_MENU_WIDGET).Class("CSystemCommands").Text(0, scriptId);
    MenuHudSection(menu, y, scale)
        .Class("HudMenu")
        .Text(1, "menurow")     // behind the selected row
        .Text(2, "HBarBlkBkg")  // the in-game menus' panel
        .Int(3, 200);
    level.CreateEntity(menu.Finish());
}

} // namespace

bool WriteMenuTextures(const std::string &folder, const std::string &sceneFolder) {
    std::error_code error;
    std::filesystem::create_directories(folder + "/" + sceneFolder, error);
    bool ok = true;
    for (const std::string &dir : {folder + "/", folder + "/" + sceneFolder}) {
        // A dark panel, a soft white glow fading out from the middle, and a
        // blue row panel.
        ok = WriteShadedTexture(dir + "HBarBlkBkg.png", static_cast<int>(kMenuPanelPixels),
                                [](int, int) { return RzRGBA{8, 8, 16, 255}; }) &&
             ok;
        ok = WriteShadedTexture(dir + "sglowwd.png", 32,
                                [](int x, int y) {
                                    const int dx = x - 16, dy = y - 16;
                                    const int d = dx * dx + dy * dy;
                                    const int a = d >= 256 ? 0 : 255 - d;
                                    return RzRGBA{255, 255, 255, static_cast<RzUInt8>(a)};
                                }) &&
             ok;
        ok = WriteShadedTexture(dir + "menurow.png", 32, [](int, int) { return RzRGBA{40, 70, 150, 160}; }) && ok;
    }
    return ok;
}

void AddTitleMenu(LevelWriter &level, std::int32_t firstId) {
    // Low on the screen, under the sparks that rise from the shell's crate
    // (drawn after the HUD) and above the footer's hints.
    AddMenu(level, firstId, "title-menu", kTitleMenuScript, kTitleMenuY, kTitleMenuScale);
    // A dark band behind the title's rows and the difficulty heading, over
    // the bright scene of the shell. Made after the menu, it draws under it.
    const float bandHeight = kTitleBandBottom - kTitleBandTop;
    PacketWriter band;
    band.Class("HudIcon").Id(firstId + SAMPLE_MENU_BACKDROP);
    band.Class("Hud")
        .Int(0, 0x100)
        .Int(1, 0xFFFFFF)
        .Int(2, 210)
        .Int(3, static_cast<std::int32_t>(kTitleBandLeft))
        .Int(4, static_cast<std::int32_t>(kTitleBandTop))
        .Float(5, bandHeight / kMenuPanelPixels)
        .Float(6, (kTitleBandRight - kTitleBandLeft) / bandHeight)
        .Int(15, 1)
        .Int(16, 4)  // source alpha
        .Int(17, 5)  // inverse source alpha
        .Class("HudIcon")
        .Text(0, "HBarBlkBkg");
    level.CreateEntity(band.Finish());
}

void AddPauseMenu(LevelWriter &level, std::int32_t firstId) {
    // Higher than the title menu: its five rows then end above the footer's
    // hints, which stand at a fixed place near the screen's foot.
    AddMenu(level, firstId, "pause-menu", kPauseMenuScript, 60, 0.5f, kSavePointEvent);
}

} // namespace sample
