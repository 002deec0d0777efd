/*
 * Turns positions and sizes in 640 × 480 units into screen vertices and gathers them into triangle
 * lists before they reach the device. Quads collect in one list shared by every renderer, which
 * goes out when the texture, blends or clamping change, when it is full, or when FlushQuads is
 * called. Text takes its own path: DrawText empties that list, works out how each font texture's
 * glyphs land on the screen, then walks the string, with letters filling one batch per font
 * texture and button pictures going back through the quad list. At the end of the text the button
 * pictures are drawn first and the letters after them.
 */
#include "hudrenderer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "appshell.h"
#include "bacamera.h"
#include "badevice.h"
#include "baraster.h"
#include "barendst.h"
#include "plcore/rzstring.h"
#include "batextur.h"
#include "fwsettings.h"
#include "pipe/p2/baim3d.h"
#include "plinputmanager.h"

// The lambda asks the input manager at each call, so nothing is fetched while statics are being
// set up. MapButtonGlyph accepts a null pointer here and a null keyboard from it.
plKeyboardBase *(*HudKeyboard)() = [] { return plInputManager::getKeyboard(); };

namespace {

// Times the frame buffer's width this gives pixels per unit: 1280 pixels make 2.
constexpr float kVirtualWidthScale = 0.0015625f;    // 1 / 640
constexpr float kVirtualHeightScale = 0.0020833334f;  // 1 / 480
// Ten glyph quads of six vertices; a batch is drawn once it passes 54.
constexpr std::int32_t kBatchVertices = 60;
// Checked after a glyph is added: nine glyphs make 54 vertices and stay, the tenth makes 60 and
// the batch is drawn. So there is room for six more vertices whenever a glyph arrives.
constexpr std::int32_t kBatchFlushAbove = kBatchVertices - 6;

// Quads of one state wait in a list of at most this many before it is
// drawn; each quad is six vertices, the strip's two triangles.
constexpr std::int32_t kQuadBatchQuads = 64;
constexpr std::int32_t kQuadBatchVertices = kQuadBatchQuads * 6;

// How the glyphs of one font texture land on the screen in this call.
struct GlyphDescriptor {
    float sx, sy;                  // pixels per virtual unit
    // Set only when the raster exists; otherwise they keep the values of an earlier text, and
    // DrawGlyph skips the texture before reading them.
    float textureWidth, textureHeight;
    float screenWidth, screenHeight;
    // Copies of the renderer's xScale and centre taken when DrawText starts. They place the glyph,
    // while the pen's advance reads the renderer's own xScale.
    float xScale;
    std::int32_t centre;
    // Size of one cell in texture coordinates, both 1 / rowDivisor: a divisor of 8 gives 0.125.
    float cellU, cellV;
    RzDeviceRaster *raster;        // null: the texture is missing
};

// Letters of one font texture waiting to be drawn. The count is in vertices and stays a multiple
// of six.
struct GlyphBatch {
    RzIm2DVertex vertices[kBatchVertices];
    std::int32_t count;
    GlyphDescriptor descriptor;
};

// Quads drawn with one texture raster, blend pair and clamp, in the order
// they were asked for.
struct QuadBatch {
    RzIm2DVertex vertices[kQuadBatchVertices];
    std::int32_t count;  // vertices
    RzDeviceRaster *raster;
    std::int32_t sourceBlend;
    std::int32_t destinationBlend;
    // Kept beside the raster because it decides whether the flush sets the clamp addressing.
    bool clamped;
};

// Module state: the three batches that every DrawText resets and refills,
// the waiting quads (shared by every renderer, since widgets each have
// their own), and the result buffer of MapButtonGlyph.
struct HudRendererState {
    GlyphBatch batches[HUD_FONT_TEXTURES];
    QuadBatch quads;
    char buttonNames[128];
};
// One instance for the whole HUD, so quads of two widgets can end up in the same list, and
// MapButtonGlyph's result is overwritten by its next successful lookup.
HudRendererState hudDraw;

// Alpha goes in the top byte, then red, green and blue: 240, 240, 240 with alpha 255 packs to
// 0xFFF0F0F0.
std::uint32_t Pack(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(r) << 16 |
           static_cast<std::uint32_t>(g) << 8 | b;
}

float NearScreenDepth() { return RzEngineInstance ? RzEngineInstance->device.zBufferNear : 0.0f; }

// False when there is no engine or no 2D draw function. The callers ignore the result and empty
// their lists either way, so undrawn vertices do not pile up.
bool DrawPrimitive(RzInt32 type, const RzIm2DVertex *vertices, RzInt32 count) {
    return RzEngineInstance && RzEngineInstance->device.im2DPrimitive &&
           RzEngineInstance->device.im2DPrimitive(type, vertices, count);
}

// The edge moved to the nearest pixel centre, and by how much.
float SnapShift(float edge) { return std::floor(edge + 0.5f) + 0.5f - edge; }

// Picks the textures to draw with clamped addressing by name, ignoring case.
bool ClampedTexture(const RzNamedTexture *texture) {
    static const char *const names[] = {"widget_health5", "widget_botm5", "widget_top5"};
    for (const char *name : names) {
        if (RzStringCompareNoCase(texture->name, name) == 0) {
            return true;
        }
    }
    return false;
}

// Appends text to the button-name buffer, cut at its end.
void AppendName(const char *text) {
    // The buffer must already hold a terminated string, which MapButtonGlyph ensures by clearing
    // its first byte. At most 127 characters are in use, so the terminator has room.
    const std::size_t used = std::strlen(hudDraw.buttonNames);
    std::snprintf(hudDraw.buttonNames + used, sizeof hudDraw.buttonNames - used, "%s", text);
}

// Ties an action letter to its places in InputBindings, counted from the first keyboard and the
// first mouse binding.
struct ButtonBinding {
    char letter;
    std::int32_t key;    // kN of settings.cfg
    std::int32_t mouse;  // mN, or -1
};
// D and Q are absent because DrawText draws them as button pictures without asking for names.
const ButtonBinding kButtonBindings[] = {
    {'A', 10, 4}, {'C', 12, 6}, {'F', 13, 7}, {'G', 11, 5}, {'N', 15, -1}, {'P', 16, -1}, {'R', 19, 9}, {'S', 14, 8},
};

// Mouse button and axis names by language (Windows-1252).
const char *const kButtonWord[5] = {"Button", "Touche", "Taste", "Pulsante", "Bot\xF3n"};
// Indexed by language, then by the axis number in the low bits of a mouse binding.
const char *const kAxisNames[5][3] = {
    {"X Axis", "Y Axis", "Mouse Wheel"},  {"Axe X", "Axe Y", "Mollette"},
    {"X-Achse", "Y-Achse", "Tastenrad"},  {"Asse X", "Asse Y", "Tasto Scroller"},
    {"Eje X", "Eje Y", "Bot\xF3n rueda"},
};

} // namespace

// Level data's 1 to 10 become the engine's 2 to 11, so 5 gives 6; any other index gives the zero
// blend.
std::int32_t HudBlendFromIndex(std::int32_t index) {
    return index >= 1 && index <= 10 ? index + 1 : RZ_BLEND_ZERO;
}

// Works out the four corners in pixels and appends them as two triangles to the shared list,
// flushing first if the quad does not fit in with those waiting. Nothing reaches the device here
// unless such a flush happens, so the caller's later changes to centre or xScale do not affect a
// queued quad.
void HudRenderer::DrawQuad(RzCamera *camera, RzNamedTexture *texture, const HudPosition &position,
                           const HudPlacement &placement, float tu, float tv, float du, float dv, float widthFactor,
                           float heightFactor, std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                           std::uint8_t alpha, bool pixelMode, std::int32_t sourceBlend,
                           std::int32_t destinationBlend, bool rotated) {
    // Leaves before touching the list, so a quad without a texture does not break up a run of
    // waiting ones.
    if (!texture || !texture->raster || !camera || !camera->frameBuffer) {
        return;
    }
    const float texW = static_cast<float>(texture->raster->width);
    const float texH = static_cast<float>(texture->raster->height);
    // The size takes the absolute value, so a negative du or dv mirrors the picture through its
    // texture coordinates without turning the quad inside out.
    const float U = std::fabs(du) * texW;
    const float V = std::fabs(dv) * texH;
    const float W = widthFactor * placement.scale;
    const float H = heightFactor * placement.scale;
    float x = position.x * placement.scale + placement.x;
    float y = position.y * placement.scale + placement.y;
    const float sx = static_cast<float>(camera->frameBuffer->width) * kVirtualWidthScale;
    const float sy = static_cast<float>(camera->frameBuffer->height) * kVirtualHeightScale;
    // Pixel mode spares only the position from this scaling; the quad's size is still multiplied
    // by sx and sy below.
    if (!pixelMode) {
        x *= sx;
        y *= sy;
    }
    if (centre) {
        x -= U * W * xScale * sx * 0.5f;
        y -= H * V * sy * 0.5f;
    }
    const float z = NearScreenDepth();
    // The vertex wants the reciprocal of the depth; a near plane of zero would divide by zero, so
    // 1 stands in.
    const float rhw = camera->nearPlane != 0.0f ? 1.0f / camera->nearPlane : 1.0f;
    const std::uint32_t colour = Pack(red, green, blue, alpha);
    RzIm2DVertex v[4];
    if (!rotated) {
        const float x1 = x + U * W * xScale * sx;
        const float y1 = y + V * H * sy;
        v[0] = {x, y, z, rhw, colour, tu, tv};
        v[1] = {x, y1, z, rhw, colour, tu, tv + dv};
        v[2] = {x1, y, z, rhw, colour, tu + du, tv};
        v[3] = {x1, y1, z, rhw, colour, tu + du, tv + dv};
    } else {
        // Turned, the texture's v runs across the screen and its u runs upwards from the bottom
        // edge.
        const float x1 = x + V * W * xScale * sx;
        // The bottom is measured from the full texture width, not from the part shown, so it stays
        // put while du changes. With 64 texels at one pixel each and du 0.5, the bottom is y + 64
        // and the top y + 32, before snapping.
        float bottom = y + texW * H * sy;
        float top = bottom - U * H * sy;
        // Both edges move by the top's shift, so the height is kept: a top at 10.3 goes to 10.5
        // and the bottom moves by the same 0.2.
        const float shift = SnapShift(top);
        top += shift;
        bottom += shift;
        v[0] = {x, bottom, z, rhw, colour, tu, tv};
        v[1] = {x1, bottom, z, rhw, colour, tu, tv + dv};
        v[2] = {x, top, z, rhw, colour, tu + du, tv};
        v[3] = {x1, top, z, rhw, colour, tu + du, tv + dv};
    }
    QuadBatch &batch = hudDraw.quads;
    const bool clamped = ClampedTexture(texture);
    // One list is drawn with one set of states, so any difference sends the waiting quads out
    // first. The last test keeps the six new vertices inside the array.
    if (batch.count > 0 && (batch.raster != texture->raster || batch.sourceBlend != sourceBlend ||
                            batch.destinationBlend != destinationBlend || batch.clamped != clamped ||
                            batch.count + 6 > kQuadBatchVertices)) {
        FlushQuads();
    }
    // True for a first quad and just after the flush above; this quad's states then hold for all
    // that join it.
    if (batch.count == 0) {
        batch.raster = texture->raster;
        batch.sourceBlend = sourceBlend;
        batch.destinationBlend = destinationBlend;
        batch.clamped = clamped;
    }
    // The strip's triangles in the order the device draws them, (0 1 2)
    // then (2 1 3), so the winding and the pixels stay those of a strip.
    RzIm2DVertex *out = batch.vertices + batch.count;
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
    out[3] = v[2];
    out[4] = v[1];
    out[5] = v[3];
    batch.count += 6;
}

void HudRenderer::FlushQuads() {
    QuadBatch &batch = hudDraw.quads;
    // With nothing waiting the render states stay as they were; otherwise they are overwritten, so
    // callers set their own states after this call.
    if (batch.count == 0) {
        return;
    }
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, batch.sourceBlend);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, batch.destinationBlend);
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, batch.raster);
    if (batch.clamped) {
        // Left in force until the HUD pass puts its saved states back.
        RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, RZ_TEXTURE_ADDRESS_CLAMP);
    }
    // The list is emptied whether or not the draw succeeds.
    const std::int32_t count = batch.count;
    batch.count = 0;
    DrawPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, batch.vertices, count);
}

// The size multiplies the texture's own dimensions: 64 texels at size 0.5 cover 32 units before
// the placement's scale. The sprite is queued, not drawn at once.
int HudRenderer::DrawSprite(RzCamera *camera, RzNamedTexture *texture, const HudPosition &position,
                            const HudPlacement &placement, float size, std::uint8_t red, std::uint8_t green,
                            std::uint8_t blue, std::uint8_t alpha, std::int32_t sourceBlend,
                            std::int32_t destinationBlend) {
    DrawQuad(camera, texture, position, placement, 0.0f, 0.0f, 1.0f, 1.0f, size, size, red, green, blue, alpha, false,
             sourceBlend, destinationBlend, false);
    return 0;
}

// Only the position is in pixels. On a frame buffer 1280 wide, a 64-texel texture at size 1 is
// still 128 pixels wide.
int HudRenderer::DrawSpritePixels(RzCamera *camera, RzNamedTexture *texture, const HudPosition &position,
                                  const HudPlacement &placement, float size, std::uint8_t red, std::uint8_t green,
                                  std::uint8_t blue, std::uint8_t alpha, std::int32_t sourceBlend,
                                  std::int32_t destinationBlend) {
    DrawQuad(camera, texture, position, placement, 0.0f, 0.0f, 1.0f, 1.0f, size, size, red, green, blue, alpha, true,
             sourceBlend, destinationBlend, false);
    return 0;
}

void HudRenderer::DrawButtonGlyph(std::int32_t index, RzCamera *camera, RzNamedTexture *buttons,
                                  const HudPosition &position, const HudPlacement &pen, float scale,
                                  std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                                  std::int32_t sourceBlend, std::int32_t destinationBlend) {
    if (!buttons) {
        return;
    }
    // The cells run left to right, then down: index 3 starts at (0.5, 0.5).
    const float tu = static_cast<float>(index % 2) * 0.5f;
    const float tv = static_cast<float>(index / 2) * 0.5f;
    // Half the texture at twice the scale makes the picture as large as the whole texture would be
    // at `scale`.
    DrawQuad(camera, buttons, position, pen, tu, tv, 0.5f, 0.5f, 2.0f * scale, 2.0f * scale, red, green, blue, alpha,
             false, sourceBlend, destinationBlend, false);
}

// Relies on the descriptors DrawText has filled for the current text. The pen stays in virtual
// units; pixels appear only in the vertices.
void HudRenderer::DrawGlyph(const HudFont &font, unsigned char character, RzCamera *, const HudPosition &position,
                            HudPlacement *pen, float scale, std::uint32_t colour, std::int32_t sourceBlend,
                            std::int32_t destinationBlend) {
    const std::uint8_t cell = font.cells[character];
    // A character without a cell draws nothing and leaves the pen where it is.
    if (cell >= HUD_FONT_NO_GLYPH) {
        return;
    }
    // A texture number out of range falls back to the first font texture, which keeps the batch
    // index valid.
    const std::int32_t t = font.textureOf[character] < HUD_FONT_TEXTURES ? font.textureOf[character] : 0;
    GlyphBatch &batch = hudDraw.batches[t];
    const GlyphDescriptor &d = batch.descriptor;
    if (font.textures[t] && d.raster) {
        // The remainder gives the column and the quotient the row. With modulus and divisor both
        // 8, cell 19 is column 3, row 2, at (0.375, 0.25).
        const float tu = static_cast<float>(cell % font.columnModulus[t]) * d.cellU;
        const float tv = static_cast<float>(cell / font.rowDivisor[t]) * d.cellV;
        // The glyph quad covers its whole cell.
        const float cw = std::fabs(d.cellU) * d.textureWidth;
        const float ch = std::fabs(d.cellV) * d.textureHeight;
        const float k = scale * pen->scale;
        float x = (position.x * pen->scale + pen->x) * d.sx;
        float y = (position.y * pen->scale + pen->y) * d.sy;
        if (d.centre) {
            x -= k * cw * d.xScale * d.sx * 0.5f;
            y -= k * ch * d.sy * 0.5f;
        }
        const float x1 = x + k * cw * d.xScale * d.sx;
        float y1 = y + k * ch * d.sy;
        // Rows of the glyph are lined up with the pixels; both edges move alike, so its height is
        // unchanged.
        const float shift = SnapShift(y);
        y += shift;
        y1 += shift;
        const float z = NearScreenDepth();
        RzIm2DVertex *v = batch.vertices + batch.count;
        v[0] = {x, y, z, 1.0f, colour, tu, tv};
        v[1] = {x, y1, z, 1.0f, colour, tu, tv + d.cellV};
        v[2] = {x1, y, z, 1.0f, colour, tu + d.cellU, tv};
        v[3] = {x1, y1, z, 1.0f, colour, tu + d.cellU, tv + d.cellV};
        // The second triangle is (3 2 1), which winds the same way as the strip's (2 1 3).
        v[4] = v[2];
        v[5] = v[1];
        batch.count += 6;
        // The batch is full in the middle of a text, so all states are set again here: the quad
        // flush may have changed the blends and the raster.
        if (batch.count > kBatchFlushAbove) {
            FlushQuads();  // waiting button glyphs first, as if drawn at once
            RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, sourceBlend);
            RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, destinationBlend);
            RzRenderStateSet(RZ_RS_TEXTURE_RASTER, d.raster);
            DrawPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, batch.vertices, batch.count);
            batch.count = 0;
        }
    }
    // Stands outside the texture test, so a letter whose texture is missing still takes up its
    // width.
    pen->x += static_cast<float>(font.widths[character]) * pen->scale * xScale * scale;
}

void HudRenderer::FlushGlyphBatches() {
    // The caller drew the waiting quads and then set the blends; only the
    // raster changes.
    for (GlyphBatch &batch : hudDraw.batches) {
        // A batch with vertices has a raster, since DrawGlyph adds none without one. Letters
        // therefore go out texture by texture, not in the order of the text.
        if (batch.count > 0) {
            RzRenderStateSet(RZ_RS_TEXTURE_RASTER, batch.descriptor.raster);
            DrawPrimitive(RZ_PRIMITIVE_TRIANGLE_LIST, batch.vertices, batch.count);
            batch.count = 0;
        }
    }
}

// Reads the text byte by byte; each branch handles one kind of character and moves the index past
// it. The limit is compared with that byte index, so the bytes of escapes count towards it, though
// an escape that starts below the limit is read whole.
float HudRenderer::DrawText(const HudFont &font, RzNamedTexture *buttons, const char *text, RzCamera *camera,
                            const HudPosition &position, const HudPlacement &placement, float scale,
                            std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha,
                            std::int32_t sourceBlend, std::int32_t destinationBlend, std::uint32_t maxCharacters) {
    // Earlier quads must reach the screen before this text, and their flush would overwrite the
    // blends set below.
    FlushQuads();
    for (GlyphBatch &batch : hudDraw.batches) {
        batch.count = 0;
    }
    // These two states are set even when the check below ends the call with nothing drawn.
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, RZ_TEXTURE_ADDRESS_CLAMP);
    // Only these two font textures are required. Any other may be missing: its raster becomes null
    // and its letters leave gaps.
    if (!font.textures[HUD_FONT_ALPHA] || !font.textures[HUD_FONT_PUNCT] || !text || !camera || !camera->frameBuffer) {
        return placement.x;
    }
    const float sx = static_cast<float>(camera->frameBuffer->width) * kVirtualWidthScale;
    const float sy = static_cast<float>(camera->frameBuffer->height) * kVirtualHeightScale;
    for (std::int32_t t = 0; t < HUD_FONT_TEXTURES; ++t) {
        GlyphDescriptor &d = hudDraw.batches[t].descriptor;
        d.cellU = 1.0f / static_cast<float>(font.rowDivisor[t]);
        d.cellV = d.cellU;
        d.sx = sx;
        d.sy = sy;
        d.screenWidth = static_cast<float>(camera->frameBuffer->width);
        d.screenHeight = static_cast<float>(camera->frameBuffer->height);
        d.xScale = xScale;
        d.centre = centre;
        RzNamedTexture *texture = font.textures[t];
        d.raster = texture ? texture->raster : nullptr;
        if (d.raster) {
            d.textureWidth = static_cast<float>(d.raster->width);
            d.textureHeight = static_cast<float>(d.raster->height);
        }
    }
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, sourceBlend);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, destinationBlend);
    HudPlacement pen = placement;
    // Where a newline returns to; a cursor escape moves it.
    float startX = placement.x;
    float current = scale;
    std::uint8_t r = red, g = green, b = blue, a = alpha;
    const float blankWidth = static_cast<float>(font.widths[static_cast<unsigned char>(' ')]);
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    std::uint32_t i = 0;
    while (i < maxCharacters && s[i] != 0) {
        const unsigned char c = s[i];
        std::int32_t button = -1;
        if (c == HUD_TEXT_BUTTON) {
            const unsigned char letter = s[i + 1];
            // A lone '*' at the end stops the text, so the index does not step over the
            // terminator.
            if (letter == 0) {
                break;
            }
            i += 2;
            // The same two pictures as '+' and '^'.
            if (letter == 'D' || letter == 'Q') {
                button = letter == 'D' ? 3 : 0;
            } else {
                // Null for a letter without a binding entry, in which case the loop does nothing
                // and both bytes vanish from the text.
                const char *names = MapButtonGlyph(static_cast<char>(letter));
                for (const unsigned char *n = reinterpret_cast<const unsigned char *>(names); n && *n; ++n) {
                    // A blank inside a control's name is as wide as the font's '*'.
                    if (*n == ' ') {
                        pen.x += static_cast<float>(font.widths[static_cast<unsigned char>('*')]) * current * xScale;
                    } else {
                        // Names are light grey whatever colour escape is in force, but they follow
                        // its alpha, so they fade with the text.
                        DrawGlyph(font, *n, camera, position, &pen, current, Pack(240, 240, 240, a), sourceBlend,
                                  destinationBlend);
                    }
                }
                continue;
            }
        } else if (c == '\n') {
            pen.x = startX;
            // The scale in force at the newline sets the distance to the next line.
            pen.y += pen.scale * font.lineHeight * current;
            i += 1;
            continue;
        } else if (c == HUD_TEXT_COLOUR) {
            // Testing in order stops at the terminator. A zero byte ends the text, so no channel
            // or alpha can be given as 0; 1 is the lowest.
            if (!s[i + 1] || !s[i + 2] || !s[i + 3] || !s[i + 4]) {
                break;
            }
            r = s[i + 1];
            g = s[i + 2];
            b = s[i + 3];
            a = s[i + 4];
            i += 5;
            continue;
        } else if (c == HUD_TEXT_SCALE) {
            if (!s[i + 1]) {
                break;
            }
            // Relative to the caller's scale, so escapes do not build on each other: byte 127
            // gives the full scale and 63 half of it.
            current = (static_cast<float>(s[i + 1]) + 1.0f) / 128.0f * scale;
            i += 2;
            continue;
        } else if (c == ' ') {
            pen.x += blankWidth * current * xScale;
            i += 1;
            continue;
        } else if (c == HUD_TEXT_CURSOR) {
            const char *colon = std::strchr(text + i + 1, ':');
            if (!colon) {
                break;
            }
            char numbers[64];
            std::size_t length = static_cast<std::size_t>(colon - (text + i + 1));
            // At most 63 characters of the numbers are kept; the index still skips to the colon.
            length = length < sizeof numbers - 1 ? length : sizeof numbers - 1;
            std::memcpy(numbers, text + i + 1, length);
            numbers[length] = 0;
            char *end = nullptr;
            // The first number's end is where the second is read from, and strtof skips the blank
            // between them: "100 50:" puts the pen at 100, 50. The widget's position is still
            // added when drawing.
            pen.x = std::strtof(numbers, &end);
            pen.y = std::strtof(end, nullptr);
            startX = pen.x;
            i = static_cast<std::uint32_t>(colon - text) + 1;
            continue;
        } else if (c == '^' || c == '#' || c == '@' || c == '+') {
            button = c == '^' ? 0 : (c == '#' ? 1 : (c == '@' ? 2 : 3));
            i += 1;
        }
        if (button >= 0) {
            // Without a button texture the character is swallowed and the pen does not move.
            if (buttons) {
                DrawButtonGlyph(button, camera, buttons, position, pen, current, 255, 255, 255, a, sourceBlend,
                                destinationBlend);
                pen.x += 64.0f * current;
            }
            continue;
        }
        DrawGlyph(font, c, camera, position, &pen, current, Pack(r, g, b, a), sourceBlend, destinationBlend);
        i += 1;
    }
    // The text's button glyphs go out before its letters, whose batches are
    // drawn last, and none wait past the text.
    FlushQuads();
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, sourceBlend);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, destinationBlend);
    FlushGlyphBatches();
    return pen.x;
}

// Looks up the letter, then joins the key's name and the mouse control's name in the shared
// buffer. A letter in the table with nothing bound gives an empty string, not null.
const char *HudRenderer::MapButtonGlyph(char letter) {
    const ButtonBinding *binding = nullptr;
    for (const ButtonBinding &b : kButtonBindings) {
        if (b.letter == letter) {
            binding = &b;
        }
    }
    if (!binding) {
        return nullptr;
    }
    hudDraw.buttonNames[0] = 0;
    bool keyNamed = false;
    // Zero means that no key is bound.
    const std::int32_t key = InputBindings[BINDING_KEYBOARD_FIRST + binding->key];
    if (key != 0) {
        plKeyboardBase *keyboard = HudKeyboard ? HudKeyboard() : nullptr;
        if (const char *name = keyboard ? keyboard->getKeyName(key) : nullptr) {
            AppendName(name);
            keyNamed = true;
        }
    }
    // An entry without a mouse slot, marked -1, counts as unbound and is not used as an index.
    const std::int32_t mouse = binding->mouse >= 0 ? InputBindings[BINDING_MOUSE_FIRST + binding->mouse] : 0;
    if (mouse != 0) {
        if (keyNamed) {
            AppendName(" / ");
        }
        const std::int32_t language = LanguageIndex >= 0 && LanguageIndex < 5 ? LanguageIndex : 0;
        // The low four bits number the control, bit 0x80 marks a button and 0x40 an axis. In the
        // first language 0x82 gives "Button 3" and 0x42 "Mouse Wheel".
        const std::int32_t n = mouse & 0xF;
        if ((mouse & 0x80) && n < 8) {
            char name[32];
            std::snprintf(name, sizeof name, "%s %d", kButtonWord[language], static_cast<int>(n + 1));
            AppendName(name);
        } else if ((mouse & 0x40) && n < 3) {
            AppendName(kAxisNames[language][n]);
        }
    }
    return hudDraw.buttonNames;
}

// Adds up the raw widths byte by byte. Escapes are not interpreted, so their bytes count as
// characters too.
float HudRenderer::MeasureText(std::int32_t *count, const HudFont &font, const char *text, char stop) {
    if (!text) {
        return 0.0f;
    }
    const unsigned char *s = reinterpret_cast<const unsigned char *>(text);
    float width = 0.0f, widest = 0.0f;
    std::int32_t n = 0, most = 0;
    for (; *s; ++s) {
        if (stop != 0 && *s == static_cast<unsigned char>(stop)) {
            if (stop != '\n') {
                break;
            }
            // Width and count have separate maxima, which may come from different lines: "AB\nC"
            // gives a count of 2.
            widest = width > widest ? width : widest;
            most = n > most ? n : most;
            width = 0.0f;
            n = 0;
            continue;
        }
        width += static_cast<float>(font.widths[*s]);
        n += 1;
    }
    // The last line has no newline to close it, so it is compared here.
    widest = width > widest ? width : widest;
    most = n > most ? n : most;
    if (count) {
        *count = stop == '\n' ? most : n;
    }
    return stop == '\n' ? widest : width;
}

// Goes through the text word by word, measures each and queues a stretched, centred sprite behind
// it, borrowing the renderer's centre and xScale for the purpose.
void HudRenderer::DrawTextPanel(RzCamera *camera, const HudFont &font, RzNamedTexture *panel, const char *text,
                                const HudPosition &position, const HudPlacement &placement, float scale,
                                std::uint8_t red, std::uint8_t green, std::uint8_t blue, float alphaFraction,
                                float widthFactor) {
    if (!text || !panel || !panel->raster) {
        return;
    }
    const float pad = placement.scale * scale * 32.0f;
    const float blank = static_cast<float>(font.widths[static_cast<unsigned char>(' ')]);
    const float panelWidth = static_cast<float>(panel->raster->width);
    const float panelHeight = static_cast<float>(panel->raster->height);
    // Dividing by the panel's height makes the result independent of the texture: at scales of 1,
    // a panel 64 high gets a factor of 2 and stands 128 units tall.
    const float f = placement.scale * 64.0f * scale * 2.0f / panelHeight;
    // A fraction of 1 gives alpha 90 of 255, so the panel stays faint at its strongest.
    const std::uint8_t alpha = static_cast<std::uint8_t>(static_cast<std::int32_t>(alphaFraction * 90.0f) & 0xFF);
    float penX = position.x;
    const char *word = text;
    while (*word) {
        std::int32_t count = 0;
        const float m = MeasureText(&count, font, word, ' ') * placement.scale * scale * widthFactor;
        // Leading blanks yield an empty word, which gets no panel.
        if (m > 0.01f) {
            const std::int32_t savedCentre = centre;
            const float savedXScale = xScale;
            HudPosition at = position;
            // The sprite is drawn centred, so it is placed at the middle of the word.
            at.x = penX + m * 0.5f;
            if (savedCentre) {
                at.x -= pad * 0.5f;
            } else {
                at.y += placement.scale * 64.0f * scale * 0.5f;
            }
            centre = 1;
            // Stretches the panel to the word plus its padding: for a word of 100, padding 32, a
            // panel 64 wide and f of 2, 132 / 128 makes the sprite 132 units wide.
            xScale = (m + pad) / (panelWidth * f);
            DrawSprite(camera, panel, at, placement, f, red, green, blue, alpha, RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_ONE);
            // Put back at once, since the next word and later draws read them; the queued quad
            // already has its corners.
            centre = savedCentre;
            xScale = savedXScale;
        }
        penX += m;
        // Skips the word and then its blanks. An empty word means a blank is next, so each round
        // moves on by at least one character.
        word += count;
        while (*word == ' ') {
            penX += blank * placement.scale * scale;
            ++word;
        }
    }
}
