// How the HUD draws in its 640 × 480 units with the engine's 2D screen
// vertices: textured rectangles and whole-texture sprites, the controller
// button glyphs of "pc_butn", and bitmap text in the HUD font with its
// in-line escapes. Glyphs are gathered per font texture into triangle lists
// of at most ten glyphs each; consecutive quads that draw with the same
// texture and blends are gathered into one triangle list as well.
#ifndef HUDRENDERER_H
#define HUDRENDERER_H

#include <cstdint>

#include "hudfont.h"

struct RzCamera;
struct RzNamedTexture;
class plKeyboardBase;

// Where a group of widgets stands: a point (x, y) of a widget lands at
// (x × scale + offset x, y × scale + offset y). The depth is carried along.
struct HudPlacement {
    float x;
    float y;
    float depth;
    float scale;
};

// A widget's own position (virtual units) with its depth and the scale it
// last sent to the widgets that follow it.
struct HudPosition {
    float x;
    float y;
    float depth;
    float sentScale;
};

// The escape characters of HUD text.
enum : unsigned char {
    HUD_TEXT_COLOUR = 0x11,  // then red, green, blue, alpha bytes
    HUD_TEXT_SCALE = 0x18,   // then one byte b: scale × (b + 1) / 128
    HUD_TEXT_CURSOR = 0x60,  // then "x y:" in virtual units
    HUD_TEXT_BUTTON = '*',   // then an action letter: the controls bound to it
};

// Blend functions as the engine numbers them, and level data's indexes.
std::int32_t HudBlendFromIndex(std::int32_t index);

class HudRenderer {
public:
    std::int32_t centre = 0;  // non-zero: what is drawn has its middle, not its corner, at the point
    float xScale = 1.0f;      // widens everything horizontally

    // One textured quad; nothing for a null texture. du and dv may be
    // negative (mirrored). Pixel mode takes the position in pixels; rotated
    // turns the picture a quarter turn anticlockwise. The quad waits with
    // the quads before it while they share its texture and blends, and goes
    // out with them (FlushQuads).
    void DrawQuad(RzCamera *camera, RzNamedTexture *texture, const HudPosition &position,
                  const HudPlacement &placement, float tu, float tv, float du, float dv, float widthFactor,
                  float heightFactor, std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                  bool pixelMode, std::int32_t sourceBlend, std::int32_t destinationBlend, bool rotated);
    // The whole texture at `size`; always 0.
    int DrawSprite(RzCamera *camera, RzNamedTexture *texture, const HudPosition &position,
                   const HudPlacement &placement, float size, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                   std::uint8_t alpha, std::int32_t sourceBlend, std::int32_t destinationBlend);
    int DrawSpritePixels(RzCamera *camera, RzNamedTexture *texture, const HudPosition &position,
                         const HudPlacement &placement, float size, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue, std::uint8_t alpha, std::int32_t sourceBlend,
                         std::int32_t destinationBlend);
    // Cell `index` (0-3) of the 2 × 2 button texture at the pen.
    void DrawButtonGlyph(std::int32_t index, RzCamera *camera, RzNamedTexture *buttons, const HudPosition &position,
                         const HudPlacement &pen, float scale, std::uint8_t red, std::uint8_t green,
                         std::uint8_t blue, std::uint8_t alpha, std::int32_t sourceBlend,
                         std::int32_t destinationBlend);
    // Draws at most maxCharacters characters of the text (compared
    // unsigned: -1 is the whole text) and returns the pen's final x; the
    // placement's x when "falpha" or "fpunc" is missing (nothing drawn).
    float DrawText(const HudFont &font, RzNamedTexture *buttons, const char *text, RzCamera *camera,
                   const HudPosition &position, const HudPlacement &placement, float scale, std::uint8_t red,
                   std::uint8_t green, std::uint8_t blue, std::uint8_t alpha, std::int32_t sourceBlend,
                   std::int32_t destinationBlend, std::uint32_t maxCharacters);
    // Adds one glyph to its texture's batch and moves the pen on.
    void DrawGlyph(const HudFont &font, unsigned char character, RzCamera *camera, const HudPosition &position,
                   HudPlacement *pen, float scale, std::uint32_t colour, std::int32_t sourceBlend,
                   std::int32_t destinationBlend);
    // The names of the controls bound to an action letter ("A", "C", "F",
    // "G", "N", "P", "R", "S"), in a buffer that holds until the next call;
    // null for other letters.
    static const char *MapButtonGlyph(char letter);
    // Width of the text in font units (no scale) and its character count:
    // up to the first `stop`, or with stop '\n' the widest line. Null text:
    // 0, count untouched.
    static float MeasureText(std::int32_t *count, const HudFont &font, const char *text, char stop);
    // A glowing panel behind each word of the text.
    void DrawTextPanel(RzCamera *camera, const HudFont &font, RzNamedTexture *panel, const char *text,
                       const HudPosition &position, const HudPlacement &placement, float scale, std::uint8_t red,
                       std::uint8_t green, std::uint8_t blue, float alphaFraction, float widthFactor);

    // Draws the waiting quads as one triangle list, with their texture and
    // blends set as DrawQuad would have set them; nothing when none wait.
    // Every other draw of this renderer calls it first; the HUD pass calls
    // it after each widget's Render and before it puts its states back, and
    // code that sets render states or draws on its own in the pass calls it
    // before it starts.
    static void FlushQuads();

private:
    void FlushGlyphBatches();
};

// Where MapButtonGlyph asks for key names (the input layer's keyboard by
// default). Tests put a keyboard of their own here.
extern plKeyboardBase *(*HudKeyboard)();

#endif
