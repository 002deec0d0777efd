// BMP files (1, 4, 8, 24 and 32 bits, run-length packed or not), read from an in-memory file.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "baimage.h"
#include "rztestsupport.h"
#include "rztbmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr);
    rzfuzz::InputScope scope;
    rztest::Files().files["in.bmp"].assign(data, data + size);
    if (RzPixelImage *image = RztBmpImageRead("in.bmp")) {
        RzPixelImageDelete(image);
    }
    return 0;
}
