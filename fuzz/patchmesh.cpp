// Patch meshes: the body of a geometry's patch sub-chunk (definition,
// control data, patch records, material list). The first byte says whether
// the rest is read as a body of its own length or with no length known.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "rzppatch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    if (size < 1) {
        return 0;
    }
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data + 1, size - 1);
    RzpPatchMesh *mesh = (data[0] & 1) != 0 ? RzpPatchMeshChunkRead(stream)
                                            : RzpPatchMeshChunkReadBody(stream, static_cast<RzUInt32>(size - 1));
    RzpPatchMeshDrop(mesh);
    RzByteStreamClose(stream, nullptr);
    return 0;
}
