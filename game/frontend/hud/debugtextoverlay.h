// The debug text overlay of a level: texts queued at positions given as
// fractions of the screen during a frame and drawn after the world render
// (the frame-rate display "FPS %d"). Made with its fonts at every level
// start, removed at every level unload.
#ifndef DEBUGTEXTOVERLAY_H
#define DEBUGTEXTOVERLAY_H

#include <cstddef>

#include "hudfont.h"
#include "hudrenderer.h"

struct RzCamera;

class DebugTextOverlay {
public:
    enum : std::size_t { QUEUE_SIZE = 2048, ENTRY_MOST = 1023 };

    DebugTextOverlay();
    ~DebugTextOverlay();
    DebugTextOverlay(const DebugTextOverlay &) = delete;
    DebugTextOverlay &operator=(const DebugTextOverlay &) = delete;

    // "falpha", "fpunc" and "pc_euro"; the overlay holds one reference each.
    void LoadFonts();
    // Queues the text at (x, y) in fractions of the screen (0-1): a cursor
    // escape to the point in virtual units, then the text (cut at 1023
    // characters). An entry that does not fit in the queue is dropped.
    void Print(float x, float y, const char *text);
    // Draws the queue: null when drawn; the font record, without drawing,
    // when one of its three textures is missing.
    HudFont *Flush(RzCamera *camera);
    void Clear() { queue_[0] = 0; }
    const char *Queue() const { return queue_; }

    float textScale = 0.4f;

private:
    HudRenderer renderer_;
    HudFont font_;
    char queue_[QUEUE_SIZE];
};

// The overlay of the running level, or null.
DebugTextOverlay *TheDebugTextOverlay();
// Makes the overlay (text scale 0.3) when there is none, and loads its fonts.
void DebugTextOverlayCreate();
void DebugTextOverlayDestroy();
// After the world render: with the options' frame-rate switch set, queues
// "FPS %d" (the rounded rate of the last two ticks) near the bottom left
// corner; then draws the queue and empties it.
void DebugTextOverlayRenderFrame(RzCamera *camera);

#endif
