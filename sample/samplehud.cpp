#include "samplehud.h"

#include <filesystem>

#include "levelwriter.h"
#include "sampletexture.h"
#include "sampleworldrender.h"

namespace sample {

const char *const kShellText = "Quellgate";

namespace {

// Cells per row of each texture.
const int kCellsPerRow[] = {8, 4, 8, 2, 4};

bool WriteCells(const std::string &path, SampleHudTexture texture) {
    const int perRow = kCellsPerRow[texture];
    return WriteShadedTexture(path, perRow * kSampleHudCellPixels, [&](int x, int y) {
        return SampleHudCellColour(texture, y / kSampleHudCellPixels * perRow + x / kSampleHudCellPixels);
    });
}

// The section "Hud" shared by the widgets: drawn after the world render
// (a render link below its 0x8000), blending by alpha, at (x, y).
PacketWriter &HudSection(PacketWriter &packet, std::int32_t x, std::int32_t y) {
    return packet.Class("Hud")
        .Int(0, 0x100)
        .Int(3, x)
        .Int(4, y)
        .Float(5, 1.0f)
        .Int(16, 4)  // source alpha
        .Int(17, 5); // inverse source alpha
}

} // namespace

RzRGBA SampleHudCellColour(SampleHudTexture texture, int cell) {
    const int t = static_cast<int>(texture);
    return RzRGBA{static_cast<RzUInt8>(40 + (cell * 37 + t * 53) % 200),
                  static_cast<RzUInt8>(40 + (cell * 71 + t * 29) % 200),
                  static_cast<RzUInt8>(40 + (cell * 13 + t * 97) % 200), 255};
}

bool WriteHudTextures(const std::string &folder, const std::string &sceneFolder) {
    std::error_code error;
    std::filesystem::create_directories(folder + "/pc", error);
    std::filesystem::create_directories(folder + "/" + sceneFolder, error);
    bool ok = true;
    for (const std::string &dir : {folder + "/", folder + "/" + sceneFolder}) {
        ok = WriteCells(dir + "falpha.png", SAMPLE_HUD_FALPHA) && ok;
        ok = WriteCells(dir + "fpunc.png", SAMPLE_HUD_FPUNC) && ok;
        ok = WriteCells(dir + "digits.png", SAMPLE_HUD_DIGITS) && ok;
    }
    ok = WriteCells(folder + "/pc/pc_euro.png", SAMPLE_HUD_EURO) && ok;
    ok = WriteCells(folder + "/pc/pc_butn.png", SAMPLE_HUD_BUTTONS) && ok;
    return ok;
}

void AddShellHud(LevelWriter &level, std::int32_t firstId) {
    AddMainCamera(level, firstId);
    PacketWriter text;
    text.Class("HudText").Id(firstId + 1);
    HudSection(text, static_cast<std::int32_t>(kShellTextX), static_cast<std::int32_t>(kShellTextY))
        .Class("HudText")
        .Text(6, kShellText);
    level.CreateEntity(text.Finish());
    PacketWriter counter;
    counter.Class("HudCounter").Id(firstId + 2);
    HudSection(counter, 32, 96)
        .Class("HudCounter")
        .Text(0, "digits")
        .Text(1, "%02d")
        .Int(2, 0)
        .Int(4, 99)
        .Text(5, "ShellCounterUp")
        .Text(7, "ShellCounterReset");
    level.CreateEntity(counter.Finish());
    PacketWriter icon;
    icon.Class("HudIcon").Id(firstId + 3);
    HudSection(icon, 560, 380).Class("HudIcon").Text(0, "digits");
    level.CreateEntity(icon.Finish());
}

void AddLogoHud(LevelWriter &level, std::int32_t firstId) {
    AddMainCamera(level, firstId);
    PacketWriter icon;
    icon.Class("HudIcon").Id(firstId + 1);
    HudSection(icon, 64, 0).Class("HudIcon").Text(0, "#");
    level.CreateEntity(icon.Finish());
}

} // namespace sample
