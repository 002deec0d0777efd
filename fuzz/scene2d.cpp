// Fuzz target: the bytes as a 2D scene stream (the object stream of a
// director's scene chunk), read through a memory stream. The engine (with
// the world module for geometries and atomics) and the 2D toolkit open
// once; every input's scene and stream are freed again.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "baworld.h"
#include "rzt2d.h"

namespace {

void AttachWorld(void) { RzBspWorldModuleAttach(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(AttachWorld);
    rzfuzz::Open2dToolkit();
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    Rzt2dSceneDestroy(Rzt2dSceneStreamRead(stream));
    RzByteStreamClose(stream, nullptr);
    return 0;
}
