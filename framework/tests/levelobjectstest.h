// A framework started for reading level streams of engine objects: worlds,
// clumps of an empty geometry, game texture dictionaries, and the streams
// read through the level stream handler. What the tests read is freed at
// their end with the level's texture dictionaries.
#ifndef LEVELOBJECTSTEST_H
#define LEVELOBJECTSTEST_H

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "baclump.h"
#include "bageomet.h"
#include "baworld.h"
#include "fwtestfixture.h"
#include "fxclump.h"
#include "fxgametexdict.h"
#include "fxworld.h"
#include "leveltexturedictionaries.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "resourcelist.h"
#include "streamchunkhandler.h"

namespace fwtest {

class LevelObjectsTest : public FrameworkStartedTest {
protected:
    using Bytes = std::vector<std::uint8_t>;

    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        FrameworkStartedTest::SetUp();
        geometry = RzPolyGeometryNewEmpty(1.0f);
        ASSERT_NE(geometry, nullptr);
    }
    void TearDown() override {
        FreeAllResources();
        DeleteLevelTextureDictionaries();
        RzPolyGeometryRelease(geometry);
        FrameworkStartedTest::TearDown();
    }
    void Read(const Bytes &bytes) {
        fwtest::ReadLevelBytes(bytes);  // false: out of memory in a sweep
    }
    Bytes Clump(int atomics = 1) {
        rzfix::ClumpFixture clump;
        clump.frames = {rzfix::FrameFixture()};
        clump.geometries = {geometry};
        for (int i = 0; i < atomics; ++i) {
            clump.atomics.push_back(rzfix::AtomicFixture());
        }
        return rzfix::ClumpChunk(clump);
    }
    static Bytes World(std::uint32_t id = 0x0B) {
        Bytes world = rzfix::WorldChunk(rzfix::WorldFixture());
        RzStoreLE32(world.data(), id);
        return world;
    }
    static Bytes Textures() {
        rzfix::GameTexture t;
        t.name = "ground";
        t.width = 2;
        t.height = 2;
        t.pixels.assign(16, 0x80);
        return rzfix::GameTextureDictionaryChunk({t});
    }
    static Bytes Join(const std::vector<Bytes> &parts) {
        Bytes out;
        for (const Bytes &p : parts) {
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    }
    RzPolyGeometry *geometry = nullptr;
};

} // namespace fwtest

#endif
