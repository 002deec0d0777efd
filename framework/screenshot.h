// Screenshots: the frame the main camera showed, written as the next free
// "screenshotN.bmp" in the current directory.
#ifndef SCREENSHOT_H
#define SCREENSHOT_H

struct RzCamera;
struct RzPixelImage;

// The platform side of the engine start sets these; null (no screenshots)
// where there is none. Each gives a new 32-bit image of the camera raster's
// size that the caller deletes, or null.
// The screen under the camera's raster after the show; null also when the
// front buffer cannot be read back (its copy came out empty).
extern RzPixelImage *(*GrabFrontBufferHook)(RzCamera *camera);
// The camera's finished back buffer, taken before the show.
extern RzPixelImage *(*GrabBackBufferHook)(RzCamera *camera);

// Called by the render step before it shows a frame whose screenshot was
// asked for: keeps the back buffer for when the screen cannot be read.
void ScreenshotBeforeShow();
// Writes the shown frame of MainCamera (the screen's copy, else the back
// buffer kept before the show) as "screenshot" + N + ".bmp" with the first N
// from the run's counter on whose file does not exist yet, so shots of
// earlier runs are kept; the counter moves past it. False (no file, counter
// unchanged) without a main camera or a picture, or when the file cannot be
// written.
bool TakeScreenshot();

#endif
