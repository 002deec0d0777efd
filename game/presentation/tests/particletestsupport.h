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
#include "soundseam.h"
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

// Sound switched on through the sound layer's test seam for the life of this
// object: the named sounds have ids, plays give handles from 100 and every
// call is kept, one line each: "play 7 at 1,2,3 5000-10000 gain 1 loop 1",
// "move 100 at listener", "loop 100 0", "stop 100". `on` false: sound off
// again (no device), the calls still kept.
class SoundOn : public SoundSeam {
public:
    explicit SoundOn(std::map<std::string, int> ids) : ids_(std::move(ids)) { SoundSeamInstall(this); }
    ~SoundOn() override { SoundSeamInstall(nullptr); }
    SoundOn(const SoundOn &) = delete;
    SoundOn &operator=(const SoundOn &) = delete;

    void *Device() override { return on ? this : nullptr; }
    int Id(const char *name) override {
        const auto found = ids_.find(name);
        return found == ids_.end() ? -1 : found->second;
    }
    int Play(int soundId, const RzV3d *position, float minimum, float maximum, float gain, int looping) override {
        char line[160];
        std::snprintf(line, sizeof line, "play %d at %s %g-%g gain %g loop %d", soundId, At(position).c_str(), minimum,
                      maximum, gain, looping);
        lines_.push_back(line);
        return nextHandle_++;
    }
    void SetLooping(int handle, int looping) override {
        lines_.push_back("loop " + std::to_string(handle) + " " + std::to_string(looping));
    }
    void SetPosition(int handle, const RzV3d *position) override {
        lines_.push_back("move " + std::to_string(handle) + " at " + At(position));
    }
    void Stop(int handle) override { lines_.push_back("stop " + std::to_string(handle)); }

    // The calls so far, and forgets them.
    std::vector<std::string> Take() {
        std::vector<std::string> lines;
        lines.swap(lines_);
        return lines;
    }

    bool on = true;

private:
    static std::string At(const RzV3d *position) {
        char at[64] = "listener";
        if (position) {
            std::snprintf(at, sizeof at, "%g,%g,%g", position->x, position->y, position->z);
        }
        return at;
    }

    std::map<std::string, int> ids_;
    std::vector<std::string> lines_;
    int nextHandle_ = 100;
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
