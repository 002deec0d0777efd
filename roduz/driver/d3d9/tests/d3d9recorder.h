// A counting and recording hook on the driver's Direct3D 9 seam, for
// benchmarks.
//
// InstallRecorder routes the driver's Direct3D creation through a function
// that hooks the methods of the objects Direct3D hands out (the device,
// textures, surfaces, vertex and index buffers) in their shared method
// tables, so every call the program makes is seen without wrapping the
// objects: nothing changes for the driver, and the hooks cost a counter
// increment per call. What it adds:
// - per-frame counts of draws, primitives, state changes, locks by their
//   flags, render-target switches and read-backs, and the time spent inside
//   buffer locks, unlocks, draws and presents (FrameCounts);
// - the device resources alive, with their sizes (LiveResources);
// - presentation never tied to the display (every device is created and
//   reset with an immediate presentation interval);
// - the recording of one frame's calls with the data they use, and its
//   replay on a device made directly from Direct3D 9 (d3d9replay.h).
// One device at a time; the hooks are process-wide while installed.
#ifndef D3D9RECORDER_H
#define D3D9RECORDER_H

#include <d3d9.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rzd3d9rec {

// Lock kinds by their flags: discard wins over no-overwrite, which wins over
// read-only; a lock with none of the three is LOCK_PLAIN.
enum LockKind { LOCK_DISCARD, LOCK_NO_OVERWRITE, LOCK_READ_ONLY, LOCK_PLAIN, LOCK_KINDS };
const char *LockKindName(int kind);
LockKind LockKindOf(DWORD flags);

// Resource kinds the device creates.
enum ResourceKind { RES_TEXTURE, RES_CUBE_TEXTURE, RES_VERTEX_BUFFER, RES_INDEX_BUFFER, RES_RENDER_TARGET,
                    RES_DEPTH_STENCIL, RES_OFFSCREEN_SURFACE, RES_KINDS };
const char *ResourceKindName(int kind);

struct FrameCounts {
    long draws = 0;       // every Draw*Primitive* call
    // Draws made with a combination of states no draw used before on this
    // device (an estimate of where the renderer builds a shader or pipeline
    // for the first time; see DrawStateHash in d3d9recorder.cpp).
    long newDrawStates = 0;
    long primitives = 0;  // primitives those calls drew
    // State changes, all Set* calls that are not render targets, by kind.
    long renderStates = 0;
    long samplerStates = 0;
    long stageStates = 0;
    long textures = 0;
    long transforms = 0;
    long shaders = 0;    // vertex declarations, FVFs, vertex and pixel shaders
    long constants = 0;  // shader constant uploads
    long streams = 0;    // stream sources and indices
    long otherStates = 0;  // viewport, material, lights, scissor, clip planes, palettes
    // Of those, the calls that set the value the device already held (the
    // last value sent through the seam since the device was made or reset):
    // work a state cache could have skipped.
    long repeatedRenderStates = 0;
    long repeatedSamplerStates = 0;
    long repeatedStageStates = 0;
    long repeatedTextures = 0;
    long repeatedTransforms = 0;
    long repeatedShaders = 0;  // declarations, FVFs and shaders
    long repeatedStreams = 0;  // stream sources and indices
    long repeatedOther = 0;    // viewports and materials
    long textureLocks[LOCK_KINDS] = {};  // surface, texture and cube-face locks
    long bufferLocks[LOCK_KINDS] = {};   // vertex and index buffer locks
    long bufferLocksPastEnd = 0;  // buffer locks asking for bytes beyond the buffer's end
    long renderTargetSwitches = 0;  // SetRenderTarget, SetDepthStencilSurface
    long readBacks = 0;   // GetRenderTargetData, GetFrontBufferData
    long copies = 0;      // StretchRect, UpdateSurface, UpdateTexture, ColorFill
    long clears = 0;
    long presents = 0;
    long resets = 0;
    long creates = 0;     // resources created
    long createsByKind[RES_KINDS] = {};  // the same by ResourceKind
    long shadersCreated = 0;     // vertex and pixel shaders and vertex declarations made
    // Wall time spent inside device calls, in milliseconds: where the
    // program waits for the renderer. Buffer locks by the buffer's pool
    // (D3DPOOL_DEFAULT, MANAGED, SYSTEMMEM, SCRATCH).
    double bufferLockMs[4] = {};
    double bufferLockKindMs[LOCK_KINDS] = {};  // the same by the locks' flags
    double bufferUnlockMs = 0;
    double drawMs = 0;
    double presentMs = 0;
    double createMs = 0;  // inside the calls that make resources, shaders and declarations
    double textureLockMs = 0;  // inside texture, cube-face and surface locks
    // Inside render-target and depth switches, scene begin and end, clears,
    // copies and read-backs.
    double targetMs = 0;
    // The longest single buffer lock: its time and what it locked (vertex or
    // index buffer, pool, flags, bytes asked), the lock most likely waiting
    // for the renderer.
    double longestBufferLockMs = 0;
    std::string longestBufferLock;

    long StateChanges() const {
        return renderStates + samplerStates + stageStates + textures + transforms + shaders + constants + streams +
               otherStates;
    }
    long RepeatedStates() const {
        return repeatedRenderStates + repeatedSamplerStates + repeatedStageStates + repeatedTextures +
               repeatedTransforms + repeatedShaders + repeatedStreams + repeatedOther;
    }
};

struct ResourceTotal {
    long count = 0;
    std::uint64_t bytes = 0;  // data bytes the resource holds (all mip levels and faces)
};
struct ResourceTotals {
    // By kind and pool (D3DPOOL_DEFAULT, MANAGED, SYSTEMMEM, SCRATCH).
    ResourceTotal byKind[RES_KINDS][4];
    // The largest live resources, biggest first.
    struct Big {
        ResourceKind kind;
        D3DPOOL pool;
        std::uint64_t bytes;
        std::string what;  // size and format
    };
    std::vector<Big> largest;
    std::uint64_t Bytes() const;
    long Count() const;
};

// Data bytes of a width × height level in the format (0 for unknown ones).
std::uint64_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height);

// Routes the driver's Direct3D creation through the recorder (counts reset).
void InstallRecorder();
// Plain creation again, every method table restored (devices made from then
// on, or before the install, are not seen).
void RemoveRecorder();

FrameCounts &Counts();
void ResetCounts();
// The device resources alive now; `largest` keeps up to `keep` entries.
ResourceTotals LiveResources(std::size_t keep = 8);

// One frame's calls with their data, for the replay (d3d9replay.h).
struct Recording;
// Records the calls from now until StopRecording, capturing the content of
// every resource they use the first time they use it.
void StartRecording();
// The recording (null when none was started). `skipped` names the calls
// seen that the replay cannot repeat, with their counts.
std::shared_ptr<Recording> StopRecording(std::string *skipped);

}  // namespace rzd3d9rec

#endif
