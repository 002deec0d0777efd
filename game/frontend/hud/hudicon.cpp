/*
 * Draws one named texture at the widget's position or, while LevelPicture has a raster, that
 * picture in its place. The name comes from the command packet and passes through HudLoadTexture,
 * which other widgets also use to swap or drop a texture. The icon holds its reference until it is
 * destroyed.
 */
#include "hudicon.h"

#include <new>

#include "baraster.h"
#include "batextur.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "fwlog.h"
#include "levelmanager.h"
#include "plcore/rzstring.h"

namespace {

const CEntityClassRegistration iconRegistration("HudIcon", HudIconCreate);

// Reads command 0 of the section as the texture's name.
void ReadTexture(const CCommandPacket &packet, const char *section, RzNamedTexture **texture) {
    for (CCommandPacketReader reader(packet, section); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        if (entry.GetCommand() == 0) {
            HudLoadTexture(texture, entry.GetString(), section);
        }
    }
}

} // namespace

// Releases the old texture before looking at the name, so *texture ends up null when the name asks
// for none or the load fails. Destructors pass a null name just to release; widget is then unused
// and may be null too.
void HudLoadTexture(RzNamedTexture **texture, const char *name, const char *widget) {
    if (*texture) {
        RzNamedTextureRelease(*texture);
        *texture = nullptr;
    }
    if (name && name[0] && name[0] != '#') {
        *texture = RzNamedTextureLoad(name, nullptr);
        if (!*texture) {
            LogPrintf(LOG_WARNING, "%s: no texture \"%s\"", widget, name);
        }
    }
}

CCommandHandler *HudIconCreate(const CCommandPacket &packet) { return new (std::nothrow) HudIcon(packet); }

HudIcon::HudIcon(const CCommandPacket &packet) : Hud(packet) {}

HudIcon::~HudIcon() {
    if (texture_) {
        RzNamedTextureRelease(texture_);
    }
}

void HudIcon::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    ReadTexture(packet, "HudIcon", &texture_);
}

void HudIcon::Render(RzCamera *camera) {
    if (!visible_) {
        return;
    }
    RzNamedTexture *picture = LevelPicture;
    if (!picture || !picture->raster) {
        renderer_.DrawSprite(camera, texture_, position_, placement_, scale_, red_, green_, blue_, alpha_,
                             sourceBlend_, destinationBlend_);
        return;
    }
    float width = scale_;
    // 0.9375 is 480 / 512: a picture 512 high is squeezed to 480.
    float height = scale_ * 0.9375f;
    if (RzStringCompareNoCase(picture->name, "demoend.png") == 0) {
        // Dividing by the raster's size makes the result independent of it: at scale 1 a raster
        // 1024 wide gets the factor 0.5.
        width = scale_ * 512.0f / static_cast<float>(picture->raster->width);
        height = scale_ * 480.0f / static_cast<float>(picture->raster->height);
    }
    renderer_.DrawQuad(camera, picture, position_, placement_, 0.0f, 0.0f, 1.0f, 1.0f, width, height, red_, green_,
                       blue_, alpha_, false, sourceBlend_, destinationBlend_, false);
}
