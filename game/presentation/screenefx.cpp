// The screen effects: one program-wide state block holding the running
// effect's vertices and callbacks, and one record per effect kind beside it.
// Every vertex lives in the preallocated block; nothing is allocated per
// frame. W and H are the main camera raster's size at the start.
#include "screenefx.h"

#include <cstdlib>
#include <cstring>

#include "bacamera.h"
#include "badevice.h"
#include "baraster.h"
#include "barendst.h"
#include "batextur.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamesound.h"
#include "pipe/p2/baim3d.h"
#include "screencopy.h"
#include "worldmessages.h"

namespace {

// The largest user is the static's grid with 760 vertices; the shutter needs 36 and the whiteout
// 20.
constexpr int kListVertices = 800;
constexpr int kGridBands = 19;
constexpr int kGridColumns = 20;  // vertex pairs per band
constexpr int kGridVertices = kGridBands * kGridColumns * 2;
static_assert(kGridVertices == 760, "the static's grid is one strip of 760 vertices");
constexpr int kWhiteoutCopies = 5;
// The shutter's panels follow the whiteout's five quads, at vertices 20 to 35, so both can live in
// the list at once.
constexpr int kShutterFirstVertex = kWhiteoutCopies * 4;
constexpr float kSoundGain = 4.0f;

enum TextureChoice : std::int32_t { TEXTURE_SCREEN = 0, TEXTURE_SCREEN_SECOND = 1, TEXTURE_NONE = 2 };

// What DrawEffect and ScreenEfxRender need to run an effect without knowing its kind. The first
// vertexCount vertices are drawn by the main draw with the chosen texture; the render callback may
// draw further quads from the list or the overlay. A count of 0 means nothing is running. An
// update returning 0 ends the effect, and a null update lets it stay until it is stopped or
// replaced.
struct ScreenEfxState {
    std::int32_t kind;
    std::int32_t vertexCount;
    RzIm2DVertex vertices[kListVertices];
    RzIm2DVertex overlay[4];
    std::int32_t textureChoice;
    void *data;
    int (*update)(void *);
    void (*render)(void *);
    std::int32_t priority;
    void (*end)(void *);
    void *endData;
};

// A run alternates between TV_STATIC and TV_QUIET until its duration is over, then goes through
// TV_COLLAPSE and TV_SHRINK to TV_IDLE. Without the switch-off it skips TV_COLLAPSE.
enum TvState : std::int32_t { TV_IDLE = 0, TV_QUIET = 1, TV_STATIC = 2, TV_COLLAPSE = 3, TV_SHRINK = 4 };

// The timer counts within the current burst or pause, whose length is interval; elapsed counts the
// whole run. The bar is the size of the closing black panels in pixels. A width and height of 0
// mean that no switch-off is to be shown, though the grid was built at the real size.
struct TvStaticRecord {
    RzNamedTexture *lines;
    RzIm2DVertex quad[4];
    float amplitude;
    float duration;
    float elapsed;
    float interval;
    float longestInterval;
    float timer;
    float width;
    float height;
    float recipW;
    std::int32_t state;
    float bar;
    float restU[kGridVertices];  // each grid vertex's undisturbed u
};

// The velocity is one pixel-per-second pair for each copy of the screen.
struct WhiteoutRecord {
    float width;
    float height;
    float elapsed;
    float duration;
    float velocity[kWhiteoutCopies][2];
};

struct PanelRect {
    float x0, y0, x1, y1;
};

enum ShutterPanel { PANEL_TOP = 0, PANEL_BOTTOM = 1, PANEL_LEFT = 2, PANEL_RIGHT = 3 };

// Stage 1 opens the left and right panels, stage 2 the top and bottom ones, and stage 0 means
// done. The stage times count down to 0.
struct ShutterRecord {
    PanelRect panels[4];
    float horizontalSpeed;
    float verticalSpeed;
    float stage1Time;
    float stage2Time;
    std::int32_t panelsOn;
    std::int32_t whiteoutOn;
    std::int32_t stage;
};

// The two halves run side by side, and each clears its own flag when it is done. The alpha is kept
// as a float from 0 to 255, so that small steps per frame are not lost.
struct StaticToBlackRecord {
    float fadeDelay;
    float fadeTime;
    float rate;
    float alpha;
    std::int32_t staticOn;
    std::int32_t fadeOn;
};

struct ColourFadeRecord {
    ScreenEfxColour from;
    ScreenEfxColour to;
    float elapsed;
    float duration;
};

// Each kind has its own record because effects nest: the shutter runs the whiteout's record beside
// its own, and static-to-black runs the TV static's.
struct ScreenEfxModule {
    ScreenEfxState state;
    TvStaticRecord tv;
    WhiteoutRecord whiteout;
    ShutterRecord shutter;
    StaticToBlackRecord toBlack;
    ColourFadeRecord fade;
};
ScreenEfxModule efx;

// Nothing is masked, so each argument has to be 0 to 255; a larger one would spill into the
// channel above.
std::uint32_t EfxPack(std::uint32_t alpha, std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return alpha << 24 | red << 16 | green << 8 | blue;
}

float ScreenWidth() {
    return MainCamera && MainCamera->frameBuffer ? static_cast<float>(MainCamera->frameBuffer->width) : 0.0f;
}
float ScreenHeight() {
    return MainCamera && MainCamera->frameBuffer ? static_cast<float>(MainCamera->frameBuffer->height) : 0.0f;
}
float NearDepth() { return RzEngineInstance ? RzEngineInstance->device.zBufferNear : 0.0f; }
// Falls back to 1 without a main camera or with a near distance of 0, which avoids a division by
// zero.
float RecipNear() {
    return MainCamera && MainCamera->nearPlane > 0.0f ? 1.0f / MainCamera->nearPlane : 1.0f;
}

// A uniform value in [0, 1] from the run-time library's generator, the same
// on every platform whatever its RAND_MAX.
float EfxRandom01() { return static_cast<float>(std::rand() % 32768) / 32767.0f; }

// Places the vertex at the near plane, with the depth and reciprocal w that belong to it.
void SetVertex(RzIm2DVertex *v, float x, float y, std::uint32_t colour, float u, float vv) {
    v->x = x;
    v->y = y;
    v->z = NearDepth();
    v->recipW = RecipNear();
    v->colour = colour;
    v->u = u;
    v->v = vv;
}

// The screen-copy coordinates of a screen position (0 without a raster).
void RasterUV(float x, float y, float *u, float *v) {
    *u = 0.0f;
    *v = 0.0f;
    // ScreenToRasterUV leaves its outputs alone when it fails, so the zeros set above are what the
    // caller gets then.
    const float position[2] = {x, y};
    ScreenToRasterUV(position, u, v);
}

// A quad (x0, y0), (x0, y1), (x1, y0), (x1, y1) as a four-vertex strip.
void SetQuad(RzIm2DVertex *v, float x0, float y0, float x1, float y1, std::uint32_t colour) {
    // The order left top, left bottom, right top, right bottom makes two triangles of a strip.
    // Texture coordinates start at 0, and a caller that draws with a texture sets them afterwards.
    SetVertex(&v[0], x0, y0, colour, 0.0f, 0.0f);
    SetVertex(&v[1], x0, y1, colour, 0.0f, 0.0f);
    SetVertex(&v[2], x1, y0, colour, 0.0f, 0.0f);
    SetVertex(&v[3], x1, y1, colour, 0.0f, 0.0f);
}

// A quad over the whole screen sampling the screen copy at its corners.
void SetScreenQuad(RzIm2DVertex *v, float w, float h, std::uint32_t colour) {
    SetQuad(v, 0.0f, 0.0f, w, h, colour);
    for (int i = 0; i < 4; ++i) {
        RasterUV(v[i].x, v[i].y, &v[i].u, &v[i].v);
    }
}

void EfxDraw(const RzIm2DVertex *vertices, std::int32_t count) {
    if (count > 0 && RzEngineInstance && RzEngineInstance->device.im2DPrimitive) {
        RzEngineInstance->device.im2DPrimitive(RZ_PRIMITIVE_TRIANGLE_STRIP, vertices, count);
    }
}

void PlayEffectSound(const char *name) { PlaySoundByName(name, nullptr, kSoundGain, 0); }

void ZeroState() { std::memset(&efx.state, 0, sizeof efx.state); }

// The common start rule: refused when the running effect outranks the new
// priority; otherwise the running effect's end callback runs (once: it is
// taken off the state first).
bool TakeOver(std::int32_t priority) {
    // An equal priority is enough to replace the running effect; only a strictly higher one holds
    // out. With priority 5 running, a start at 5 gets in and one at 4 is refused.
    if (efx.state.kind != SCREEN_EFX_NONE && efx.state.priority > priority) {
        return false;
    }
    void (*end)(void *) = efx.state.end;
    void *endData = efx.state.endData;
    efx.state.end = nullptr;
    efx.state.endData = nullptr;
    if (end) {
        end(endData);
    }
    return true;
}

// Makes a started effect the running one: what the state holds beside the
// vertices. A nested start (the shutter's whiteout, static-to-black's
// static) is overridden by the outer start's call.
void SetRunning(ScreenEfxKind kind, TextureChoice texture, std::int32_t priority, void *data, int (*update)(void *),
                void (*render)(void *), void (*end)(void *), void *endData) {
    efx.state.kind = kind;
    efx.state.textureChoice = texture;
    efx.state.priority = priority;
    efx.state.data = data;
    efx.state.update = update;
    efx.state.render = render;
    efx.state.end = end;
    efx.state.endData = endData;
}

// Clears the pointer after the release, so calling it again does nothing.
void ReleaseTvLines() {
    if (efx.tv.lines) {
        RzNamedTextureRelease(efx.tv.lines);
        efx.tv.lines = nullptr;
    }
}

// ---- TV static -------------------------------------------------------------

void BuildCollapseBars(float bar) {
    // Vertices 0 to 3 are the top bar and 4 to 7 the bottom one. They overwrite the start of the
    // grid, so the vertex count has to drop to 4 with them.
    const float w = efx.tv.width;
    const float h = efx.tv.height;
    SetQuad(&efx.state.vertices[0], 0.0f, 0.0f, w, bar, 0xFF000000u);
    SetQuad(&efx.state.vertices[4], 0.0f, h - bar, w, h, 0xFF000000u);
}

// Vertices 8 to 11 are the left panel and 12 to 15 the right one, after the two collapse bars.
void BuildSidePanels(float width) {
    const float w = efx.tv.width;
    const float h = efx.tv.height;
    SetQuad(&efx.state.vertices[8], 0.0f, 0.0f, width, h, 0xFF000000u);
    SetQuad(&efx.state.vertices[12], w - width, 0.0f, w, h, 0xFF000000u);
}

// Band i's vertex pairs run left to right in even bands and right to left in
// odd ones, so that each band starts where the one above ended and the grid
// is one unbroken strip.
void BuildGrid(float w, float h) {
    RzIm2DVertex *v = efx.state.vertices;
    for (int band = 0; band < kGridBands; ++band) {
        // A band's bottom and the next band's top come from the same expression, so they match
        // exactly and leave no seam. The last band takes h itself, to be free of rounding.
        const float top = band * h / kGridBands;
        const float bottom = band == kGridBands - 1 ? h : (band + 1) * h / kGridBands;
        for (int step = 0; step < kGridColumns; ++step) {
            // At the turn from one band to the next the strip stays at the same x, so the
            // triangles joining them have no area and do not show.
            const int k = band % 2 == 0 ? step : kGridColumns - 1 - step;
            const float x = k == kGridColumns - 1 ? w : k * w / (kGridColumns - 1);
            for (int edge = 0; edge < 2; ++edge) {
                const float y = edge == 0 ? top : bottom;
                float u, vv;
                RasterUV(x, y, &u, &vv);
                SetVertex(v, x, y, 0xFFFFFFFFu, u, vv);
                // The undisturbed u is kept because TearGrid overwrites the vertex's own; offsets
                // taken from this copy do not add up from frame to frame.
                efx.tv.restU[v - efx.state.vertices] = u;
                ++v;
            }
        }
    }
}

void LoadTvLines(float w, float h) {
    // Drops the texture of an earlier run first, so restarting does not leave a reference behind.
    ReleaseTvLines();
    efx.tv.lines = RzNamedTextureLoad("tv_lines", nullptr);
    float uMax = 0.0f;
    float vMax = 0.0f;
    const RzDeviceRaster *raster = efx.tv.lines ? efx.tv.lines->raster : nullptr;
    // The texture repeats across the screen at about its own pixel size: 640 pixels over a 64
    // pixel wide raster give a uMax of 10 - 2 = 8. Without a raster both limits stay 0.
    if (raster && raster->width > 0 && raster->height > 0) {
        uMax = w / raster->width - 2.0f;
        vMax = h / raster->height - 2.0f;
    }
    const std::uint32_t colour = EfxPack(15, 80, 85, 0);
    RzIm2DVertex *q = efx.tv.quad;
    SetVertex(&q[0], 0.0f, 0.0f, colour, 0.0f, 0.0f);
    SetVertex(&q[1], 0.0f, h, colour, 0.0f, vMax);
    SetVertex(&q[2], w, 0.0f, colour, uMax, 0.0f);
    SetVertex(&q[3], w, h, colour, uMax, vMax);
}

void RestoreGridU() {
    for (int i = 0; i < kGridVertices; ++i) {
        efx.state.vertices[i].u = efx.tv.restU[i];
    }
}

// Gives each of the 20 horizontal edges of the 19 bands a random sideways shift of the texture.
// The vertices stay where they are and only u changes, so the picture tears while the grid still
// covers the screen.
void TearGrid() {
    const float a = efx.tv.amplitude;
    float edges[kGridBands + 1];
    for (float &e : edges) {
        // The shift lies between -320 and 320 times the amplitude, in units of u: an amplitude of
        // 0.001 moves an edge by at most 0.32 of the screen's width.
        e = (EfxRandom01() * a - a / 2.0f) * 640.0f;
    }
    for (int i = 0; i < kGridVertices; ++i) {
        const int band = i / (kGridColumns * 2);
        // Even vertices are on a band's top edge and odd ones on its bottom edge. Vertex 41 is in
        // band 1 and takes edge 2, which the top of band 2 shares, so the picture stays joined
        // across bands.
        const int edge = band + (i % 2);
        float u = efx.tv.restU[i] + edges[edge];
        // Keeps u inside the screen copy, so a strong shift smears the border column instead of
        // leaving the texture.
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        efx.state.vertices[i].u = u;
    }
}

// Picks what follows the static. Without a switch-off it goes straight to TV_SHRINK, whose test
// fails at once for a width of 0, so the next update ends the effect. Otherwise it starts the
// collapse.
int EndOfStatic() {
    TvStaticRecord &tv = efx.tv;
    if (tv.width == 0.0f && tv.height == 0.0f) {
        tv.state = TV_SHRINK;
        return 1;
    }
    // From here the vertices are plain black bars, so the main draw must stop sampling the screen
    // copy.
    efx.state.textureChoice = TEXTURE_NONE;
    tv.state = TV_COLLAPSE;
    BuildCollapseBars(0.0f);
    efx.state.vertexCount = 4;
    PlayEffectSound("TV Out");
    return 1;
}

// Advances the TV static by one frame, and returns 0 once it is over. StaticToBlackUpdate also
// calls it with the same record, so it goes by the data it is given and not by the state's kind.
int TvStaticUpdate(void *data) {
    TvStaticRecord &tv = *static_cast<TvStaticRecord *>(data);
    tv.timer += FrameTime;
    tv.elapsed += FrameTime;
    const float halfHeight = tv.height / 2.0f - 2.0f;
    switch (tv.state) {
    case TV_QUIET:
        // A start with the switch-off alone begins here with elapsed already at the duration, so
        // its first update goes straight to the collapse.
        if (tv.elapsed >= tv.duration) {
            return EndOfStatic();
        }
        if (tv.timer >= tv.interval) {
            tv.timer = 0.0f;
            tv.state = TV_STATIC;
            // Each burst and each pause gets a new random length between 0 and longestInterval.
            tv.interval = EfxRandom01() * tv.longestInterval;
            PlayEffectSound("Static test");
        }
        return 1;
    case TV_STATIC:
        if (tv.timer >= tv.interval) {
            tv.timer = 0.0f;
            tv.state = TV_QUIET;
            tv.interval = EfxRandom01() * tv.longestInterval;
            // Puts the picture straight for the pause; otherwise the last tear would stay on
            // screen.
            RestoreGridU();
            // The duration is checked when a burst ends, not during it, so the static may overrun
            // by part of an interval.
            return tv.elapsed >= tv.duration ? EndOfStatic() : 1;
        }
        TearGrid();
        return 1;
    case TV_COLLAPSE:
        // Grows by 20 pixels per update, whatever the frame time. On a screen 480 high halfHeight
        // is 238: eleven updates reach 220, and the twelfth gives 240 and moves on to TV_SHRINK.
        tv.bar += 20.0f;
        efx.state.vertexCount = 4;
        if (tv.bar < halfHeight) {
            BuildCollapseBars(tv.bar);
            return 1;
        }
        // The bar is used again for the width of the side panels, so it starts over at 0.
        tv.bar = 0.0f;
        tv.state = TV_SHRINK;
        BuildCollapseBars(halfHeight);
        BuildSidePanels(0.0f);
        return 1;
    case TV_SHRINK:
        // The side panels eat the remaining line from both ends, 40 pixels per update: 640 pixels
        // are closed after eight updates, and the ninth ends the effect.
        if (tv.width / 2.0f > tv.bar) {
            tv.bar += 40.0f;
            efx.state.vertexCount = 4;
            BuildCollapseBars(halfHeight);
            BuildSidePanels(tv.bar);
            return 1;
        }
        tv.bar = 0.0f;
        tv.state = TV_IDLE;
        ReleaseTvLines();
        // Only a switch-off that was shown turns the effects' render off and blackens the
        // background; a static without one leaves the picture as it was.
        if (tv.width != 0.0f && tv.height != 0.0f) {
            WorldMessagesInit();
            SendGameEvent(&WorldMessages().screenEfxRenderOff, nullptr);
            std::uint32_t black = 0;
            SendGameEvent(GameEventIdFromName(&black, "ClearBackgroundBlack"), nullptr);
        }
        return 0;
    default:
        return 1;
    }
}

void TvStaticRender(void *data) {
    TvStaticRecord &tv = *static_cast<TvStaticRecord *>(data);
    // In a run without the switch-off TV_SHRINK lasts one update and no bars were built, so
    // vertices 4 to 15 still belong to the grid and must not be drawn as panels.
    const bool switchOff = tv.width != 0.0f && tv.height != 0.0f;
    if (tv.state == TV_STATIC) {
        void *raster = nullptr;
        RzRenderStateGet(RZ_RS_TEXTURE_RASTER, &raster);
        const RzInt32 address = RzRenderStateGetInt(RZ_RS_TEXTURE_ADDRESS);
        const RzInt32 alpha = RzRenderStateGetInt(RZ_RS_VERTEX_ALPHA);
        RzRenderStateSet(RZ_RS_TEXTURE_RASTER, tv.lines ? tv.lines->raster : nullptr);
        // The lines' coordinates go past 1 to repeat the texture, while the main draw uses clamp.
        // The changed states are put back at the end of this branch.
        RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, RZ_TEXTURE_ADDRESS_WRAP);
        RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
        EfxDraw(tv.quad, 4);
        RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, alpha);
        RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, address);
        RzRenderStateSet(RZ_RS_TEXTURE_RASTER, raster);
    } else if ((tv.state == TV_COLLAPSE || tv.state == TV_SHRINK) && switchOff) {
        RzRenderStateSet(RZ_RS_TEXTURE_RASTER, nullptr);
        // The main draw has already drawn the top bar as vertices 0 to 3; what is left is the
        // bottom bar and, while shrinking, the side panels.
        EfxDraw(&efx.state.vertices[4], 4);
        if (tv.state == TV_SHRINK) {
            EfxDraw(&efx.state.vertices[8], 4);
            EfxDraw(&efx.state.vertices[12], 4);
        }
    }
}

// ---- whiteout --------------------------------------------------------------

const float kWhiteoutOffsets[kWhiteoutCopies][2] = {
    {-24.87652f, 11.370113f}, {-11.061272f, 6.730453f}, {-10.524463f, -16.364883f},
    {25.984913f, 15.766117f}, {-22.158665f, -5.71605f},
};

int WhiteoutUpdate(void *data) {
    WhiteoutRecord &w = *static_cast<WhiteoutRecord *>(data);
    w.elapsed += FrameTime;
    // The last step is not taken, as the effect ends here. With a duration of 0 or less that is
    // the first update.
    if (w.elapsed >= w.duration) {
        return 0;
    }
    for (int i = 0; i < kWhiteoutCopies; ++i) {
        for (int k = 0; k < 4; ++k) {
            RzIm2DVertex &v = efx.state.vertices[i * 4 + k];
            // Moves each quad back toward the screen's own position, which it would reach as the
            // duration runs out. The texture coordinates stay, so the shifted pictures slide
            // together.
            v.x += w.velocity[i][0] * FrameTime;
            v.y += w.velocity[i][1] * FrameTime;
        }
    }
    return 1;
}

// Starts at copy 1 because the main draw has already drawn copy 0.
void WhiteoutRender(void *) {
    for (int i = 1; i < kWhiteoutCopies; ++i) {
        EfxDraw(&efx.state.vertices[i * 4], 4);
    }
}

// ---- shutter ---------------------------------------------------------------

void BuildShutterPanels() {
    for (int i = 0; i < 4; ++i) {
        const PanelRect &r = efx.shutter.panels[i];
        SetQuad(&efx.state.vertices[kShutterFirstVertex + i * 4], r.x0, r.y0, r.x1, r.y1, 0xFF000000u);
    }
}

// One stage of the shutter: a pair of panels, each shrinking toward its
// outer edge by the speed over the frame. True once the stage's time is
// over, with both panels gone.
bool SlidePanels(float *lowEdge, float lowEnd, float *highEdge, float highEnd, float speed, float *timeLeft) {
    *lowEdge -= speed * FrameTime;
    *highEdge += speed * FrameTime;
    *timeLeft -= FrameTime;
    // The edges are set to their exact ends when the time is up, so rounding or a long frame
    // leaves neither a sliver nor a panel turned inside out.
    if (*timeLeft <= 0.0f) {
        *lowEdge = lowEnd;
        *highEdge = highEnd;
        return true;
    }
    return false;
}

int ShutterUpdate(void *data) {
    ShutterRecord &s = *static_cast<ShutterRecord *>(data);
    // The whiteout moves vertices 0 to 19 through its own record. Once it returns 0 it is not
    // updated again, even if the panels are still opening.
    if (s.whiteoutOn) {
        s.whiteoutOn = WhiteoutUpdate(&efx.whiteout);
    }
    PanelRect *p = s.panels;
    // The stages run one after the other, and time left over from the first is not carried into
    // the second. A stage time of 0 or less is over on its first update.
    if (s.stage == 1) {
        if (SlidePanels(&p[PANEL_LEFT].x1, p[PANEL_LEFT].x0, &p[PANEL_RIGHT].x0, p[PANEL_RIGHT].x1,
                        s.horizontalSpeed, &s.stage1Time)) {
            s.stage = 2;
        }
    } else if (s.stage == 2) {
        if (SlidePanels(&p[PANEL_TOP].y1, p[PANEL_TOP].y0, &p[PANEL_BOTTOM].y0, p[PANEL_BOTTOM].y1,
                        s.verticalSpeed, &s.stage2Time)) {
            s.stage = 0;
            s.panelsOn = 0;
        }
    }
    // The quads are rebuilt from the rectangles on every update, so the rectangles are the only
    // place where the panels' positions are kept.
    BuildShutterPanels();
    // The effect lasts as long as the longer of its two parts: with stages of 0.5 seconds each and
    // a whiteout of 2 seconds it runs for about 2.
    return s.whiteoutOn || s.panelsOn ? 1 : 0;
}

void ShutterRender(void *) {
    WhiteoutRender(nullptr);
    for (int i = 1; i < kWhiteoutCopies; ++i) {
        EfxDraw(&efx.state.vertices[i * 4], 4);
    }
    // The panels need no texture, so that their black vertex colour is what shows.
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, nullptr);
    for (int i = 0; i < 4; ++i) {
        EfxDraw(&efx.state.vertices[kShutterFirstVertex + i * 4], 4);
    }
}

// ---- static to black and colour fade ----------------------------------------

int StaticToBlackUpdate(void *data) {
    StaticToBlackRecord &r = *static_cast<StaticToBlackRecord *>(data);
    // The static is updated here by hand, because the state's update and data belong to
    // static-to-black.
    if (r.staticOn) {
        r.staticOn = TvStaticUpdate(&efx.tv);
    }
    if (r.fadeOn) {
        if (r.fadeDelay > 0.0f) {
            r.fadeDelay -= FrameTime;
        } else {
            // Read before the time is counted down, so one more step is taken after the time has
            // run out. That step brings the alpha to 255, where the clamp holds it, before the
            // fade stops.
            const bool last = r.fadeTime <= 0.0f;
            // A fade time of 0 or less goes to black at once.
            r.alpha = r.rate > 0.0f ? r.alpha + FrameTime * r.rate : 255.0f;
            r.alpha = r.alpha < 0.0f ? 0.0f : (r.alpha > 255.0f ? 255.0f : r.alpha);
            // Only the alpha byte is set; red, green and blue stay 0, which makes the overlay
            // black.
            const std::uint32_t colour = static_cast<std::uint32_t>(r.alpha) << 24;
            for (RzIm2DVertex &v : efx.state.overlay) {
                v.colour = colour;
            }
            r.fadeTime -= FrameTime;
            if (last) {
                r.fadeOn = 0;
            }
        }
    }
    return r.staticOn || r.fadeOn ? 1 : 0;
}

// Drawn after the main draw, so the black lies over the static's grid.
void DrawOverlayQuad(void *) {
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, nullptr);
    EfxDraw(efx.state.overlay, 4);
}

int ColourFadeUpdate(void *data) {
    ColourFadeRecord &f = *static_cast<ColourFadeRecord *>(data);
    // A duration of 0 or less has no middle: over at once.
    if (f.duration <= 0.0f || f.elapsed > f.duration) {
        return 0;
    }
    // With the test above, t stays between 0 and 1, so each channel lies between its two ends and
    // fits its byte. From 0 to 200 at t = 0.25 gives 50.
    const float t = f.elapsed / f.duration;
    auto channel = [t](std::uint8_t from, std::uint8_t to) {
        return static_cast<std::uint32_t>(from + (static_cast<float>(to) - from) * t);
    };
    const std::uint32_t colour = EfxPack(channel(f.from.alpha, f.to.alpha), channel(f.from.red, f.to.red),
                                      channel(f.from.green, f.to.green), channel(f.from.blue, f.to.blue));
    for (int i = 0; i < 4; ++i) {
        efx.state.vertices[i].colour = colour;
    }
    // Counted after the colour is set, so the first update writes the start colour itself.
    f.elapsed += FrameTime;
    return 1;
}

// The states the main draw changes, saved before and put back after.
const RzRenderStateId kEfxSavedStates[] = {
    RZ_RS_CULL_MODE,   RZ_RS_TEXTURE_FILTER,    RZ_RS_FOG_ENABLE,      RZ_RS_DEPTH_TEST,  RZ_RS_DEPTH_WRITE,
    RZ_RS_SOURCE_BLEND, RZ_RS_DESTINATION_BLEND, RZ_RS_TEXTURE_ADDRESS, RZ_RS_VERTEX_ALPHA,
};
constexpr int kEfxSavedStateCount = sizeof kEfxSavedStates / sizeof kEfxSavedStates[0];

// Saves the render states, sets those for blended 2D drawing, draws the state's vertices and then
// whatever the render callback adds, and puts the states back. It has to run between the camera's
// start and finish of rendering.
void DrawEffect() {
    RzInt32 saved[kEfxSavedStateCount];
    for (int i = 0; i < kEfxSavedStateCount; ++i) {
        RzInt32 value = 0;
        const bool read = RzRenderStateGet(kEfxSavedStates[i], &value);
        // A state that cannot be read is put back as 0, except the texture address, which goes
        // back to wrap.
        saved[i] = read ? value : (kEfxSavedStates[i] == RZ_RS_TEXTURE_ADDRESS ? RZ_TEXTURE_ADDRESS_WRAP : 0);
    }
    // The raster is a pointer and does not fit the integer array, so it is saved and restored
    // apart from the rest.
    void *savedRaster = nullptr;
    RzRenderStateGet(RZ_RS_TEXTURE_RASTER, &savedRaster);
    RzDeviceRaster *raster = nullptr;
    if (efx.state.textureChoice == TEXTURE_SCREEN) {
        raster = GetScreenRaster(0);
    } else if (efx.state.textureChoice == TEXTURE_SCREEN_SECOND) {
        // The screen copy keeps one raster only, so this is null and the
        // flash draws an untextured quad at its alpha.
        raster = GetScreenRaster(1);
    }
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, raster);
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_POINT);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, RZ_TEXTURE_ADDRESS_CLAMP);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    // The grid's odd bands run right to left and so wind the other way round; with culling on,
    // half of the bands could vanish.
    RzRenderStateSetInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
    // The main draw goes first, so the callback's quads lie on top of it.
    EfxDraw(efx.state.vertices, efx.state.vertexCount);
    if (efx.state.render) {
        efx.state.render(efx.state.data);
    }
    for (int i = 0; i < kEfxSavedStateCount; ++i) {
        RzRenderStateSetInt(kEfxSavedStates[i], saved[i]);
    }
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, savedRaster);
}

} // namespace

int ScreenEfxStartTvStatic(float jitter, float longestInterval, float duration, void (*end)(void *), void *data,
                           int mode, int priority) {
    // Without a mode bit there is neither static nor switch-off to show.
    if ((mode & (TV_STATIC_SWITCH_OFF | TV_STATIC_STATIC)) == 0 || !TakeOver(priority)) {
        return 0;
    }
    // The grid, the lines and the record all use this one size, so a later change of the raster
    // does not reach a running effect.
    const float w = ScreenWidth();
    const float h = ScreenHeight();
    efx.state.vertexCount = 0;
    BuildGrid(w, h);
    efx.state.vertexCount = kGridVertices;
    LoadTvLines(w, h);
    TvStaticRecord &tv = efx.tv;
    tv.amplitude = jitter;
    tv.duration = duration;
    tv.longestInterval = longestInterval;
    tv.elapsed = 0.0f;
    tv.timer = 0.0f;
    tv.bar = 0.0f;
    tv.interval = EfxRandom01() * longestInterval;
    tv.width = w;
    tv.height = h;
    tv.recipW = RecipNear();
    if ((mode & TV_STATIC_STATIC) == 0) {
        tv.state = TV_QUIET;
        // Marks the static as already over, so the first update goes to the switch-off.
        tv.elapsed = duration;
    } else {
        tv.state = TV_STATIC;
        if ((mode & TV_STATIC_SWITCH_OFF) == 0) {
            // Cleared only now, after the grid and the lines were built from the real size. The
            // zeros tell EndOfStatic and TvStaticRender that there is no switch-off.
            tv.width = 0.0f;
            tv.height = 0.0f;
        }
    }
    SetRunning(SCREEN_EFX_TV_STATIC, TEXTURE_SCREEN, priority, &tv, TvStaticUpdate, TvStaticRender, end, data);
    return 1;
}

int ScreenEfxStartFlash(int alpha, int priority) {
    // A running flash refuses a second one at any priority, and that is tested first so that
    // TakeOver does not touch the state.
    if (efx.state.kind == SCREEN_EFX_FLASH || !TakeOver(priority)) {
        return 0;
    }
    ZeroState();
    // Only the low byte counts: an alpha of 300 becomes 44.
    const std::uint32_t a = static_cast<std::uint32_t>(alpha) & 0xFFu;
    SetScreenQuad(efx.state.vertices, ScreenWidth(), ScreenHeight(), a << 24 | 0xFFFFFFu);
    efx.state.vertexCount = 4;
    // Has neither update nor end callback, so it stays until ScreenEfxStopFlash or another
    // effect's start.
    SetRunning(SCREEN_EFX_FLASH, TEXTURE_SCREEN_SECOND, priority, nullptr, nullptr, nullptr, nullptr, nullptr);
    return 1;
}

// The data pointer works as the owner's key: only the caller that started the static with the same
// non-null data can stop it. The end callback is not run, and the lines texture stays held until
// the next start or ScreenEfxReleaseTexture.
void ScreenEfxStopTvStatic(const void *data) {
    if (efx.state.kind == SCREEN_EFX_TV_STATIC && data && efx.state.endData == data) {
        ZeroState();
    }
}

void ScreenEfxStopFlash() {
    if (efx.state.kind == SCREEN_EFX_FLASH) {
        ZeroState();
    }
}

// Lays five half transparent copies of the screen, each shifted by a few pixels, and lets them
// drift together over the duration.
int ScreenEfxStartWhiteout(float duration, int priority) {
    if (!TakeOver(priority)) {
        return 0;
    }
    ZeroState();
    std::memset(&efx.whiteout, 0, sizeof efx.whiteout);
    const float w = ScreenWidth();
    const float h = ScreenHeight();
    for (int i = 0; i < kWhiteoutCopies; ++i) {
        const float dx = kWhiteoutOffsets[i][0];
        const float dy = kWhiteoutOffsets[i][1];
        RzIm2DVertex *q = &efx.state.vertices[i * 4];
        SetQuad(q, dx, dy, w + dx, h + dy, 0x80FFFFFFu);
        // Vertices 1 and 3 are the bottom corners, 2 and 3 the right ones. Each copy shows the
        // whole picture, whatever its shift.
        q[1].v = q[3].v = 1.0f;
        q[2].u = q[3].u = 1.0f;
        // The speed that undoes the shift in exactly the duration: a shift of 10 pixels over 2
        // seconds gives -5 pixels per second. A duration of 0 or less gives no speed instead of a
        // division by zero.
        efx.whiteout.velocity[i][0] = duration > 0.0f ? -dx / duration : 0.0f;
        efx.whiteout.velocity[i][1] = duration > 0.0f ? -dy / duration : 0.0f;
    }
    efx.whiteout.width = w;
    efx.whiteout.height = h;
    efx.whiteout.duration = duration;
    efx.state.vertexCount = 4;
    SetRunning(SCREEN_EFX_WHITEOUT, TEXTURE_SCREEN, priority, &efx.whiteout, WhiteoutUpdate, WhiteoutRender, nullptr,
               nullptr);
    return 1;
}

void ScreenEfxStopWhiteout() {
    if (efx.state.kind == SCREEN_EFX_WHITEOUT) {
        ZeroState();
        std::memset(&efx.whiteout, 0, sizeof efx.whiteout);
    }
}

// The times a and b are the two panel stages, and c is the whiteout beneath them.
int ScreenEfxStartShutter(float a, float b, float c, void (*end)(void *), void *data, int priority) {
    if (!TakeOver(priority)) {
        return 0;
    }
    ZeroState();
    std::memset(&efx.shutter, 0, sizeof efx.shutter);
    // Priority 0 is enough because ZeroState has just cleared the running kind. The nested start
    // clears the state again and makes the whiteout the running effect, so the panels and
    // SetRunning have to come after it.
    ScreenEfxStartWhiteout(c, 0);
    const float w = ScreenWidth();
    const float h = ScreenHeight();
    ShutterRecord &s = efx.shutter;
    // On a screen 480 high the top panel ends at 238 and the bottom one begins at 242. The left
    // and right panels cover this gap at first, so stage 1 uncovers a thin line from the middle
    // outward and stage 2 opens it up and down.
    s.panels[PANEL_TOP] = {0.0f, 0.0f, w, h / 2.0f - 2.0f};
    s.panels[PANEL_BOTTOM] = {0.0f, h / 2.0f + 2.0f, w, h};
    s.panels[PANEL_LEFT] = {0.0f, 0.0f, w / 2.0f, h};
    s.panels[PANEL_RIGHT] = {w / 2.0f, 0.0f, w, h};
    // Each side panel is half the width and has to be gone after a seconds: 640 pixels and 0.5
    // seconds give 640 pixels per second, or 320 in the stage.
    s.horizontalSpeed = a > 0.0f ? w / (2.0f * a) : 0.0f;
    s.verticalSpeed = b > 0.0f ? (h / 2.0f - 2.0f) / b : 0.0f;
    s.stage1Time = a;
    s.stage2Time = b;
    s.panelsOn = 1;
    s.whiteoutOn = 1;
    s.stage = 1;
    BuildShutterPanels();
    efx.state.vertexCount = 4;
    SetRunning(SCREEN_EFX_SHUTTER, TEXTURE_SCREEN, priority, &s, ShutterUpdate, ShutterRender, end, data);
    return 1;
}

int ScreenEfxStartStaticToBlack(float jitter, float longestInterval, float duration, float fadeDelay,
                                float fadeTime, void (*end)(void *), void *data, int priority) {
    if (!TakeOver(priority)) {
        return 0;
    }
    ZeroState();
    std::memset(&efx.toBlack, 0, sizeof efx.toBlack);
    // Asks for static without the switch-off, so its end sends no events and leaves the grid in
    // place under the fade. Its end callback is null, as the outer effect has its own.
    ScreenEfxStartTvStatic(jitter, longestInterval, duration, nullptr, nullptr, TV_STATIC_STATIC, 0);
    // Must come after ZeroState, which clears the overlay too. It starts fully transparent and is
    // made opaque step by step.
    SetQuad(efx.state.overlay, 0.0f, 0.0f, ScreenWidth(), ScreenHeight(), 0u);
    StaticToBlackRecord &r = efx.toBlack;
    r.fadeDelay = fadeDelay;
    r.fadeTime = fadeTime;
    // In alpha steps per second: a fade of 2 seconds gives 127.5. A rate of 0 is the sign for
    // going to black at once.
    r.rate = fadeTime > 0.0f ? 255.0f / fadeTime : 0.0f;
    r.alpha = 0.0f;
    r.staticOn = 1;
    r.fadeOn = 1;
    // The static's grid stays the vertices, drawn on the screen copy.
    SetRunning(SCREEN_EFX_STATIC_TO_BLACK, TEXTURE_SCREEN, priority, &r, StaticToBlackUpdate, DrawOverlayQuad, end,
               data);
    return 1;
}

int ScreenEfxStartColourFade(ScreenEfxColour from, ScreenEfxColour to, float duration, void (*end)(void *),
                             void *data, int priority) {
    if (!TakeOver(priority)) {
        return 0;
    }
    ZeroState();
    efx.fade = {from, to, 0.0f, duration};
    SetQuad(efx.state.vertices, 0.0f, 0.0f, ScreenWidth(), ScreenHeight(),
            EfxPack(from.alpha, from.red, from.green, from.blue));
    efx.state.vertexCount = 4;
    SetRunning(SCREEN_EFX_COLOUR_FADE, TEXTURE_NONE, priority, &efx.fade, ColourFadeUpdate, nullptr, end, data);
    return 1;
}

// Wipes the records along with the state and runs no end callback. The lines pointer is cleared
// without a release, so a texture still held has to be let go through ScreenEfxReleaseTexture
// first.
void ScreenEfxReset() { std::memset(&efx, 0, sizeof efx); }

void ScreenEfxReleaseTexture() { ReleaseTvLines(); }

void ScreenEfxRender(RzCamera *camera) {
    // Returns before the update too, so without a camera a running effect stands still instead of
    // running out unseen.
    if (efx.state.vertexCount == 0 || !camera) {
        return;
    }
    if (RzCameraStartRender(camera)) {
        DrawEffect();
        RzCameraFinishRender(camera);
    }
    // Updated after the draw, so the first frame shows the effect as its start built it. The
    // update runs even when the camera could not start rendering, so the effect still comes to its
    // end.
    if (efx.state.update && efx.state.update(efx.state.data) == 0) {
        // Cleared before the callback, so that an effect it starts survives.
        void (*end)(void *) = efx.state.end;
        void *endData = efx.state.endData;
        ZeroState();
        if (end) {
            end(endData);
        }
    }
}

std::int32_t ScreenEfxCurrentKind() { return efx.state.kind; }
