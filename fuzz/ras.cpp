// Sun raster files (plain and run-length packed), read from an in-memory file.
#include <cstddef>
#include <cstdint>

#include "fuzzsupport.h"
#include "baimage.h"
#include "rztestsupport.h"
#include "rztras.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(nullptr);
    rzfuzz::InputScope scope;
    rztest::Files().files["in.ras"].assign(data, data + size);
    if (RzPixelImage *image = RztRasImageRead("in.ras")) {
        RzPixelImageDelete(image);
    }
    return 0;
}
