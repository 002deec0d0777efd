// Engine start and stop on the main window: boot with a 16 MB resource
// arena, the animation toolkit and the engine plug-ins, open, video-mode
// choice, start, picture formats, gamma ramp, default world and main camera,
// 2D toolkit, framework and game systems. A failed start undoes exactly the
// steps it completed.
#ifndef ENGINESTART_H
#define ENGINESTART_H

#include <cstdint>

struct RzAllocatorTable;
struct RzCamera;

struct EngineStartParams {
    bool (*preStart)();            // null or called after boot; false fails the start
    std::int32_t width;            // client size of the main window
    std::int32_t height;
    std::int32_t depth;            // 32
    std::int32_t flags;            // bit 0: full screen (exclusive mode) wanted
    std::int32_t zBufferDepth;     // 16
    void *window;                  // what the driver's open takes (a pointer to the window handle)
    const RzAllocatorTable *memory;  // null: the C library
    // true: the driver installed before stays and the plug-ins' Direct3D
    // sides are not attached (tests on a fake driver).
    bool keepInstalledDriver;
};

// The stages StartEngine went through, for tests.
enum EngineStartStage : std::int32_t {
    ENGINE_STAGE_NONE,
    ENGINE_STAGE_BOOTED,
    ENGINE_STAGE_OPENED,
    ENGINE_STAGE_STARTED,
    ENGINE_STAGE_RUNNING,
};

bool StartEngine(const EngineStartParams &params);
void StopEngine();
EngineStartStage EngineStage();

// Chooses the video mode that scores best for the wanted size, depth and
// flags (ties: the smaller area, then the earlier mode) and selects it; an
// exclusive choice overwrites *width and *height with its size. False when
// the device lists no mode.
bool SelectVideoMode(std::int32_t *width, std::int32_t *height, std::int32_t depth, std::int32_t flags);
// The score of one mode for a request.
std::uint32_t VideoModeScore(std::int32_t modeWidth, std::int32_t modeHeight, std::int32_t modeDepth,
                             std::int32_t modeFlags, std::int32_t width, std::int32_t height, std::int32_t depth,
                             std::int32_t flags);
// Every attach call is made (with the plug-ins' device sides when asked);
// true when all succeeded.
bool AttachEnginePlugins(bool deviceSides);
// "png", "bmp" and "ras"; true when all three registered.
bool RegisterImageFormats();
// The 256 ramp entries of a gamma setting (the same for red, green, blue).
void GammaRampValues(float gamma, std::uint16_t out[256]);
// Computes the ramp and hands it to the device.
void SetGammaRamp(float gamma);
// A camera with a camera raster and a depth raster of the size, an identity
// frame, perspective, near 1, far 5000 and a 60° view; null on failure.
RzCamera *CreateCamera(std::int32_t width, std::int32_t height, std::int32_t zBufferDepth);
void DestroyCamera(RzCamera *camera);
// Clears the main camera's image to black and shows it, count times (the
// showing only with a main window).
void RenderEmptyFrames(std::int32_t count);
// Window resized: a new main camera of the new size with the old frame; a
// zero size leaves no main camera. Nothing before the engine runs.
bool ResizeMainCamera(std::int32_t width, std::int32_t height, std::int32_t zBufferDepth);

// What differs between the Windows and the other builds (os/win, os/posix).
bool EnginePlatformInstallDriver();
bool EnginePlatformAttachPlugins();
void EnginePlatformAfterOpen();
void EnginePlatformAfterStart();
void EnginePlatformSetGammaRamp(const std::uint16_t ramp[256]);
// The Direct3D device kept after the start (the gamma ramp's and the movie
// player's); null before, after the stop and without Direct3D.
void *EnginePlatformDevice();
// After the engine started: textures are read from their DDS files first
// (the driver's reader, name + ".dds") and only then by the loader the engine
// had before. Nothing without Direct3D.
void EnginePlatformInstallTextureLoader();
void EnginePlatformForgetDevice();

#endif
