// Shared set-up of the presentation tests: the particle-tank plug-in on a
// device side that only builds each tank's geometry, and the particle
// system started and stopped round every test.
#ifndef PARTICLETESTSUPPORT_H
#define PARTICLETESTSUPPORT_H

#include <gtest/gtest.h>

#include "baworld.h"
#include "commandpacket.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "listnode.h"
#include "message.h"
#include "messageref.h"
#include "particlesystem.h"
#include "rzpptank.h"
#include "visbox.h"

namespace ptest {

inline RzBool CreateTank(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32, RzUInt32 dataFlags, RzUInt32) {
    if (!RzpPTankBuildGeometry(atomic, RzpPTankGeometryFlags(dataFlags, RZ_FALSE))) return RZ_FALSE;
    RzpPTankChooseCallbacks(tank);
    return RZ_TRUE;
}
inline const RzpPTankPlatform &Platform() {
    static const RzpPTankPlatformOps ops = {{nullptr, CreateTank, nullptr, nullptr}};
    static const RzpPTankPlatform platform = {RzpPTankPlatformOps::kVersion, nullptr, nullptr, &ops};
    return platform;
}

class ParticleTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpPTankAttach());
        ASSERT_TRUE(RzEngineAttachPlatform(&Platform()));
    }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        ASSERT_TRUE(ParticleSystemStartup());
        VisBoxRegistryClear();
        FrameTime = 1.0f / 60.0f;
    }
    // One "RunTick" through the game events.
    static void Tick() {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, "RunTick");
        SendGameEvent(&id, nullptr);
    }
    static int Live(std::int32_t layer) { return ParticleLayerList(layer).count; }
    void TearDown() override {
        // As at level unload: the entities go first, releasing their groups.
        DeleteHandlersOfMessage(MsgFindEventHandler);
        ProcessDeferredListOps();
        VisBoxRegistryClear();
        ParticleGroupsFreeAll();
        ParticleSystemLevelReset();
        ParticleSystemShutdown();
        fwtest::FrameworkTest::TearDown();
    }
};

} // namespace ptest

#endif
