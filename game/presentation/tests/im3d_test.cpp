// The batcher on the host: what it records and what it hands to the
// immediate-mode pipeline, caught by a recording node source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "pipe/p2/baim3d.h"
#include "badevice.h"
#include "barendst.h"
#include "pipe/p2/p2define.h"
#include "gameevents.h"
#include "gamesystem.h"
#include "im3d.h"
#include "listnode.h"
#include "transnode.h"
#include "im3dmatrix.h"
#include "plcore/bamatrix.h"
#include "rztestsupport.h"

namespace {

struct Draw {
    RzUInt32 flags;
    RzInt32 type;
    std::vector<RzImmediateVertex> vertices;
};

std::vector<Draw> &Draws() {
    static std::vector<Draw> draws;
    return draws;
}

std::vector<std::pair<RzInt32, RzUIntPtr>> &States() {
    static std::vector<std::pair<RzInt32, RzUIntPtr>> states;
    return states;
}

RzBool RecordTransform(RzRenderNode *, const RzRenderCallParams *) { return RZ_TRUE; }
RzBool RecordRender(RzRenderNode *, const RzRenderCallParams *params) {
    const RzImmediate3dRecord *r = static_cast<const RzImmediate3dRecord *>(params->object);
    Draw draw{r->flags, r->primitiveType, {}};
    if (r->indices) {
        for (RzInt32 i = 0; i < r->indexCount; ++i) draw.vertices.push_back(r->vertices[r->indices[i]]);
    } else {
        for (RzInt32 i = 0; i < r->vertexCount; ++i) draw.vertices.push_back(r->vertices[i]);
    }
    Draws().push_back(draw);
    return RZ_TRUE;
}
RzBool RecordState(RzInt32 state, void *value) {
    States().push_back({state, reinterpret_cast<RzUIntPtr>(value)});
    return RZ_TRUE;
}
// Answers the last value set (0 before any), 32 bits but for the raster.
RzBool AnswerState(RzInt32 state, void *out) {
    RzUIntPtr value = 0;
    for (const auto &s : States()) {
        if (s.first == state) value = s.second;
    }
    if (state == RZ_RS_TEXTURE_RASTER) {
        *static_cast<void **>(out) = reinterpret_cast<void *>(value);
    } else {
        *static_cast<RzInt32 *>(out) = static_cast<RzInt32>(value);
    }
    return RZ_TRUE;
}
RzRenderNodeDef *TransformDef() {
    static RzRenderNodeDef def = [] {
        RzRenderNodeDef d = {};
        d.name = "Im3dTestTransform.csl";
        d.body = RecordTransform;
        return d;
    }();
    return &def;
}
RzRenderNodeDef *RenderDef() {
    static RzRenderNodeDef def = [] {
        RzRenderNodeDef d = {};
        d.name = "Im3dTestRender.csl";
        d.body = RecordRender;
        return d;
    }();
    return &def;
}

class Im3dTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        static const RzImmediate3dNodeSource source = {TransformDef, RenderDef, nullptr, nullptr};
        RzImmediate3dSetNodeSource(&source);
        rztest::EngineTest::SetUp();
        if (HasFatalFailure()) return;
        RzEngineInstance->device.setRenderState = RecordState;
        RzEngineInstance->device.getRenderState = AnswerState;
        Draws().clear();
        States().clear();
        Im3dStartup();
    }
    void TearDown() override {
        Im3dReset();
        rztest::EngineTest::TearDown();
        RzImmediate3dSetNodeSource(nullptr);
    }
    void RenderAll() { Im3dRenderAll(nullptr, nullptr, nullptr); }
};

void Thick(const float *a, const float *b, float halfWidth) {
    Im3dBeginPrimitive(IM3D_THICK_LINE, 0x10, 2);
    Im3dVertex(a);
    Im3dColor(255, 255, 255, 255);
    Im3dWidth(halfWidth);
    Im3dVertex(b);
    Im3dColor(255, 255, 255, 255);
    Im3dWidth(halfWidth);
    Im3dEndPrimitive();
}

TEST_F(Im3dTest, ThickLineIsACameraFacingBandOfTwiceItsHalfWidth) {
    const float a[3] = {0.0f, 0.0f, 5.0f};
    const float b[3] = {10.0f, 0.0f, 5.0f};
    Im3dBatchBegin();
    Thick(a, b, 1.5f);
    Im3dBatchEnd();
    EXPECT_EQ(Im3dVertexCount(), 4);
    RenderAll();
    ASSERT_EQ(Draws().size(), 1u);
    const Draw &d = Draws()[0];
    EXPECT_EQ(d.type, RZ_PRIMITIVE_TRIANGLE_STRIP);
    ASSERT_EQ(d.vertices.size(), 4u);
    // Along x, so the band spreads in y by ±w at both ends.
    const float expected[4][2] = {{0.0f, 1.5f}, {0.0f, -1.5f}, {10.0f, 1.5f}, {10.0f, -1.5f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(d.vertices[i].position.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].position.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].position.z, 5.0f) << i;
    }
}

// Ribbons: fewer than three points draw nothing; three points one strip of
// four vertices; a ninth ribbon in a frame is dropped. Drawn ribbons stay
// queued for the next view until cleared.
TEST_F(Im3dTest, RibbonsDrawOneQuadPerInnerPointAndHoldEight) {
    const float points[4][3] = {{0, 0, 5}, {10, 0, 5}, {20, 0, 5}, {30, 0, 5}};
    const std::uint8_t colour[4] = {255, 0, 0, 255};
    struct Case {
        std::uint32_t points;
        std::size_t draws;
    };
    const Case cases[] = {{2, 0}, {3, 1}, {4, 2}};
    for (const Case &c : cases) {
        Draws().clear();
        Im3dQueueRibbon(c.points, &points[0][0], 4.0f, 1.0f, colour, nullptr);
        RenderAll();
        EXPECT_EQ(Draws().size(), c.draws) << c.points << " points";
        EXPECT_EQ(Im3dRibbonCount(), 1);
        Im3dClearRibbons();
    }
    Draws().clear();
    Im3dQueueRibbon(3, &points[0][0], 4.0f, 1.0f, colour, nullptr);
    ASSERT_EQ(Draws().size(), 0u);
    RenderAll();
    ASSERT_EQ(Draws().size(), 1u);
    // A second view's overlay in the same frame draws it again.
    RenderAll();
    ASSERT_EQ(Draws().size(), 2u);
    const Draw &d = Draws()[0];
    EXPECT_EQ(d.type, RZ_PRIMITIVE_TRIANGLE_STRIP);
    ASSERT_EQ(d.vertices.size(), 4u);
    // Half width 2 across the x-directed ribbon, from P(0) to P(1).
    EXPECT_FLOAT_EQ(d.vertices[0].position.y, -2.0f);
    EXPECT_FLOAT_EQ(d.vertices[1].position.y, 2.0f);
    EXPECT_FLOAT_EQ(d.vertices[2].position.x, 10.0f);
    EXPECT_EQ(d.vertices[0].colour, 0xFFFF0000u);

    Draws().clear();
    Im3dClearRibbons();
    for (int i = 0; i < IM3D_MAX_RIBBONS + 1; ++i) {
        Im3dQueueRibbon(3, &points[0][0], 4.0f, 1.0f, colour, nullptr);
    }
    EXPECT_EQ(Im3dRibbonCount(), IM3D_MAX_RIBBONS);
    RenderAll();
    EXPECT_EQ(Draws().size(), static_cast<std::size_t>(IM3D_MAX_RIBBONS));
}

// What waits in the queue for the next frame when a level is unloaded
// (frame batches and ribbons, whose textures the level owned) is dropped
// then: the next level's first frame draws none of it.
TEST_F(Im3dTest, TheLevelsUnloadEmptiesTheQueue) {
    const float a[3] = {0.0f, 0.0f, 5.0f};
    const float b[3] = {10.0f, 0.0f, 5.0f};
    const float points[3][3] = {{0, 0, 5}, {10, 0, 5}, {20, 0, 5}};
    const std::uint8_t colour[4] = {255, 0, 0, 255};
    Im3dBatchBegin();
    Thick(a, b, 1.5f);
    Im3dBatchEnd();
    Im3dQueueRibbon(3, &points[0][0], 4.0f, 1.0f, colour, nullptr);
    ASSERT_EQ(Im3dFrameBatchCount(), 1);
    RunGameHook(GAME_HOOK_LEVEL_UNLOAD);
    EXPECT_EQ(Im3dFrameBatchCount(), 0);
    EXPECT_EQ(Im3dRibbonCount(), 0);
    EXPECT_EQ(Im3dVertexCount(), 0);
    RenderAll();
    EXPECT_TRUE(Draws().empty());
}

TEST_F(Im3dTest, RibbonVWrapsByEightWhenItReachesFour) {
    const float points[6][3] = {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {3, 0, 5}, {4, 0, 5}, {5, 0, 5}};
    const std::uint8_t colour[4] = {255, 255, 255, 255};
    Im3dQueueRibbon(6, &points[0][0], 1.0f, 3.0f, colour, nullptr);
    RenderAll();
    ASSERT_EQ(Draws().size(), 4u);
    // v runs -4 → -1 → 2, then 2 + 3 reaches 4: both lowered by 8.
    const float expected[4][2] = {{-4.0f, -1.0f}, {-1.0f, 2.0f}, {-6.0f, -3.0f}, {-3.0f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(Draws()[i].vertices[0].v, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(Draws()[i].vertices[2].v, expected[i][1]) << i;
    }
}

// A primitive that does not fit the vertex buffer is dropped whole, with
// its attribute writes; what fitted still draws. A thick line reserves its
// two extra vertices up front.
TEST_F(Im3dTest, PrimitivesThatDoNotFitAreDropped) {
    const float p[3] = {1.0f, 2.0f, 3.0f};
    Im3dBatchBegin();
    ASSERT_TRUE(Im3dBeginPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, 0x10, IM3D_MAX_VERTICES - 3));
    Im3dEndPrimitive();
    EXPECT_EQ(Im3dVertexCount(), IM3D_MAX_VERTICES - 3);
    // Two points fit, four do not.
    EXPECT_FALSE(Im3dBeginPrimitive(IM3D_THICK_LINE, 0x10, 2));
    for (int i = 0; i < 4; ++i) {
        Im3dVertex(p);
        Im3dColor(1, 2, 3, 4);
        Im3dWidth(1.0f);
    }
    Im3dEndPrimitive();
    EXPECT_EQ(Im3dVertexCount(), IM3D_MAX_VERTICES - 3);
    // A line of more vertices than it reserved writes only its own.
    ASSERT_TRUE(Im3dBeginPrimitive(RZ_PRIMITIVE_LINE_LIST, 0x10, 2));
    for (int i = 0; i < 5; ++i) {
        Im3dVertex(p);
    }
    Im3dEndPrimitive();
    EXPECT_EQ(Im3dVertexCount(), IM3D_MAX_VERTICES - 1);
    EXPECT_FALSE(Im3dBeginPrimitive(RZ_PRIMITIVE_LINE_LIST, 0x10, 2));
    EXPECT_FALSE(Im3dBeginPrimitive(RZ_PRIMITIVE_LINE_LIST, 0x10, -1));
    Im3dEndPrimitive();
    Im3dBatchEnd();
    RenderAll();
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[1].vertices.size(), 2u);

    // The command buffer is bounded too.
    Im3dReset();
    for (int i = 0; i < IM3D_MAX_COMMANDS + 5; ++i) {
        Im3dSetRenderStateInt(RZ_RS_VERTEX_ALPHA, RZ_FALSE);
    }
    EXPECT_EQ(Im3dCommandCount(), IM3D_MAX_COMMANDS);
    EXPECT_FALSE(Im3dBeginPrimitive(RZ_PRIMITIVE_LINE_LIST, 0x10, 2));
}

TEST_F(Im3dTest, AdditivePrimitivesRestoreBlendAndVertexAlpha) {
    const float a[3] = {0, 0, 5};
    const float b[3] = {1, 0, 5};
    Im3dBatchBegin();
    Im3dBeginPrimitive(RZ_PRIMITIVE_LINE_LIST, 0x10 | IM3D_FLAG_ADDITIVE, 2);
    Im3dVertex(a);
    Im3dVertex(b);
    Im3dEndPrimitive();
    Im3dBatchEnd();
    RenderAll();
    ASSERT_EQ(Draws().size(), 1u);
    std::vector<std::pair<RzInt32, RzUIntPtr>> blend;
    for (const auto &s : States()) {
        if (s.first == RZ_RS_DESTINATION_BLEND || s.first == RZ_RS_VERTEX_ALPHA) blend.push_back(s);
    }
    // Frame set-up: inverse source alpha; additive: vertex alpha on, blend
    // one; back to the entry values; the frame's own restore last.
    ASSERT_GE(blend.size(), 5u);
    EXPECT_EQ(blend[1], (std::pair<RzInt32, RzUIntPtr>(RZ_RS_VERTEX_ALPHA, RZ_TRUE)));
    EXPECT_EQ(blend[2], (std::pair<RzInt32, RzUIntPtr>(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ONE)));
    EXPECT_EQ(blend[3].first, RZ_RS_DESTINATION_BLEND);
    EXPECT_EQ(blend[3].second, static_cast<RzUIntPtr>(RZ_BLEND_INVERSE_SOURCE_ALPHA));
}

TEST(MatrixRebuildAxesTest, KeepsTheNamedAxisAndRefusesADegenerateOne) {
    struct Case {
        int axis;
        RzV3d right, up, at;
        int result;
    };
    const Case cases[] = {
        {2, {1, 0, 0}, {0, 1, 0}, {0, 0, 3}, 1},
        {0, {2, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1},
        {1, {0, 0, 0}, {0, 5, 0}, {0, 0, 1}, 0},  // right × up is zero
        {2, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, 0},  // up parallel to at
        {3, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 0},
    };
    for (const Case &c : cases) {
        RzAffineMatrix m = {};
        m.right = c.right;
        m.up = c.up;
        m.at = c.at;
        const RzAffineMatrix before = m;
        EXPECT_EQ(MatrixRebuildAxes(&m, c.axis), c.result) << c.axis;
        if (c.result == 0) {
            EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
            continue;
        }
        const RzV3d *rows[3] = {&m.right, &m.up, &m.at};
        const RzV3d keptRow = c.axis == 0 ? before.right : (c.axis == 1 ? before.up : before.at);
        const float length = std::sqrt(keptRow.x * keptRow.x + keptRow.y * keptRow.y + keptRow.z * keptRow.z);
        EXPECT_NEAR(rows[c.axis]->x, keptRow.x / length, 1e-6f);
        EXPECT_NEAR(rows[c.axis]->y, keptRow.y / length, 1e-6f);
        EXPECT_NEAR(rows[c.axis]->z, keptRow.z / length, 1e-6f);
        for (int i = 0; i < 3; ++i) {
            const RzV3d &r = *rows[i];
            EXPECT_NEAR(r.x * r.x + r.y * r.y + r.z * r.z, 1.0f, 1e-5f);
            const RzV3d &o = *rows[(i + 1) % 3];
            EXPECT_NEAR(r.x * o.x + r.y * o.y + r.z * o.z, 0.0f, 1e-5f);
        }
    }
}

// A sorted batch joins the transparency list once, as a node placed at the
// given position or else at its first vertex; drawn from there it
// renders its own commands. An empty one is not sent.
TEST_F(Im3dTest, SortedBatchesReachTheTransparencyListOnce) {
    struct Catcher : CGameEventListener {
        void OnGameEvent(const std::uint32_t *, void *data) override { nodes.push_back(*static_cast<TransNode *>(data)); }
        std::vector<TransNode> nodes;
    } catcher;
    std::uint32_t id = 0;
    SubscribeGameEventByName(&catcher, &id, "AddTransparentNodeToTransList");
    const float a[3] = {1.0f, 2.0f, 7.0f};
    const float b[3] = {3.0f, 2.0f, 7.0f};
    const float given[3] = {0.0f, 0.0f, 9.0f};
    for (const float *position : {static_cast<const float *>(nullptr), given}) {
        Im3dSortedBatchBegin();
        Im3dBeginPrimitive(RZ_PRIMITIVE_LINE_LIST, 0x10, 2);
        Im3dVertex(a);
        Im3dVertex(b);
        Im3dEndPrimitive();
        Im3dSortedBatchEnd(position);
    }
    Im3dSortedBatchBegin();  // nothing recorded: nothing submitted
    Im3dSortedBatchEnd(nullptr);
    ASSERT_EQ(catcher.nodes.size(), 2u);
    EXPECT_EQ(Im3dSortedBatchCount(), 2);
    EXPECT_EQ(catcher.nodes[0].flags, static_cast<std::uint32_t>(TRANS_NODE_ONE_SHOT));
    EXPECT_EQ(catcher.nodes[0].object, Im3dSortedBatch(0));
    EXPECT_FLOAT_EQ(catcher.nodes[0].position(catcher.nodes[0].object)->z, 7.0f);
    EXPECT_FLOAT_EQ(catcher.nodes[1].position(catcher.nodes[1].object)->z, 9.0f);
    RenderAll();  // frame batches only
    EXPECT_TRUE(Draws().empty());
    catcher.nodes[0].render(nullptr, catcher.nodes[0].object);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].type, RZ_PRIMITIVE_LINE_LIST);
    UnsubscribeGameEvent(&catcher, &id);
    ProcessDeferredListOps();
    ClearGameEventRegistry();
    DestroyGameEventNodePool();
}

} // namespace
