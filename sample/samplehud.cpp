#include "samplehud.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "bageomet.h"
#include "bamateri.h"
#include "fxclump.h"
#include "levelwriter.h"
#include "samplecombat.h"
#include "samplecovercourse.h"
#include "samplehudart.h"
#include "samplelocomotion.h"
#include "samplereach.h"
#include "sampletexture.h"
#include "sampleworldrender.h"

namespace sample {

const char *const kShellText = "Quellgate";

namespace {

// Writes the picture once and copies it to the other paths.
bool WriteEverywhere(const std::vector<std::string> &paths, const std::function<bool(const std::string &)> &write) {
    if (!write(paths.front())) {
        return false;
    }
    bool ok = true;
    for (std::size_t i = 1; i < paths.size(); ++i) {
        std::error_code error;
        std::filesystem::copy_file(paths.front(), paths[i], std::filesystem::copy_options::overwrite_existing, error);
        ok = !error && ok;
    }
    return ok;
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

bool WriteHudTextures(const std::string &folder, const std::string &sceneFolder) {
    std::error_code error;
    std::filesystem::create_directories(folder + "/pc", error);
    std::filesystem::create_directories(folder + "/" + sceneFolder, error);
    const auto both = [&](const char *name) {
        return std::vector<std::string>{folder + "/" + name, folder + "/" + sceneFolder + name};
    };
    bool ok = true;
    ok = WriteEverywhere(both("falpha.png"), [](const std::string &p) { return WriteHudFontTexture(p, 0); }) && ok;
    ok = WriteEverywhere(both("fpunc.png"), [](const std::string &p) { return WriteHudFontTexture(p, 1); }) && ok;
    ok = WriteEverywhere(both("digits.png"), WriteHudDigits) && ok;
    // The maker's logo: a disc, clear round it; the cover flat black.
    const auto logo = [](int x, int y) {
        const float dx = static_cast<float>(x) + 0.5f - kMakerLogoSize * 0.5f;
        const float dy = static_cast<float>(y) + 0.5f - kMakerLogoSize * 0.5f;
        const bool in = dx * dx + dy * dy < kMakerLogoSize * kMakerLogoSize * 0.2f;
        return RzRGBA{static_cast<RzUInt8>(kMakerLogoColour >> 16), static_cast<RzUInt8>(kMakerLogoColour >> 8),
                      static_cast<RzUInt8>(kMakerLogoColour), static_cast<RzUInt8>(in ? 255 : 0)};
    };
    ok = WriteEverywhere(both("makerlogo.png"),
                         [&](const std::string &p) {
                             return WriteShadedTexture(p, static_cast<int>(kMakerLogoSize), logo);
                         }) &&
         ok;
    ok = WriteEverywhere(both("logocover.png"),
                         [](const std::string &p) {
                             return WriteShadedTexture(p, kSampleHudCellPixels,
                                                       [](int, int) { return RzRGBA{0, 0, 0, 255}; });
                         }) &&
         ok;
    ok = WriteHudFontTexture(folder + "/pc/pc_euro.png", 2) && ok;
    ok = WriteHudButtons(folder + "/pc/pc_butn.png") && ok;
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
}

namespace {

// The black cover of the logo levels (id given): its 32-pixel picture at
// scale 15 is 480 units square, stretched across by 4/3 to the whole
// screen. It draws under the widgets made before it.
void AddLogoCover(LevelWriter &level, std::int32_t id) {
    PacketWriter cover;
    cover.Class("hudinfo").Id(id);
    HudSection(cover, 0, 0)
        .Float(5, 480.0f / kSampleHudCellPixels)
        .Float(6, 640.0f / 480.0f)
        .Class("hudinfo")
        .Text(0, "logocover")
        .Float(1, kLogoCoverSeconds);
    level.CreateEntity(cover.Finish());
}

} // namespace

void AddLogoHud(LevelWriter &level, std::int32_t firstId) {
    AddMainCamera(level, firstId);
    // The cover before the icon: the widget made first draws last, on top.
    AddLogoCover(level, firstId + 2);
    PacketWriter icon;
    icon.Class("HudIcon").Id(firstId + 1);
    HudSection(icon, 64, 0).Class("HudIcon").Text(0, "#");
    level.CreateEntity(icon.Finish());
}

void AddMakerLogo(LevelWriter &level, std::int32_t firstId) {
    AddMainCamera(level, firstId);
    PacketWriter logo;
    logo.Class("torvologo").Id(firstId + 1);
    HudSection(logo, static_cast<std::int32_t>(kMakerLogoX), static_cast<std::int32_t>(kMakerLogoY))
        .Class("torvologo")
        .Text(0, "makerlogo")
        .Int(1, 2);  // fades in
    level.CreateEntity(logo.Finish());
    // Under the logo, the cover darkens what the level before left on the
    // screen (nothing clears it in these levels).
    AddLogoCover(level, firstId + 2);
}

namespace {

RzRGBA Rgb(std::uint32_t rgb) {
    return RzRGBA{static_cast<RzUInt8>(rgb >> 16), static_cast<RzUInt8>(rgb >> 8), static_cast<RzUInt8>(rgb), 255};
}

// One flat 32-pixel picture under the name, in both folders.
bool WriteFlat(const std::string &folder, const std::string &sceneFolder, const std::string &name,
               std::uint32_t rgb) {
    bool ok = true;
    for (const std::string &dir : {folder + "/", folder + "/" + sceneFolder + "/"}) {
        ok = WriteShadedTexture(dir + name + ".png", kSampleHudCellPixels, [&](int, int) { return Rgb(rgb); }) && ok;
    }
    return ok;
}

// A clump of one square, prelit in the colour, on a root frame, seen from
// both sides (the hero walks round it, and the world render culls back
// faces); empty on failure.
Bytes SquareClump(std::uint32_t rgb, float half) {
    RzPolyGeometry *geometry = PrelitSquare(Rgb(rgb), half, 0.0f, true);
    if (!geometry) {
        return {};
    }
    Bytes bytes = rzfix::ClumpChunk(rzfix::SingleAtomicClump(geometry));
    RzPolyGeometryRelease(geometry);
    return bytes;
}

// The sniper scope's picture as the scope widget's parallel camera sees it
// (the screen spans x ±29.3 and y ±22 units, 4:3, or ±28.4 by ±16 in a
// wide mode): a dark surround outside a round view, thin dark hairs across
// the view with heavier posts at its rim, a gap round the middle and a red
// dot there, the point the shot goes to. Every triangle is written with both
// windings, so the picture shows whichever way the camera culls. Empty on
// failure.
Bytes ScopeClump() {
    struct Tri {
        RzV3d corner[3];
        RzRGBA colour;
    };
    std::vector<Tri> tris;
    const auto quad = [&](float x0, float y0, float x1, float y1, RzRGBA colour) {
        tris.push_back({{{x0, y0, 0.0f}, {x1, y0, 0.0f}, {x1, y1, 0.0f}}, colour});
        tris.push_back({{{x0, y0, 0.0f}, {x1, y1, 0.0f}, {x0, y1, 0.0f}}, colour});
    };
    const RzRGBA surround = Rgb(kGameHudScopeSurroundColour);
    const RzRGBA hair = Rgb(kGameHudScopeHairColour);
    const RzRGBA dot = Rgb(kGameHudScopeDotColour);
    const int segments = 48;
    const float twoPi = 6.2831853f;
    for (int i = 0; i < segments; ++i) {
        const float a0 = twoPi * static_cast<float>(i) / segments, a1 = twoPi * static_cast<float>(i + 1) / segments;
        const RzV3d in0 = {kGameHudScopeViewRadius * std::cos(a0), kGameHudScopeViewRadius * std::sin(a0), 0.0f};
        const RzV3d in1 = {kGameHudScopeViewRadius * std::cos(a1), kGameHudScopeViewRadius * std::sin(a1), 0.0f};
        // Far past the screen's corners in either mode.
        const RzV3d out0 = {80.0f * std::cos(a0), 80.0f * std::sin(a0), 0.0f};
        const RzV3d out1 = {80.0f * std::cos(a1), 80.0f * std::sin(a1), 0.0f};
        tris.push_back({{in0, out0, out1}, surround});
        tris.push_back({{in0, out1, in1}, surround});
        // The dot: a disc of the same segments.
        const RzV3d d0 = {kGameHudScopeDotRadius * std::cos(a0), kGameHudScopeDotRadius * std::sin(a0), 0.0f};
        const RzV3d d1 = {kGameHudScopeDotRadius * std::cos(a1), kGameHudScopeDotRadius * std::sin(a1), 0.0f};
        tris.push_back({{{0.0f, 0.0f, 0.0f}, d0, d1}, dot});
    }
    const float r = kGameHudScopeViewRadius + 0.5f, gap = kGameHudScopeGap, thin = 0.12f, post = 0.45f;
    const float postStart = kGameHudScopeViewRadius * 0.6f;
    for (float sign : {-1.0f, 1.0f}) {
        quad(sign * gap, -thin, sign * postStart, thin, hair);
        quad(-thin, sign * gap, thin, sign * postStart, hair);
        quad(sign * postStart, -post, sign * r, post, hair);
        quad(-post, sign * postStart, post, sign * r, hair);
    }
    const RzInt32 count = static_cast<RzInt32>(tris.size());
    RzPolyGeometry *geometry = RzPolyGeometryNew(count * 3, count * 2, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    if (!geometry || !material) {
        RzPolyGeometryRelease(geometry);
        RzSurfaceMaterialRelease(material);
        return {};
    }
    material->colour = RzRGBA{255, 255, 255, 255};
    RzMorphShape *target = &geometry->morphTargets[0];
    for (RzInt32 t = 0; t < count; ++t) {
        for (int k = 0; k < 3; ++k) {
            target->positions[t * 3 + k] = tris[static_cast<std::size_t>(t)].corner[k];
            geometry->prelit[t * 3 + k] = tris[static_cast<std::size_t>(t)].colour;
        }
        const RzUInt16 a = static_cast<RzUInt16>(t * 3);
        RzPolyTriangleSetCorners(geometry, &geometry->triangles[t * 2], a, static_cast<RzUInt16>(a + 1),
                                 static_cast<RzUInt16>(a + 2));
        RzPolyTriangleSetCorners(geometry, &geometry->triangles[t * 2 + 1], a, static_cast<RzUInt16>(a + 2),
                                 static_cast<RzUInt16>(a + 1));
        RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[t * 2], material);
        RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[t * 2 + 1], material);
    }
    RzSurfaceMaterialRelease(material);
    RzMorphShapeComputeSphere(target, &target->sphere);
    if (!RzPolyGeometryCloseEdit(geometry)) {
        RzPolyGeometryRelease(geometry);
        return {};
    }
    Bytes bytes = rzfix::ClumpChunk(rzfix::SingleAtomicClump(geometry));
    RzPolyGeometryRelease(geometry);
    return bytes;
}

// Every hero prompt and the button's, as "event prompt" lines.
const char kCreditsText[] = "Quellgate\n\nA demo built from its description\n";

} // namespace

bool AddGameHud(LevelWriter &level, std::int32_t firstId, const std::string &folder, const std::string &sceneFolder) {
    bool ok = true;
    ok = WriteFlat(folder, sceneFolder, "hudbar", kGameHudBarColour) && ok;
    ok = WriteFlat(folder, sceneFolder, "hudarrow", kGameHudArrowColour) && ok;
    ok = WriteFlat(folder, sceneFolder, "whtbar", 0xFFFFFF) && ok;
    ok = WriteFlat(folder, sceneFolder, "flashwhite", 0xFFFFFF) && ok;
    ok = WriteFlat(folder, sceneFolder, "overheat", 0xE04020) && ok;
    const auto both = [&](const std::string &name) {
        return std::vector<std::string>{folder + "/" + name + ".png", folder + "/" + sceneFolder + "/" + name + ".png"};
    };
    for (int i = 0; i < 5; ++i) {
        ok = WriteEverywhere(both("xhair" + std::to_string(i)), [i](const std::string &p) {
                 return WriteHudCrosshair(p, i, kGameHudCrosshairColour);
             }) && ok;
    }
    // The weapon panel's parts: 0 the cap over its top (20 units deep, the
    // line under which the pictures show), 1 the plate behind the
    // pictures, 2 the clip's meter and 3 the flat bar beside it. The
    // meter is a row of white rounds, so that the panel's tint shows on it
    // (red as the clip runs out) and its pulse reads against the ground;
    // folded, their tops show between the cap and the pictures.
    ok = WriteEverywhere(both("hudwpn0"),
                         [](const std::string &p) {
                             return WriteShadedTexture(p, kHudPanelPicturePixels, [](int, int y) {
                                 const RzRGBA rim = Rgb(0x7890B0);
                                 const RzRGBA body = Rgb(0x203040);
                                 return y >= 20 ? RzRGBA{0, 0, 0, 0} : y >= 17 ? rim : body;
                             });
                         }) &&
         ok;
    ok = WriteEverywhere(both("hudwpn1"),
                         [](const std::string &p) {
                             return WriteShadedTexture(p, kHudPanelPicturePixels, [](int, int y) {
                                 RzRGBA plate = Rgb(0x303850);
                                 plate.alpha = y < 44 ? 150 : 0;
                                 return plate;
                             });
                         }) &&
         ok;
    ok = WriteEverywhere(both("hudwpn2"),
                         [](const std::string &p) {
                             return WriteShadedTexture(p, kSampleHudCellPixels, [](int x, int) {
                                 return RzRGBA{255, 255, 255, static_cast<RzUInt8>(x % 4 == 3 ? 0 : 255)};
                             });
                         }) &&
         ok;
    ok = WriteFlat(folder, sceneFolder, "hudwpn3", 0x506080) && ok;
    for (int i = 0; i < 4; ++i) {
        ok = WriteEverywhere(both("hudgren" + std::to_string(i)),
                             [i](const std::string &p) { return WriteHudGrenadeIcon(p, i, kGameHudGrenadePictureColour); }) && ok;
    }
    for (int i = 0; i < 11; ++i) {
        ok = WriteEverywhere(both("hudgun" + std::to_string(i)),
                             [i](const std::string &p) { return WriteHudWeaponIcon(p, i, kGameHudWeaponPictureColour); }) && ok;
    }
    const Bytes scope = ScopeClump();
    const Bytes button = SquareClump(0xC03030, 2.0f);
    if (scope.empty() || button.empty()) {
        return false;
    }
    level.Embedded("hud-scope", "hud-scope", "rzID_CLUMP", scope);
    level.Embedded("hud-button", "hud-button", "rzID_CLUMP", button);
    level.Embedded("hud-credits", "hud-credits", "rzID_TEXTFILE",
                   Bytes(kCreditsText, kCreditsText + sizeof kCreditsText - 1));

    std::int32_t id = firstId;
    // The health bar, full and in place from the start; a hit knocks it.
    PacketWriter bar;
    bar.Class("HudBar").Id(id++);
    HudSection(bar, static_cast<std::int32_t>(kGameHudBarX), static_cast<std::int32_t>(kGameHudBarY))
        .Float(5, kGameHudBarHeight / kSampleHudCellPixels)
        .Float(6, kGameHudBarWidth / kGameHudBarHeight)
        .Class("HudBar")
        .Text(0, "hudbar")
        .Float(1, 1.0f)
        .Text(3, "setHealthBar")
        .Int(5, 0)
        .Int(7, 1);
    level.CreateEntity(bar.Finish());

    // The hit arrows at the screen's edges, the left one centred on its
    // point.
    PacketWriter arrow;
    arrow.Class("HudArrow").Id(id++);
    HudSection(arrow, static_cast<std::int32_t>(kGameHudArrowX), static_cast<std::int32_t>(kGameHudArrowY))
        .Float(5, kGameHudArrowSize / kSampleHudCellPixels)
        .Int(7, 1)
        .Class("HudArrow")
        .Text(0, "hudarrow");
    level.CreateEntity(arrow.Finish());

    // Five crosshairs of one colour, 16 pixels wide at rest, up to 32 as
    // the aim spreads, with an 8-pixel centre.
    PacketWriter crosshair;
    crosshair.Class("HudCrossHair").Id(id++);
    HudSection(crosshair, 0, 0).Int(7, 1).Class("HudCrossHair");
    for (int kind = 0; kind < 5; ++kind) {
        crosshair.Text(kind * 3, "xhair" + std::to_string(kind)).Float(kind * 3 + 1, 0.5f).Float(kind * 3 + 2, 1.0f);
    }
    crosshair.Float(16, 0.5f).Float(18, 0.25f);
    level.CreateEntity(crosshair.Finish());

    // The weapon panel: it slides in when the HUD starts.
    PacketWriter panel;
    panel.Class("HudWeaponDisplay").Id(id++);
    HudSection(panel, static_cast<std::int32_t>(kGameHudPanelX), static_cast<std::int32_t>(kGameHudPanelY))
        .Class("HudWeaponDisplay");
    for (int i = 0; i < 4; ++i) {
        panel.Text(static_cast<std::uint32_t>(i), "hudwpn" + std::to_string(i));
        panel.Text(static_cast<std::uint32_t>(19 + i), "hudgren" + std::to_string(i));
    }
    panel.Float(4, 700.0f).Text(5, "setAmmoRounds").Text(6, "setHudWeaponType").Text(18, "setGrenadeType");
    for (int i = 0; i < 11; ++i) {
        panel.Text(static_cast<std::uint32_t>(7 + i), "hudgun" + std::to_string(i));
    }
    level.CreateEntity(panel.Finish());

    // The reserve of the selected weapon in digits under the weapon panel.
    PacketWriter reserve;
    reserve.Class("HudCounter").Id(kGameHudAmmoId);
    HudSection(reserve, static_cast<std::int32_t>(kGameHudAmmoX), static_cast<std::int32_t>(kGameHudAmmoY))
        .Float(5, kGameHudAmmoScale)
        .Class("HudCounter")
        .Text(0, "digits")
        .Text(1, "%d")
        .Int(4, 999)
        .Text(8, "setAmmoClips");
    level.CreateEntity(reserve.Finish());

    // Pickup notices rising from the bottom left.
    PacketWriter pickup;
    pickup.Class("HudPickup").Id(id++);
    HudSection(pickup, 40, 360).Float(5, 0.4f);
    level.CreateEntity(pickup.Finish());

    // The prompts of cover and of the button.
    AddCoverPrompts(level, id++);

    // The credits, hidden until the level asks for them (they leave the
    // level once they have scrolled past).
    PacketWriter credits;
    credits.Class("HudCredits").Id(id++).Class("CSystemCommands").Text(0, "hud-credits");
    HudSection(credits, 320, 480).Float(5, 0.5f).Int(15, 0).Text(12, "iMsgShowCredits").Class("HudCredits").Int(0, 0);
    level.CreateEntity(credits.Finish());

    // The flash grenade's blinding picture over the whole screen (hidden
    // until a bang), ringing with a static tone for 3 s.
    PacketWriter flash;
    flash.Class("CFlashbang").Id(id++);
    HudSection(flash, 0, 0)
        .Float(5, 640.0f / kSampleHudCellPixels)
        .Float(6, 1.0f)
        .Int(15, 0)
        .Class("HudIcon")
        .Text(0, "flashwhite")
        .Class("CFlashbang")
        .Text(0, "Static test")
        .Float(1, 3.0f);
    level.CreateEntity(flash.Finish());

    // The sniper scope: the scope's picture in all four slots, shown and
    // hidden by the hero's scope messages. It draws after the world and
    // before the other widgets (its render link between theirs and the
    // world's), so the HUD stays readable over its surround.
    PacketWriter scopeWidget;
    scopeWidget.Class("CSniperScope").Id(id++);
    HudSection(scopeWidget, 0, 0)
        .Int(0, 0x200)
        .Int(15, 0)
        .Text(10, "iMsgSniperScopeOn")
        .Text(11, "iMsgSniperScopeOff")
        .Class("CSniperScope");
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        scopeWidget.Text(slot, "hud-scope");
    }
    level.CreateEntity(scopeWidget.Finish());

    // The scope's zoom readout in the surround's top right corner, shown
    // with the scope: the word and the magnification the hero asked for.
    PacketWriter zoomWord;
    zoomWord.Class("HudText").Id(kGameHudScopeZoomWordId);
    HudSection(zoomWord, static_cast<std::int32_t>(kGameHudScopeZoomX) - 136,
               static_cast<std::int32_t>(kGameHudScopeZoomY))
        .Float(5, 0.5f)
        .Int(15, 0)
        .Text(10, "iMsgSniperScopeOn")
        .Text(11, "iMsgSniperScopeOff")
        .Class("HudText")
        .Text(6, "ZOOM");
    level.CreateEntity(zoomWord.Finish());
    PacketWriter zoom;
    zoom.Class("HudCounter").Id(kGameHudScopeZoomId);
    HudSection(zoom, static_cast<std::int32_t>(kGameHudScopeZoomX), static_cast<std::int32_t>(kGameHudScopeZoomY))
        .Int(15, 0)
        .Text(10, "iMsgSniperScopeOn")
        .Text(11, "iMsgSniperScopeOff")
        .Class("HudCounter")
        .Text(0, "digits")
        .Text(1, "%d")
        .Int(2, 1)
        .Int(3, 1)
        .Int(4, 99)
        .Text(8, "setScopeZoom");
    level.CreateEntity(zoom.Finish());

    // The mounted guns' overheat gauge: shown and hidden by their
    // messages, its value from their event.
    PacketWriter overheat;
    overheat.Class("HudBar").Id(id++);
    HudSection(overheat, 32, 56)
        .Float(5, 0.25f)
        .Float(6, 16.0f)
        .Int(15, 0)
        .Text(10, "iMsgEnableOverheat")
        .Text(11, "iMsgDisableOverheat")
        .Class("HudBar")
        .Text(0, "overheat")
        .Float(1, 0.0f)
        .Text(3, "iMsgUpdateOverheat")
        .Int(7, 1);
    level.CreateEntity(overheat.Finish());

    // The boss's health bar: white segments tinted by the widget's colour,
    // shown when the boss calls its second wave and gone once its death has
    // played out; a hit jolts it.
    PacketWriter bossBar;
    bossBar.Class("HudBar").Id(kGameHudBossBarId);
    HudSection(bossBar, static_cast<std::int32_t>(kGameHudBossBarX), static_cast<std::int32_t>(kGameHudBossBarY))
        .Int(1, static_cast<std::int32_t>(kGameHudBossBarColour))
        .Float(5, kGameHudBossBarHeight / kSampleHudCellPixels)
        .Float(6, kGameHudBossBarWidth / kGameHudBossBarSegments / kGameHudBossBarHeight)
        .Int(15, 0)
        .Text(12, "BossWave2")
        .Text(13, "KillArcher_complete")
        .Class("HudBar")
        .Text(0, "whtbar")
        .Float(1, 1.0f)
        .Text(3, "SetArcherHealthBar")
        .Int(4, kGameHudBossBarSegments)
        .Int(5, 0)
        .Int(8, 1);
    level.CreateEntity(bossBar.Finish());

    // A button beside the start that the hero holds the action key at for
    // 2 s from within 30 units, facing it within 45 degrees: active and
    // armed from the start, its prompt shown while the hero faces it; held
    // through, it sets off the reach's shock wave before the camera.
    const float at[3] = {kHeroStart[0] + 30.0f, kHeroStart[1] + 5.0f, kHeroStart[2] + 40.0f};
    level.CreateEntity(PacketWriter()
                           .Class("CActionTrigger")
                           .Id(id++)
                           .Class("CSystemCommands")
                           .Text(0, "hud-button")
                           .Raw(1, Placement(at))
                           .Class("CActionTrigger")
                           .Int(0, 1)
                           .Text(6, kHudButtonFacingEvent)
                           .Text(7, kHudButtonPressedEvent)
                           .Float(9, 3.0f)
                           .Float(10, 45.0f)
                           .Float(13, 2.0f)
                           .Int(14, 2)
                           .Int(17, 1)
                           .Int(18, 1)
                           .Finish());
    return ok;
}

} // namespace sample
