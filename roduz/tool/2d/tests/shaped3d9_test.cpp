// A 2D scene's shape on the real device under Wine: the atomic a filled
// square shape is baked into, read while the toolkit is bound to the
// camera, draws through the world's atomic pipeline where the square lies
// in 2D units, in its brush's colour.
#include <gtest/gtest.h>

#include "baframe.h"
#include "fxscene.h"
#include "rzt2d.h"
#include "worldscene.h"

namespace {

class ShapeDeviceTest : public worldscene::SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        if (HasFatalFailure()) return;
        camera = NewSceneCamera();
        ASSERT_NE(camera, nullptr);
        ASSERT_TRUE(Rzt2dToolkitOpen(camera));
    }
    void TearDown() override {
        Rzt2dToolkitClose();
        DeleteCamera(camera);
        SceneTest::TearDown();
    }
    RzCamera *camera = nullptr;
};

TEST_F(ShapeDeviceTest, FilledSquareShapeReadsBackInItsBrushColour) {
    // The square (0, 0)-(0.5, 0.5): on the 64 × 64 view one unit is 64
    // pixels, so the bottom-left 32 × 32 pixels.
    Rzt2dPath *square = Rzt2dPathCreate();
    Rzt2dPathMoveto(square, 0, 0);
    Rzt2dPathLineto(square, 0.5f, 0);
    Rzt2dPathLineto(square, 0.5f, 0.5f);
    Rzt2dPathLineto(square, 0, 0.5f);
    Rzt2dPathClose(square);
    Rzt2dBrush *brush = Rzt2dBrushCreate();
    const RzRGBA red = {255, 0, 0, 255};
    Rzt2dBrushSetRGBA(brush, &red, &red, &red, &red);
    rzfix::SceneObject scene;
    rzfix::SceneObject shape;
    shape.type = RZT2D_OBJECT_SHAPE;
    scene.children = {shape};
    rzfix::Bytes bytes = rzfix::SceneStream(scene, {{{1, square, brush}}});
    Rzt2dPathDestroy(square);
    Rzt2dBrushDestroy(brush);
    RzMemoryStreamResult block = {bytes.data(), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    Rzt2dObject *read = Rzt2dSceneStreamRead(stream);
    RzByteStreamClose(stream, nullptr);
    ASSERT_NE(read, nullptr);
    RzDrawableAtomic *atomic = Rzt2dSceneChild(read, 0)->data.shape.atomic;
    ASSERT_NE(atomic, nullptr);

    RzRGBA blue = {0, 0, 255, 255};
    ASSERT_TRUE(Frame(camera, blue, [&] { EXPECT_NE(RzDrawableAtomicRenderDefault(atomic), nullptr); }));
    const std::vector<RzUInt32> pixels = Pixels("t2d_shape_atomic");
    Rzt2dSceneDestroy(read);
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(worldscene::At(pixels, 4, 59) & 0xFFFFFF, 0xFF0000u) << std::hex << worldscene::At(pixels, 4, 59);
    EXPECT_EQ(worldscene::At(pixels, 28, 35) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(worldscene::At(pixels, 36, 59) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(worldscene::At(pixels, 4, 28) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(worldscene::At(pixels, 60, 4) & 0xFFFFFF, 0x0000FFu);
}

}  // namespace
