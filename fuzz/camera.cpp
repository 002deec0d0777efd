// Cameras: the camera chunk's struct (view window, offset, clip and fog
// distances, projection) through the camera's setters, and the plug-ins'
// camera data.
#include <cstddef>
#include <cstdint>

#include "babincam.h"
#include "fuzzsupport.h"
#include "plcore/babinary.h"

namespace {

RzCamera *Read(RzByteStream *stream) { return RzCameraChunkRead(stream); }
RzCamera *ReadBody(RzByteStream *stream, RzUInt32) { return RzCameraChunkRead(stream); }
void Destroy(RzCamera *camera) { RzCameraDelete(camera); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rzfuzz::ReadObjectInput(data, size, RZ_CHUNK_CAMERA, ReadBody, Read, Destroy);
}
