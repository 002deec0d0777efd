// Particle sprays on the real particle-tank plug-in (a platform that builds
// each tank's geometry) and the fake driver: chunks, bursts, lives, texture
// frames, children and the commands that are not defined.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "baworld.h"
#include "commandpacket.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "fxpartspray.h"
#include "message.h"
#include "partspraysystem.h"
#include "rzpptank.h"

namespace {

RzBool CreateTank(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32, RzUInt32 dataFlags, RzUInt32) {
    // The geometry has to match the data the tank was created with, so its flags are derived from
    // dataFlags. A failed build is reported as a failed creation.
    if (!RzpPTankBuildGeometry(atomic, RzpPTankGeometryFlags(dataFlags, RZ_FALSE))) return RZ_FALSE;
    RzpPTankChooseCallbacks(tank);
    return RZ_TRUE;
}
// CreateTank is the one operation filled in; the null entries leave the other platform steps out.
const RzpPTankPlatformOps kOps = {{nullptr, CreateTank, nullptr, nullptr}};
const RzpPTankPlatform kPlatform = {RzpPTankPlatformOps::kVersion, nullptr, nullptr, &kOps};

class PartSprayTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpPTankAttach());
        ASSERT_TRUE(RzEngineAttachPlatform(&kPlatform));
    }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        // A fixed seed makes each run draw the same random numbers, so the checks on random ages,
        // burst sizes and end frames give the same result every time.
        SRandWrapper(1);
    }
    static std::vector<std::int32_t> Capacities(const PartSpraySystem &s) {
        std::vector<std::int32_t> out;
        for (std::int32_t k = 0; k < s.ChunkCount(); ++k) out.push_back(s.Chunk(k)->capacity);
        return out;
    }
    static std::int32_t Live(const PartSpraySystem &s) {
        std::int32_t live = 0;
        // All chunks are summed, also those on the empty list, so a particle counted in the wrong
        // place would show up.
        for (std::int32_t k = 0; k < s.ChunkCount(); ++k) live += s.Chunk(k)->live;
        return live;
    }
    static bool AllUnlocked(const PartSpraySystem &s) {
        // Emitting and updating lock the tanks while they write. Each lock must be paired with an
        // unlock, also when a burst ends early.
        for (std::int32_t k = 0; k < s.ChunkCount(); ++k)
            if (s.Chunk(k)->lockCount != 0) return false;
        return true;
    }
    // Texture corners of a slot of chunk 0.
    static std::vector<float> Corners(const PartSpraySystem &s, std::int32_t slot) {
        RzpPTankLock lock;
        RzpPTankLockProperty(s.Chunk(0)->tank, &lock, RZP_PTANK_VERTEX_TEXRECT, 0);
        // A property's values are stride bytes apart, so a slot is reached by a byte offset before
        // the cast to float. The four floats are left, top, right and bottom.
        const float *c = reinterpret_cast<const float *>(static_cast<std::uint8_t *>(lock.data) + lock.stride * slot);
        return {c[0], c[1], c[2], c[3]};
    }
};

TEST_F(PartSprayTest, ChunksOfAtMostAHundredGrowAndShrink) {
    PartSpraySystem s;
    EXPECT_TRUE(s.Resize(250));
    EXPECT_EQ(Capacities(s), (std::vector<std::int32_t>{100, 100, 50}));
    PartSprayChunk *first = s.Chunk(0);
    // Shrinking works from the end: the third chunk goes, the second becomes 20, and the first is
    // untouched, so pointers to it stay valid.
    EXPECT_TRUE(s.Resize(120));
    EXPECT_EQ(Capacities(s), (std::vector<std::int32_t>{100, 20}));
    EXPECT_EQ(s.Chunk(0), first);  // kept
    // Growing first brings the partial chunk from 20 to 100 and then adds one of 30 for the rest.
    EXPECT_TRUE(s.Resize(230));
    EXPECT_EQ(Capacities(s), (std::vector<std::int32_t>{100, 100, 30}));
    int listed = 0;
    // Each chunk is on one of two lists linked through next. With no particle emitted, all three
    // are on the empty list and none is in use.
    for (PartSprayChunk *c = s.Empty(); c; c = c->next) ++listed;
    EXPECT_EQ(listed, 3);
    EXPECT_EQ(s.InUse(), nullptr);
    EXPECT_TRUE(s.Resize(0));
    EXPECT_EQ(s.ChunkCount(), 0);
    EXPECT_EQ(s.Empty(), nullptr);
}

TEST_F(PartSprayTest, ResizeOutOfMemoryChangesNothing) {
    fwtest::OutOfMemorySweep([&] {
        PartSpraySystem s;
        // In the early runs this first Resize is the one that fails. Returning false makes the
        // sweep go on with the next allocation.
        if (!s.Resize(150)) return false;
        const bool grown = s.Resize(250);
        // Growing is all or nothing: either the full 250 are there, or the old chunks of 100 and
        // 50 are intact, with no half-grown state.
        EXPECT_EQ(Capacities(s), grown ? (std::vector<std::int32_t>{100, 100, 50}) : (std::vector<std::int32_t>{100, 50}));
        // The engine's pending error is taken here so that it doesn't carry over into the next
        // run.
        rztest::TakeError();
        return grown;
    });
}

TEST_F(PartSprayTest, LivesStartYoungAndEndAtTheMaximum) {
    PartSpraySystem s;
    ASSERT_TRUE(s.Resize(100));
    s.props.lifeBase = 60;
    // The range is applied to the starting age, not the end: every particle dies at age 60 + 30 =
    // 90 and starts at 0 to 29, so it lasts 61 to 90 updates.
    s.props.lifeRange = 30;
    s.props.emitBase = 100;
    s.props.Rescale();
    s.Emit();
    ASSERT_EQ(Live(s), 100);
    // Copied before the loop, because each Update advances the ages in the chunk.
    std::vector<std::uint32_t> ages(s.Chunk(0)->ages, s.Chunk(0)->ages + 100);
    EXPECT_LE(*std::max_element(ages.begin(), ages.end()), 29u);
    EXPECT_GT(*std::max_element(ages.begin(), ages.end()), 20u);
    for (std::uint32_t update = 1; update <= 91; ++update) {
        s.Update();
        std::int32_t want = 0;
        // A particle that started at 29 is alive after update 60 (89 < 90) and gone after update
        // 61. One that started at 0 lasts until update 90, and the loop runs one further.
        for (std::uint32_t a : ages) want += a + update < 90 ? 1 : 0;
        ASSERT_EQ(Live(s), want) << "update " << update;
    }
    EXPECT_EQ(s.InUse(), nullptr);
    EXPECT_TRUE(AllUnlocked(s));
}

TEST_F(PartSprayTest, RateScalesTheBursts) {
    PartSpraySystem s;
    ASSERT_TRUE(s.Resize(1000));
    s.props.lifeBase = 1000;
    s.props.emitBase = 10;
    s.props.emitExtra = 4;
    // The scale applies to both the base and the extra: 10 becomes 5 and 4 becomes 2, so bursts
    // are 5 plus 0 to 2.
    s.props.rateScale = 0.5f;
    s.props.Rescale();
    std::set<std::int32_t> sizes;
    // At most 60 * 7 = 420 particles are made, well below the 1000 slots, and nothing is updated
    // or dies, so no burst is cut short and distorts the sizes.
    for (int burst = 0; burst < 60; ++burst) {
        const std::int32_t before = Live(s);
        s.Emit();
        sizes.insert(Live(s) - before);
    }
    EXPECT_EQ(sizes, (std::set<std::int32_t>{5, 6, 7}));
}

TEST_F(PartSprayTest, FullTanksEndTheBurstUnlockedAndFreedSlotsAreReused) {
    PartSpraySystem s;
    ASSERT_TRUE(s.Resize(150));
    s.props.lifeBase = 2;
    // 200 are asked for with room for 150, so the burst fills the chunks of 100 and 50 and then
    // stops.
    s.props.emitBase = 200;
    s.props.Rescale();
    s.Emit();
    EXPECT_EQ(Live(s), 150);
    EXPECT_TRUE(AllUnlocked(s));
    s.Update();
    s.Update();
    EXPECT_EQ(Live(s), 0);
    s.props.emitBase = 3;
    s.props.Rescale();
    s.Emit();
    EXPECT_EQ(Live(s), 3);
    const PartSprayChunk *c = s.InUse();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->next, nullptr);
    // Freed slots are filled from the lowest up, and all three particles land in one chunk, so its
    // fourth slot is still free.
    EXPECT_EQ(std::vector<std::uint8_t>(c->alive, c->alive + 4), (std::vector<std::uint8_t>{1, 1, 1, 0}));
}

TEST_F(PartSprayTest, DisabledSpraysMoveAndKillButEmitNothing) {
    PartSpraySystem s;
    ASSERT_TRUE(s.Resize(10));
    s.props.lifeBase = 3;
    s.props.emitBase = 2;
    s.props.groups[0].speed = 1.0f;
    s.props.Rescale();
    s.Emit();
    ASSERT_EQ(Live(s), 2);
    // Rescale isn't needed after this: Emit checks the flag directly.
    s.props.enabled = 0;
    s.Emit();
    EXPECT_EQ(Live(s), 2);
    RzpPTankLock lock;
    RzpPTankLockProperty(s.Chunk(0)->tank, &lock, RZP_PTANK_POSITION, 0);
    // The pointer leads into the tank's own data, so after Update it shows the new position of
    // slot 0 without another lock.
    const RzV3d *p = static_cast<const RzV3d *>(lock.data);
    s.Update();
    EXPECT_FLOAT_EQ(p->y, 1.0f);  // up at speed 1
    s.Update();
    s.Update();
    EXPECT_EQ(Live(s), 0);
}

TEST_F(PartSprayTest, FrameGridsGiveCornersAndClamp) {
    PartSprayProps p;
    // A cell is 0.5 wide and 0.25 high. Frame 5 is column 5 % 2 = 1 and row 5 / 2 = 2, so its
    // corner is (0.5, 0.5).
    ASSERT_TRUE(p.SetFrameGrid(3));  // 2 × 4
    const struct {
        std::uint32_t frame;
        std::vector<float> corners;
    } rows[] = {
        {0, {0.0f, 0.0f, 0.5f, 0.25f}},
        {5, {0.5f, 0.5f, 1.0f, 0.75f}},
        {9, {0.5f, 0.75f, 1.0f, 1.0f}},  // clamped to 7
    };
    for (const auto &row : rows) {
        float c[4];
        p.GetFrameRect(row.frame, c);
        EXPECT_EQ(std::vector<float>(c, c + 4), row.corners) << row.frame;
    }
    // A refused grid must leave the earlier one in force, hence still 8 frames.
    EXPECT_FALSE(p.SetFrameGrid(7));
    EXPECT_EQ(p.frameCount, 8u);
}

TEST_F(PartSprayTest, FramesZeroToThreeShowOnceOverALife) {
    PartSpraySystem s;
    ASSERT_TRUE(s.Resize(1));
    s.props.SetFrameGrid(2);  // 2 × 2
    s.props.lifeBase = 60;
    s.props.emitBase = 1;
    s.props.groups[1].bits = PART_SPRAY_FRAMES;
    // With both ends at 3 the random end frame is fixed, so the sequence of frames can be
    // predicted.
    s.props.endMin[0] = s.props.endMax[0] = 3;
    s.props.Rescale();
    s.Emit();
    // The step is slightly under 4 / 60 = 0.06667: it equals 3.999 / 60, so even 60 steps stay
    // below 4 and no frame past 3 is reached.
    EXPECT_NEAR(s.States(0).frames[0].step, 0.06665f, 1e-6f);
    std::vector<float> shown = {Corners(s, 0)[0] + 2 * Corners(s, 0)[1]};
    // 59 updates, because the 60th would end the particle's life and its slot would no longer show
    // a frame.
    for (int i = 0; i < 59; ++i) {
        s.Update();
        const std::vector<float> c = Corners(s, 0);
        // Turns the corner back into a frame number: half a texture across is one column, half
        // down is one row of two frames. Corner (0.5, 0.5) gives 1 + 2 = 3.
        const float frame = c[0] * 2 + c[1] * 4;
        if (frame != shown.back()) shown.push_back(frame);
    }
    EXPECT_EQ(shown, (std::vector<float>{0, 1, 2, 3}));
}

TEST_F(PartSprayTest, EndFramesCoverTheWholeRangeInEitherOrder) {
    const std::uint32_t ranges[][2] = {{2, 4}, {4, 2}};
    for (const auto &r : ranges) {
        PartSpraySystem s;
        ASSERT_TRUE(s.Resize(200));
        s.props.SetFrameGrid(6);
        s.props.lifeBase = 100;
        // 200 particles fill both chunks, which gives enough draws for each of the three end
        // frames to turn up.
        s.props.emitBase = 200;
        s.props.groups[1].bits = PART_SPRAY_FRAMES;
        s.props.endMin[0] = r[0];
        s.props.endMax[0] = r[1];
        s.props.Rescale();
        s.Emit();
        std::set<float> ends;
        for (std::int32_t k = 0; k < 2; ++k)
            for (std::int32_t i = 0; i < 100; ++i) ends.insert(s.States(k).frames[i].end);
        EXPECT_EQ(ends, (std::set<float>{2, 3, 4})) << r[0] << "-" << r[1];
    }
}

TEST_F(PartSprayTest, ChildrenWithoutAConeTakeTheParentsVelocity) {
    PartSpraySystem s;
    ASSERT_TRUE(s.Resize(10));
    s.props.lifeBase = 20;
    s.props.emitBase = 1;
    s.props.phaseFlag = 1;
    s.props.phaseAge = 3;
    s.props.childBase = 2;
    s.props.groups[0].speed = 2.0f;
    s.props.Rescale();
    s.Emit();
    s.Update();
    s.Update();
    // After two updates the parent is at age 2, below the phase age of 3, so no child exists yet.
    EXPECT_EQ(Live(s), 1);
    s.Update();  // age 3: the phase change and two children
    ASSERT_EQ(Live(s), 3);
    const PartSprayParticleState *p = s.States(0).particles;
    // The parent is in slot 0 and the children take the next free slots, 1 and 2.
    for (int child : {1, 2}) {
        EXPECT_FLOAT_EQ(p[child].velocity.x, p[0].velocity.x);
        EXPECT_FLOAT_EQ(p[child].velocity.y, p[0].velocity.y);
        EXPECT_FLOAT_EQ(p[child].velocity.z, p[0].velocity.z);
    }
    EXPECT_TRUE(AllUnlocked(s));

    // Disabled: the phase change still comes, the children do not.
    s.props.enabled = 0;
    s.props.emitBase = 1;
    s.props.Rescale();
    // Spraying is switched on just long enough to emit one more parent, then off again before that
    // parent reaches its phase age.
    s.props.enabled = 1;
    s.Emit();
    s.props.enabled = 0;
    for (int i = 0; i < 3; ++i) s.Update();
    // Three were alive and one was emitted. With a life of 20 none has died, and children of the
    // new parent would have made it 6.
    EXPECT_EQ(Live(s), 4);
}

TEST_F(PartSprayTest, UndefinedModesBlendsAndGridsAreIgnored) {
    fwtest::PacketBuilder b;
    // Each word comes twice, first with a defined value and then with an undefined one. If a later
    // entry were accepted, it would overwrite the earlier value and the checks below would fail.
    b.Class("CFXPartSpray").Int(7, 2).Int(8, 1).Int(9, 3).Int(22, 3).Int(7, 3).Int(8, 11).Int(9, -1).Int(22, 7).End();
    const std::vector<std::uint8_t> &bytes = b.Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    CFXPartSpray *spray = new CFXPartSpray(packet);
    spray->ApplyCommands(packet);
    EXPECT_EQ(spray->System().RenderMode(), 2);
    // Blends are stored one higher than in the packet: 1 becomes 2 here and 3 becomes 4 below.
    EXPECT_EQ(spray->System().SourceBlend(), 2);
    EXPECT_EQ(spray->System().DestinationBlend(), 4);
    EXPECT_EQ(spray->System().props.frameCount, 8u);
    delete spray;
}

TEST_F(PartSprayTest, MessagesDriveEmitUpdateRateAndEnable) {
    fwtest::PacketBuilder b;
    // The texts name the messages the spray listens to: word 0 for the rate, 1 for on and off, 3
    // for a burst and 4 for an update.
    b.Class("CFXPartSpray").Text(0, "SprayRate").Text(1, "SprayOn").Text(3, "SprayEmit").Text(4, "SprayStep");
    b.Int(13, 100).Int(14, 10).Int(15, 0);
    const float life = 1.0f;
    b.Entry(16, &life, 4).End();
    const std::vector<std::uint8_t> &bytes = b.Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    CFXPartSpray *spray = new CFXPartSpray(packet);
    spray->ApplyCommands(packet);
    CMessageRef rate, on, emit, step;
    // Registered under the same names as in the packet, so these references reach the spray's
    // handlers.
    rate.Register("SprayRate", "RzUInt32");
    on.Register("SprayOn", "RzBool*");
    emit.Register("SprayEmit", nullptr);
    step.Register("SprayStep", nullptr);
    std::uint32_t percent = 50;
    // The rate is sent as a pointer to a percentage: 50 percent of the burst of 10 gives 5.
    BroadcastMessage(rate, &percent);
    BroadcastMessage(emit, nullptr);
    EXPECT_EQ(Live(spray->System()), 5);
    BroadcastMessage(on, nullptr);  // toggled off
    BroadcastMessage(emit, nullptr);
    EXPECT_EQ(Live(spray->System()), 5);
    std::uint8_t yes = 1;
    // With data the message sets the state to the value pointed to; with null, as above, it flips
    // it.
    BroadcastMessage(on, &yes);
    BroadcastMessage(emit, nullptr);
    // The rate of 50 percent is still in force, so the second burst adds another 5.
    EXPECT_EQ(Live(spray->System()), 10);
    // The life of 1.0 from word 16 is over after 60 updates, and neither burst was updated before
    // this loop, so both end within it.
    for (int i = 0; i < 60; ++i) BroadcastMessage(step, nullptr);
    EXPECT_EQ(Live(spray->System()), 0);
    delete spray;
    // The test's own references are given back before the fixture stops the message system and
    // checks for leftovers.
    for (CMessageRef *r : {&rate, &on, &emit, &step}) r->Unregister();
}

} // namespace
