// One textured element of a lens flare or a light glow.
#ifndef FLAREELEMENT_H
#define FLAREELEMENT_H

#include <cstdint>

struct RzNamedTexture;

struct FlareElement {
    RzNamedTexture *texture;  // owned reference, or null (the element is skipped)
    float width;              // of the texture's raster
    float height;
    float t;                  // line position (lens flare)
    float size;
    float size2;              // the glow's second size, read by nothing
    float x;                  // position in the 640 × 480 frame (lens flare)
    float y;
    float corners[4][2];      // screen corners of the last render (lens flare)
    std::uint32_t colour;     // 0xRRGGBB
    std::int32_t maxAlpha;    // 0 to 255
    std::uint8_t rotate;
};

// Loads the named texture into the element (the old one released); the
// raster's size is kept. An unknown name leaves the element empty.
void FlareElementSetTexture(FlareElement &element, const char *name);
void FlareElementRelease(FlareElement &element);

#endif
