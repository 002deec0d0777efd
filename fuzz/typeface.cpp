// 2D typefaces read from streams: code tables, outline and bitmap glyphs,
// page names.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr);
    rzfuzz::Open2dToolkit();
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    if (Rzt2dTypeface *typeface = Rzt2dTypefaceReadStream(stream)) {
        // Codes all over the 16-bit range go through the glyph lookup.
        for (RzInt32 code = 0; code < 0x10000; code += 97) {
            Rzt2dTypefaceGlyph(typeface, code);
        }
        Rzt2dTypefaceDestroy(typeface);
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}
