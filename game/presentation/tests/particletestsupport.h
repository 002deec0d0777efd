// Shared set-up of the presentation tests: the particle-tank plug-in on a
// device side that only builds each tank's geometry, and the particle
// system started and stopped round every test.
#ifndef PARTICLETESTSUPPORT_H
#define PARTICLETESTSUPPORT_H

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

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
#include "soundstandin.h"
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

// Sound switched on in the stand-in for the life of this object: the named
// sounds have ids, plays give handles from 100 and every call is kept.
class SoundOn {
public:
    explicit SoundOn(std::map<std::string, int> ids) {
        SoundStandInState &state = SoundStandIn();
        state.device = this;
        state.ids = std::move(ids);
        state.nextHandle = 100;
        state.recording = true;
    }
    ~SoundOn() { SoundStandIn() = SoundStandInState{}; }
    SoundOn(const SoundOn &) = delete;
    SoundOn &operator=(const SoundOn &) = delete;
    // The calls so far, one line each, and forgets them: "play 7 at 1,2,3
    // 5000-10000 gain 1 loop 1", "move 100 at listener", "loop 100 0",
    // "stop 100".
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        for (const SoundCall &c : SoundStandIn().calls) {
            char at[64] = "listener";
            if (c.positioned) {
                std::snprintf(at, sizeof at, "%g,%g,%g", c.position[0], c.position[1], c.position[2]);
            }
            char line[160];
            switch (c.kind) {
            case SoundCall::PLAY:
                std::snprintf(line, sizeof line, "play %d at %s %g-%g gain %g loop %d", c.idOrHandle, at, c.minimum,
                              c.maximum, c.gain, c.looping);
                break;
            case SoundCall::POSITION:
                std::snprintf(line, sizeof line, "move %d at %s", c.idOrHandle, at);
                break;
            case SoundCall::LOOPING:
                std::snprintf(line, sizeof line, "loop %d %d", c.idOrHandle, c.looping);
                break;
            default:
                std::snprintf(line, sizeof line, "stop %d", c.idOrHandle);
                break;
            }
            lines.push_back(line);
        }
        SoundStandIn().calls.clear();
        return lines;
    }
};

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
