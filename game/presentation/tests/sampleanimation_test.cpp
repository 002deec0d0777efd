// The generated animation pieces read back through the framework from a
// level stream of their own: the waving arm moves and is lit through its
// record, the blinking arm hides for the second half of each second, the
// locators, the proxy hull, the shadow settings and the catalogue's lookups.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "animatable.h"
#include "animcatalogref.h"
#include "animmessagetrackset.h"
#include "animvisibilitytrackset.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "colproxytest.h"
#include "commandhandler.h"
#include "cvisianimtest.h"
#include "frameloop.h"
#include "figuretestfixture.h"
#include "fysxqueries.h"
#include "gameevents.h"
#include "locatortest.h"
#include "physhelpers.h"
#include "plcore/bastream.h"
#include "renderextensions.h"
#include "resourcelist.h"
#include "rzphanim.h"
#include "rzplodatm.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "rztanim.h"
#include "sampleanimation.h"
#include "shadowsystem.h"
#include "streamchunkhandler.h"
#include "systemcommands.h"

namespace {

const std::int32_t kFirstId = 3900;

class SampleAnimationTest : public figuretest::FigureTest {
protected:
    // Writes the pieces into a level stream and reads it.
    void ReadPieces() {
        const std::string folder = ::testing::TempDir() + "sampleanimation/";
        std::filesystem::create_directories(folder);
        sample::LevelWriter level;
        ASSERT_TRUE(sample::AddAnimation(level, kFirstId, folder));
        EXPECT_TRUE(std::filesystem::exists(folder + "shadow_small.png"));
        std::vector<std::uint8_t> bytes = level.Get();
        RzMemoryStreamResult memory = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        ASSERT_NE(stream, nullptr);
        ReadLevelStream(stream, nullptr, nullptr, static_cast<std::uint32_t>(bytes.size()));
        RzByteStreamClose(stream, nullptr);
    }
    static void Tick(int ticks) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, "RunTick");
        for (int i = 0; i < ticks; ++i) {
            SendGameEvent(&id, nullptr);
        }
    }
};

RzDrawableAtomic *FirstAtomic(RzDrawableAtomic *atomic, void *data) {
    *static_cast<RzDrawableAtomic **>(data) = atomic;
    return nullptr;
}

// Lines into the middles of an atomic's drawn triangles, each along the
// triangle's outward normal from a quarter unit before it: how many there
// are, and how many meet the proxies at that middle.
struct DrawnFaces {
    ProxyClump *proxies;
    int faces = 0;
    int met = 0;
};

RzDrawableAtomic *MeetDrawnFaces(RzDrawableAtomic *atomic, void *data) {
    DrawnFaces *d = static_cast<DrawnFaces *>(data);
    const RzPolyGeometry *g = atomic->geometry;
    const RzAffineMatrix *m = RzFrameWorldMatrix(RzDrawableAtomicFrame(atomic));
    auto world = [m](const RzV3d &p) {
        Vector3 v = ToVector3(p);
        MatrixTransformPoint(m, &v);
        return v;
    };
    for (RzInt32 t = 0; g && t < g->triangleCount; ++t) {
        const RzV3d *p = g->morphTargets[0].positions;
        const RzPolyTriangle &tri = g->triangles[t];
        const Vector3 a = world(p[tri.vertex[0]]), b = world(p[tri.vertex[1]]), c = world(p[tri.vertex[2]]);
        const Vector3 middle = (a + b + c) * (1.0f / 3.0f);
        const Vector3 normal = (b - a).Cross(c - a).Normalized();
        Vector3 from = middle + normal * 0.25f, to = middle - normal * 0.25f;
        FysxLineQuery query;
        query.Init(&from, &to, FYSX_QUERY_STATIC, 0);
        ++d->faces;
        d->met += d->proxies->TestLine(&query) && (query.hitPoint - middle).Length() < 0.01f ? 1 : 0;
    }
    return atomic;
}

TEST_F(SampleAnimationTest, EveryPieceComesAliveFromTheLevelStream) {
    ReadPieces();
    FrameTime = 0.05f;

    animatable *arm = static_cast<animatable *>(FindEntityByInstanceId(kFirstId));
    ASSERT_NE(arm, nullptr);
    ASSERT_NE(arm->GetClump(), nullptr);
    EXPECT_TRUE(arm->IsTicking());
    ASSERT_NE(arm->GetController().slots[0].animation, nullptr);
    const ClumpLightData *light = GetClumpLightData(arm->GetClump());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->record, &arm->GetLightRecord());
    EXPECT_EQ(arm->GetLightRecord().brightness, 1.0f);
    // The elbow turns by half time, and the loop brings it back.
    RzpHAnimSkeleton *skeleton = arm->GetController().mainSkeleton;
    ASSERT_NE(skeleton, nullptr);
    const float restX = RzpHAnimSkeletonGetMatrices(skeleton)[1].right.x;
    Tick(10);
    const float bentX = RzpHAnimSkeletonGetMatrices(skeleton)[1].right.x;
    EXPECT_NEAR(bentX, 0.5f, 1e-3f);  // cos 60°
    EXPECT_NE(restX, bentX);
    Tick(10);
    EXPECT_NEAR(RzpHAnimSkeletonGetMatrices(skeleton)[1].right.x, 1.0f, 1e-3f);

    CVisiAnimTest *blink = static_cast<CVisiAnimTest *>(FindEntityByInstanceId(kFirstId + 1));
    ASSERT_NE(blink, nullptr);
    ASSERT_NE(blink->GetSkeleton(), nullptr);
    RzDrawableAtomic *atomic = nullptr;
    RzClumpModelEachAtomic(blink->GetClump(), FirstAtomic, &atomic);
    ASSERT_NE(atomic, nullptr);
    // 20 ticks of 0.05 s so far: a whole second, the clip back at its start.
    Tick(5);
    EXPECT_EQ(atomic->render, RzDrawableAtomicRenderDefault) << "shown at 0.25 s";
    Tick(10);
    EXPECT_NE(atomic->render, RzDrawableAtomicRenderDefault) << "hidden at 0.75 s";
    Tick(10);
    EXPECT_EQ(atomic->render, RzDrawableAtomicRenderDefault) << "shown again at 1.25 s";

    LocatorTest *locators = static_cast<LocatorTest *>(FindEntityByInstanceId(kFirstId + 2));
    ASSERT_NE(locators, nullptr);
    EXPECT_EQ(locators->GetLocatorCount(), 2);
    ColProxyTest *hull = static_cast<ColProxyTest *>(FindEntityByInstanceId(kFirstId + 3));
    ASSERT_NE(hull, nullptr);
    EXPECT_TRUE(hull->IsBuilt());
    EXPECT_EQ(hull->GetProxies().proxyCount, 1);
    // The hull is drawn where it collides.
    DrawnFaces drawn = {&hull->GetProxies()};
    RzClumpModelEachAtomic(hull->GetProxies().clump, MeetDrawnFaces, &drawn);
    EXPECT_EQ(drawn.faces, 4);
    EXPECT_EQ(drawn.met, drawn.faces);
    EXPECT_NE(FindEntityByInstanceId(kFirstId + 4), nullptr);
    EXPECT_EQ(Shadows().ShadowsEnabled, 1);
    EXPECT_NE(FindEntityByInstanceId(kFirstId + 5), nullptr);
}

TEST_F(SampleAnimationTest, TheCatalogueAnswersForTheArm) {
    ReadPieces();
    AnimCatalogRef catalogue = {};
    ASSERT_TRUE(catalogue.Open("armanims"));
    EXPECT_NE(catalogue.FindByName("arm_wave"), nullptr);
    AnimMessageTrackSet *messages = catalogue.FindMessageTrack("ARM_wave");
    AnimVisibilityTrackSet *visibility = catalogue.FindVisibilityTrack("ARM_wave");
    EXPECT_NE(messages, nullptr);
    EXPECT_NE(visibility, nullptr);
    AnimMessageTrackSet::Destroy(messages);
    AnimVisibilityTrackSet::Destroy(visibility);
    catalogue.Close();
}

} // namespace
