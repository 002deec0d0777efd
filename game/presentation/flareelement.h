// One textured element of a lens flare or a light glow.
#ifndef FLAREELEMENT_H
#define FLAREELEMENT_H

#include <cstdint>

class CCommandEntry;
struct RzNamedTexture;

struct FlareElement {
    RzNamedTexture *texture;  // owned reference, or null (the element is skipped)
    float width;              // of the texture's raster
    float height;
    float t;                  // line position (lens flare)
    float size;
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

// The element commands that lens flares and glows share.
enum FlareElementCommand : std::uint32_t {
    FLARE_ELEMENT_TEXTURE,    // name
    FLARE_ELEMENT_SIZE,       // float
    FLARE_ELEMENT_COLOUR,     // int, 0xRRGGBB
    FLARE_ELEMENT_ROTATE,     // int
    FLARE_ELEMENT_MAX_ALPHA,  // int, kept within 0 to 255
};
// Applies one such command from the entry to the element.
void FlareElementApplyCommand(FlareElement &element, FlareElementCommand command, const CCommandEntry &entry);

#endif
