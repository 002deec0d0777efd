// PNG files through libpng, read from an in-memory file.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "baimage.h"
#include "rztestsupport.h"
#include "rztpng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr);
    rzfuzz::InputScope scope;
    rztest::Files().files["in.png"].assign(data, data + size);
    if (RzPixelImage *image = RztPngImageRead("in.png")) {
        RzPixelImageDelete(image);
    }
    return 0;
}
