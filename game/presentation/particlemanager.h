// "ParticleManager": sets the texture of the two global particle layers
// (loaded at construction). Its section's one command, a colour, is
// accepted and read by nothing, so the base's ApplyCommands serves.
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

private:
    RzNamedTexture *texture_ = nullptr;
};

#endif
