// The sample generator's texture writer: square RGBA PNG images shaded
// pixel by pixel.
#ifndef SAMPLETEXTURE_H
#define SAMPLETEXTURE_H

#include <functional>
#include <string>

#include "bacamera.h"

namespace sample {

// Writes a size × size RGBA PNG whose every pixel is shade(x, y) (pixel
// column and row); false when the image could not be made or written.
bool WriteShadedTexture(const std::string &path, int size, const std::function<RzRGBA(int x, int y)> &shade);

} // namespace sample

#endif
