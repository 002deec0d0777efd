// Collision proxies on a tetrahedron: exact line hits, lines from inside,
// fan triangles for box and sphere callbacks, scaling back and forth,
// malformed hull text, proxy clumps read from model frames.
#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "baclump.h"
#include "baframe.h"
#include "basync.h"
#include "baworld.h"
#include "fwmath.h"
#include "plcore/bamemory.h"
#include "fwtestfixture.h"
#include "fysxproxy.h"
#include "fysxqueries.h"
#include "proxyclump.h"
#include "rzphanim.h"
#include "rzpusrdat.h"
#include "rztanim.h"

namespace {

// Corners (0,0,0), (1,0,0), (0,1,0), (0,0,1); faces wound outwards.
const char kTetrahedron[] = "7 4 0 0 0 1 0 0 0 1 0 0 0 1 4 3 0 2 1 3 0 1 3 3 0 3 2 3 1 2 3";
// One pentagon in the plane z = 0.
const char kPentagon[] = "0 5 0 0 0 2 0 0 3 1 0 1 2 0 -1 1 0 1 5 0 1 2 3 4";

class ProxyTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpUserDataAttach());
    }
    static bool Build(FysxProxy &proxy, const char *text) {
        const char *cursor = text;
        if (!proxy.Build(nullptr, &cursor)) {
            return false;
        }
        proxy.Step();
        return true;
    }
};

bool CountTriangle(const FysxQueryTriangle *, void *context) {
    ++*static_cast<int *>(context);
    return true;
}

TEST_F(ProxyTest, LineHitsTheHullAtTheExactFraction) {
    FysxProxy proxy;
    ASSERT_TRUE(Build(proxy, kTetrahedron));
    EXPECT_EQ(proxy.BoneId(), 7);
    EXPECT_FLOAT_EQ(proxy.bounds.radius, 1.0f);
    Vector3 from = {0.25f, 0.25f, -1.0f};
    Vector3 to = {0.25f, 0.25f, 1.0f};
    FysxLineQuery query;
    query.Init(&from, &to, 0, 0);
    ASSERT_TRUE(proxy.TestLine(&query));
    EXPECT_EQ(query.fraction, 0.5f);
    EXPECT_EQ(query.hitObject, &proxy);
    EXPECT_FLOAT_EQ(query.hitNormal.z, -1.0f);
    EXPECT_FLOAT_EQ(query.hitPoint.z, 0.0f);
    // A line that starts inside the hull leaves it without a hit.
    Vector3 inside = {0.1f, 0.1f, 0.1f};
    Vector3 below = {0.1f, 0.1f, -1.0f};
    FysxLineQuery out;
    out.Init(&inside, &below, 0, 0);
    EXPECT_FALSE(proxy.TestLine(&out));
    // One passing beside it misses too.
    Vector3 a = {2.0f, 2.0f, -1.0f};
    Vector3 b = {2.0f, 2.0f, 1.0f};
    FysxLineQuery beside;
    beside.Init(&a, &b, 0, 0);
    EXPECT_FALSE(proxy.TestLine(&beside));
}

TEST_F(ProxyTest, BoxAndSphereCallbacksGetTheFanTriangles) {
    FysxProxy proxy;
    ASSERT_TRUE(Build(proxy, kPentagon));
    int triangles = 0;
    FysxBoxQuery box = {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0.9f, CountTriangle, &triangles, 0, 0};
    EXPECT_TRUE(proxy.TestBox(&box));
    EXPECT_EQ(triangles, 3);
    triangles = 0;
    FysxSphereQuery sphere = {{1.0f, 1.0f, 0.2f}, 0.5f, CountTriangle, &triangles, 0, 0};
    EXPECT_TRUE(proxy.TestSphere(&sphere));
    EXPECT_EQ(triangles, 3);
    // Far away: nothing.
    triangles = 0;
    FysxBoxQuery far = {{10.0f, 10.0f, 10.0f}, {11.0f, 11.0f, 11.0f}, 0.9f, CountTriangle, &triangles, 0, 0};
    EXPECT_TRUE(proxy.TestBox(&far));
    EXPECT_EQ(triangles, 0);
}

TEST_F(ProxyTest, ScalingToTwoAndBackRestoresTheHull) {
    FysxProxy proxy;
    ASSERT_TRUE(Build(proxy, kTetrahedron));
    proxy.SetScale(2.0f);
    proxy.Step();
    EXPECT_FLOAT_EQ(proxy.bounds.radius, 2.0f);
    Vector3 from = {0.25f, 0.25f, 3.0f};
    Vector3 to = {0.25f, 0.25f, -1.0f};
    FysxLineQuery query;
    query.Init(&from, &to, 0, 0);
    ASSERT_TRUE(proxy.TestLine(&query));  // the slanted face now at x + y + z = 2
    EXPECT_NEAR(query.hitPoint.z, 1.5f, 1e-5f);
    proxy.SetScale(1.0f);
    proxy.Step();
    EXPECT_FLOAT_EQ(proxy.bounds.radius, 1.0f);
    EXPECT_FLOAT_EQ(proxy.localVertices[1].x, 1.0f);
    EXPECT_FLOAT_EQ(proxy.localPlanes[4 * 3 + 3] * std::sqrt(3.0f), 1.0f);
}

TEST_F(ProxyTest, MalformedHullTextIsRefused) {
    const char *const cases[] = {
        "",
        "0",
        "0 3 0 0 0 1 0 0 0 1 0 1 3 0 1 3",                  // index ≥ V
        "0 s 1 a 3 0 0 0 1 0 0 0 1 0 1 3 1 0 1 2",          // material ≥ m
        "0 3 0 0 0 1 0 0 0 1 0 1 2 0 1",                    // n < 3
        "0 -3 0 0 0",                                       // negative vertex count
        "0 3 0 0 0 1 0 0 0 1 0 -1",                         // negative face count
        "0 s -1 3 0 0 0 1 0 0 0 1 0 0",                     // negative material count
        "0 3 0 0 0 1 0 0 0 1 0 1 -3 0 1 2",                 // negative face size
        "0 3 0 0 0 1 0",                                    // truncated vertices
        "0 3 0 0 0 1 0 0 0 1 0 2 3 0 1 2",                  // truncated faces
        "0 99999999 0 0 0",                                 // count the text cannot hold
        "0 3 0 0 0 1 0 0 0 1 0 1 3 0 1 -2",                 // negative index
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        FysxProxy proxy;
        const std::string copy(text);  // exactly its bytes: an over-read shows under ASan
        const char *cursor = copy.c_str();
        EXPECT_FALSE(proxy.Build(nullptr, &cursor));
    }
    FysxProxy good;
    const char *cursor = "0 s 2 a b 3 0 0 0 1 0 0 0 1 0 1 3 1 0 1 2";
    EXPECT_TRUE(good.Build(nullptr, &cursor));
}

TEST_F(ProxyTest, RunningOutOfMemoryBuildsNothingAndLeaksNothing) {
    fwtest::OutOfMemorySweep([] {
        FysxProxy proxy;
        const char *cursor = kTetrahedron;
        return proxy.Build(nullptr, &cursor) && proxy.vertexCount == 4 && proxy.faceCount == 4;
    });
}

class ProxyClumpTest : public ProxyTest {
protected:
    // A frame with the proxy count and text as user data.
    static void Tag(RzFrame *frame, int count, const char *text) {
        RzpUserDataList *list = RzpUserDataFrameList(frame);
        ASSERT_NE(RzpUserDataListSetBlockCount(list, 2), nullptr);
        RzpUserDataBlock *number = &list->blocks[0];
        RzpUserDataBlock *string = &list->blocks[1];
        ASSERT_NE(RzpUserDataBlockFill(number, "p.NumProxyStrings", RzpUserDataInteger, 1), nullptr);
        ASSERT_NE(RzpUserDataBlockFill(string, "p.CProxyString", RzpUserDataString, 1), nullptr);
        RzpUserDataElement value;
        value.integer = count;
        RzpUserDataBlockSetElement(number, 0, value);
        // The block owns its strings: an engine block.
        char *copy = static_cast<char *>(RzMalloc(std::strlen(text) + 1, 0));
        ASSERT_NE(copy, nullptr);
        std::memcpy(copy, text, std::strlen(text) + 1);
        value.string = copy;
        RzpUserDataBlockSetElement(string, 0, value);
    }
    void MakeModel() {
        clump = RzClumpModelNew();
        root = RzFrameNew();
        child = RzFrameNew();
        ASSERT_TRUE(clump && root && child);
        RzFrameAddChild(root, child);
        RzClumpModelSetFrame(clump, root);
    }
    void TearDown() override {
        if (clump) {
            RzClumpModelDelete(clump);
        }
        ProxyTest::TearDown();
    }
    RzClumpModel *clump = nullptr;
    RzFrame *root = nullptr;
    RzFrame *child = nullptr;
};

TEST_F(ProxyClumpTest, ReadsEveryFramesProxiesAndQueriesThem) {
    MakeModel();
    const std::string two = std::string(kTetrahedron) + " \n" + kPentagon;  // line breaks are removed, blanks stay
    Tag(child, 2, two.c_str());
    ProxyClump proxies;
    ASSERT_TRUE(proxies.Build(clump, nullptr));
    ASSERT_EQ(proxies.proxyCount, 2);
    proxies.SetState(2);
    proxies.Step();
    Vector3 from = {0.25f, 0.25f, -1.0f};
    Vector3 to = {0.25f, 0.25f, 1.0f};
    FysxLineQuery query;
    query.Init(&from, &to, 0, 0);
    EXPECT_TRUE(proxies.TestLine(&query));
    EXPECT_EQ(query.fraction, 0.5f);
}

TEST_F(ProxyClumpTest, FailuresKeepTheProxiesBuiltSoFar) {
    MakeModel();
    // Announces three, holds one good proxy and a broken one.
    const std::string text = std::string(kTetrahedron) + " 0 3 0 0";
    Tag(child, 3, text.c_str());
    ProxyClump proxies;
    EXPECT_FALSE(proxies.Build(clump, nullptr));
    EXPECT_EQ(proxies.proxyCount, 1);
    proxies.Step();
}

TEST_F(ProxyClumpTest, NoProxiesNoClump) {
    MakeModel();
    ProxyClump proxies;
    EXPECT_FALSE(proxies.Build(clump, nullptr));
    EXPECT_EQ(proxies.proxyCount, 0);
    proxies.Step();  // no proxies: the bounds stay
    EXPECT_EQ(proxies.bounds.radius, 0.0f);
}

// Bound to a skeleton, a proxy whose bone the skeleton has follows that
// node's matrix; one whose bone it lacks stays on the frame it was read from.
class ProxySkeletonTest : public ProxyClumpTest {
protected:
    void Attach() override {
        ProxyClumpTest::Attach();
        ASSERT_TRUE(RztAnimAttach());
        ASSERT_TRUE(RzpHAnimAttach());
    }
};

TEST_F(ProxySkeletonTest, ABoneTheSkeletonLacksKeepsTheProxyOnItsFrame) {
    MakeModel();
    const RzV3d ahead = {0.0f, 0.0f, 5.0f};
    RzFrameTranslateBy(child, &ahead, RZ_COMBINE_REPLACE);
    const std::string missing = std::string("99") + (kTetrahedron + 1);  // bone 99 in place of 7
    const std::string two = std::string(kTetrahedron) + " " + missing;
    Tag(child, 2, two.c_str());
    const RzInt32 flags[1] = {0};
    const RzInt32 ids[1] = {7};
    RzpHAnimSkeleton *skeleton = RzpHAnimSkeletonCreate(1, flags, ids, 0, sizeof(RzpHAnimInterpFrame));
    ASSERT_NE(skeleton, nullptr);
    RzAffineMatrixSetIdentity(&RzpHAnimSkeletonGetMatrices(skeleton)[0]);
    RzpHAnimSkeletonGetMatrices(skeleton)[0].pos = RzV3d{10.0f, 0.0f, 0.0f};
    ProxyClump proxies;
    EXPECT_TRUE(proxies.Build(clump, &skeleton));
    ASSERT_EQ(proxies.proxyCount, 2);
    RzFrameSyncDirty();
    proxies.Step();
    EXPECT_EQ(proxies.proxies[0]->bounds.centre.x, 10.0f);
    EXPECT_EQ(proxies.proxies[1]->bounds.centre.x, 0.0f);
    EXPECT_EQ(proxies.proxies[1]->bounds.centre.z, 5.0f);
    EXPECT_EQ(proxies.proxies[1]->GetOwner(), child);
    RzpHAnimSkeletonDelete(skeleton);
}

} // namespace
