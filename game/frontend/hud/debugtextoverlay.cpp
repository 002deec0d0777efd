/*
 * Texts gathered during a frame wait in one character buffer, each as a cursor escape followed by
 * its words, and a single draw call puts the whole buffer on screen. One overlay object exists
 * between create and destroy. Within a frame, Print must come before DebugTextOverlayRenderFrame,
 * which flushes the buffer and then clears it.
 */
#include "debugtextoverlay.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "barendst.h"
#include "frameloop.h"
#include "gameoptions.h"

namespace {

DebugTextOverlay *theOverlay = nullptr;
float previousFrameTime = 0.0f;

} // namespace

// Print measures the queue with strlen, so it must be a terminated string from the start.
DebugTextOverlay::DebugTextOverlay() : font_(HudFontTemplate()) { queue_[0] = 0; }

DebugTextOverlay::~DebugTextOverlay() { HudFontRelease(&font_); }

void DebugTextOverlay::LoadFonts() { HudFontLoadMissing(&font_); }

void DebugTextOverlay::Print(float x, float y, const char *text) {
    if (!text) {
        return;
    }
    char entry[ENTRY_MOST + 1];
    // Adding 0.5 before the cast rounds to the nearest unit: (0.1, 0.9) becomes 64 and 431.
    std::snprintf(entry, sizeof entry, "%c%d %d:%s", HUD_TEXT_CURSOR, static_cast<int>(x * 639.0f + 0.5f),
                  static_cast<int>(y * 479.0f + 0.5f), text);
    const std::size_t used = std::strlen(queue_);
    const std::size_t length = std::strlen(entry);
    // The entry goes in when it fits with its terminator.
    if (used + length + 1 <= QUEUE_SIZE) {
        std::memcpy(queue_ + used, entry, length + 1);
    }
}

HudFont *DebugTextOverlay::Flush(RzCamera *camera) {
    for (RzNamedTexture *texture : font_.textures) {
        if (!texture) {
            return &font_;
        }
    }
    const HudPosition position = {8.0f, 8.0f, 0.0f, 1.0f};
    const HudPlacement placement = {0.0f, 0.0f, 0.0f, 1.0f};
    renderer_.DrawText(font_, nullptr, queue_, camera, position, placement, textScale, 255, 255, 255, 255,
                       RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_INVERSE_SOURCE_ALPHA, 0xFFFFFFFFu);
    return nullptr;
}

DebugTextOverlay *TheDebugTextOverlay() { return theOverlay; }

void DebugTextOverlayCreate() {
    if (!theOverlay) {
        theOverlay = new (std::nothrow) DebugTextOverlay();
        if (!theOverlay) {
            return;
        }
        theOverlay->textScale = 0.3f;
    }
    theOverlay->LoadFonts();
}

void DebugTextOverlayDestroy() {
    delete theOverlay;
    theOverlay = nullptr;
}

void DebugTextOverlayRenderFrame(RzCamera *camera) {
    const float mean = (previousFrameTime + FrameTime) * 0.5f;
    // Stored before the early return, so the first frame with an overlay already averages two
    // ticks.
    previousFrameTime = FrameTime;
    if (!theOverlay || !camera) {
        return;
    }
    // Frame times of 1/60 and 1/30 s average 0.025 s and show as FPS 40; a mean of zero would
    // divide by zero.
    if (GameOptions.showFrameRate && mean > 0.0f) {
        char text[32];
        std::snprintf(text, sizeof text, "FPS %d", static_cast<int>(std::lround(1.0f / mean)));
        theOverlay->Print(0.1f, 0.9f, text);
    }
    RzRenderStateSetInt(RZ_RS_SHADE_MODE, RZ_SHADE_GOURAUD);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    theOverlay->Flush(camera);
    // Cleared even when Flush drew nothing for want of a texture, or old texts would fill the
    // queue.
    theOverlay->Clear();
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
}
