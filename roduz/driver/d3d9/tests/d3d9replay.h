// The replay of one recorded frame (d3d9recorder.h) on a device made
// directly from Direct3D 9, with no engine code: the limit of what drawing
// that frame's content costs through Direct3D on this renderer.
#ifndef D3D9REPLAY_H
#define D3D9REPLAY_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9recorder.h"

namespace rzd3d9rec {

struct ReplayResult {
    bool ok = false;
    std::string error;           // what failed when not ok
    std::vector<double> frameMs;  // each replayed frame's time
    long callsPerFrame = 0;
    long failedCalls = 0;        // calls Direct3D refused, over all frames
    long resources = 0;          // resources made for the replay
    unsigned long long resourceBytes = 0;  // their captured content
    double createMs = 0;         // making the device and the resources, filled
    // The back buffer after the last frame, 0xAARRGGBB words row by row,
    // when asked for (empty when it could not be read).
    std::vector<std::uint32_t> backBuffer;
};

// The device's back buffer (A8R8G8B8 or X8R8G8B8), row by row; empty when it
// could not be read.
std::vector<std::uint32_t> ReadBackBufferOf(IDirect3DDevice9 *device);

// Makes a device on `window` as the recording's device was made (its
// creation flags and presentation, with an immediate interval), makes every
// recorded resource with its captured content, sets the device's recorded
// starting state once, then runs the frame's calls `frames` times, timing
// each run. Everything is released before it returns. The recorder must be
// removed first (its hooks would count the replay's calls).
// With `readBack`, the back buffer is read after the last frame.
ReplayResult ReplayRecording(const Recording &recording, HWND window, int frames, bool readBack = false);

}  // namespace rzd3d9rec

#endif
