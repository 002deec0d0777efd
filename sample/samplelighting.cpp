// The light-box, ".blend" and UV-scroll part of the sample data.
#include "samplelighting.h"

#include <cmath>
#include <fstream>

#include "baimage.h"
#include "bamateri.h"
#include "batextur.h"
#include "bageomet.h"
#include "fxclump.h"
#include "rzpmatfx.h"
#include "rzpusrdat.h"
#include "rztpng.h"
#include "samplephysics.h"
#include "sampletexture.h"

namespace sample {

namespace {

// White with a red vertical stripe a quarter of the width wide, 64 × 64.
bool WriteStripeTexture(const std::string &path) {
    return WriteShadedTexture(path, 64, [](int x, int) {
        const RzUInt8 other = x >= 24 && x < 40 ? 0 : 255;
        return RzRGBA{255, other, other, 255};
    });
}

// A material that marks itself ".blend" 1: additive in the transparency
// list, and not opaque once loaded.
void MarkBlend(RzSurfaceMaterial *material) {
    RzpUserDataList *list = RzpUserDataMaterialList(material);
    if (list && RzpUserDataListSetBlockCount(list, 1) &&
        RzpUserDataBlockFill(&list->blocks[0], "glow.blend", RzpUserDataInteger, 1)) {
        list->blocks[0].elements[0].integer = 1;
    }
}

} // namespace

Bytes PanelFile(const PanelLook &look) {
    const bool textured = look.texture != nullptr;
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    RzNamedTexture *texture = textured ? RzNamedTextureNew(nullptr) : nullptr;
    RzPolyGeometry *panel = RzPolyGeometryNew(
        4, 4, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT | (textured ? RZ_GEOMETRY_TEXTURED : 0u));
    Bytes bytes;
    const float w = look.width / 2.0f, h = look.height / 2.0f;
    const bool blend = look.blend, uvTransform = look.uvTransform;
    if (material && (texture || !textured) && panel) {
        if (texture) {
            RzNamedTextureSetName(texture, look.texture);
            RzSurfaceMaterialSetTexture(material, texture);
        }
        material->colour = RzRGBA{255, 255, 255, 255};
        if (blend) {
            MarkBlend(material);
        }
        if (uvTransform) {
            RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectUVTransform);
        }
        RzMorphShape *target = &panel->morphTargets[0];
        const RzV3d corners[4] = {{-w, -h, 0.0f}, {w, -h, 0.0f}, {w, h, 0.0f}, {-w, h, 0.0f}};
        const RzTexCoords uv[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
        for (int i = 0; i < 4; ++i) {
            target->positions[i] = corners[i];
            panel->prelit[i] = look.prelit;
            if (textured) {
                panel->texCoords[0][i] = uv[i];
            }
        }
        SetQuadTriangles(panel, 4, material);
        RzMorphShapeComputeSphere(target, &target->sphere);
        if (RzPolyGeometryCloseEdit(panel)) {
            rzfix::ClumpFixture clump = rzfix::SingleAtomicClump(panel);
            if (uvTransform) {
                clump.atomics[0].extensions = {{RZP_MATFX_PLUGIN_ID, rzfix::Body().u32(1).bytes}};
            }
            bytes = rzfix::ClumpChunk(clump);
        }
    }
    if (panel) {
        RzPolyGeometryRelease(panel);
    }
    if (texture) {
        RzNamedTextureRelease(texture);
    }
    if (material) {
        RzSurfaceMaterialRelease(material);
    }
    return bytes;
}

bool WriteFileBytes(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return !bytes.empty() && static_cast<bool>(out);
}

bool WriteLightingFiles(const std::string &sceneFolder) {
    bool ok = WriteStripeTexture(sceneFolder + "stripe.png");
    const PanelLook glow = {kGlowPanelWidth, kGlowPanelHeight, {96, 160, 255, 255}, "crate", true, false};
    // The stripe keeps a small panel's size: the running game's check that
    // sees only it scroll looks at it from close by, where a panel of the
    // hero's size would take in the things before it that move too.
    const PanelLook stripe = {4.0f, 3.0f, {255, 255, 255, 255}, "stripe", false, true};
    ok = WriteFileBytes(sceneFolder + "glow.dff", PanelFile(glow)) && ok;
    ok = WriteFileBytes(sceneFolder + "stripe.dff", PanelFile(stripe)) && ok;
    return ok;
}

void AddLightingScene(LevelWriter &level, std::int32_t firstId, const std::string &folder, bool stripe) {
    level.FromFile("desert-glow", "rzID_CLUMP", folder, "glow.dff");
    if (stripe) {
        level.FromFile("desert-stripe", "rzID_CLUMP", folder, "stripe.dff");
    }
    // The glow panel, translucent, left of the crate.
    level.CreateEntity(PacketWriter()
                           .Class("CEntity")
                           .Id(firstId)
                           .Class("CSystemCommands")
                           .Text(0, "desert-glow")
                           .Raw(1, Placement(5.0f, 0.0f, 14.0f))
                           .Finish());
    // A warm lamp over the crate, dimmed with distance inside its box.
    level.CreateEntity(PacketWriter()
                           .Class("CFXColorLight")
                           .Id(firstId + 1)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(kCrateLampAt))
                           .Class("CFXBaseLight")
                           .Int(0, 3)  // point
                           .Float(2, kCrateLampReach)
                           .Text(4, "CrateLamp")
                           .Int(5, 1)
                           .Class("CFXColorLight")
                           .Int(0, static_cast<std::int32_t>(0xFFFFB060u))
                           .Finish());
    // The box: 40 units a side round the crate and the lamp over it (half
    // extents 50 × 0.4).
    level.CreateEntity(PacketWriter()
                           .Class("CLightBox")
                           .Id(firstId + 2)
                           .Class("CSystemCommands")
                           .Raw(1, Placement(0.0f, 0.0f, 10.0f, 0.4f))
                           .Class("CLightBox")
                           .Text(0, "CrateLamp")
                           .Finish());
    if (!stripe) {
        return;
    }
    // The stripe panel on the wall, its texture scrolling sideways at half
    // a texture width a second, for ever.
    level.CreateEntity(PacketWriter()
                           .Class("CEntity")
                           .Id(firstId + 3)
                           .Class("CSystemCommands")
                           .Text(0, "desert-stripe")
                           .Raw(1, Placement(-5.0f, 0.5f, 19.0f))
                           .Finish());
    level.CreateEntity(PacketWriter()
                           .Class("CUVAnim")
                           .Id(firstId + 4)
                           .Class("CUVAnim")
                           .Text(0, "stripe")
                           .Int(4, 1)
                           .Float(6, 0.5f)
                           .Float(10, 1.0f)
                           .Float(11, 0.0f)
                           .Int(1, 1)
                           .Finish());
}

} // namespace sample
