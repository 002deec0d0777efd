/*
 * Fills a 32-bit image in memory by calling the shader once for each pixel, row by row from the
 * top, then writes it as a PNG.
 */
#include "sampletexture.h"

#include "baimage.h"
#include "rztpng.h"

namespace sample {

bool WriteShadedTexture(const std::string &path, int size, const std::function<RzRGBA(int x, int y)> &shade) {
    RzPixelImage *image = RzPixelImageNewWithPixels(size, size, 32);
    if (!image) {
        return false;
    }
    for (RzInt32 y = 0; y < size; ++y) {
        // Rows are stepped by the image's stride, which may exceed 4 * size.
        RzUInt8 *row = image->pixels + y * image->stride;
        for (RzInt32 x = 0; x < size; ++x) {
            const RzRGBA c = shade(x, y);
            row[4 * x] = c.red;
            row[4 * x + 1] = c.green;
            row[4 * x + 2] = c.blue;
            row[4 * x + 3] = c.alpha;
        }
    }
    const bool ok = RztPngImageWrite(image, path.c_str()) != nullptr;
    RzPixelImageDelete(image);
    return ok;
}

} // namespace sample
