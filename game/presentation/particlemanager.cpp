/*
 * Registers an entity class whose instance puts one loaded texture on the global particle tanks
 * for as long as it lives. The tanks have to exist when it is constructed, so
 * ParticleSystemStartup must come first; otherwise nothing is loaded and the destructor has
 * nothing to undo.
 */
#include "particlemanager.h"

#include <new>

#include "baclump.h"
#include "bageomet.h"
#include "bamateri.h"
#include "batextur.h"
#include "entityclassregistration.h"
#include "particlesystem.h"

namespace {

CCommandHandler *CreateParticleManager(const CCommandPacket &packet) {
    // Out of memory gives null rather than an exception.
    return new (std::nothrow) ParticleManager(packet);
}

const CEntityClassRegistration registration("ParticleManager", CreateParticleManager);

void SetGlobalTexture(RzNamedTexture *texture) {
    for (std::int32_t layer = 0; layer < 2; ++layer) {
        for (std::int32_t buffer = 0; buffer < 2; ++buffer) {
            RzDrawableAtomic *tank = ParticleGlobalTank(layer, buffer);
            // Tanks that are missing or have no geometry are passed over, so a partly created set
            // still gets the texture where it can.
            RzSurfaceMaterial *material = tank && tank->geometry ? RzMaterialArrayGet(&tank->geometry->materials, 0)
                                                                 : nullptr;
            if (material) {
                RzSurfaceMaterialSetTexture(material, texture);
            }
        }
    }
}

} // namespace

ParticleManager::ParticleManager(const CCommandPacket &) {
    if (ParticleGlobalTank(0, 0)) {
        texture_ = RzNamedTextureLoad("nozzleflash_in", nullptr);
        if (texture_) {
            SetGlobalTexture(texture_);
        }
    }
}

ParticleManager::~ParticleManager() {
    if (texture_) {
        // The tanks' materials hold their own references: clear them, then
        // drop the load's.
        SetGlobalTexture(nullptr);
        RzNamedTextureRelease(texture_);
        texture_ = nullptr;
    }
}
