// The replay of one recorded frame (d3d9recorder.h) on a device made
// directly from Direct3D 9, with no engine code: the limit of what drawing
// that frame's content costs through Direct3D on this renderer.
#ifndef D3D9REPLAY_H
#define D3D9REPLAY_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "d3d9recorder.h"

namespace rzd3d9rec {

struct ReplayResult {
    bool ok = false;
    std::string error;           // what failed when not ok
    std::vector<double> frameMs;  // each replayed frame's time
    // The process's processor time (all its threads) over the timed frames
    // after the first, in milliseconds: steadier than their wall time on a
    // machine busy with other work.
    double laterFramesCpuMs = 0;
    long callsPerFrame = 0;
    long failedCalls = 0;        // calls Direct3D refused, over all frames
    long resources = 0;          // resources made for the replay
    unsigned long long resourceBytes = 0;  // their captured content
    double createMs = 0;         // making the device and the resources, filled
    // The first frame's calls and then the wait until the renderer has
    // finished them: the first picture done, not only asked for.
    double firstFrameDoneMs = 0;
    // With `profile`: the calls that make the renderer draw (draws, clears,
    // copies, the present) in one more frame, each timed alone until the
    // renderer finished it, in the frame's order.
    struct CallCost {
        std::size_t call;  // its index in the frame
        double ms;
        std::string what;  // the call and the states it drew with
    };
    std::vector<CallCost> costs;
    // With `countPixels` (or `profile`): each draw of the frame with the
    // pixels it asked the renderer for, from occlusion queries in two more
    // frames: one with the depth, stencil and alpha tests off (what its
    // primitives cover in their target, which the renderer rasterizes) and
    // one as recorded (what passed the tests and was written). A draw that
    // covers pixels and writes none was drawn unseen.
    struct DrawPixels {
        std::size_t call;  // its index in the frame
        std::uint32_t primitives = 0;
        long covered = -1;  // -1: the renderer could not count
        long drawn = -1;
        bool blended = false;  // alpha blending on: each pixel reads the target too
        bool intoBackBuffer = true;
        int target = -1;       // the render target's resource, -1 the back buffer the frame began on
        long targetPixels = 0;  // its width x height (0: unknown)
        std::string what;  // the call and the states it drew with
    };
    std::vector<DrawPixels> draws;
    // The back buffer after the last frame, 0xAARRGGBB words row by row,
    // when asked for (empty when it could not be read).
    std::vector<std::uint32_t> backBuffer;
};

// Waits until the renderer has carried out every call made on the device so
// far (an event query issued now and polled with a flush, sleeping
// `sleepMs` between polls); the milliseconds waited, or -1 when the device
// has no event queries.
double WaitForRenderer(IDirect3DDevice9 *device, DWORD sleepMs = 0);

// The device's back buffer (A8R8G8B8 or X8R8G8B8), row by row; empty when it
// could not be read.
std::vector<std::uint32_t> ReadBackBufferOf(IDirect3DDevice9 *device);

// How a recording is replayed.
struct ReplayOptions {
    int frames = 1;         // frames timed one by one (ReplayResult::frameMs)
    bool readBack = false;  // read the back buffer after the last frame
    // Run one more frame call by call, timing what each drawing call costs
    // the renderer (ReplayResult::costs).
    bool profile = false;
    // Count each draw's pixels (ReplayResult::draws).
    bool countPixels = false;
    // Then keep replaying the frame for this long (no timing kept), calling
    // `longRun` with false before the first of those frames and with true
    // after the last (the caller reads the process's memory there).
    double longMs = 0;
    std::function<void(bool end, long frames)> longRun;
};

// Makes a device on `window` as the recording's device was made (its
// creation flags and presentation, with an immediate interval), makes every
// recorded resource with its captured content, sets the device's recorded
// starting state once, then runs the frame's calls as the options ask.
// Everything is released before it returns. The recorder must be removed
// first (its hooks would count the replay's calls).
ReplayResult ReplayRecording(const Recording &recording, HWND window, const ReplayOptions &options);
// The same with `frames` timed frames and, with `readBack`, the back buffer
// read after the last.
ReplayResult ReplayRecording(const Recording &recording, HWND window, int frames, bool readBack = false);

// The processor time all the process's threads have used (the caller's and
// the renderer's), in milliseconds; 0 when the system does not say. On a
// machine busy with other work it moves far less than the wall clock.
double ProcessCpuMs();

}  // namespace rzd3d9rec

#endif
