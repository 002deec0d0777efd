// Fuzz target: one command packet configures the hero's small level
// entities (the loadout, the start position, a look target, a pillar that
// answers the hero's search); the loadout is then given to a hero and
// stored back, the start acts on the level-load message, the hero searches
// for the pillar and the look target sees a few aiming rays. Everything the input made is deleted afterwards, and the carried
// loadout is reset for the next input.
#include <cstddef>
#include <cstdint>

#include "commandpacket.h"
#include "cylindricalcover.h"
#include "frameloop.h"
#include "fuzzsupport.h"
#include "gameevents.h"
#include "hero.h"
#include "initialload.h"
#include "listnode.h"
#include "looktarget.h"
#include "message.h"
#include "messageref.h"
#include "startpos.h"
#include "herotargeting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr, StartFramework);
    rzfuzz::InputScope scope;
    const CCommandPacket packet(data, size);
    InitialLoadResetCarried();
    {
        hero h;
        // Twice: the second load may keep what the first one stored.
        for (int pass = 0; pass < 2; ++pass) {
            InitialLoad load;
            load.ApplyCommands(packet);
            h.ApplyInitialLoadout();
            h.SelectWeaponSlot(h.weapons.slot);
            h.AddWeaponOrAmmo(h.weapons.slot, 2);
            h.Reload();
            InitialLoadStoreCarriedLoadout(&h);
        }
        StartPos start(packet);
        start.ApplyCommands(packet);
        CMessageRef afterLoad;
        afterLoad.Register("iMsgAfterLevelLoad", nullptr);
        BroadcastMessage(afterLoad, nullptr);
        afterLoad.Unregister();
        LookTarget look(packet);
        look.ApplyCommands(packet);
        CylindricalCover pillar(packet);
        pillar.ApplyCommands(packet);
        PillarSearch(h, h.Position(), 0.0f, 8.0f, 0.3926991f);
        FrameTime = 1.0f / 60;
        for (int i = 0; i < 3; ++i) {
            HeroTargetingRecord ray = {{0.0f, 0.0f, -20.0f}, {0.0f, 0.0f, 20.0f}, 0, 0};
            SendGameEvent(HeroTargetingId(), &ray);
        }
    }
    InitialLoadResetCarried();
    ProcessDeferredListOps();
    ClearGameEventRegistry();
    return 0;
}
