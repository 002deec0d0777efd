#include "worldscene.h"

#include <cstring>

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
    RzPolyTriangleSetCorners(geometry, &geometry->triangles[0], 0, 1, 2);
    RzPolyTriangleSetCorners(geometry, &geometry->triangles[1], 0, 2, 3);
    RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[0], material);
    RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[1], material);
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
    RzFrameSyncDirty();
    if (!RzCameraClearBuffers(camera, &clear, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH)) return false;
    if (!RzCameraStartRender(camera)) return false;
    RzD3D9SetCullMode(1);
    draw();
    return RzCameraFinishRender(camera) != nullptr;
}

std::vector<RzUInt32> SceneTest::Pixels(const char *name) {
    std::vector<RzUInt32> pixels;
    IDirect3DDevice9 *device = RzD3D9State.device;
    IDirect3DSurface9 *surface = RzD3D9State.backBuffer;
    D3DSURFACE_DESC desc;
    if (!device || !surface || FAILED(surface->GetDesc(&desc))) return pixels;
    IDirect3DSurface9 *copy = nullptr;
    if (FAILED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                   nullptr))) {
        return pixels;
    }
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->GetRenderTargetData(surface, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        pixels.resize(64 * 64);
        const RzUInt8 *bits = static_cast<const RzUInt8 *>(locked.pBits);
        for (UINT y = 0; y < 64 && y < desc.Height; ++y) {
            std::memcpy(&pixels[y * 64], bits + y * locked.Pitch, 4 * (desc.Width < 64 ? desc.Width : 64));
        }
        copy->UnlockRect();
    }
    copy->Release();
    if (name) rzd3d9test::ReadPixel(surface, 0, 0, name);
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
    RzFrame *frame = RzDrawableAtomicFrame(atomic);
    RzDrawableAtomicDelete(atomic);
    if (frame) RzFrameDelete(frame);
}

}  // namespace worldscene
