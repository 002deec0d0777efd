/*
 * Saves the main camera's picture in two steps around the show of a frame. ScreenshotBeforeShow
 * keeps a copy of the back buffer; TakeScreenshot then prefers the screen's copy and falls back on
 * the kept one.
 */
#include "screenshot.h"

#include <cstdio>

#include "baimage.h"
#include "frameloop.h"
#include "plcore/bafsys.h"

RzPixelImage *(*GrabFrontBufferHook)(RzCamera *camera) = nullptr;
RzPixelImage *(*GrabBackBufferHook)(RzCamera *camera) = nullptr;

namespace {
int screenshotCounter = 0;
RzPixelImage *backBuffer = nullptr;  // kept by ScreenshotBeforeShow for the next shot
} // namespace

void ScreenshotBeforeShow() {
    if (backBuffer) {
        RzPixelImageDelete(backBuffer);
        backBuffer = nullptr;
    }
    if (MainCamera && GrabBackBufferHook) {
        backBuffer = GrabBackBufferHook(MainCamera);
    }
}

bool TakeScreenshot() {
    RzPixelImage *image = MainCamera && GrabFrontBufferHook ? GrabFrontBufferHook(MainCamera) : nullptr;
    if (image) {
        if (backBuffer) {
            RzPixelImageDelete(backBuffer);
        }
    } else {
        image = backBuffer;
    }
    // The kept picture is now either deleted or owned by image. Clearing the pointer prevents a
    // second delete and keeps an old frame out of a later shot.
    backBuffer = nullptr;
    if (!image) {
        return false;
    }
    char name[32];
    int n = screenshotCounter;
    // With the counter at 0 and files 0 and 1 present, n stops at 2; a successful write sets the
    // counter to 3.
    for (;; ++n) {
        std::snprintf(name, sizeof name, "screenshot%d.bmp", n);
        if (!RzFileExists(name)) {
            break;
        }
    }
    const bool written = RzPixelImageSaveFile(image, name) != nullptr;
    RzPixelImageDelete(image);
    if (written) {
        screenshotCounter = n + 1;
    }
    return written;
}
