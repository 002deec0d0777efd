// Fuzz target: one command packet applied to an emitter, a dust storm and a
// visibility box (life-curve blocks, link lists, names), then a few ticks of
// emission, a particle update and a viewer move. Everything the input made
// is deleted afterwards.
#include <cstddef>
#include <cstdint>

#include "basicemitter.h"
#include "commandpacket.h"
#include "duststorm.h"
#include "frameloop.h"
#include "fuzzsupport.h"
#include "gameevents.h"
#include "listnode.h"
#include "particlesystem.h"
#include "visbox.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr, StartFramework);
    rzfuzz::InputScope scope;
    ParticleSystemLevelReset();
    const CCommandPacket packet(data, size);
    {
        BasicEmitter emitter(packet);
        emitter.ApplyCommands(packet);
        CDustStorm storm(packet);
        storm.ApplyCommands(packet);
        CVisBox box(packet);
        box.ApplyCommands(packet);
        const float up[3] = {0, 1, 0};
        for (int i = 0; i < 3; ++i) {
            emitter.Emit(up);
            storm.Emit();
        }
        ParticleUpdateAll(2);
        VisBoxLevelStart();
        const float origin[3] = {0, 0, 0};
        VisBoxUpdateViewer(origin);
    }
    ParticleUpdateAll(0);
    ParticleGroupsFreeAll();
    ParticleSystemLevelReset();
    VisBoxRegistryClear();
    ProcessDeferredListOps();
    ClearGameEventRegistry();
    return 0;
}
