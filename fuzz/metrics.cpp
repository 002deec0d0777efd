// Metrics files ("METRICS1", "METRICS2", "METRICS3") loaded by name from an
// in-memory file; the page textures they name come from the in-memory files
// too (absent: the load fails).
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "font.h"
#include "rztestsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr);
    rzfuzz::Open2dToolkit();
    rzfuzz::InputScope scope;
    rztest::Files().files["fonts\\in.met"].assign(data, data + size);
    if (Rzt2dTypeface *typeface = Rzt2dTypefaceLoadMetrics("in")) {
        for (RzInt32 code = 0; code < 0x10000; code += 97) {
            Rzt2dTypefaceGlyph(typeface, code);
        }
        Rzt2dTypefaceDestroy(typeface);
    }
    return 0;
}
