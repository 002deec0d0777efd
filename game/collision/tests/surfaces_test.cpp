// Surface words from material names, sound lists, the impact-sound throttle
// and degenerate world triangles.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "appshell.h"
#include "baworld.h"
#include "colllasthit.h"
#include "colllasthitrecord.h"
#include "fakecollisionworld.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "fysxqueries.h"
#include "soundrangetable.h"
#include "soundseam.h"
#include "surfacelist.h"

namespace {

// A word holds the surface type in its low bits and the flags above them. In the first case metal
// gives 2, NoShoot adds 0x00010000 and Stairs adds 0x80000000, which makes 0x80010002. An unknown
// type counts as 0 and an unknown flag adds nothing, yet the name is still accepted.
TEST(SurfaceListTest, MaterialNamesGiveSurfaceWords) {
    struct Case {
        const char *name;
        bool ok;
        std::uint32_t word;
    } cases[] = {
        {"metal_NoShoot_Stairs", true, 0x80010002u},
        {"glass_SeeThru", true, 0x01000009u},
        {"glass", true, 9u},
        {"velvet_NoShoot_Sparkly", true, 0x00010000u},  // unknown type and flag
        {"Metal_noshoot", true, 0u},                    // names compare with case
    };
    for (const Case &c : cases) {
        // The filler value proves that the parser writes the word even when the result is 0, as
        // for "Metal_noshoot".
        std::uint32_t word = 0xdeadbeef;
        EXPECT_EQ(SurfaceList::ParseMaterialName(c.name, &word), c.ok) << c.name;
        EXPECT_EQ(word, c.word) << c.name;
    }
    // A name that is too long or null is refused outright, and the caller's word must then stay as
    // it was.
    const std::string tooLong(200, 'a');
    std::uint32_t word = 0xdeadbeef;
    EXPECT_FALSE(SurfaceList::ParseMaterialName(tooLong.c_str(), &word));
    EXPECT_FALSE(SurfaceList::ParseMaterialName(nullptr, &word));
    EXPECT_EQ(word, 0xdeadbeef);
}

// The key passed in carries extra bits above the low 16, so the lookup has to mask them off. The
// names must be initialised first, because the hashes are read from the type table.
TEST(SurfaceListTest, KeysAreTheLowBitsOfTheNameHash) {
    SurfaceList::InitNames();
    for (int type = 0; type < kSurfaceTypeCount; ++type) {
        const std::uint32_t key = SurfaceList::GetType(static_cast<unsigned>(type))->nameHash & 0xffffu;
        EXPECT_EQ(SurfaceList::TypeFromKey(key | 0x12340000u), type);
    }
    // Index 11 yields the very entry of type 0, not a null pointer.
    EXPECT_EQ(SurfaceList::GetType(11), SurfaceList::GetType(0));
}

// The sound layer with a test device: a name's id is its first letter
// (none for "unknown"), and every play is kept as "id at x,y,z min-max".
class HeardSounds : public SoundSeam {
public:
    // Installing in the constructor and removing in the destructor ties the sound layer's pointer
    // to this object's lifetime, so no later test can call into a destroyed device.
    HeardSounds() { SoundSeamInstall(this); }
    ~HeardSounds() override {
        SoundSeamInstall(nullptr);
        SoundDeleteLevelSingletons();
    }
    void *Device() override { return this; }
    int Id(const char *name) override { return std::strcmp(name, "unknown") == 0 ? -1 : name[0]; }
    // A null position is written as -1,-1,-1. The return value is the number of plays so far, so
    // the first play returns 1.
    int Play(int soundId, const RzV3d *at, float minimum, float maximum, float, int) override {
        char line[96];
        std::snprintf(line, sizeof line, "%d at %g,%g,%g %g-%g", soundId, at ? at->x : -1.0f, at ? at->y : -1.0f,
                      at ? at->z : -1.0f, minimum, maximum);
        plays.push_back(line);
        return static_cast<int>(plays.size());
    }
    void SetLooping(int, int) override {}
    void SetPosition(int, const RzV3d *) override {}
    void Stop(int) override {}

    std::vector<std::string> plays;
};

// The sound lists belong to the shared surface table and outlive a test. TearDown clears them
// while the sound member still exists, since fixture members are destroyed only afterwards.
class SoundListTest : public ::testing::Test {
protected:
    void TearDown() override { SurfaceList::ClearSounds(); }
    HeardSounds sound;
};

TEST_F(SoundListTest, NamesResolveAndPlayThroughTheSoundLayerInTheListsCategory) {
    SoundRange *range = SoundRangeTable::Instance()->Get(3);
    ASSERT_NE(range, nullptr);
    range->SetMaximum(40.0f);
    range->SetMinimum(4.0f);
    SoundList list;
    // Blanks around names are trimmed and the empty entry is skipped, but "unknown" keeps its slot
    // with id -1. Four entries therefore give a count of 3.
    ASSERT_TRUE(list.Parse(" a , ,b,unknown ", 3));
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.ids[0], 'a');
    EXPECT_EQ(list.ids[1], 'b');
    EXPECT_EQ(list.ids[2], -1);
    EXPECT_EQ(list.category, 3);
    const Vector3 at = {1, 2, 3};
    // Indices just outside 0 to 2 return -1 and reach no device, so the next valid play is still
    // number 1.
    EXPECT_EQ(list.Play(-1, &at), -1);
    EXPECT_EQ(list.Play(3, &at), -1);
    EXPECT_EQ(list.Play(1, &at), 1);
    EXPECT_EQ(list.Play(0, nullptr), 2);
    EXPECT_EQ(sound.plays, (std::vector<std::string>{"98 at 1,2,3 4-40", "97 at -1,-1,-1 4-40"}));
    // A list without a single name fails and also empties what the earlier Parse had stored.
    EXPECT_FALSE(list.Parse(" , ", 1));
    EXPECT_EQ(list.count, 0);
    EXPECT_FALSE(list.Parse(std::string(128, 'x').c_str(), 1));
    list.Clear();
}

TEST_F(SoundListTest, ImpactsBelowAThirdAreSilentAndPlaysAreThrottled) {
    ASSERT_TRUE(SurfaceList::GetType(2)->sounds[2].Parse("clang", 1));
    const std::vector<std::string> &plays = sound.plays;
    FramesSinceLevelLoad = 100;
    SurfaceLevelReset();
    // A hit that is too weak must not start the throttle either: the stronger one in the same
    // frame, at 0.34, still plays.
    SurfaceImpactSound(2, 0.333f, 2, nullptr);
    EXPECT_EQ(plays.size(), 0u);
    SurfaceImpactSound(2, 0.34f, 2, nullptr);
    EXPECT_EQ(plays.size(), 1u);
    // Frames 101 to 104 lie too close to the play at frame 100, so even full strength stays
    // silent. By frame 200 the wait is over.
    for (int frame = 1; frame <= 4; ++frame) {
        FramesSinceLevelLoad = 100 + frame;
        SurfaceImpactSound(2, 1.0f, 2, nullptr);
    }
    EXPECT_EQ(plays.size(), 1u);
    FramesSinceLevelLoad = 200;
    SurfaceImpactSound(0, 1.0f, 2, nullptr);  // list 0 is silent
    EXPECT_EQ(plays.size(), 1u);
    SurfaceImpactSound(2, 1.0f, 2, nullptr);
    EXPECT_EQ(plays.size(), 2u);
    // The frame counter and the throttle are global, so both are put back for the tests that
    // follow.
    FramesSinceLevelLoad = 0;
    SurfaceLevelReset();
}

TEST_F(SoundListTest, TheThrottleStartsAgainWithTheNextLevel) {
    ASSERT_TRUE(SurfaceList::GetType(2)->sounds[2].Parse("clang", 1));
    const std::vector<std::string> &plays = sound.plays;
    FramesSinceLevelLoad = 5000;
    SurfaceLevelReset();
    SurfaceImpactSound(2, 1.0f, 2, nullptr);
    ASSERT_EQ(plays.size(), 1u);
    // The counter has dropped from 5000 to 10, below the frame of the last play. The throttle
    // holds until SurfaceLevelReset forgets that play, so a new level has to call it.
    FramesSinceLevelLoad = 10;  // early in the next level
    SurfaceImpactSound(2, 1.0f, 2, nullptr);
    EXPECT_EQ(plays.size(), 1u);
    SurfaceLevelReset();
    SurfaceImpactSound(2, 1.0f, 2, nullptr);
    EXPECT_EQ(plays.size(), 2u);
    FramesSinceLevelLoad = 0;
    SurfaceLevelReset();
}

// Zero-area triangles are marked when the world is prepared and never
// stop a query afterwards.
class DegenerateTriangleTest : public fwtest::FrameworkTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
};

TEST_F(DegenerateTriangleTest, ACollinearTriangleIsNeverHit) {
    RzBoundBox box = {{100, 100, 100}, {-100, -100, -100}};
    RzBspWorld *real = RzBspWorldNew(&box);
    ASSERT_NE(real, nullptr);
    {
        // The inner scope ends the fake world before the real one is deleted.
        physicstest::FakeCollisionWorld world;
        // All three corners lie on the line y = 5, z = 0, so the triangle has no area. The query
        // passes straight through that line; a hit there would give (10 - 5) / 20 = 0.25, while
        // the floor gives 10 / 20 = 0.5.
        const std::int32_t line = world.Add({-1, 5, 0}, {0, 5, 0}, {1, 5, 0}, 1);
        world.AddFloor(0.0f, 50.0f, 3);
        ASSERT_TRUE(SurfaceList::ApplyToWorld(real));
        // The real world is passed in, but the mark is read back from the fake one. The word must
        // equal the degenerate flag exactly, with no other bits left.
        EXPECT_EQ(world.Word(world.DefaultSector(), line), SURFACE_DEGENERATE);
        const Vector3 from = {0, 10, 0};
        const Vector3 to = {0, -10, 0};
        ASSERT_EQ(CollLineHitsWorld(&from, &to, 0), 1);
        EXPECT_FLOAT_EQ(CollLastHit().fraction, 0.5f);  // the floor, not the line at y 5
    }
    RzBspWorldDelete(real);
}

} // namespace
