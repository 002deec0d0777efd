/*
 * Puts quads and atomics in front of a camera, draws one frame through a callback and copies the
 * result back as pixel words that tests can compare. The window size goes into the options before
 * the base set-up, and BeforeOpen installs the pipelines and then attaches the world module. A
 * scene is built with NewSceneCamera, QuadGeometry and NewAtomic, drawn with Frame and read with
 * Pixels, which looks at the back buffer and so has to follow the drawing.
 */
#include "worldscene.h"

#include "baframe.h"
#include "basync.h"
#include "baworobj.h"
#include "bawldmod.h"
#include "d3d9instance.h"
#include "d3d9rendst.h"
#include "d3d9worldpipe.h"

namespace worldscene {

RzPolyGeometry *QuadGeometry(const Quad &q, RzUInt32 flags, RzSurfaceMaterial *material, RzRGBA prelit) {
    RzPolyGeometry *geometry = RzPolyGeometryNew(4, 2, flags | RZ_GEOMETRY_POSITIONS);
    if (!geometry) return nullptr;
    RzMorphShape *target = &geometry->morphTargets[0];
    const RzV3d corners[4] = {{q.x0, q.y0, q.z}, {q.x1, q.y0, q.z}, {q.x1, q.y1, q.z}, {q.x0, q.y1, q.z}};
    for (int i = 0; i < 4; ++i) {
        target->positions[i] = corners[i];
        if (target->normals) target->normals[i] = RzV3d{0.0f, 0.0f, -1.0f};
        if (geometry->prelit) geometry->prelit[i] = prelit;
    }
    // Both triangles share the diagonal from corner 0 to corner 2 and run the same way round, so
    // they face the same side.
    RzPolyTriangleSetCorners(geometry, &geometry->triangles[0], 0, 1, 2);
    RzPolyTriangleSetCorners(geometry, &geometry->triangles[1], 0, 2, 3);
    RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[0], material);
    RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[1], material);
    // The sphere is worked out from the positions, so the corners have to be written first.
    RzMorphShapeComputeSphere(target, &target->sphere);
    if (!RzPolyGeometryCloseEdit(geometry)) {
        RzPolyGeometryRelease(geometry);
        return nullptr;
    }
    return geometry;
}

void SceneTest::SetUp() {
    options.width = 64;
    options.height = 64;
    rzd3d9test::DriverTest::SetUp();
}

void SceneTest::BeforeOpen() {
    RzD3D9WorldPipeInstall();
    ASSERT_TRUE(RzBspWorldModuleAttach());
}

void SceneTest::TearDown() {
    rzd3d9test::DriverTest::TearDown();
    // The hooks are cleared after the base teardown, so they stay set while it runs.
    RzBspWorldSetPipelineAttach(nullptr);
    RzWorldObjectSetDeviceDataHandlers(nullptr);
    RzD3D9SetChainedRestoreCallback(nullptr);
}

RzCamera *SceneTest::NewSceneCamera() {
    RzCamera *camera = NewCamera(64, 64, true);
    if (!camera) return nullptr;
    const RzV2d window = {1.0f, 1.0f};
    RzCameraSetViewExtent(camera, &window);
    RzCameraSetNearDistance(camera, 0.1f);
    RzCameraSetFarDistance(camera, 20.0f);
    return camera;
}

bool SceneTest::Frame(RzCamera *camera, RzRGBA clear, const std::function<void()> &draw) {
    // Moves made to frames since the last draw are brought up to date before the camera uses them.
    RzFrameSyncDirty();
    if (!RzCameraClearBuffers(camera, &clear, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH)) return false;
    if (!RzCameraStartRender(camera)) return false;
    RzD3D9SetCullMode(1);
    draw();
    return RzCameraFinishRender(camera) != nullptr;
}

std::vector<RzUInt32> SceneTest::Pixels(const char *name) {
    // The window may be wider than asked for (Wine keeps a minimum width):
    // the scene is the top-left 64 x 64.
    IDirect3DSurface9 *surface = RzD3D9State.backBuffer;
    D3DSURFACE_DESC desc;
    if (!surface || FAILED(surface->GetDesc(&desc)) || desc.Width < 64 || desc.Height < 64) return {};
    const std::vector<RzUInt32> all = rzd3d9test::ReadPixels(surface, name);
    std::vector<RzUInt32> pixels;
    for (UINT y = 0; y < 64 && !all.empty(); ++y) {
        // Rows in the surface are desc.Width words apart: at width 120, row 2 starts at word 240
        // and its first 64 words are kept.
        pixels.insert(pixels.end(), all.begin() + y * desc.Width, all.begin() + y * desc.Width + 64);
    }
    return pixels;
}

RzDrawableAtomic *SceneTest::NewAtomic(RzPolyGeometry *geometry, RzV3d pos) {
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    RzFrame *frame = RzFrameNew();
    if (!atomic || !frame) return nullptr;
    RzFrameTranslateBy(frame, &pos, RZ_COMBINE_REPLACE);
    RzDrawableAtomicAttachFrame(atomic, frame);
    RzDrawableAtomicUseGeometry(atomic, geometry, 0);
    return atomic;
}

void SceneTest::DeleteAtomic(RzDrawableAtomic *atomic) {
    if (!atomic) return;
    // The frame is fetched while the atomic still exists, and deleted after the atomic that is
    // attached to it.
    RzFrame *frame = RzDrawableAtomicFrame(atomic);
    RzDrawableAtomicDelete(atomic);
    if (frame) RzFrameDelete(frame);
}

}  // namespace worldscene
