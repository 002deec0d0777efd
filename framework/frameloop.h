// The frame: a tick of at most a sixtieth of a second, which sends the mode's
// tick event, runs the deferred list work and deletes the entities that
// asked to die, between the game systems' tick steps; then the render step,
// which broadcasts "iMsgDoRender" with the main camera. Also the three modes,
// the framework's start and stop, and the game start, stop, level unload and
// level start, each with the game systems' steps (gamesystem.h).
#ifndef FRAMELOOP_H
#define FRAMELOOP_H

#include <cstdint>

#include "messageref.h"

struct RzBspWorld;
struct RzCamera;

enum GameModeKind : std::int32_t { GAME_MODE_RUNNING = 0, GAME_MODE_PAUSED = 1, GAME_MODE_FROZEN = 2 };

extern float FrameTime;               // seconds of the current tick (1/60 at start)
extern float SlowMotionTimer;         // seconds of slow motion left
extern std::uint32_t TickElapsedMs;   // unclamped gap of the current tick
extern std::uint32_t FrameCounter;    // ticks so far, +1 per tick (wraps)
extern std::int32_t GameMode;         // GameModeKind
extern std::int32_t GamePausedFlag;   // 1 after SetPausedMode, 0 after SetRunningMode
extern std::int32_t ScreenshotRequested;
extern RzCamera *MainCamera;          // the camera every frame renders through
extern RzBspWorld *MainWorld;         // the world game code and collision queries use
extern RzBspWorld *CurrentWorld;      // the world objects created from packets go into
extern RzBspWorld *ExampleRenderWorld; // the world an FPSRender chose (command 1); cleared on unload

// The clock the tick reads and the sleep it waits with; GetTimeMs and SleepMs
// unless a test replaces them.
extern std::uint32_t (*TickClock)();
extern void (*TickSleep)(std::uint32_t milliseconds);
// The tick clock's reading the current tick started at (taken when the
// running mode began, before the first tick): a stamp that moves with the
// game's ticks and costs no read of the clock.
std::uint32_t TickTimeMs();

extern CMessageRef MsgDoRender;
extern CMessageRef MsgPreClumpDestroy;  // "iMsgPreCClumpPtrDestroy", data the clump's frame
extern CMessageRef MsgAfterLevelLoad;

void SetRunningMode();
void SetPausedMode();
void SetFrozenMode();
void EnableTick(bool on);
void EnableRender(bool on);
bool TickEnabled();
bool RenderEnabled();

// TickFrame, RenderFrame, the light-box reset.
void RunFrame();
// One tick: waits until 1/60 s passed since the last, clamps the step to
// 1/15 s, applies slow motion (× 0.35), sends the mode's game event, flushes
// the deferred list operations and deletes the handlers that asked to die.
void TickFrame();
// Broadcasts "iMsgDoRender" with the main camera (nothing while the render
// step is off or there is no main camera).
void RenderFrame();

// Broadcasts unless the reference is unregistered.
void BroadcastIfRegistered(const CMessageRef &ref, void *data);

void RegisterModeMessages();
void UnregisterModeMessages();
void PurgeModeMessages();
void UnregisterRenderMessages();

// Starts the message system, the mode and render messages and the level
// stream handler. False when something could not be made; what was started
// is stopped again then.
bool StartFramework();
// Deletes every handler and entity and stops what StartFramework started.
void StopFramework();

// Game start (after the engine starts): the game systems' start steps
// (framework/gamesystem.h); false when one of them failed. Game stop: their
// stop steps.
bool StartGameSystems();
void StopGameSystems();
// Level unload and level start: the framework's own work and, between its
// stages, the game systems' steps at the unload and start hooks.
void OnLevelUnload();
void OnLevelStarted();
// The overlay pass that world renderers end with: when the camera's render
// begins, the game systems' overlay steps (the batched 3D of the frame) run
// with the camera and its frame's matrix and inverse, and the render ends.
// Nothing for null.
void RenderFrameOverlay(RzCamera *camera);
// Sends the events of the "BOOTPOINTS" text resource, each with its matrix.
void ReadBootPoints();

#endif
