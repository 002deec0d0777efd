// 2D paths: path chunks (the header, then the body the reader reads), each
// saying whether another follows.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr);
    rzfuzz::Open2dToolkit();
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    RzUInt32 type = 0;
    RzUInt32 length = 0;
    if (rzfuzz::ReadHeader(stream, &type, &length)) {
        if (Rzt2dPath *path = Rzt2dPathStreamRead(stream)) {
            Rzt2dPathDestroy(path);
        }
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}
