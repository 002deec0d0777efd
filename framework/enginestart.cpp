/*
 * Brings the engine up in stages, keeps the main camera fitting the window while it runs, and
 * takes everything down again. StartEngine raises the stage variable after each engine step that
 * succeeds, and a failing step goes through StartFailed, which logs and hands that stage to
 * Unwind. Toolkits, framework, camera and default world are not covered by the stages, so
 * StartEngine and StopEngine release those themselves before unwinding. The held camera is the
 * owning pointer, while MainCamera is the one others draw with and may be null while a camera is
 * still held.
 */
#include "enginestart.h"

#include <cmath>
#include <cstring>

#include "materiallink.h"
#include "appshell.h"
#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "baimage.h"
#include "baraster.h"
#include "batexdict.h"
#include "batextur.h"
#include "baworld.h"
#include "bawldmod.h"
#include "camerahelpers.h"
#include "badevice.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gamesystem.h"
#include "fwsettings.h"
#include "levelmanager.h"
#include "message.h"
#include "padinput.h"
#include "resourcelist.h"
#include "rzpcollis.h"
#include "rzpdmorph.h"
#include "rzphanim.h"
#include "rzplightmap.h"
#include "rzplodatm.h"
#include "rzpmatfx.h"
#include "rzpmorph.h"
#include "rzppatch.h"
#include "rzpptank.h"
#include "rzprandom.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "rzt2d.h"
#include "rzt2danim.h"
#include "rztanim.h"
#include "rztbmp.h"
#include "rztpng.h"
#include "rztras.h"
#include "stdkey.h"
#include "systemcommands.h"

namespace {

// The last step completed, which decides how much a failed start undoes. ResizeMainCamera and
// StopEngine do nothing unless it is the running stage.
EngineStartStage stage = ENGINE_STAGE_NONE;
RzBspWorld *defaultWorld = nullptr;
RzCamera *heldCamera = nullptr;  // the main camera holder: owns the camera

const float kViewTan = 0.57735f;  // tan 30°

// Holds camera, destroying the camera held before when it differs.
void HoldCamera(RzCamera *camera) {
    // Without this test, holding the same camera again would destroy it and keep a dangling
    // pointer.
    if (camera != heldCamera) {
        DestroyCamera(heldCamera);
        heldCamera = camera;
    }
}

RzTextureDictionary *DeleteDictionary(RzTextureDictionary *dictionary, void *) {
    RzTextureDictionaryDelete(dictionary);
    return dictionary;
}

void SetPoolParameters() {
    RzFrameSetPoolParameters(50, 1);
    RzCameraSetPoolParameters(8, 1);
    RzFrameSetPoolParameters(100, 2);
    RzDeviceRasterSetPoolParameters(8, 1);
    RzClumpModelSetPoolParameters(500, 1);
    RzDrawableAtomicSetPoolParameters(20, 1);
    RzpHAnimSetSkeletonPoolParams(50, 1);
    RztAnimSetPoolParams(50, 1);
}

// Undoes the stages reached, last first.
void Unwind(EngineStartStage reached) {
    // The tests are cumulative: a start that got as far as opened skips this block, then closes
    // the device and shuts the engine down. The kept device is forgotten before the stop, so no
    // pointer to it outlives it.
    if (reached >= ENGINE_STAGE_STARTED) {
        EnginePlatformForgetDevice();
        RzEngineStopDevice();
    }
    if (reached >= ENGINE_STAGE_OPENED) {
        RzEngineCloseDevice();
    }
    if (reached >= ENGINE_STAGE_BOOTED) {
        RzEngineShutDown();
    }
    stage = ENGINE_STAGE_NONE;
}

// Says which step of the start failed, with the engine's reason, and undoes
// the stages reached. False, for the start to return.
bool StartFailed(const char *step) {
    // Logged before the unwinding, which shuts down the engine whose reason is being reported.
    LogEngineError(LOG_ERROR, step);
    Unwind(stage);
    return false;
}

} // namespace

EngineStartStage EngineStage() { return stage; }

std::uint32_t VideoModeScore(std::int32_t modeWidth, std::int32_t modeHeight, std::int32_t modeDepth,
                             std::int32_t modeFlags, std::int32_t width, std::int32_t height, std::int32_t depth,
                             std::int32_t flags) {
    // For a request of 1024 x 768 x 32 with flags 0, a non-exclusive 1920 x 1080 x 32 mode scores
    // 1 + 2 + 2 + 36 = 41. A dimension smaller than the one wanted adds nothing, a larger one 2
    // and an equal one 4.
    std::uint32_t score = 0;
    score += modeDepth == depth ? 1 : 0;
    score += modeWidth > width ? 2 : 0;
    score += modeHeight > height ? 2 : 0;
    score += modeWidth == width ? 4 : 0;
    score += modeHeight == height ? 4 : 0;
    score += (modeFlags & flags) != 0 ? 16 : 0;
    // When full screen is not wanted, 36 outweighs all that an exclusive mode can collect (1 + 4 +
    // 4 + 16 = 25), so a non-exclusive mode wins whatever its size.
    score += (modeFlags & RZ_VIDEO_MODE_EXCLUSIVE) == 0 && (flags & 1) == 0 ? 36 : 0;
    return score;
}

bool SelectVideoMode(std::int32_t *width, std::int32_t *height, std::int32_t depth, std::int32_t flags) {
    bool found = false;
    std::uint32_t bestScore = 0;
    std::int64_t bestArea = 0;
    std::int32_t bestSubSystem = 0;
    std::int32_t bestMode = 0;
    RzVideoModeRecord best = {};
    const std::int32_t subSystems = RzEngineSubSystemCount();
    for (std::int32_t s = 0; s < subSystems; ++s) {
        if (!RzEngineSelectSubSystem(s)) {
            continue;
        }
        const std::int32_t modes = RzEngineVideoModeCount();
        for (std::int32_t m = 0; m < modes; ++m) {
            RzVideoModeRecord mode;
            if (!RzEngineVideoModeDescription(&mode, m)) {
                continue;
            }
            const std::uint32_t score =
                VideoModeScore(mode.width, mode.height, mode.depth, mode.flags, *width, *height, depth, flags);
            // Widened before multiplying, so the product cannot overflow 32 bits.
            const std::int64_t area = static_cast<std::int64_t>(mode.width) * mode.height;
            // The first readable mode is taken even with score 0. After that both comparisons are
            // strict, so a full tie keeps the earlier mode.
            if (!found || score > bestScore || (score == bestScore && area < bestArea)) {
                found = true;
                bestScore = score;
                bestArea = area;
                bestSubSystem = s;
                bestMode = m;
                best = mode;
            }
        }
    }
    // The search leaves the last subsystem it tried selected, and a mode index counts within its
    // own subsystem, so the winner's subsystem must be selected again before its mode.
    if (!found || !RzEngineSelectSubSystem(bestSubSystem) || !RzEngineSelectVideoMode(bestMode)) {
        return false;
    }
    // With a non-exclusive mode the caller's size stays, since the picture then only has to fill
    // the window.
    if (best.flags & RZ_VIDEO_MODE_EXCLUSIVE) {
        *width = best.width;
        *height = best.height;
    }
    return true;
}

bool AttachEnginePlugins(bool deviceSides) {
    bool ok = true;
    // The call stands left of && so that it runs even after an earlier failure; swapping the
    // operands would skip the remaining attachments.
    ok = RzBspWorldModuleAttach() && ok;
    ok = RzpCollisAttach() && ok;
    ok = RzpMorphAttach() && ok;
    ok = RzpDMorphAttach() && ok;
    ok = RzpSkinAttach() && ok;
    ok = RzpHAnimAttach() && ok;
    ok = RzpRandomAttach() && ok;
    ok = RzpPatchAttach() && ok;
    ok = RzpMatFxAttach() && ok;
    ok = RzpPTankAttach() && ok;
    ok = RzpLightMapAttach() && ok;
    ok = RzpLodAtmAttach() && ok;
    ok = RzpUserDataAttach() && ok;
    ok = MaterialLinkPluginAttach() && ok;
    ok = AttachFrameworkExtensions() && ok;
    if (deviceSides) {
        ok = EnginePlatformAttachPlugins() && ok;
    }
    return ok;
}

bool RegisterImageFormats() {
    bool ok = true;
    // Same form as in AttachEnginePlugins: one refused format does not keep the others from being
    // registered.
    ok = RzPixelImageAddFileFormat("png", RztPngImageRead, RztPngImageWrite) && ok;
    ok = RzPixelImageAddFileFormat("bmp", RztBmpImageRead, RztBmpImageWrite) && ok;
    ok = RzPixelImageAddFileFormat("ras", RztRasImageRead, RztRasImageWrite) && ok;
    return ok;
}

void GammaRampValues(float gamma, std::uint16_t out[256]) {
    for (int i = 0; i < 256; ++i) {
        // At gamma 0, entry 128 gives 138.38 - 13.5 = 124.88, which rounds to 125 and is stored as
        // 32000. Entry 0 falls to -13.5 and is clamped to 0, and entry 255 reaches 262.18 and is
        // clamped to 255. A gamma step of 1 moves the whole line by 40.
        float v = static_cast<float>(i) * 1.0811f - 13.5f + 40.0f * gamma;
        v = v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v);
        const float whole = std::floor(v);
        // A NaN gamma passes the clamp above: it gives 0, not a cast of NaN.
        const int rounded = SaturatedFloatCast<int>(whole) + (v - whole > 0.5f ? 1 : 0);
        // The clamp keeps the level at 255 or less, so the largest result is 65280 and fits 16
        // bits.
        out[i] = static_cast<std::uint16_t>(rounded * 256);
    }
}

void SetGammaRamp(float gamma) {
    std::uint16_t ramp[256];
    GammaRampValues(gamma, ramp);
    EnginePlatformSetGammaRamp(ramp);
}

RzCamera *CreateCamera(std::int32_t width, std::int32_t height, std::int32_t zBufferDepth) {
    RzCamera *camera = RzCameraNew();
    if (!camera) {
        return nullptr;
    }
    RzFrame *frame = RzFrameNew();
    camera->frameBuffer = RzDeviceRasterNew(width, height, 0, RZ_RASTER_CAMERA);
    camera->zBuffer = RzDeviceRasterNew(width, height, zBufferDepth, RZ_RASTER_DEPTH_BUFFER);
    if (!frame || !camera->frameBuffer || !camera->zBuffer) {
        if (frame) {
            // The frame is not attached to the camera yet, so DestroyCamera would not find it; the
            // rasters that were made are freed there.
            RzFrameDelete(frame);
        }
        DestroyCamera(camera);
        return nullptr;
    }
    RzFramedObjectAttach(&camera->object, frame);
    RzCameraSetProjectionKind(camera, 1);
    RzCameraSetNearDistance(camera, 1.0f);
    RzCameraSetFarDistance(camera, 5000.0f);
    // Either size being zero would lead to a division by zero below. For 640 x 480 the extent is
    // 0.57735 by 0.57735 / 1.3333 = 0.433.
    if (height != 0 && width != 0) {
        const RzV2d window = {kViewTan, kViewTan / (static_cast<float>(width) / static_cast<float>(height))};
        RzCameraSetViewExtent(camera, &window);
    }
    return camera;
}

void DestroyCamera(RzCamera *camera) {
    if (!camera) {
        return;
    }
    // Fetched before the detach, after which the camera no longer leads to it. A camera whose
    // frame was handed on, as in ResizeMainCamera, has none here and leaves that frame alone.
    RzFrame *frame = RzCameraFrame(camera);
    if (frame) {
        RzFramedObjectAttach(&camera->object, nullptr);
        DeleteFrameIfUnused(frame);
    }
    // The rasters go before the camera, which holds the pointers to them.
    if (camera->frameBuffer) {
        RzDeviceRasterDelete(camera->frameBuffer);
        camera->frameBuffer = nullptr;
    }
    if (camera->zBuffer) {
        RzDeviceRasterDelete(camera->zBuffer);
        camera->zBuffer = nullptr;
    }
    RzCameraDelete(camera);
}

bool ResizeMainCamera(std::int32_t width, std::int32_t height, std::int32_t zBufferDepth) {
    if (stage != ENGINE_STAGE_RUNNING) {
        return true;
    }
    // The camera replaced goes only after the broadcast: sub-raster cameras
    // carved from its rasters let go of them while they still exist.
    RzCamera *replaced = nullptr;
    if (width != 0 && height != 0) {
        RzCamera *camera = CreateCamera(width, height, zBufferDepth);
        // If no new camera could be made, the held camera and MainCamera stay as they were, and
        // the broadcast below still goes out.
        if (camera) {
            // The view keeps the width the game gave it (a narrowed view
            // stays narrowed); its height follows the new shape.
            if (heldCamera) {
                SetCameraViewWindow(heldCamera->viewWindow.x, camera);
            }
            RzFrame *oldFrame = heldCamera ? RzCameraFrame(heldCamera) : nullptr;
            if (oldFrame) {
                // The old frame moves to the new camera, so the position and whatever else refers
                // to that frame carry over. Detaching it first also keeps DestroyCamera from
                // finding it on the replaced camera.
                RzFramedObjectAttach(&heldCamera->object, nullptr);
                RzFrame *newFrame = RzCameraFrame(camera);
                RzFramedObjectAttach(&camera->object, oldFrame);
                if (newFrame) {
                    RzFrameDelete(newFrame);
                }
            }
            replaced = heldCamera;
            heldCamera = camera;
            MainCamera = camera;
        }
    } else {
        // Only the public pointer is cleared. The held camera survives, so the next non-zero size
        // can still take its view width and frame.
        MainCamera = nullptr;
    }
    // 2D is drawn in front of the main camera and the toolkit keeps a plain
    // pointer to it: it follows the new camera, or is unbound while
    // minimised, so it never draws through the deleted one.
    Rzt2dDeviceSetCamera(MainCamera);
    CMessageRef resize;
    resize.Register("iMsgResizeCameraRasters", nullptr);
    BroadcastIfRegistered(resize, nullptr);
    resize.Unregister();
    // Null when nothing was replaced, which DestroyCamera accepts.
    DestroyCamera(replaced);
    return true;
}

void RenderEmptyFrames(std::int32_t count) {
    const RzRGBA black = {0, 0, 0, 0};
    // MainCamera is tested on each pass, so without one, or with a count of zero or less, nothing
    // is drawn.
    for (std::int32_t i = 0; i < count && MainCamera; ++i) {
        RzCameraClearBuffers(MainCamera, &black, RZ_CAMERA_CLEAR_IMAGE);
        if (MainWindow) {
            RzCameraPresent(MainCamera, MainWindow, 1);
        }
    }
}

bool StartEngine(const EngineStartParams &params) {
    if (stage != ENGINE_STAGE_NONE) {
        LogPrintf(LOG_ERROR, "engine start: the engine is started already");
        return false;
    }
    ReadInputBindings(InputBindings);
    std::int32_t language = 0;
    ReadLanguageSetting(&language);
    // A setting outside 1 to 4 falls back to 0; 5, for example, gives 0.
    LanguageIndex = language >= 1 && language <= 4 ? language : 0;
    SetPoolParameters();
    if (!params.keepInstalledDriver && !EnginePlatformInstallDriver()) {
        return StartFailed("engine start: the platform's driver did not install");
    }
    if (!RzEngineBoot(params.memory, 0, 0x1000000)) {
        return StartFailed("engine start: the engine did not boot");
    }
    // Raised right after the boot, so that a failure from here on also shuts the engine down.
    stage = ENGINE_STAGE_BOOTED;
    if (params.preStart && !params.preStart()) {
        return StartFailed("engine start: the pre-start step refused");
    }
    if (!RztAnimAttach() || !AttachEnginePlugins(!params.keepInstalledDriver)) {
        return StartFailed("engine start: a plug-in did not attach");
    }
    // The game's own data on engine objects. A refused registration leaves
    // that record out (its users see null); the engine still opens.
    RunGameHook(GAME_HOOK_ATTACH);
    if (!RzEngineOpenDevice(params.window)) {
        return StartFailed("engine start: the device did not open");
    }
    stage = ENGINE_STAGE_OPENED;
    // The platform's own driver settings and caches only when its driver is
    // the one installed: on another driver (the tests' fake) they would make
    // driver state from engine memory that no driver close ever frees, and
    // the next start would free into a pool of the engine that was shut down.
    const bool platformDriver = !params.keepInstalledDriver;
    if (platformDriver) {
        EnginePlatformAfterOpen();
    }
    // Copies, because SelectVideoMode may replace them with the size of an exclusive mode. The
    // main camera below must be made with the size that results.
    std::int32_t width = params.width;
    std::int32_t height = params.height;
    if (!SelectVideoMode(&width, &height, params.depth, params.flags)) {
        return StartFailed("engine start: no video mode to choose");
    }
    if (!RzEngineStartDevice()) {
        return StartFailed("engine start: the device did not start");
    }
    stage = ENGINE_STAGE_STARTED;
    if (platformDriver) {
        EnginePlatformAfterStart();
    }
    if (!RegisterImageFormats()) {
        return StartFailed("engine start: the picture formats did not register");
    }
    SetGammaRamp(0.0f);
    defaultWorld = CreateDefaultWorld();
    RzCamera *camera = CreateCamera(width, height, params.zBufferDepth);
    // Beyond the steps that can fail by design, a start that cannot make its
    // world, camera, toolkit or framework fails too and undoes all of it.
    if (!defaultWorld || !camera) {
        // The camera is not held yet, so it is destroyed directly; it may be null when only the
        // world was made.
        DestroyCamera(camera);
        RzBspWorldDelete(defaultWorld);
        defaultWorld = nullptr;
        return StartFailed("engine start: no world or camera");
    }
    // From here the camera belongs to the holder, and the failure path below releases it with
    // HoldCamera(nullptr).
    HoldCamera(camera);
    RzpHAnimRegisterPackedKeyScheme();
    CurrentWorld = MainWorld = defaultWorld;
    MainCamera = heldCamera;
    // The chain stops at the first failure, so the framework starts only on top of both toolkits.
    bool ok = Rzt2dToolkitOpen(MainCamera) && Rzt2dAnimToolkitOpen();
    ok = ok && StartFramework();
    if (ok && !StartGameSystems()) {
        // Needed only here: the framework is running at this point, whereas in the other failures
        // it did not start.
        StopFramework();
        ok = false;
    }
    if (!ok) {
        Rzt2dAnimToolkitClose();
        Rzt2dToolkitClose();
        // World, camera and the globals that point to them are cleared by hand, since StartFailed
        // only undoes the device and engine stages.
        HoldCamera(nullptr);
        RzBspWorldDelete(defaultWorld);
        defaultWorld = nullptr;
        CurrentWorld = MainWorld = nullptr;
        MainCamera = nullptr;
        return StartFailed("engine start: the toolkits, the framework or the game did not start");
    }
    RenderEmptyFrames(2);
    // Set last, so a resize that arrives during the start is ignored.
    stage = ENGINE_STAGE_RUNNING;
    return true;
}

void StopEngine() {
    // Makes a second stop, or a stop after a failed start, harmless.
    if (stage != ENGINE_STAGE_RUNNING) {
        return;
    }
    MsgAfterLevelLoad.Unregister();
    ShutdownPadInput();
    StopFramework();
    FreeUnlockedResources();
    ForgetLoadingResourceId();
    Rzt2dAnimToolkitClose();
    // The 2D toolkit keeps a plain pointer to the main camera, so it closes before the camera is
    // destroyed below.
    Rzt2dToolkitClose();
    StopGameSystems();
    RzBspWorldDelete(defaultWorld);
    defaultWorld = nullptr;
    HoldCamera(nullptr);
    CurrentWorld = MainWorld = nullptr;
    MainCamera = nullptr;
    // Deletes the texture dictionaries still listed while the device is up, because the next call
    // stops it.
    RzEachTextureDictionary(DeleteDictionary, nullptr);
    // Leaves the stage at none, so StartEngine can run again.
    Unwind(ENGINE_STAGE_STARTED);
}
