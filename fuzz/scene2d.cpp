// Fuzz target: the bytes as a 2D scene stream (the object stream of a
// director's scene chunk), read through a memory stream. The engine (on the
// test support's fake driver and counting allocator, with the world module
// for geometries and atomics) and the 2D toolkit, bound to a camera over a
// 640 x 480 raster, open once; every input's scene and stream are freed
// again.
#include <cstddef>
#include <cstdint>

#include "bacamera.h"
#include "baframe.h"
#include "baraster.h"
#include "baworld.h"
#include "plcore/bastream.h"
#include "rzt2d.h"
#include "rztestsupport.h"

namespace {

void Attach(void) { RzBspWorldModuleAttach(); }

bool OpenOnce() {
    static const bool opened = [] {
        rztest::EngineOptions options;
        if (!rztest::StartEngine(options, Attach)) return false;
        static RzDeviceRaster raster{};
        raster.width = 640;
        raster.height = 480;
        RzCamera *camera = RzCameraNew();
        if (!camera) return false;
        RzFramedObjectAttach(&camera->object, RzFrameNew());
        const RzV2d window = {1.0f, 0.75f};
        RzCameraSetViewExtent(camera, &window);
        camera->frameBuffer = &raster;
        return Rzt2dToolkitOpen(camera) != 0;
    }();
    return opened;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!OpenOnce() || size > 0xFFFFFFFFu) return 0;
    // The test allocator's record of every hint would grow without end over a run.
    rztest::Allocator().hints.clear();
    RzMemoryStreamResult memory = {const_cast<uint8_t *>(data), static_cast<RzUInt32>(size)};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    if (stream == nullptr) return 0;
    Rzt2dSceneDestroy(Rzt2dSceneStreamRead(stream));
    RzByteStreamClose(stream, nullptr);
    rztest::TakeError();
    return 0;
}
