// "HudIcon": a single texture; while a picture level runs it shows the
// picture the level manager holds instead (the sponsor pictures, the demo-end picture, which
// covers 512 × 480 units at scale 1). "HudTiledThing": a texture tiled over
// a strip at the left edge of the screen.
#ifndef HUDICON_H
#define HUDICON_H

#include "hud.h"

struct RzNamedTexture;

class HudIcon : public Hud {
public:
    explicit HudIcon(const CCommandPacket &packet);
    ~HudIcon() override;
    // "Hud", then "HudIcon" (command 0: the texture's name, '#' for none).
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;

protected:
    RzNamedTexture *texture_ = nullptr;
};

class HudTiledThing : public Hud {
public:
    explicit HudTiledThing(const CCommandPacket &packet);
    ~HudTiledThing() override;
    // "Hud", then "HudTiledThing" (command 0: the texture's name).
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;

private:
    RzNamedTexture *texture_ = nullptr;
};

// The texture of a level-data name into *texture (the old one released);
// '#', empty or null give none.
void HudLoadTexture(RzNamedTexture **texture, const char *name, const char *widget);

CCommandHandler *HudIconCreate(const CCommandPacket &packet);
CCommandHandler *HudTiledThingCreate(const CCommandPacket &packet);

#endif
