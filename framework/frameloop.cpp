/*
 * Runs the frame: waits for the time step, sends the current mode's tick event, carries out
 * deferred deletions, draws and presents. The mode setters choose which event the tick sends, and
 * FrameTime carries the step to the behaviours. It also starts and stops the framework and game
 * systems, and takes a level through its start and unload. RegisterModeMessages must run before a
 * mode is set, because it looks up the event ids the setters copy.
 */
#include "frameloop.h"

#include <cstdlib>
#include <cstring>

#include "appshell.h"
#include "bacamera.h"
#include "baframe.h"
#include "barendst.h"
#include "commandhandler.h"
#include "envmap.h"
#include "fwclock.h"
#include "fwmath.h"
#include "fwos.h"
#include "fwtext.h"
#include "gameevents.h"
#include "gamesystem.h"
#include "leveltexturedictionaries.h"
#include "levelstreamhandler.h"
#include "message.h"
#include "batexdict.h"
#include "plcore/bamatrix.h"
#include "plcore/baresour.h"
#include "resourcelist.h"
#include "screenshot.h"
#include "uitexture.h"

float FrameTime = 1.0f / 60.0f;
float SlowMotionTimer = 0.0f;
std::uint32_t TickElapsedMs = 0;
std::uint32_t FrameCounter = 0;
std::int32_t GameMode = GAME_MODE_RUNNING;
std::int32_t GamePausedFlag = 0;
std::int32_t ScreenshotRequested = 0;
RzCamera *MainCamera = nullptr;
RzBspWorld *MainWorld = nullptr;
RzBspWorld *CurrentWorld = nullptr;
RzBspWorld *ExampleRenderWorld = nullptr;
// TickFrame's wait ends only when this clock moves on, so a replacement must advance between
// calls.
std::uint32_t (*TickClock)() = GetTimeMs;
void (*TickSleep)(std::uint32_t milliseconds) = SleepMs;

CMessageRef MsgDoRender;
CMessageRef MsgPreClumpDestroy;
CMessageRef MsgAfterLevelLoad;

namespace {

// 16 ms gives 0.016, just short of this; 17 ms gives 0.017 and passes.
const float kMinStep = 0.016666668f;
// The first whole millisecond count that makes a step of kMinStep.
const std::uint32_t kMinStepMs = 17;
const float kMaxStep = 0.06666667f;
const float kSlowMotionScale = 0.35f;

std::uint32_t lastTickMs = 0;
bool tickEnabled = true;
bool renderEnabled = true;
// The event TickFrame sends: a copy of runTickId or pausedTickId, or 0 when frozen.
std::uint32_t tickEventId = 0;
std::uint32_t runTickId = 0;
std::uint32_t pausedTickId = 0;
std::uint32_t cleanUpLevelId = 0;
std::uint32_t afterLevelLoadId = 0;
std::uint32_t directorsCameraOnId = 0;
std::uint32_t directorsCameraOffId = 0;
CLevelStreamHandler *streamHandler = nullptr;

CMessageRef msgResizeCameraRasters;
CMessageRef msgSetRunningMode;
CMessageRef msgSetPausedMode;
CMessageRef msgSetFrozenMode;
CMessageRef msgRender;
CMessageRef msgDoRenderDirectorsCamera;

} // namespace

void BroadcastIfRegistered(const CMessageRef &ref, void *data) {
    if (ref.IsRegistered()) {
        BroadcastMessage(ref, data);
    }
}

void SetRunningMode() {
    BroadcastIfRegistered(msgSetRunningMode, nullptr);
    tickEventId = runTickId;
    GameMode = GAME_MODE_RUNNING;
    GamePausedFlag = 0;
    // Measures the next step from here, so time spent before the switch does not count in it.
    lastTickMs = TickClock();
}

void SetPausedMode() {
    BroadcastIfRegistered(msgSetPausedMode, nullptr);
    tickEventId = pausedTickId;
    GameMode = GAME_MODE_PAUSED;
    GamePausedFlag = 1;
}

void SetFrozenMode() {
    BroadcastIfRegistered(msgSetFrozenMode, nullptr);
    // No tick event belongs to this mode, but TickFrame still runs its hooks and the deferred
    // deletions.
    tickEventId = 0;
    GameMode = GAME_MODE_FROZEN;
}

std::uint32_t TickTimeMs() { return lastTickMs; }

void EnableTick(bool on) { tickEnabled = on; }
void EnableRender(bool on) { renderEnabled = on; }
bool TickEnabled() { return tickEnabled; }
bool RenderEnabled() { return renderEnabled; }

void TickFrame() {
    if (!tickEnabled) {
        return;
    }
    // Waits for the step: asleep for all but the last millisecond of it, so
    // the wait leaves the processor to the renderer and the audio threads,
    // then on the clock until the step is due.
    std::uint32_t now;
    for (;;) {
        now = TickClock();
        // Unsigned subtraction stays right when the clock wraps: from 0xFFFFFFFB to 5 is 10 ms.
        TickElapsedMs = now - lastTickMs;
        FrameTime = static_cast<float>(TickElapsedMs) * 0.001f;
        if (FrameTime >= kMinStep) {
            break;
        }
        // With 5 ms gone it sleeps 17 - 1 - 5 = 11 ms, up to 16. From 16 on there is no sleep, and
        // the loop reads the clock until 17.
        if (TickElapsedMs + 1 < kMinStepMs) {
            TickSleep(kMinStepMs - 1 - TickElapsedMs);
        }
    }
    // A long stall counts as one limited step: after 200 ms FrameTime is about 0.067, while
    // TickElapsedMs still says 200.
    if (FrameTime > kMaxStep) {
        FrameTime = kMaxStep;
    }
    // The timer runs down by the unscaled step: 0.02 s takes 0.02 off it and leaves a FrameTime of
    // 0.007. The hook gets a copy of what is left, which can be below zero on the last slow tick.
    if (SlowMotionTimer > 0.0f) {
        SlowMotionTimer -= FrameTime;
        FrameTime *= kSlowMotionScale;
        float left = SlowMotionTimer;
        RunGameHook(GAME_HOOK_SLOW_MOTION, &left);
    }
    // Uses the time read in the loop, so the work done in this tick counts towards the next step.
    // It is set before the event, so a handler that calls SetRunningMode can still restart the
    // step.
    lastTickMs = now;
    ++FrameCounter;
    RunGameHook(GAME_HOOK_TICK_BEGIN);
    SendGameEvent(&tickEventId, nullptr);
    // Deletion waits until the tick event has gone out, so a behaviour that asks to go is not
    // destroyed while handling it.
    ProcessDeferredListOps();
    DeleteHandlersOfMessage(MsgDeleteEntity);
    RunGameHook(GAME_HOOK_TICK_END);
}

void RenderFrame() {
    if (!renderEnabled || !MainCamera) {
        return;
    }
    // Every frame's behaviours start from the same states: linear filtering
    // on the first stage, alpha blending of source alpha over the rest.
    if (RzCameraStartRender(MainCamera)) {
        OsResetFrameStates();
        RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
        RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
        RzCameraFinishRender(MainCamera);
    }
    BroadcastIfRegistered(MsgDoRender, MainCamera);
    if (ScreenshotRequested) {
        ScreenshotBeforeShow();
    }
    // Shows the camera's image in the main window (which also moves the
    // engine's resource arena on a frame).
    if (MainWindow) {
        RzCameraPresent(MainCamera, MainWindow, 1);
    }
}

void RunFrame() {
    TickFrame();
    RenderFrame();
    RunGameHook(GAME_HOOK_FRAME_END);
    // A requested screenshot shows the frame just presented; the request is
    // used up whatever happens, so it never repeats.
    if (ScreenshotRequested) {
        TakeScreenshot();
    }
    ScreenshotRequested = 0;
}

void RegisterModeMessages() {
    msgSetRunningMode.Register("iMsgSetRunningMode", nullptr);
    msgSetPausedMode.Register("iMsgSetPausedMode", nullptr);
    msgSetFrozenMode.Register("iMsgSetFrozenMode", nullptr);
    // Looked up only while still 0; UnregisterModeMessages leaves the ids alone, so a later start
    // reuses them.
    if (runTickId == 0) {
        GameEventIdFromName(&runTickId, "RunTick");
    }
    if (pausedTickId == 0) {
        GameEventIdFromName(&pausedTickId, "PausedTick");
    }
    GameEventIdFromName(&cleanUpLevelId, "CleanUpLevel");
}

void UnregisterModeMessages() {
    msgSetRunningMode.Unregister();
    msgSetPausedMode.Unregister();
    msgSetFrozenMode.Unregister();
}

void PurgeModeMessages() {
    PurgePendingUnlinks(msgSetRunningMode);
    PurgePendingUnlinks(msgSetPausedMode);
    PurgePendingUnlinks(msgSetFrozenMode);
}

void UnregisterRenderMessages() {
    MsgDoRender.Unregister();
    msgDoRenderDirectorsCamera.Unregister();
    msgRender.Unregister();
}

bool StartFramework() {
    if (!StartMessageSystem(0, 0)) {
        return false;
    }
    msgResizeCameraRasters.Register("iMsgResizeCameraRasters", nullptr);
    MsgPreClumpDestroy.Register("iMsgPreCClumpPtrDestroy", "RzFrame*");
    RegisterModeMessages();
    // Has to follow RegisterModeMessages, or tickEventId would copy a runTickId that is still 0.
    SetRunningMode();
    streamHandler = CLevelStreamHandler::Create();
    if (!streamHandler) {
        // StopFramework must therefore cope with a partial start: streamHandler is null here and
        // the render messages are not yet registered.
        StopFramework();
        return false;
    }
    MsgDoRender.Register("iMsgDoRender", nullptr);
    msgRender.Register("render", "RzCamera*");
    msgDoRenderDirectorsCamera.Register("iMsgDoRenderDirectorsCamera", nullptr);
    GameEventIdFromName(&directorsCameraOnId, "iMsg_SetEnableDirectorsCamera");
    GameEventIdFromName(&directorsCameraOffId, "iMsg_SetDisableDirectorsCamera");
    return true;
}

void StopFramework() {
    DeleteHandlersOfMessage(MsgFindEventHandler);
    // Entities go before the message system stops, since destructors such as FPSTriggerOnce's
    // still unlink and unregister messages.
    DeleteAllEntities();
    delete streamHandler;
    streamHandler = nullptr;
    UnregisterModeMessages();
    UnregisterRenderMessages();
    MsgPreClumpDestroy.Unregister();
    DeleteAllEntities();
    msgResizeCameraRasters.Unregister();
    DestroyGameEventNodePool();
    StopMessageSystem();
    // Nothing is drawn after the framework stops: the environment maps'
    // default frame goes with it, and the interface pictures kept for reuse.
    EnvMapReleaseDefaultFrame();
    ReleaseUiTextures();
}

bool StartGameSystems() {
    // Registered before the start hook, so what starts there can already link to it;
    // StopGameSystems undoes the two in reverse.
    MsgAfterLevelLoad.Register("iMsgAfterLevelLoad", nullptr);
    SeedGameRandom();
    return RunGameHook(GAME_HOOK_START);
}

void StopGameSystems() {
    RunGameHook(GAME_HOOK_STOP);
    MsgAfterLevelLoad.Unregister();
}

void OnLevelUnload() {
    // Sent before any list is torn down, so behaviours can still reach the
    // objects they hold when they drop them.
    SendGameEvent(&cleanUpLevelId, nullptr);
    RunGameHook(GAME_HOOK_LEVEL_UNLOAD);
    ProcessDeferredListOps();
    ClearGameEventRegistry();
    // The last hook to run before the level's texture dictionaries are deleted.
    RunGameHook(GAME_HOOK_LEVEL_UNLOAD_LATE);
    DeleteLevelTextureDictionaries();
    ReleaseUnusedUiTextures();
    PurgeModeMessages();
    RunGameHook(GAME_HOOK_LEVEL_UNLOAD_LAST);
    RzArenaEmpty();
}

void OnLevelStarted() {
    ReadBootPoints();
    RunGameHook(GAME_HOOK_LEVEL_START_EARLY);
    // The news goes out twice: as a message to linked handlers, then as a game event of the same
    // name.
    BroadcastIfRegistered(MsgAfterLevelLoad, nullptr);
    if (afterLevelLoadId == 0) {
        GameEventIdFromName(&afterLevelLoadId, "iMsgAfterLevelLoad");
    }
    SendGameEvent(&afterLevelLoadId, nullptr);
    RzTextureDictionaryMakeCurrent(nullptr);
    RunGameHook(GAME_HOOK_LEVEL_START);
}

void RenderFrameOverlay(RzCamera *camera) {
    if (!camera || !RzCameraStartRender(camera)) {
        return;
    }
    // The pass points at matrices that are valid only during the hook; both stay null for a camera
    // without a frame.
    OverlayPass pass = {camera, nullptr, nullptr};
    RzAffineMatrix inverse;
    if (RzFrame *frame = RzCameraFrame(camera)) {
        const RzAffineMatrix *world = RzFrameWorldMatrix(frame);
        RzAffineMatrixInverse(&inverse, world);
        pass.inverse = &inverse;
        pass.matrix = world;
    }
    RunGameHook(GAME_HOOK_OVERLAY, &pass);
    RzCameraFinishRender(camera);
}

// Reads records of a name, twelve numbers (right, up, at, position) and four words, and sends the
// event named by the second word with the matrix as data. The name and the other words are read
// only to step past them.
void ReadBootPoints() {
    std::int32_t size = 0;
    const char *text = static_cast<const char *>(FindResourceByName("BOOTPOINTS", nullptr, nullptr, &size));
    if (!text) {
        return;
    }
    // A "TEXT" resource holds its bytes without a NUL: tokenise a terminated
    // copy.
    const std::size_t length = size > 0 ? static_cast<std::size_t>(size) : 0;
    // A size of zero or less becomes an empty string, with one byte for the NUL.
    char *copy = static_cast<char *>(MemAlloc(length + 1));
    if (!copy) {
        return;
    }
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    const char *cursor = copy;
    for (;;) {
        char name[TEXT_WORD_BUFFER];
        char word[TEXT_WORD_BUFFER];
        char eventName[TEXT_WORD_BUFFER];
        TextSkipWhitespace(&cursor);
        if (!TextReadWord(&cursor, name)) {
            break;
        }
        float v[12];
        bool complete = true;
        for (float &f : v) {
            TextSkipWhitespace(&cursor);
            if (!TextReadFloat(&cursor, &f)) {
                complete = false;
                break;
            }
        }
        // A record with too few numbers ends the reading, but events of earlier records have
        // already been sent.
        if (!complete) {
            break;
        }
        // Four words follow: the second names the event; a record whose
        // third is missing ends the reading.
        eventName[0] = '\0';
        TextSkipWhitespace(&cursor);
        TextReadWord(&cursor, word);
        TextSkipWhitespace(&cursor);
        TextReadWord(&cursor, eventName);
        TextSkipWhitespace(&cursor);
        if (!TextReadWord(&cursor, word)) {
            break;
        }
        TextSkipWhitespace(&cursor);
        // The result is not tested, so the last record may lack its fourth word.
        TextReadWord(&cursor, word);
        RzAffineMatrix m;
        std::memset(&m, 0, sizeof m);
        m.right = {v[0], v[1], v[2]};
        m.up = {v[3], v[4], v[5]};
        m.at = {v[6], v[7], v[8]};
        m.pos = {v[9], v[10], v[11]};
        RzAffineMatrixRenormalise(&m, &m);
        RzAffineMatrixMarkChanged(&m);
        std::uint32_t id = 0;
        GameEventIdFromName(&id, eventName);
        // The matrix is a local of this pass through the loop, so a receiver that needs it later
        // must copy it.
        SendGameEvent(&id, &m);
    }
    MemFree(copy);
}
