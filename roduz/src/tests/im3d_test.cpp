// Immediate-mode 3D: submission limits, draw counts, the errors of the call
// order, replacing and restoring pipelines, and the module's lifecycle with
// its node source.
#include <gtest/gtest.h>

#include <vector>

#include "pipe/p2/baim3d.h"
#include "pipe/p2/p2core.h"
#include "plcore/bamatrix.h"
#include "rztestsupport.h"

namespace {

// What the recording nodes saw.
struct Seen {
    RzImmediate3dRecord record;  // copy taken when the node ran
    const char *node;
};
// Grows by one entry for each node run, in order. Tests clear it before the calls they want to
// look at.
std::vector<Seen> gSeen;
bool gTransformFails = false;
bool gCreateFails = false;
int gCreates = 0;
int gReleases = 0;

RzBool RecordBody(RzRenderNode *node, const RzRenderCallParams *params) {
    gSeen.push_back(Seen{*static_cast<RzImmediate3dRecord *>(params->object), node->def->name});
    // The first letter tells the nodes apart: of the three definitions only Transform.csl starts
    // with T, so gTransformFails leaves the render and custom nodes alone.
    return node->def->name[0] == 'T' && gTransformFails ? RZ_FALSE : RZ_TRUE;
}

RzRenderNodeDef MakeDef(const char *name) {
    // Everything but the name and body is zero.
    RzRenderNodeDef def = {};
    def.name = name;
    def.body = RecordBody;
    return def;
}

// The definitions are globals because the node source hands out their addresses.
RzRenderNodeDef gTransformDef = MakeDef("Transform.csl");
RzRenderNodeDef gRenderDef = MakeDef("Render.csl");
RzRenderNodeDef gCustomDef = MakeDef("Custom.csl");

RzRenderNodeDef *TransformDef(void) { return &gTransformDef; }
RzRenderNodeDef *RenderDef(void) { return &gRenderDef; }
RzBool CreateObjects(void) {
    // Counts the attempt even when it is told to fail.
    gCreates++;
    return gCreateFails ? RZ_FALSE : RZ_TRUE;
}
void ReleaseObjects(void) { gReleases++; }

const RzImmediate3dNodeSource kRecordingSource = {TransformDef, RenderDef, CreateObjects, ReleaseObjects};

void ResetRecording() {
    gSeen.clear();
    gTransformFails = false;
    gCreateFails = false;
    gCreates = 0;
    gReleases = 0;
}


// The node source is in place before the base class sets the engine up and is withdrawn after it
// is torn down, because starting and stopping call its create and release functions.
class Im3DTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        ResetRecording();
        RzImmediate3dSetNodeSource(&kRecordingSource);
        rztest::EngineTest::SetUp();
        // One more than the limit, so that the count that is one too large still has real vertices
        // behind it.
        vertices.resize(RZ_IM3D_MAX_VERTICES + 1);
    }
    void TearDown() override {
        rztest::EngineTest::TearDown();
        RzImmediate3dSetNodeSource(nullptr);
    }

    // Submits n vertices and forgets what the transform node saw.
    void Submit(RzInt32 n) {
        ASSERT_EQ(RzImmediate3dSubmitVertices(vertices.data(), n, nullptr, 0), vertices.data());
        gSeen.clear();
    }

    std::vector<RzImmediateVertex> vertices;
};

TEST_F(Im3DTest, SubmitRunsTheTransformOnTheRecordUpToTheLimit) {
    RzAffineMatrix matrix;
    RzAffineMatrixSetIdentity(&matrix);
    // Zero vertices is a valid submission, and the transform node still runs once for it.
    for (RzInt32 n : {0, 1, RZ_IM3D_MAX_VERTICES}) {
        SCOPED_TRACE(n);
        gSeen.clear();
        ASSERT_EQ(RzImmediate3dSubmitVertices(vertices.data(), n, &matrix, RZ_IM3D_TEXTURED), vertices.data());
        ASSERT_EQ(gSeen.size(), 1u);
        const RzImmediate3dRecord &r = gSeen[0].record;
        EXPECT_STREQ(gSeen[0].node, "Transform.csl");
        EXPECT_EQ(r.vertexCount, n);
        EXPECT_EQ(r.vertices, vertices.data());
        EXPECT_EQ(r.stride, 36);
        EXPECT_EQ(r.matrix, &matrix);
        // The submission adds 0x18 to the caller's flags, so the record does not hold exactly what
        // was passed in.
        EXPECT_EQ(r.flags, RZ_IM3D_TEXTURED | 0x18u);
        EXPECT_EQ(RzImmediate3dFinish(), 1);
    }

    // Counts just outside the accepted range, with the plug-in id and code of the error each must
    // leave.
    struct Bad {
        RzInt32 count;
        RzInt32 pluginId;
        RzUInt32 code;
    } bad[] = {{RZ_IM3D_MAX_VERTICES + 1, 1, 50}, {-1, 1, 50}};
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.count);
        gSeen.clear();
        EXPECT_EQ(RzImmediate3dSubmitVertices(vertices.data(), b.count, nullptr, 0), nullptr);
        rztest::ExpectError(b.pluginId, b.code);
        // The count is checked before the pipeline runs, so the transform node never sees a bad
        // one.
        EXPECT_TRUE(gSeen.empty());
    }
    EXPECT_EQ(RzImmediate3dSubmitVertices(nullptr, 3, nullptr, 0), nullptr);
    rztest::ExpectError(0, RZ_ERR_NULL_ARGUMENT);
}

TEST_F(Im3DTest, DrawsHandTheRenderPipelineTheRoundedCount) {
    const RzUInt16 indices[8] = {0, 1, 2, 0, 2, 3, 1, 3};
    struct Case {
        RzInt32 type;
        RzInt32 given;
        // List types are cut to whole primitives: 7 indices make 3 lines and use 6, 8 make 2
        // triangles and use 6, and 2 make no triangle. Polylines, strips and fans keep their
        // count.
        RzInt32 drawn;
    } cases[] = {
        {RZ_PRIMITIVE_LINE_LIST, 7, 6},      {RZ_PRIMITIVE_TRIANGLE_LIST, 8, 6}, {RZ_PRIMITIVE_TRIANGLE_LIST, 2, 0},
        {RZ_PRIMITIVE_POLYLINE, 7, 7},       {RZ_PRIMITIVE_TRIANGLE_STRIP, 7, 7}, {RZ_PRIMITIVE_TRIANGLE_FAN, 5, 5},
    };
    // Four vertices, because the indices go up to 3. One submission serves all the draws in the
    // loop.
    Submit(4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type * 100 + c.given);
        gSeen.clear();
        ASSERT_EQ(RzImmediate3dDrawIndexed(c.type, indices, c.given), 1);
        // The render node runs even when rounding leaves 0 indices.
        ASSERT_EQ(gSeen.size(), 1u);
        const RzImmediate3dRecord &r = gSeen[0].record;
        EXPECT_STREQ(gSeen[0].node, "Render.csl");
        EXPECT_EQ(r.primitiveType, c.type);
        EXPECT_EQ(r.indices, indices);
        EXPECT_EQ(r.indexCount, c.drawn);
        EXPECT_EQ(r.vertexCount, 4);
        EXPECT_EQ(r.renderPipeline, RzImmediate3dGetRenderPipeline(c.type));
    }

    // Unindexed draws take every vertex, without rounding.
    Submit(7);
    gSeen.clear();
    // Seven is odd for a line list, yet indexCount below is 7 and not 6. The submission of 7
    // vertices also replaced the earlier 4 without a finish in between.
    ASSERT_EQ(RzImmediate3dDrawVertices(RZ_PRIMITIVE_LINE_LIST), 1);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].record.indices, nullptr);
    EXPECT_EQ(gSeen[0].record.indexCount, 7);
    EXPECT_EQ(RzImmediate3dFinish(), 1);
}

TEST_F(Im3DTest, CallOrderAndArgumentErrors) {
    const RzUInt16 indices[3] = {0, 1, 2};
    // Before any submission, and after a finish.
    EXPECT_EQ(RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_LIST), 0);
    rztest::ExpectError(1, 35);
    // Finishing with nothing submitted returns 0.
    EXPECT_EQ(RzImmediate3dFinish(), 0);
    Submit(3);
    EXPECT_EQ(RzImmediate3dFinish(), 1);
    // The finish ended the submission, so a draw fails just as it did before the first one.
    EXPECT_EQ(RzImmediate3dDrawIndexed(RZ_PRIMITIVE_TRIANGLE_LIST, indices, 3), 0);
    rztest::ExpectError(1, 35);
    EXPECT_EQ(RzImmediate3dFinish(), 0);

    Submit(3);
    // The valid types are 1 to 5, so these are the neighbours on both sides and a negative value.
    for (RzInt32 type : {0, 6, -1}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(RzImmediate3dDrawVertices(type), 0);
        rztest::ExpectError(1, 37);
        EXPECT_EQ(RzImmediate3dDrawIndexed(type, indices, 3), 0);
        rztest::ExpectError(1, 37);
        // The type is checked here too, even though a null pipeline is a valid argument that asks
        // for the default.
        EXPECT_EQ(RzImmediate3dSetRenderPipeline(nullptr, type), nullptr);
        rztest::ExpectError(1, 37);
    }
    // An index past the submitted vertices, a negative count or no indices:
    // nothing reaches the render pipeline.
    const RzUInt16 outside[3] = {0, 1, 3};
    // With three vertices submitted, the valid indices are 0 to 2.
    EXPECT_EQ(RzImmediate3dDrawIndexed(RZ_PRIMITIVE_TRIANGLE_LIST, outside, 3), 0);
    rztest::ExpectError(0, RZ_ERR_BAD_ENUM);
    EXPECT_EQ(RzImmediate3dDrawIndexed(RZ_PRIMITIVE_TRIANGLE_LIST, indices, -3), 0);
    rztest::ExpectError(0, RZ_ERR_BAD_ENUM);
    EXPECT_EQ(RzImmediate3dDrawIndexed(RZ_PRIMITIVE_TRIANGLE_LIST, nullptr, 3), 0);
    rztest::ExpectError(0, RZ_ERR_NULL_ARGUMENT);
    EXPECT_TRUE(gSeen.empty());
    // The index past the end is beyond the rounded count: not looked at.
    EXPECT_EQ(RzImmediate3dDrawIndexed(RZ_PRIMITIVE_LINE_LIST, outside, 3), 1);
    // Still 1: the rejected draws above did not end the submission.
    EXPECT_EQ(RzImmediate3dFinish(), 1);
}

TEST_F(Im3DTest, FailedTransformLeavesNothingSubmitted) {
    gTransformFails = true;
    EXPECT_EQ(RzImmediate3dSubmitVertices(vertices.data(), 3, nullptr, 0), nullptr);
    // The transform node did run and was recorded before it failed. Clearing that entry lets the
    // check below speak for the draw alone.
    gSeen.clear();
    EXPECT_EQ(RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_LIST), 0);
    rztest::ExpectError(1, 35);
    EXPECT_TRUE(gSeen.empty());
}

TEST_F(Im3DTest, ReplacedPipelinesServeTheirTypeUntilRestored) {
    RzRenderPipeline *custom = RzRenderPipelineNew();
    ASSERT_NE(custom, nullptr);
    // Nodes are appended between opening and closing the edit, and the pipeline is used only after
    // the close.
    ASSERT_NE(RzRenderPipelineOpenEdit(custom), nullptr);
    ASSERT_NE(RzRenderPipelineAppendNodes(custom, nullptr, &gCustomDef), nullptr);
    ASSERT_NE(RzRenderPipelineCloseEdit(custom), nullptr);

    RzRenderPipeline *defaultRender = RzImmediate3dGetRenderPipeline(RZ_PRIMITIVE_TRIANGLE_LIST);
    RzRenderPipeline *defaultTransform = RzImmediate3dGetTransformPipeline();
    ASSERT_NE(defaultRender, nullptr);
    // One default render pipeline serves every type.
    for (RzInt32 type = 1; type <= 5; type++) {
        EXPECT_EQ(RzImmediate3dGetRenderPipeline(type), defaultRender);
    }
    // Installed for triangle lists alone. The same pipeline also takes over the transform below,
    // so one node name shows up in both roles.
    EXPECT_EQ(RzImmediate3dSetRenderPipeline(custom, RZ_PRIMITIVE_TRIANGLE_LIST), custom);
    EXPECT_EQ(RzImmediate3dSetTransformPipeline(custom), custom);

    gSeen.clear();
    ASSERT_NE(RzImmediate3dSubmitVertices(vertices.data(), 3, nullptr, 0), nullptr);
    ASSERT_EQ(RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_LIST), 1);
    ASSERT_EQ(RzImmediate3dDrawVertices(RZ_PRIMITIVE_LINE_LIST), 1);
    // One submission and two draws. The line list was not replaced, so the last entry comes from
    // the default node.
    ASSERT_EQ(gSeen.size(), 3u);
    EXPECT_STREQ(gSeen[0].node, "Custom.csl");
    EXPECT_STREQ(gSeen[1].node, "Custom.csl");
    EXPECT_STREQ(gSeen[2].node, "Render.csl");
    EXPECT_EQ(RzImmediate3dFinish(), 1);

    // Null brings the default back, and the call returns the pipeline now in force.
    EXPECT_EQ(RzImmediate3dSetRenderPipeline(nullptr, RZ_PRIMITIVE_TRIANGLE_LIST), defaultRender);
    EXPECT_EQ(RzImmediate3dSetTransformPipeline(nullptr), defaultTransform);
    // Deleted only after both uses have been given up, so the module no longer refers to it.
    RzRenderPipelineDelete(custom);
}

// Uses no fixture, because it starts and stops the engine by hand with a different node source
// each time.
TEST(Im3DModule, DeviceObjectsLiveWithTheEngineAndFailuresFailTheStart) {
    ResetRecording();
    RzImmediate3dSetNodeSource(&kRecordingSource);
    ASSERT_TRUE(rztest::StartEngine());
    EXPECT_EQ(gCreates, 1);
    EXPECT_EQ(gReleases, 0);
    rztest::StopEngine();
    EXPECT_EQ(gReleases, 1);
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);

    // The device objects cannot be made: the start fails and undoes it all.
    gCreateFails = true;
    EXPECT_FALSE(rztest::StartEngine());
    // Release runs even though creation failed, so a source's release function has to cope with
    // objects that were never made.
    EXPECT_EQ(gReleases, 2);
    // Stopping after a failed start has to be harmless and leave no block allocated.
    rztest::StopEngine();
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);

    // A source without node definitions cannot build the default pipelines.
    const RzImmediate3dNodeSource empty = {nullptr, nullptr, nullptr, nullptr};
    // This source has no create function, so gCreateFails plays no part. It is the missing
    // definitions that fail the start.
    RzImmediate3dSetNodeSource(&empty);
    EXPECT_FALSE(rztest::StartEngine());
    rztest::StopEngine();
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);

    // The built-in source accepts everything and draws nothing.
    RzImmediate3dSetNodeSource(nullptr);
    ASSERT_TRUE(rztest::StartEngine());
    RzImmediateVertex three[3] = {};
    EXPECT_EQ(RzImmediate3dSubmitVertices(three, 3, nullptr, 0), three);
    EXPECT_EQ(RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_LIST), 1);
    EXPECT_EQ(RzImmediate3dFinish(), 1);
    rztest::StopEngine();
    EXPECT_EQ(rztest::Allocator().liveBlocks, 0);

    // With the engine stopped nothing can be submitted.
    EXPECT_EQ(RzImmediate3dSubmitVertices(three, 3, nullptr, 0), nullptr);
    // With a running engine the same call returns the default pipeline. Without one there is none
    // to return.
    EXPECT_EQ(RzImmediate3dSetTransformPipeline(nullptr), nullptr);
}

}  // namespace
