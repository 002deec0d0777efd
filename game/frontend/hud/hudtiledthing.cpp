/*
 * Covers a fixed area, 80 wide and 500 high in HUD position units, with copies of one texture.
 * Command 0 names the texture, and Render lays the grid out anew on each call from the raster's
 * size and the widget's scale. Tiles start at 0, 0: of the widget's position only the depth and
 * sentScale are used.
 */
#include <new>

#include "baraster.h"
#include "batextur.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "hudicon.h"

namespace {
constexpr float kMostTiles = 4096.0f;
const CEntityClassRegistration hudTiledThingRegistration("HudTiledThing", HudTiledThingCreate);
} // namespace

CCommandHandler *HudTiledThingCreate(const CCommandPacket &packet) {
    return new (std::nothrow) HudTiledThing(packet);
}

HudTiledThing::HudTiledThing(const CCommandPacket &packet) : Hud(packet) {}

HudTiledThing::~HudTiledThing() {
    if (texture_) {
        RzNamedTextureRelease(texture_);
    }
}

void HudTiledThing::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudTiledThing"); !reader.AtEnd(); reader.Next()) {
        if (reader.GetEntry().GetCommand() == 0) {
            HudLoadTexture(&texture_, reader.GetEntry().GetString(), "HudTiledThing");
        }
    }
}

void HudTiledThing::Render(RzCamera *camera) {
    if (!visible_ || !texture_ || !texture_->raster) {
        return;
    }
    const float w = static_cast<float>(texture_->raster->width) * renderer_.xScale * scale_;
    const float h = static_cast<float>(texture_->raster->height) * scale_;
    // A step that does not advance would never reach the strip's end, and
    // one so small that the strip takes thousands of tiles is as wrong.
    if (!(w > 0.0f) || !(h > 0.0f) || 80.0f / w * (500.0f / h) > kMostTiles) {
        // Tiles of 8 by 50 need 10 times 10, or 100, and pass; tiles of 0.5 by 0.5 would need
        // 160000 and draw nothing. The negated comparisons also catch a size that is not a number.
        return;
    }
    // Tiles are not cut at the edge: a width of 30 gives columns at 0, 30 and 60, the last
    // reaching 90.
    for (std::int32_t column = 0; static_cast<float>(column) * w < 80.0f; ++column) {
        for (std::int32_t row = 0; static_cast<float>(row) * h < 500.0f; ++row) {
            const HudPosition at = {static_cast<float>(column) * w, static_cast<float>(row) * h, position_.depth,
                                    position_.sentScale};
            renderer_.DrawSprite(camera, texture_, at, placement_, scale_, red_, green_, blue_, alpha_, sourceBlend_,
                                 destinationBlend_);
        }
    }
}
