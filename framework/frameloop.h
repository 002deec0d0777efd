// The frame: a tick paced to at most 60 per second (the game event of the
// current mode, deferred list work, deferred entity deletion, the audio
// passes) and a render step (the framework message "iMsgDoRender" with the
// main camera). Also the three modes, the framework's start and stop, and the
// hooks of game start, game stop, level unload and level start.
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

// The clock the tick reads; GetTimeMs unless a test replaces it.
extern std::uint32_t (*TickClock)();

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
// The overlay pass the world renderers run after their own: everything
// queued in the immediate-mode 3D batcher, drawn through the camera (its
// frame's matrix and that matrix's inverse). Nothing for a null camera or
// one whose render pass does not begin; the pass ends on every path on
// which it began.
void RenderFrameOverlay(RzCamera *camera);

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

// Game start hook (after the engine starts): false when the sound layer
// failed. Game stop hook.
bool StartGameSystems();
void StopGameSystems();
// Level unload and level start hooks.
void OnLevelUnload();
void OnLevelStarted();
// Sends the events of the "BOOTPOINTS" text resource, each with its matrix.
void ReadBootPoints();

#endif
