// The batcher and the UV scroll drawn on a real device under Wine (64 x 64
// scene, camera at the origin looking along +z, 6.4 pixels per unit at
// z = 5), read back pixel by pixel; the images are kept beside the test
// program.
#include <gtest/gtest.h>

#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "batextur.h"
#include "commandpacket.h"
#include "cuvanim.h"
#include "gameevents.h"
#include "im3d.h"
#include "listnode.h"
#include "materiallink.h"
#include "rzpmatfx.h"
#include "rzpmatfxd3d9.h"
#include "uvmaterials.h"
#include "worldscene.h"
#include "../../../../../framework/tests/fwtestfixture.h"

namespace {

using namespace worldscene;

const RzUInt32 kGreen = 0x00FF00u;
const RzUInt32 kClear = 0x0000FFu;

class PresentationRenderTest : public SceneTest {
protected:
    void BeforeOpen() override {
        SceneTest::BeforeOpen();
        ASSERT_TRUE(RzpMatFxD3D9Attach());
    }
    void SetUp() override {
        SceneTest::SetUp();
        camera = NewSceneCamera();
        ASSERT_NE(camera, nullptr);
        Im3dStartup();
    }
    void TearDown() override {
        Im3dReset();
        DeleteCamera(camera);
        ProcessDeferredListOps();
        ClearGameEventRegistry();
        DestroyGameEventNodePool();
        for (RzNamedTexture *texture : textures) RzNamedTextureRelease(texture);
        SceneTest::TearDown();
    }
    std::vector<RzUInt32> Draw(const char *name) {
        EXPECT_TRUE(Frame(camera, clearColour, [&]() { Im3dRenderAll(camera, nullptr, nullptr); }));
        // Drawn ribbons stay queued until the world render's end of frame.
        Im3dClearRibbons();
        return Pixels(name);
    }
    RzNamedTexture *Texture(int w, int h, const std::vector<RzUInt32> &argb) {
        RzNamedTexture *named = rzd3d9test::NewTexture(w, h, argb);
        EXPECT_NE(named, nullptr);
        if (named) textures.push_back(named);
        return named;
    }

    RzCamera *camera = nullptr;
    std::vector<RzNamedTexture *> textures;
};

// Along x from -3 to 3 at z = 5 with half width 1: a band 2 units (12.8
// pixels) high, 6 units (38.4 pixels) wide.
TEST_F(PresentationRenderTest, ThickLineIsABandOfTwiceItsHalfWidth) {
    const float a[3] = {-3.0f, 0.0f, 5.0f};
    const float b[3] = {3.0f, 0.0f, 5.0f};
    Im3dBatchBegin();
    Im3dBeginPrimitive(IM3D_THICK_LINE, 0x10, 2);
    Im3dVertex(a);
    Im3dColor(0, 255, 0, 255);
    Im3dWidth(1.0f);
    Im3dVertex(b);
    Im3dColor(0, 255, 0, 255);
    Im3dWidth(1.0f);
    Im3dEndPrimitive();
    Im3dBatchEnd();
    const std::vector<RzUInt32> pixels = Draw("im3d_thickline");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    for (int y : {27, 32, 37}) EXPECT_EQ(At(pixels, 32, y) & 0xFFFFFFu, kGreen) << y;
    for (int y : {22, 42}) EXPECT_EQ(At(pixels, 32, y) & 0xFFFFFFu, kClear) << y;
    for (int x : {16, 48}) EXPECT_EQ(At(pixels, x, 32) & 0xFFFFFFu, kGreen) << x;
    for (int x : {8, 56}) EXPECT_EQ(At(pixels, x, 32) & 0xFFFFFFu, kClear) << x;
}

// Ribbons of 2 points draw nothing, of 3 points one quad from P(0) to
// P(1); a ninth ribbon of a frame is not drawn. The camera looks along +z
// with x to the left: x = -3 is column 51, x = 0 column 32.
TEST_F(PresentationRenderTest, RibbonsOfTwoPointsDrawNothingOfThreeAQuad) {
    RzNamedTexture *white = Texture(1, 1, {0xFF00FF00u});
    ASSERT_NE(white, nullptr);
    const std::uint8_t colour[4] = {255, 255, 255, 255};
    const float line[3][3] = {{-3, 0, 5}, {0, 0, 5}, {3, 0, 5}};
    Im3dQueueRibbon(2, &line[0][0], 2.0f, 1.0f, colour, white);
    std::vector<RzUInt32> pixels = Draw("im3d_ribbon2");
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(At(pixels, 40, 32) & 0xFFFFFFu, kClear);

    Im3dQueueRibbon(3, &line[0][0], 2.0f, 1.0f, colour, white);
    pixels = Draw("im3d_ribbon3");
    EXPECT_EQ(At(pixels, 40, 32) & 0xFFFFFFu, kGreen);  // between P(0) and P(1)
    EXPECT_EQ(At(pixels, 24, 32) & 0xFFFFFFu, kClear);  // past P(1): the last point only steers

    // Eight ribbons fill the queue (off screen), the ninth is dropped.
    const float away[3][3] = {{-3, 100, 5}, {0, 100, 5}, {3, 100, 5}};
    for (int i = 0; i < IM3D_MAX_RIBBONS; ++i) Im3dQueueRibbon(3, &away[0][0], 2.0f, 1.0f, colour, white);
    Im3dQueueRibbon(3, &line[0][0], 2.0f, 1.0f, colour, white);
    pixels = Draw("im3d_ribbon9");
    EXPECT_EQ(At(pixels, 40, 32) & 0xFFFFFFu, kClear);
}

// A quad textured red on its left half and white on its right, through a
// CUVAnim scrolling along u at 0.5 per second: one second later the halves
// have swapped.
TEST_F(PresentationRenderTest, HalfUnitScrollMovesTheStripe) {
    const RzUInt32 kRed = 0xFFFF0000u;
    const RzUInt32 kWhite = 0xFFFFFFFFu;
    RzNamedTexture *stripe = Texture(2, 1, {kRed, kWhite});
    ASSERT_NE(stripe, nullptr);
    RzNamedTextureSetName(stripe, "stripe");
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    ASSERT_NE(material, nullptr);
    RzSurfaceMaterialSetTexture(material, stripe);
    material->colour = RzRGBA{255, 255, 255, 255};
    ASSERT_NE(RzpMatFxMaterialSetEffectType(material, RzpMatFxEffectUVTransform), nullptr);

    RzPolyGeometry *geometry =
        RzPolyGeometryNew(4, 2, RZ_GEOMETRY_POSITIONS | RZ_GEOMETRY_PRELIT | RZ_GEOMETRY_TEXTURED);
    ASSERT_NE(geometry, nullptr);
    RzMorphShape *target = &geometry->morphTargets[0];
    const RzV3d corners[4] = {{-3, -3, 5}, {3, -3, 5}, {3, 3, 5}, {-3, 3, 5}};
    const RzTexCoords uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        target->positions[i] = corners[i];
        geometry->prelit[i] = RzRGBA{255, 255, 255, 255};
        geometry->texCoords[0][i] = uv[i];
    }
    RzPolyTriangleSetCorners(geometry, &geometry->triangles[0], 0, 1, 2);
    RzPolyTriangleSetCorners(geometry, &geometry->triangles[1], 0, 2, 3);
    RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[0], material);
    RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[1], material);
    RzMorphShapeComputeSphere(target, &target->sphere);
    ASSERT_NE(RzPolyGeometryCloseEdit(geometry), nullptr);
    RzDrawableAtomic *atomic = NewAtomic(geometry);
    RzPolyGeometryRelease(geometry);
    ASSERT_NE(atomic, nullptr);
    ASSERT_EQ(RzpMatFxAtomicSetEffectsEnabled(atomic, 1), atomic);

    MaterialRefListOpen();
    UvMaterialCollect(material, nullptr);
    {
        CUVAnim anim;
        const float speed = 0.5f;
        const float one = 1.0f;
        fwtest::PacketBuilder packet;
        packet.Class("CUVAnim").Text(0, "stripe").Int(4, 1).Entry(6, &speed, 4).Entry(10, &one, 4).Int(1, 1).End();
        anim.ApplyCommands(CCommandPacket(packet.Bytes().data(), packet.Bytes().size()));

        auto draw = [&](const char *name) {
            EXPECT_TRUE(Frame(camera, clearColour, [&]() { EXPECT_NE(RzDrawableAtomicRenderDefault(atomic), nullptr); }));
            return Pixels(name);
        };
        const std::vector<RzUInt32> before = draw("uv_scroll_0");
        anim.Update(1.0f);
        EXPECT_FLOAT_EQ(anim.Matrix().pos.x, 0.5f);
        const std::vector<RzUInt32> after = draw("uv_scroll_1");
        ASSERT_EQ(before.size(), 64u * 64u);
        ASSERT_EQ(after.size(), 64u * 64u);
        const RzUInt32 left0 = At(before, 20, 32) & 0xFFFFFFu;
        const RzUInt32 right0 = At(before, 44, 32) & 0xFFFFFFu;
        EXPECT_NE(left0, right0);
        EXPECT_EQ(At(after, 20, 32) & 0xFFFFFFu, right0);
        EXPECT_EQ(At(after, 44, 32) & 0xFFFFFFu, left0);
    }
    UvMaterialList().Clear();
    MaterialRefListClose();
    RzSurfaceMaterialRelease(material);
    DeleteAtomic(atomic);
}

} // namespace
