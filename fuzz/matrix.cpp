// Matrix chunks, one after another until one fails: the first byte says
// whether each is read into a new pool matrix or into one the caller holds.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "plcore/babinmtx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr);
    if (size < 1) {
        return 0;
    }
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data + 1, size - 1);
    if ((data[0] & 1) != 0) {
        RzAffineMatrix held;
        while (RzAffineMatrixChunkRead(stream, &held) != nullptr) {
        }
    } else {
        while (RzAffineMatrix *matrix = RzAffineMatrixChunkRead(stream, nullptr)) {
            RzAffineMatrixFree(matrix);
        }
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}
