// The alpha channel of a PNG picture the sample generator wrote (its fonts
// and digits are white, their alpha the ink's coverage): for the generator's
// own checks of its pictures, and for the Wine checks that compare what the
// screen shows with the glyphs as drawn.
#ifndef ALPHAPICTURE_H
#define ALPHAPICTURE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "baimage.h"
#include "rztpng.h"

namespace fwtest {

struct AlphaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
    // The alpha at (x, y); 0 outside the picture.
    int At(int x, int y) const {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : alpha[static_cast<std::size_t>(y * width + x)];
    }
};

// The picture at `path`; empty (0 × 0) when it cannot be read or is not RGBA.
inline AlphaPicture ReadAlpha(const char *path) {
    AlphaPicture picture;
    RzPixelImage *image = RztPngImageRead(path);
    if (!image) {
        return picture;
    }
    if (image->depth == 32) {
        picture.width = image->width;
        picture.height = image->height;
        for (int y = 0; y < image->height; ++y) {
            for (int x = 0; x < image->width; ++x) {
                picture.alpha.push_back(image->pixels[y * image->stride + 4 * x + 3]);
            }
        }
    }
    RzPixelImageDelete(image);
    return picture;
}

} // namespace fwtest

#endif
