// "ParticleManager": sets the texture of the two global particle layers
// (loaded at construction) and keeps a colour that nothing else reads.
#ifndef PARTICLEMANAGER_H
#define PARTICLEMANAGER_H

#include "commandhandler.h"

struct RzNamedTexture;

class ParticleManager : public CCommandHandler {
public:
    // Loads "nozzleflash_in" onto the four global tanks when they exist.
    explicit ParticleManager(const CCommandPacket &packet);
    // Drops the load's reference and clears the global tanks' texture.
    ~ParticleManager() override;
    // "ParticleManager" command 0: colour 0x00RRGGBB.
    void ApplyCommands(const CCommandPacket &packet) override;

private:
    RzNamedTexture *texture_ = nullptr;
};

#endif
