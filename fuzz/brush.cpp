// 2D brushes: a brush chunk body and the texture chunk it may name.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "brush.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr);
    rzfuzz::Open2dToolkit();
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    if (Rzt2dBrush *brush = Rzt2dBrushCreate()) {
        Rzt2dBrushReadStream(brush, stream);
        Rzt2dBrushDestroy(brush);
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}
