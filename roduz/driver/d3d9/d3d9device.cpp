// The Direct3D 9 device: request handler, adapter and video modes, device
// creation and stop, camera begin, end and clear, raster show, swap chains
// for other windows, and the recovery of a lost or resized device.
#include "d3d9device.h"

#include <cstring>

#include "bacamera.h"
#include "baframe.h"
#include "cpuext.h"
#include "d3d9enginelink.h"
#include "d3d9hooks.h"
#include "d3d9rasterext.h"
#include "d3d9rendst.h"
#include "d3d9seam.h"
#include "d3d9vertexbuffer.h"
#include "pipe/p2/d3d9/im3dpipe.h"
#include "rzmodules.h"
#include "ssematml.h"

// Everything in this driver works on this one object. Its direct3D pointer lives from the open
// request to the close request, and its device from start to stop. The handlers test these two
// pointers to decide whether a request is allowed at the moment, so both must go back to null when
// they are released.
RzD3D9DriverState RzD3D9State;

namespace {

const UINT kSdkVersion = 31;
const RzMemoryHint kModeListHint = RZ_MEMHINT_RESIZABLE | RZ_MEMHINT(RZ_MEMHINT_DUR_ENGINE, RZ_ID_D3D9_DRIVER);

// Formats the modes are enumerated in, in this order.
const D3DFORMAT kEnumerationFormats[] = {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10};
static_assert(sizeof(kEnumerationFormats) / sizeof(kEnumerationFormats[0]) == 3, "three enumeration formats");

// Display formats the driver draws to: bits per pixel and the engine's
// raster format word.
struct DisplayFormat {
    D3DFORMAT format;
    RzInt32 depth;
    // Several display formats may share one word: both A8R8G8B8 and A2R10G10B10 give 0x500, so the
    // lookup works from the D3DFORMAT to this word and cannot be turned round.
    RzInt32 rasterFormat;
    // 1 when the format has alpha bits. It is copied into the raster extension of a swap-chain
    // raster.
    RzUInt8 alpha;
};
const DisplayFormat kDisplayFormats[] = {
    {D3DFMT_A8R8G8B8, 32, 0x500, 1},    {D3DFMT_X8R8G8B8, 32, 0x600, 0}, {D3DFMT_A2R10G10B10, 32, 0x500, 1},
    {D3DFMT_R5G6B5, 16, 0x200, 0},      {D3DFMT_X1R5G5B5, 16, 0xA00, 0}, {D3DFMT_A1R5G5B5, 16, 0x100, 1},
};
static_assert(sizeof(kDisplayFormats) / sizeof(kDisplayFormats[0]) == 6, "six display formats");

// A linear search of the six entries. Null means the driver does not draw to the format, and
// EnumerateVideoModes uses that to leave out a desktop entry it could not serve.
const DisplayFormat *FindDisplayFormat(RzUInt32 format) {
    for (const DisplayFormat &entry : kDisplayFormats) {
        if (static_cast<RzUInt32>(entry.format) == format) {
            return &entry;
        }
    }
    return nullptr;
}

// An unknown format gives 0 bits. FillPresentParameters relies on this: a depth other than 32
// sends it to the 16-bit depth formats.
RzInt32 FormatDepth(RzUInt32 format) {
    const DisplayFormat *entry = FindDisplayFormat(format);
    return entry != nullptr ? entry->depth : 0;
}

RzInt32 FormatRasterFormat(RzUInt32 format) {
    const DisplayFormat *entry = FindDisplayFormat(format);
    return entry != nullptr ? entry->rasterFormat : 0;
}

bool DepthFormatHasStencil(D3DFORMAT format) {
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D15S1 || format == D3DFMT_D24FS8;
}

inline RzD3D9DriverState &S(void) { return RzD3D9State; }

// Looks at the selected mode, not at the window or the device. The flags change only through the
// use-video-mode request and through open, which clears them, so the answer holds for as long as a
// device exists.
bool Windowed(void) { return (S().currentMode.flags & RZ_D3D9_MODE_FULLSCREEN) == 0; }

// Pointer and count are cleared together. EnsureModeList takes a null pointer as the sign to
// enumerate again, so a freed list is rebuilt by the next request that needs it.
void FreeModeList(void) {
    if (S().videoModes != nullptr) {
        RzEngineFree(S().videoModes);
    }
    S().videoModes = nullptr;
    S().videoModeCount = 0;
}

// Sums the raw counts of the three formats, before duplicates are merged. The sum is an upper
// bound for the list, and EnumerateVideoModes sizes its allocation from it.
RzInt32 CountAdapterModes(RzUInt32 adapter) {
    RzInt32 total = 0;
    for (D3DFORMAT format : kEnumerationFormats) {
        total += static_cast<RzInt32>(S().direct3D->GetAdapterModeCount(adapter, format));
    }
    return total;
}

void SetCurrentModeFromDisplay(const D3DDISPLAYMODE &mode) {
    S().currentMode.width = mode.Width;
    S().currentMode.height = mode.Height;
    S().currentMode.refreshRate = mode.RefreshRate;
    S().currentMode.format = mode.Format;
    S().currentMode.depth = FormatDepth(mode.Format);
}

// Builds the video-mode list: entry 0 the desktop mode (when it is a format
// the driver draws to), then every full-screen mode of the enumeration
// formats, one entry per size and format with the highest refresh rate.
RzBool EnumerateVideoModes(void) {
    RzD3D9DriverState &s = S();
    if (s.direct3D == nullptr) {
        return 0;
    }
    // One more than the adapter's modes, for the desktop entry. With 40 modes counted there is
    // room for 41 entries, and the loop below also stops at this capacity in case the adapter
    // reports more modes than it did when they were counted.
    const RzInt32 capacity = s.totalModeCount + 1;
    RzD3D9VideoMode *modes =
        static_cast<RzD3D9VideoMode *>(RzRealloc(s.videoModes, sizeof(RzD3D9VideoMode) * capacity, kModeListHint));
    // A failed resize drops the old list too, so pointer and count still agree and a later request
    // starts from nothing.
    if (modes == nullptr) {
        FreeModeList();
        return 0;
    }
    s.videoModes = modes;
    s.videoModeCount = 0;

    RzInt32 count = 0;
    D3DDISPLAYMODE display;
    if (SUCCEEDED(s.direct3D->GetAdapterDisplayMode(s.adapter, &display)) && FindDisplayFormat(display.Format)) {
        modes[0] = {display.Width, display.Height, display.RefreshRate, static_cast<RzUInt32>(display.Format), 0};
        count = 1;
    }
    // The desktop entry takes no part in the duplicate search, so a
    // full-screen mode of the desktop's size is still listed. Without a
    // desktop entry every full-screen entry does.
    const RzInt32 searchFrom = count;
    for (D3DFORMAT format : kEnumerationFormats) {
        const UINT available = s.direct3D->GetAdapterModeCount(s.adapter, format);
        for (UINT i = 0; i < available && count < capacity; i++) {
            D3DDISPLAYMODE mode;
            if (FAILED(s.direct3D->EnumAdapterModes(s.adapter, format, i, &mode))) {
                continue;
            }
            // Modes that differ only in refresh rate fold into one entry. If 1024x768 comes first
            // at 60 Hz and then at 75 Hz in the same format, the second finds the first, raises
            // its rate to 75 and adds no entry.
            RzInt32 same = -1;
            for (RzInt32 j = searchFrom; j < count; j++) {
                if (modes[j].width == mode.Width && modes[j].height == mode.Height &&
                    modes[j].format == static_cast<RzUInt32>(mode.Format)) {
                    same = j;
                    break;
                }
            }
            if (same >= 0) {
                if (mode.RefreshRate > modes[same].refreshRate) {
                    modes[same].refreshRate = mode.RefreshRate;
                }
                continue;
            }
            modes[count++] = {mode.Width, mode.Height, mode.RefreshRate, static_cast<RzUInt32>(mode.Format),
                              RZ_D3D9_MODE_FULLSCREEN};
        }
    }
    // Gives back the part the merging left unused. If shrinking fails, the larger block stays in
    // s.videoModes and remains valid, so this is not an error. A count of 0 is kept away from the
    // realloc.
    if (count > 0 && count < capacity) {
        void *shrunk = RzRealloc(modes, sizeof(RzD3D9VideoMode) * count, kModeListHint);
        if (shrunk != nullptr) {
            s.videoModes = static_cast<RzD3D9VideoMode *>(shrunk);
        }
    }
    s.videoModeCount = count;
    return 1;
}

// Enumerates at most once per list: a list that is already there is used as it stands, even when
// it holds no entries.
RzBool EnsureModeList(void) { return S().videoModes != nullptr || EnumerateVideoModes(); }

// The presentation parameters for a mode.
void FillPresentParameters(const RzD3D9CurrentMode &mode, RzUInt32 flags, D3DFORMAT desktopFormat) {
    RzD3D9DriverState &s = S();
    D3DPRESENT_PARAMETERS &p = s.present;
    D3DFORMAT displayFormat;
    if (flags & RZ_D3D9_MODE_FULLSCREEN) {
        p.Windowed = FALSE;
        p.BackBufferCount = 1;
        p.FullScreen_RefreshRateInHz = mode.refreshRate;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        p.BackBufferWidth = mode.width;
        p.BackBufferHeight = mode.height;
        p.SwapEffect = D3DSWAPEFFECT_FLIP;
        displayFormat = mode.format;
    } else {
        p.Windowed = TRUE;
        p.BackBufferCount = 1;
        p.FullScreen_RefreshRateInHz = 0;
        p.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        // Direct3D 9 allows the copy swap effect only with a single back buffer, so the count
        // above and this line belong together.
        p.SwapEffect = D3DSWAPEFFECT_COPY;
        // 0 takes the window's client size; a window of no size gets 1.
        RECT rect = {0, 0, 0, 0};
        if (s.window != nullptr) {
            GetWindowRect(s.window, &rect);
        }
        p.BackBufferWidth = rect.right - rect.left == 0 ? 1 : 0;
        p.BackBufferHeight = rect.bottom - rect.top == 0 ? 1 : 0;
        displayFormat = desktopFormat;
    }
    const BOOL windowed = p.Windowed;
    // An X8R8G8B8 display can often take a back buffer with alpha. That one is preferred when the
    // device type check accepts the pair; otherwise the back buffer has the display's own format.
    if (displayFormat == D3DFMT_X8R8G8B8) {
        p.BackBufferFormat = SUCCEEDED(s.direct3D->CheckDeviceType(s.adapter, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                                   D3DFMT_A8R8G8B8, windowed))
                                 ? D3DFMT_A8R8G8B8
                                 : D3DFMT_X8R8G8B8;
    } else {
        p.BackBufferFormat = displayFormat;
    }

    p.EnableAutoDepthStencil = TRUE;
    s.zBufferDepth = FormatDepth(p.BackBufferFormat);
    static const D3DFORMAT deep[] = {D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32, D3DFMT_D24X8};
    bool found = false;
    // Tries the deep formats in order, those with stencil first. A format must be usable as a
    // depth buffer on this display format and must also match the back buffer. If D24S8 and
    // D24X4S4 fail and D32 passes, D32 is taken and stencilPresent becomes 0.
    if (s.zBufferDepth == 32) {
        for (D3DFORMAT format : deep) {
            if (s.direct3D->CheckDeviceFormat(s.adapter, D3DDEVTYPE_HAL, displayFormat, D3DUSAGE_DEPTHSTENCIL,
                                              D3DRTYPE_SURFACE, format) == D3D_OK &&
                SUCCEEDED(s.direct3D->CheckDepthStencilMatch(s.adapter, D3DDEVTYPE_HAL, displayFormat,
                                                             p.BackBufferFormat, format))) {
                p.AutoDepthStencilFormat = format;
                found = true;
                break;
            }
        }
    }
    // Reached for 16-bit and unknown back buffers, and for 32-bit ones with no matching deep
    // format. D15S1 is preferred because it keeps one stencil bit; D16 is the last choice and is
    // taken without a check.
    if (!found) {
        s.zBufferDepth = 16;
        if (s.direct3D->CheckDeviceFormat(s.adapter, D3DDEVTYPE_HAL, displayFormat, D3DUSAGE_DEPTHSTENCIL,
                                          D3DRTYPE_SURFACE, D3DFMT_D15S1) == D3D_OK &&
            SUCCEEDED(s.direct3D->CheckDepthStencilMatch(s.adapter, D3DDEVTYPE_HAL, displayFormat,
                                                         p.BackBufferFormat, D3DFMT_D15S1))) {
            p.AutoDepthStencilFormat = D3DFMT_D15S1;
        } else {
            p.AutoDepthStencilFormat = D3DFMT_D16;
        }
    }
    s.stencilPresent = DepthFormatHasStencil(p.AutoDepthStencilFormat) ? 1 : 0;
    p.MultiSampleType = D3DMULTISAMPLE_NONE;
    p.MultiSampleQuality = 0;
}

// The back buffer and the automatic depth surface, kept without references.
void TakeSurfaces(void) {
    RzD3D9DriverState &s = S();
    s.backBuffer = nullptr;
    s.deviceDepth = nullptr;
    IDirect3DSurface9 *surface = nullptr;
    if (SUCCEEDED(s.device->GetRenderTarget(0, &surface)) && surface != nullptr) {
        s.backBuffer = surface;
        surface->Release();
    }
    surface = nullptr;
    if (SUCCEEDED(s.device->GetDepthStencilSurface(&surface)) && surface != nullptr) {
        s.deviceDepth = surface;
        surface->Release();
    }
}

// Null is a real binding here, meaning no target or no depth, so the caches need a separate marker
// for "not known". After a reset the marker keeps a cached pointer from being taken for what the
// device has bound.
void UnsetTargetCaches(void) {
    S().depthStencilCache = RzD3D9Unset<IDirect3DSurface9>();
    for (IDirect3DSurface9 *&target : S().renderTargetCache) {
        target = RzD3D9Unset<IDirect3DSurface9>();
    }
}

// The two surface pointers are borrowed from the device, so they are forgotten with it and are not
// released here.
void ReleaseDevice(void) {
    if (S().device != nullptr) {
        S().device->Release();
        S().device = nullptr;
    }
    S().backBuffer = nullptr;
    S().deviceDepth = nullptr;
}

// Device start, in stages; a failed stage undoes the ones before it.
enum StartStage { kStageNone, kStageDevice, kStageRasterList, kStageIm2D, kStageVertexBuffers };

// Enter with the last stage that succeeded; the cases fall through from there down to the device.
// If the vertex buffer module fails to open, the call is made with kStageIm2D, which closes Im2D,
// then the raster list, and then releases the device. Keep the order of the cases the reverse of
// the order in StartDevice.
void UndoStart(StartStage reached) {
    switch (reached) {
    case kStageVertexBuffers:
        RzD3D9VertexBufferModuleClose();
        // fall through
    case kStageIm2D:
        RzD3D9Im2DClose();
        // fall through
    case kStageRasterList:
        RzD3D9RasterListClose();
        // fall through
    case kStageDevice:
        // Creating the device changed the control word.
        RzFpuRestore();
        RzD3D9SharedDeclarationsDestroy();
        RzD3D9TransformCacheDestroy();
        RzD3D9ResetLightCache();
        ReleaseDevice();
        // fall through
    case kStageNone:
        break;
    }
    S().started = 0;
}

// Needs an open driver and no device. The order matters: presentation parameters, caps and
// behaviour flags come before the device, and the modules that need a device come after it.
// Failures before CreateDevice return directly, as there is nothing to undo yet; later ones go
// through UndoStart.
RzBool StartDevice(void) {
    RzD3D9DriverState &s = S();
    if (s.direct3D == nullptr || s.device != nullptr) {
        return 0;
    }
    // Creating the device switches the x87 unit to single precision: keep the
    // caller's control word from before, so stop can give it back.
    RzFpuSaveControlWord();
    s.savedFpuControlWord = RzFpuSavedControlWord();

    D3DDISPLAYMODE desktop;
    if (FAILED(s.direct3D->GetAdapterDisplayMode(s.adapter, &desktop))) {
        return 0;
    }
    std::memset(&s.present, 0, sizeof(s.present));
    // Works from the mode chosen by the use-video-mode request, or from the desktop mode set at
    // open if no such request came. In a window the desktop's format is used, whatever format the
    // mode carries.
    FillPresentParameters(s.currentMode, s.currentMode.flags, desktop.Format);
    s.present.hDeviceWindow = s.window;
    s.present.Flags = 0;

    if (FAILED(s.direct3D->GetDeviceCaps(s.adapter, D3DDEVTYPE_HAL, &s.caps))) {
        return 0;
    }
    DWORD behaviour;
    // The caps are edited in place, after they were read from the adapter.
    // RzD3D9HasHardwareVertexProcessing and RzD3D9DeviceCapabilities read this same copy, so they
    // answer as for a device without hardware transform. The flag therefore has to be set before
    // the start request.
    if (s.softwareTransform) {
        behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
        // Hide the hardware transform bit and the declaration types from
        // the caps the engine reads, so nothing picks a hardware-only path.
        s.caps.DevCaps &= ~static_cast<DWORD>(D3DDEVCAPS_HWTRANSFORMANDLIGHT);
        s.caps.DeclTypes = 0;
    } else if (s.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        // A pure device is asked for only together with hardware vertex processing, since Direct3D
        // 9 does not combine it with software processing.
        behaviour = (s.caps.DevCaps & D3DDEVCAPS_PUREDEVICE)
                        ? (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE)
                        : D3DCREATE_HARDWARE_VERTEXPROCESSING;
    } else {
        behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
    s.deviceType = D3DDEVTYPE_HAL;
    IDirect3DDevice9 *device = nullptr;
    if (FAILED(s.direct3D->CreateDevice(s.adapter, D3DDEVTYPE_HAL, s.window, behaviour, &s.present, &device)) ||
        device == nullptr) {
        s.started = 0;
        return 0;
    }
    s.device = device;
    if (s.window != nullptr) {
        RECT client;
        // The real client size replaces the mode's size. CameraTargets compares this size with the
        // window at each camera begin and clear, and a difference makes it reset the device, so a
        // fresh device must start out with the two equal.
        if (GetClientRect(s.window, &client)) {
            s.currentMode.width = client.right;
            s.currentMode.height = client.bottom;
        }
    }
    TakeSurfaces();
    RzD3D9ResetCachesGetDevice();
    s.inScene = 0;
    s.copyPending = 0;
    s.currentCamera = nullptr;
    // The start cannot go on without the transform pool. At this point only the device stage has
    // been reached, so only that stage is undone.
    if (s.transformPool == nullptr) {
        UndoStart(kStageDevice);
        return 0;
    }

    if (!RzD3D9RasterListOpen()) {
        UndoStart(kStageDevice);
        return 0;
    }
    if (!RzD3D9Im2DOpen()) {
        UndoStart(kStageRasterList);
        return 0;
    }
    // Comes after Im2D has opened and before the vertex buffers. It has no stage of its own, so a
    // failure after it is undone from the Im2D stage.
    RzD3D9SetInitialStates();
    if (!RzD3D9VertexBufferModuleOpen()) {
        UndoStart(kStageIm2D);
        return 0;
    }
    s.started = 1;
    return 1;
}

// May be called with no device; it then only clears the started flag and the mode list and reports
// success. With a device, everything that uses it is unbound and closed first, and the device is
// released last.
RzBool StopDevice(void) {
    RzD3D9DriverState &s = S();
    s.started = 0;
    FreeModeList();
    if (s.device == nullptr) {
        return 1;
    }
    // Gives back the floating-point settings that start and FinishStart changed: the x87 control
    // word first, then flush-to-zero, which was switched on only for processors with SSE.
    RzFpuRestore();
    if (s.cpuSse) {
        RzSseSetFlushToZero(0);
    }
    RzD3D9TransformCacheDestroy();
    RzD3D9SwitchOffLights();
    RzD3D9ResetLightCache();
    RzD3D9UnbindAll();
    RzD3D9SharedDeclarationsDestroy();
    RzD3D9RasterListClose();
    RzD3D9VertexBufferModuleClose();
    RzD3D9Im2DClose();
    ReleaseDevice();
    s.inScene = 0;
    s.copyPending = 0;
    s.currentCamera = nullptr;
    return 1;
}

// Runs after StartDevice has succeeded, which the started flag shows. It sets the floating-point
// modes and then picks the engine's matrix and vector routines for the processor.
RzBool FinishStart(void) {
    RzD3D9DriverState &s = S();
    if (!s.started) {
        return 0;
    }
    RzFpuSetSinglePrecision();
    if (s.cpuSse) {
        RzSseSetFlushToZero(1);
    }
    RzAffineMatrixSetMultiplier(RzX87MatrixMultiply);
    // Three cases. Without SSE the x87 routines are used. With SSE2 and no 3DNow the plain SSE
    // routines are used. The rest, SSE without SSE2 or any SSE processor that also reports 3DNow,
    // get the variants with single stores. The matrix multiplier above is the same in all three.
    if (!s.cpuSse) {
        RzV3dSetTransformRoutines(RzX87TransformPoint, RzX87TransformPoints, RzX87TransformVector,
                                  RzX87TransformVectors);
    } else if (s.cpuSse2 && !s.cpu3dNow) {
        RzV3dSetTransformRoutines(RzSseTransformPoint, RzSseTransformPoints, RzSseTransformVector,
                                  RzSseTransformVectors);
    } else {
        RzV3dSetTransformRoutines(RzSseTransformPointSingleStores, RzSseTransformPointsSingleStores,
                                  RzSseTransformVectorSingleStores, RzSseTransformVectorsSingleStores);
    }
    return 1;
}

// The parameter points to the window handle, not to the window itself. A second open without a
// close is refused, because direct3D is then already set.
RzBool OpenDriver(void *params) {
    RzD3D9DriverState &s = S();
    if (params == nullptr || s.direct3D != nullptr) {
        return 0;
    }
    s.window = *static_cast<HWND *>(params);
    s.direct3D = RzD3D9CreateDirect3D(kSdkVersion);
    if (s.direct3D == nullptr) {
        return 0;
    }
    const UINT adapters = s.direct3D->GetAdapterCount();
    bool found = false;
    // Takes the first adapter that has hardware device caps. With two adapters of which only the
    // second qualifies, s.adapter becomes 1. The caps read here are read again by StartDevice, for
    // the adapter selected by then.
    for (UINT adapter = 0; adapter < adapters; adapter++) {
        if (SUCCEEDED(s.direct3D->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &s.caps))) {
            s.adapter = adapter;
            found = true;
            break;
        }
    }
    D3DDISPLAYMODE display;
    // Direct3D is released and set to null again, so the driver counts as closed and open can be
    // tried once more.
    if (!found || FAILED(s.direct3D->GetAdapterDisplayMode(s.adapter, &display))) {
        s.direct3D->Release();
        s.direct3D = nullptr;
        return 0;
    }
    s.deviceType = D3DDEVTYPE_HAL;
    s.totalModeCount = CountAdapterModes(s.adapter);
    SetCurrentModeFromDisplay(display);
    s.currentMode.flags = 0;
    s.currentModeIndex = 0;
    s.cpuMmx = RzCpuHasMmx();
    s.cpuSse = RzCpuHasSse();
    s.cpuSse2 = RzCpuHasSse2();
    s.cpu3dNow = RzCpuHas3dNow();
    return 1;
}

// The device was created by direct3D and has to go first. StopDevice frees the mode list as well,
// but only when it runs, so the list is freed here for a driver that was opened and never started.
RzBool CloseDriver(void) {
    RzD3D9DriverState &s = S();
    if (s.device != nullptr) {
        StopDevice();
    }
    FreeModeList();
    if (s.direct3D != nullptr) {
        s.direct3D->Release();
        s.direct3D = nullptr;
    }
    s.window = nullptr;
    return 1;
}

RzBool SelectAdapter(RzInt32 index) {
    RzD3D9DriverState &s = S();
    // The adapter cannot change under a device.
    if (s.direct3D == nullptr || s.device != nullptr || index < 0 ||
        static_cast<UINT>(index) >= s.direct3D->GetAdapterCount()) {
        return 0;
    }
    D3DDISPLAYMODE display;
    if (FAILED(s.direct3D->GetAdapterDisplayMode(index, &display))) {
        return 0;
    }
    s.adapter = static_cast<RzUInt32>(index);
    // The count must be that of the new adapter before the list is built, because
    // EnumerateVideoModes takes its capacity from it. The old list is overwritten in the process.
    s.totalModeCount = CountAdapterModes(s.adapter);
    SetCurrentModeFromDisplay(display);
    return EnumerateVideoModes();
}

// The slot number is the index in this table, so the order of the entries must not change. The
// whole output is filled with a function that returns zero, and the driver's entries then go on
// top. Slots 0 and 22 keep the stub, and so do slots past the end of the table: with a count of
// 40, those from RZ_STD_COUNT to 39.
RzBool StandardFunctions(void *out, RzInt32 count) {
    static const RzStandardFunc driverSlots[RZ_STD_COUNT] = {
        nullptr,                    // 0 unset
        RzD3D9CameraBeginUpdate,    // 1
        RzD3D9PixelFromColour,      // 2
        RzD3D9ColourFromPixel,      // 3
        RzD3D9RasterCreate,         // 4
        RzD3D9RasterDestroy,        // 5
        RzD3D9RasterToImage,        // 6
        RzD3D9ImageToRaster,        // 7
        RzD3D9StandardIdentity,     // 8
        RzD3D9ImageRasterFormat,    // 9
        RzD3D9CameraEndUpdate,      // 10
        RzD3D9SetRasterContext,     // 11
        RzD3D9RasterSubRaster,      // 12
        RzD3D9RasterClearRect,      // 13
        RzD3D9RasterClear,          // 14
        RzD3D9RasterLock,           // 15
        RzD3D9RasterUnlock,         // 16
        RzD3D9RasterRender,         // 17
        RzD3D9RasterRenderScaled,   // 18
        RzD3D9RasterRenderFast,     // 19
        RzD3D9RasterShow,           // 20
        RzD3D9CameraClear,          // 21
        nullptr,                    // 22 sector-order hint: unset
        RzD3D9PaletteLock,          // 23
        RzD3D9PaletteUnlock,        // 24
        RzD3D9NativeTextureSize,    // 25
        RzD3D9NativeTextureRead,    // 26
        RzD3D9NativeTextureWrite,   // 27
        RzD3D9RasterMipLevelCount,  // 28
    };
    if (out == nullptr || count < 0) {
        return 0;
    }
    // Only the caller's slots are written: a table of `count` entries.
    RzStandardFunc *slots = static_cast<RzStandardFunc *>(out);
    for (RzInt32 i = 0; i < count; i++) {
        slots[i] = RzStandardFuncReturnZero;
    }
    for (RzInt32 i = 0; i < count && i < RZ_STD_COUNT; i++) {
        if (driverSlots[i] != nullptr) {
            slots[i] = driverSlots[i];
        }
    }
    return 1;
}

RzBool AdapterDescription(void *out, RzInt32 index) {
    RzD3D9DriverState &s = S();
    if (out == nullptr || s.direct3D == nullptr || index < 0 ||
        static_cast<UINT>(index) >= s.direct3D->GetAdapterCount()) {
        return 0;
    }
    D3DADAPTER_IDENTIFIER9 identifier;
    if (FAILED(s.direct3D->GetAdapterIdentifier(index, 0, &identifier))) {
        return 0;
    }
    // The engine's record is shorter than the adapter's description.
    RzSubSystemRecord *record = static_cast<RzSubSystemRecord *>(out);
    // The text is terminated before it is copied. The copy may be cut short, and strncpy then
    // writes no terminator, so the last byte of the record is set by hand as well.
    identifier.Description[sizeof(identifier.Description) - 1] = '\0';
    RzEngineInstance->stringFuncs.strncpy(record->name, identifier.Description, sizeof(record->name) - 1);
    record->name[sizeof(record->name) - 1] = '\0';
    return 1;
}

// ---------------------------------------------------------------------------
// Release, reset and restore

// Re-makes what the release sequence released. 1 when the rasters, the
// dynamic buffers and the lights came back.
RzBool RestoreSequence(void) {
    RzD3D9DriverState &s = S();
    TakeSurfaces();
    UnsetTargetCaches();
    RzBool restored = 0;
    const RzBool rasters = RzD3D9RasterRestoreVideoMemory();
    const RzBool buffers = RzD3D9DynamicBuffersRestore();
    if (rasters && buffers) {
        RzD3D9ResendStates();
        if (RzD3D9ResendLights()) {
            restored = RzD3D9Im2DOpen() && RzD3D9Im3DSubmitCreate();
        }
    }
    // Called even when part of the restore failed, so a callback must not assume that all the
    // driver's resources are back.
    if (s.restoreCallback != nullptr) {
        s.restoreCallback();
    }
    return restored;
}

// Direct3D 9 refuses a Reset while default-pool resources are still alive, so
// RzD3D9ReleaseDeviceResources has to run before this. Reset may also write to s.present, for
// example replacing a back buffer size of 0 with the size it chose.
HRESULT ResetDevice(void) { return S().device->Reset(&S().present); }

// Reset after the device asked for it. A windowed device whose reset is
// refused tries once more in the desktop's current format.
HRESULT ResetWithDesktopRetry(void) {
    RzD3D9DriverState &s = S();
    RzD3D9ReleaseDeviceResources();
    HRESULT hr = ResetDevice();
    // The likely case is a desktop whose colour format changed while the device was lost: the
    // stored back buffer format no longer fits the display. Only the formats change for the second
    // try; size and depth format stay as they are.
    if (hr == D3DERR_INVALIDCALL && Windowed()) {
        D3DDISPLAYMODE display;
        if (SUCCEEDED(s.direct3D->GetAdapterDisplayMode(s.adapter, &display))) {
            s.currentMode.format = display.Format;
            s.currentMode.depth = FormatDepth(display.Format);
            s.present.BackBufferFormat = display.Format;
            hr = ResetDevice();
        }
    }
    return hr;
}

// Brings a lost device back when it can be reset. 1 when usable.
RzBool CheckDevice(void) {
    RzD3D9DriverState &s = S();
    const HRESULT level = s.device->TestCooperativeLevel();
    if (SUCCEEDED(level)) {
        return 1;
    }
    if (level == D3DERR_DEVICENOTRESET && SUCCEEDED(ResetWithDesktopRetry())) {
        RestoreSequence();
        return 1;
    }
    s.inScene = 0;
    return 0;
}

// The device's window changed its client size: reset at the new size, or
// go back to the old one when that fails.
RzBool WindowSizeChange(RzUInt32 width, RzUInt32 height) {
    RzD3D9DriverState &s = S();
    RzD3D9ReleaseDeviceResources();
    // Only a windowed device follows the window's size; a full-screen one keeps the back buffer of
    // its mode and is reset with the same size.
    if (SUCCEEDED(s.device->TestCooperativeLevel()) && Windowed()) {
        s.present.BackBufferWidth = width;
        s.present.BackBufferHeight = height;
    }
    if (SUCCEEDED(ResetDevice())) {
        if (RestoreSequence()) {
            // The stored size changes only after both the reset and the restore have succeeded.
            // Until then it is still the old size, which the way back below depends on.
            s.currentMode.width = width;
            s.currentMode.height = height;
            return 1;
        }
        // The failed restore may have remade some of the resources. They must go again before the
        // second Reset.
        RzD3D9ReleaseDeviceResources();
    }
    if (!Windowed()) {
        return 0;
    }
    // Goes back to the last size that worked and then makes the window fit it, so that the next
    // comparison in CameraTargets finds no difference and does not start another reset.
    s.present.BackBufferWidth = s.currentMode.width;
    s.present.BackBufferHeight = s.currentMode.height;
    if (FAILED(ResetDevice())) {
        return 0;
    }
    RECT client;
    GetClientRect(s.window, &client);
    // AdjustWindowRectEx turns the wanted client area into the outer size, with borders, title and
    // menu. For an old size of 800x600 the rectangle starts as 800 by 600 and grows by the frame.
    // A maximized window would not keep a chosen size, so that style bit is removed first.
    RECT rect = {client.left, client.top, client.left + static_cast<LONG>(s.currentMode.width),
                 client.top + static_cast<LONG>(s.currentMode.height)};
    LONG style = GetWindowLongA(s.window, GWL_STYLE);
    if (style & WS_MAXIMIZE) {
        style &= ~WS_MAXIMIZE;
        SetWindowLongA(s.window, GWL_STYLE, style);
    }
    AdjustWindowRectEx(&rect, static_cast<DWORD>(style), GetMenu(s.window) != nullptr,
                       static_cast<DWORD>(GetWindowLongA(s.window, GWL_EXSTYLE)));
    SetWindowPos(s.window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_NOMOVE | SWP_NOZORDER);
    return RestoreSequence();
}

// ---------------------------------------------------------------------------
// Camera targets

inline RzDeviceRaster *TopLevel(RzDeviceRaster *raster) {
    return raster->parent != nullptr ? raster->parent : raster;
}

inline RzUInt8 RasterType(const RzDeviceRaster *raster) { return raster->type & RZ_RASTER_TYPE_MASK; }

// The surface of a depth raster: its own for depth buffers, level 0 of its
// texture for depth textures. With a reference; null for none.
IDirect3DSurface9 *DepthSurfaceOf(RzDeviceRaster *depth) {
    return depth != nullptr ? RzD3D9RasterTargetSurface(depth) : nullptr;
}

D3DFORMAT SurfaceFormat(IDirect3DSurface9 *surface) {
    D3DSURFACE_DESC desc;
    return surface != nullptr && SUCCEEDED(surface->GetDesc(&desc)) ? desc.Format : D3DFMT_UNKNOWN;
}

// What the targets step decided.
struct Targets {
    bool swapChain;         // drawing into another window's swap chain
    bool cameraTexture;     // drawing into a camera texture
    // Such a texture is drawn in the back buffer and copied into it afterwards: by
    // RzD3D9CameraEndUpdate after drawing, and by RzD3D9CameraClear after a clear.
    bool throughBackBuffer; // a camera texture that is no render target
    // Whoever called CameraTargets must release it, also when the call returned 0, because a
    // binding can fail after this field was set.
    IDirect3DSurface9 *textureSurface;  // that texture's surface (a reference)
    // For a clear this can also be the "not known" marker from the depth cache, so compare it with
    // that marker before using it as a surface.
    IDirect3DSurface9 *depthSurface;    // what is bound as depth (no reference)
};

// Source and destination rectangles are equal in the copies, so no scaling takes place. Point
// filtering is named only if the device lists it for StretchRect; otherwise no filter is given.
D3DTEXTUREFILTERTYPE CopyFilter(void) {
    const DWORD caps = S().caps.StretchRectFilterCaps;
    return (caps & (D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MAGFPOINT)) ? D3DTEXF_POINT : D3DTEXF_NONE;
}

// A sub-raster at offset 64,32 of size 128x128 gives left 64, top 32, right 192, bottom 160. The
// same rectangle serves for the back buffer and the texture.
RECT RasterRect(const RzDeviceRaster *raster) {
    RECT rect = {raster->offsetX, raster->offsetY, raster->offsetX + raster->width, raster->offsetY + raster->height};
    return rect;
}

// A swap-chain camera: keeps its depth raster and its rasters the size of
// its window, then binds them.
RzBool SwapChainTargets(RzCamera *camera, Targets *targets) {
    RzDeviceRaster *raster = camera->frameBuffer;
    RzDeviceRaster *parent = TopLevel(raster);
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(parent);
    RECT client;
    if (!GetClientRect(ext->window, &client) || client.right == 0 || client.bottom == 0) {
        return 0;
    }
    if (client.right == parent->width && client.bottom == parent->height) {
        // The colour raster fits the window, but the depth raster may not. The new one is made
        // before the old one is deleted, so a failed allocation leaves the camera with the depth
        // it had. A depth raster that is part of another is left alone.
        RzDeviceRaster *depth = camera->zBuffer;
        if (depth != nullptr && TopLevel(depth) == depth &&
            (depth->width != client.right || depth->height != client.bottom)) {
            RzDeviceRaster *replacement = RzDeviceRasterNew(client.right, client.bottom, 0, RZ_RASTER_DEPTH_BUFFER);
            if (replacement != nullptr) {
                RzDeviceRasterDelete(depth);
                camera->zBuffer = replacement;
            }
        }
    } else if (parent == raster) {
        // The window's size changed, so swap chain, colour and depth are all made anew. That call
        // deletes the camera's old rasters, so raster, parent and ext must be read again before
        // use. A camera on a sub-raster does not get here and goes on with the existing size.
        if (!RzD3D9CameraSwapChainNew(camera, ext->window)) {
            return 0;
        }
        raster = camera->frameBuffer;
        parent = TopLevel(raster);
        ext = RzD3D9RasterExt(parent);
    }
    targets->swapChain = true;
    if (!RzD3D9BindRenderTarget(0, static_cast<IDirect3DSurface9 *>(ext->resource))) {
        return 0;
    }
    IDirect3DSurface9 *depthSurface = DepthSurfaceOf(camera->zBuffer);
    targets->depthSurface = depthSurface;
    const RzBool bound = RzD3D9BindDepthStencil(depthSurface);
    if (depthSurface != nullptr) {
        depthSurface->Release();
    }
    return bound;
}

// Chooses and (unless `forClear`) binds the targets of a camera. For a clear,
// a camera texture that is no render target keeps the current target.
RzBool CameraTargets(RzCamera *camera, bool forClear, Targets *targets) {
    RzD3D9DriverState &s = S();
    *targets = Targets{false, false, false, nullptr, nullptr};
    RzDeviceRaster *raster = camera->frameBuffer;
    if (raster == nullptr) {
        return 0;
    }
    RzDeviceRaster *parent = TopLevel(raster);
    // Decided before the main window is looked at, so a camera on another window can still draw
    // while the main window is minimized or empty.
    if (RzD3D9RasterExt(parent)->swapChain != nullptr) {
        return SwapChainTargets(camera, targets);
    }
    RECT client;
    if (!GetClientRect(s.window, &client) || client.right == 0 || client.bottom == 0 || IsIconic(s.window)) {
        return 0;
    }
    // This is where a resized main window is noticed: there is no message handler, only this
    // comparison at each camera begin or clear. It can reset the device, so it must come before
    // any target is bound.
    if (static_cast<RzUInt32>(client.right) != s.currentMode.width ||
        static_cast<RzUInt32>(client.bottom) != s.currentMode.height) {
        if (!WindowSizeChange(client.right, client.bottom)) {
            return 0;
        }
    }
    if (RasterType(parent) == RZ_RASTER_CAMERA_TEXTURE) {
        targets->cameraTexture = true;
        IDirect3DSurface9 *surface = RzD3D9RasterTargetSurface(parent);
        if (surface == nullptr) {
            return 0;
        }
        D3DSURFACE_DESC desc;
        if (FAILED(surface->GetDesc(&desc))) {
            surface->Release();
            return 0;
        }
        // A render-target texture is bound directly with the camera's own depth raster, and the
        // function ends here. Its surface was needed only for this test and is released before
        // binding.
        if (desc.Usage & D3DUSAGE_RENDERTARGET) {
            surface->Release();
            if (!RzD3D9BindRasterRenderTarget(0, parent)) {
                return 0;
            }
            IDirect3DSurface9 *depthSurface = DepthSurfaceOf(camera->zBuffer);
            targets->depthSurface = depthSurface;
            const RzBool bound = RzD3D9BindDepthStencil(depthSurface);
            if (depthSurface != nullptr) {
                depthSurface->Release();
            }
            return bound;
        }
        targets->throughBackBuffer = true;
        targets->textureSurface = surface;
        // A clear binds nothing in this case, so the depth buffer it acts on is the one bound
        // last, taken from the cache.
        if (forClear) {
            targets->depthSurface = s.depthStencilCache;
            return 1;
        }
        // Tells RzD3D9CameraEndUpdate to copy the back buffer into the texture. From here on the
        // camera is treated like one on the main window.
        s.copyPending = 1;
    }
    targets->depthSurface = s.deviceDepth;
    return RzD3D9BindRenderTarget(0, s.backBuffer) && RzD3D9BindDepthStencil(s.deviceDepth);
}

RzBool SetViewport(RzUInt32 x, RzUInt32 y, const RzDeviceRaster *raster) {
    D3DVIEWPORT9 viewport = {x, y, static_cast<DWORD>(raster->width), static_cast<DWORD>(raster->height), 0.0f, 1.0f};
    return RzD3D9ApplyViewport(&viewport);
}

RzBool CameraViewport(const RzDeviceRaster *raster) {
    // Viewport positions are unsigned: an offset of -1 would turn into 4294967295, so a raster
    // that starts left of or above its parent is refused.
    if (raster->offsetX < 0 || raster->offsetY < 0) {
        return 0;
    }
    return SetViewport(static_cast<RzUInt32>(raster->offsetX), static_cast<RzUInt32>(raster->offsetY), raster);
}

// View and projection of a camera.
RzBool CameraTransforms(RzCamera *camera) {
    RzD3D9DriverState &s = S();
    RzAffineMatrix inverse;
    // A camera without a frame keeps the identity and so looks from the origin.
    RzAffineMatrixSetIdentity(&inverse);
    RzFrame *frame = RzCameraFrame(camera);
    if (frame != nullptr) {
        RzAffineMatrixInverse(&inverse, RzFrameWorldMatrix(frame));
    }
    // The engine is right-handed, Direct3D left-handed: mirror x.
    D3DMATRIX &view = s.viewMatrix;
    view = D3DMATRIX{{{
        -inverse.right.x, inverse.right.y, inverse.right.z, 0.0f,
        -inverse.up.x, inverse.up.y, inverse.up.z, 0.0f,
        -inverse.at.x, inverse.at.y, inverse.at.z, 0.0f,
        -inverse.pos.x, inverse.pos.y, inverse.pos.z, 1.0f,
    }}};
    RzBool ok = RzD3D9ApplyTransform(D3DTS_VIEW, &view);

    D3DMATRIX &p = s.projectionMatrix;
    p = D3DMATRIX{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
    p._11 = camera->recipViewWindow.x;
    p._22 = camera->recipViewWindow.y;
    // The offset shears x and y with depth, and _41 and _42 shift them back so that points at z =
    // 1 do not move. With offset.x 0.5 and _11 of 2, _31 is 1 and _41 is -1: a point at z = 1
    // gains 0, one at z = 3 gains 2 before the division by w.
    p._31 = camera->viewOffset.x * p._11;
    p._32 = camera->viewOffset.y * p._22;
    p._41 = -p._31;
    p._42 = -p._32;
    // Depth runs from 0 at the near plane to 1 at the far plane. With near 1 and far 101 the range
    // is 100. Perspective gives _33 = 1.01 and _43 = -1.01, so z = 1 yields 0 and z = 101 yields
    // 101, which w = 101 divides to 1. Parallel gives 0.01 and -0.01, with w staying 1. The range
    // is a divisor, so the planes must differ.
    const RzReal range = camera->farPlane - camera->nearPlane;
    if (camera->projection == RZ_CAMERA_PARALLEL) {
        p._33 = 1.0f / range;
        p._34 = 0.0f;
        p._44 = 1.0f;
    } else {
        p._33 = camera->farPlane / range;
        p._34 = 1.0f;
        p._44 = 0.0f;
    }
    p._43 = -p._33 * camera->nearPlane;
    ok &= RzD3D9ApplyTransform(D3DTS_PROJECTION, &p);
    // Both matrices have just changed, so a combined matrix kept from before no longer applies.
    s.viewProjection = nullptr;
    return ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points

RzBool RzD3D9HasHardwareVertexProcessing(void) {
    return (RzD3D9State.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) ? 1 : 0;
}

const D3DCAPS9 *RzD3D9DeviceCapabilities(void) { return &RzD3D9State.caps; }

void RzD3D9SelectSoftwareTransform(RzBool flag) { RzD3D9State.softwareTransform = flag ? 1 : 0; }

void RzD3D9SetDeviceRestoreCallback(RzD3D9RestoreCallback callback) { RzD3D9State.restoreCallback = callback; }

RzD3D9RestoreCallback RzD3D9GetDeviceRestoreCallback(void) { return RzD3D9State.restoreCallback; }

// Must run before each Reset; RestoreSequence is its counterpart. Bindings are taken off first and
// the resources released after that, so that none is still in use by the device. Without a device
// there is nothing to do, and that counts as success.
RzBool RzD3D9ReleaseDeviceResources(void) {
    RzD3D9DriverState &s = S();
    if (s.device == nullptr) {
        return 1;
    }
    RzD3D9ResetBindingCaches();
    RzD3D9ResetTransformCache();
    RzD3D9SwitchOffLights();
    RzD3D9UnbindAll();
    // Puts the device's own surfaces in place of any raster's, so a camera texture or a swap
    // chain's surface is no longer bound when the video memory is released. Slot 0 gets the back
    // buffer because Direct3D 9 does not accept null there.
    RzD3D9BindRenderTarget(0, s.backBuffer);
    for (RzUInt32 i = 1; i < RZ_D3D9_RENDER_TARGETS; i++) {
        RzD3D9BindRenderTarget(i, nullptr);
    }
    RzD3D9BindDepthStencil(s.deviceDepth);
    RzD3D9Im2DClose();
    RzD3D9Im3DSubmitRelease();
    RzD3D9DynamicBuffersRelease();
    RzD3D9RasterReleaseVideoMemory();
    RzEntryPoolPurgeAll();
    return 1;
}

// Opens the device's scene unless it is open already.
static RzBool BeginSceneOnce(void) {
    RzD3D9DriverState &s = S();
    if (!s.inScene) {
        if (FAILED(s.device->BeginScene())) {
            return 0;
        }
        s.inScene = 1;
    }
    return 1;
}

// Recovers the device if needed and leaves a scene open, so drawing can follow without a camera
// begin.
RzBool RzD3D9RestoreDevice(void) {
    RzD3D9DriverState &s = S();
    if (s.device == nullptr || !CheckDevice()) {
        return 0;
    }
    return BeginSceneOnce();
}

RzBool RzD3D9CameraBeginUpdate(void *, void *object, RzInt32) {
    RzD3D9DriverState &s = S();
    RzCamera *camera = static_cast<RzCamera *>(object);
    if (s.device == nullptr || camera == nullptr || camera->frameBuffer == nullptr) {
        return 0;
    }
    // Set again at each begin, since other code may have changed the control word since the last
    // one.
    RzFpuSetSinglePrecision();
    s.currentCamera = camera;
    // The device comes first: a reset rebinds the back buffer and the full
    // viewport and forgets the transforms.
    if (!CheckDevice()) {
        return 0;
    }
    Targets targets;
    if (!CameraTargets(camera, false, &targets)) {
        if (targets.textureSurface != nullptr) {
            targets.textureSurface->Release();
        }
        return 0;
    }
    // Drawing does not need this reference. If the texture has to be filled from the back buffer,
    // copyPending records that, and the end of the update fetches the surface itself.
    if (targets.textureSurface != nullptr) {
        targets.textureSurface->Release();
    }
    if (!CameraTransforms(camera) || !CameraViewport(camera->frameBuffer)) {
        return 0;
    }
    return BeginSceneOnce();
}

// Does not end the scene, as more cameras may follow in the same frame. Its one piece of device
// work is the copy for a camera texture drawn through the back buffer; with no copy pending it
// returns 1.
RzBool RzD3D9CameraEndUpdate(void *, void *object, RzInt32) {
    RzD3D9DriverState &s = S();
    RzCamera *camera = static_cast<RzCamera *>(object);
    RzBool result = 1;
    if (camera != nullptr && camera->frameBuffer != nullptr && s.device != nullptr) {
        RzDeviceRaster *raster = camera->frameBuffer;
        RzDeviceRaster *parent = TopLevel(raster);
        if (RzD3D9RasterExt(parent)->swapChain == nullptr && RasterType(parent) == RZ_RASTER_CAMERA_TEXTURE &&
            s.copyPending) {
            IDirect3DSurface9 *surface = RzD3D9RasterTargetSurface(parent);
            const RECT rect = RasterRect(raster);
            result = surface != nullptr &&
                             SUCCEEDED(s.device->StretchRect(s.backBuffer, &rect, surface, &rect, CopyFilter()))
                         ? 1
                         : 0;
            if (surface != nullptr) {
                surface->Release();
            }
            s.copyPending = 0;
        }
    }
    s.currentCamera = nullptr;
    return result;
}

// Clears through the viewport, so a camera on a sub-raster clears just its own part of the target.
// It may run outside a begin and end pair, because it chooses its targets itself.
RzBool RzD3D9CameraClear(void *object, void *colourBytes, RzInt32 flags) {
    RzD3D9DriverState &s = S();
    RzCamera *camera = static_cast<RzCamera *>(object);
    if (s.device == nullptr || camera == nullptr || camera->frameBuffer == nullptr) {
        return 0;
    }
    D3DCOLOR colour = 0;
    if ((flags & RZ_CAMERA_CLEAR_IMAGE) && colourBytes != nullptr) {
        const RzRGBA *rgba = static_cast<const RzRGBA *>(colourBytes);
        colour = D3DCOLOR_ARGB(rgba->alpha, rgba->red, rgba->green, rgba->blue);
    }
    Targets targets;
    RzBool result = CameraTargets(camera, true, &targets);
    RzDeviceRaster *raster = camera->frameBuffer;
    if (result) {
        result = targets.swapChain ? SetViewport(0, 0, raster) : CameraViewport(raster);
    }
    if (result) {
        // Only buffers that exist are cleared: a depth or stencil clear
        // without a depth surface is refused by the device.
        DWORD clear = 0;
        if (flags & RZ_CAMERA_CLEAR_IMAGE) {
            clear |= D3DCLEAR_TARGET;
        }
        IDirect3DSurface9 *depth = targets.depthSurface;
        if (depth == RzD3D9Unset<IDirect3DSurface9>()) {
            depth = nullptr;
        }
        // A camera texture without a depth raster counts as having no depth, even if some depth
        // surface is still bound, so that surface is not cleared by accident.
        const bool hasDepth = depth != nullptr && !(targets.cameraTexture && camera->zBuffer == nullptr);
        bool hasStencil;
        // A camera with its own depth raster can have a different depth format from the device, so
        // the surface is asked. Otherwise the automatic depth buffer is in use, and the flag set
        // by FillPresentParameters applies.
        if (targets.swapChain || (targets.cameraTexture && !targets.throughBackBuffer)) {
            hasStencil = hasDepth && DepthFormatHasStencil(SurfaceFormat(depth));
        } else {
            hasStencil = hasDepth && s.stencilPresent;
        }
        if (hasDepth && (flags & RZ_CAMERA_CLEAR_DEPTH)) {
            clear |= D3DCLEAR_ZBUFFER;
        }
        if (hasStencil) {
            // On the main back buffer a depth clear takes the stencil along; on swap chains and
            // camera textures stencil must be asked for. With only the depth flag and a D24S8
            // buffer, the main window clears both depth and stencil, a camera texture only depth.
            const bool stencilAsked = targets.swapChain || targets.cameraTexture
                                          ? (flags & RZ_CAMERA_CLEAR_STENCIL) != 0
                                          : (flags & (RZ_CAMERA_CLEAR_DEPTH | RZ_CAMERA_CLEAR_STENCIL)) != 0;
            if (stencilAsked) {
                clear |= D3DCLEAR_STENCIL;
            }
        }
        if (clear != 0) {
            result = SUCCEEDED(s.device->Clear(0, nullptr, clear, colour, 1.0f, 0)) ? 1 : 0;
        }
    }
    // The cleared area is copied into the texture only if the clear succeeded, but the reference
    // is released in either case.
    if (targets.textureSurface != nullptr) {
        if (result) {
            const RECT rect = RasterRect(raster);
            result = SUCCEEDED(s.device->StretchRect(s.backBuffer, &rect, targets.textureSurface, &rect, CopyFilter()))
                         ? 1
                         : 0;
        }
        targets.textureSurface->Release();
    }
    return result;
}

RzBool RzD3D9RasterShow(void *object, void *, RzInt32 flags) {
    RzD3D9DriverState &s = S();
    if (s.device == nullptr) {
        return 0;
    }
    RzDeviceRaster *raster = static_cast<RzDeviceRaster *>(object);
    // The scene must be closed before Present, and before the Reset that may follow below. The
    // next camera begin opens a new one.
    if (s.inScene) {
        s.device->EndScene();
        s.inScene = 0;
    }
    const bool waitForRetrace = (flags & 1) != 0;
    const UINT interval = s.present.PresentationInterval;
    bool intervalChanged = false;
    // Bit 0 of the flags asks to wait for the retrace. The interval is part of the presentation
    // parameters, so changing it takes a full release, reset and restore. That is costly, so the
    // flag should stay the same from frame to frame. An interval other than these two is left
    // alone.
    if (waitForRetrace && interval == D3DPRESENT_INTERVAL_IMMEDIATE) {
        s.present.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
        intervalChanged = true;
    } else if (!waitForRetrace && interval == D3DPRESENT_INTERVAL_ONE) {
        s.present.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        intervalChanged = true;
    }
    if (intervalChanged) {
        RzD3D9ReleaseDeviceResources();
        if (SUCCEEDED(ResetDevice())) {
            RestoreSequence();
        }
    }
    IDirect3DSwapChain9 *swapChain =
        raster != nullptr ? RzD3D9RasterExt(TopLevel(raster))->swapChain : nullptr;
    HRESULT hr = swapChain != nullptr ? swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0)
                                      : s.device->Present(nullptr, nullptr, nullptr, nullptr);
    // Recovers here only if the device can already be reset. Otherwise the loss is left to
    // CheckDevice at the next camera begin. After a recovery the return value is that of the
    // Reset.
    if (hr == D3DERR_DEVICELOST && s.device->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) {
        RzD3D9ReleaseDeviceResources();
        hr = ResetDevice();
        if (SUCCEEDED(hr)) {
            RestoreSequence();
        }
    }
    // Runs once for each show, whether or not Present succeeded, so the dynamic buffers move on
    // with the frames.
    RzD3D9DynamicBuffersNextFrame();
    return SUCCEEDED(hr) ? 1 : 0;
}

// On success the caller owns a reference to both the chain and its back buffer; on failure both
// outputs are null and nothing is left to release. The parameters are copied from the device's, so
// format, swap effect and interval agree with the main window.
RzBool RzD3D9NewWindowSwapChain(HWND window, LONG width, LONG height, IDirect3DSwapChain9 **swapChain,
                                IDirect3DSurface9 **backBuffer, D3DSURFACE_DESC *desc) {
    RzD3D9DriverState &s = S();
    *swapChain = nullptr;
    *backBuffer = nullptr;
    // A size of 0 lets Direct3D take the window's client area; an empty
    // window still gets a 1-pixel back buffer.
    D3DPRESENT_PARAMETERS present = s.present;
    present.BackBufferWidth = width == 0 ? 1 : 0;
    present.BackBufferHeight = height == 0 ? 1 : 0;
    present.hDeviceWindow = window;
    // The depth buffer for the extra window is a raster of the camera's own, so the chain needs
    // none.
    present.EnableAutoDepthStencil = FALSE;
    IDirect3DSwapChain9 *chain = nullptr;
    if (FAILED(s.device->CreateAdditionalSwapChain(&present, &chain)) || chain == nullptr) {
        return 0;
    }
    IDirect3DSurface9 *surface = nullptr;
    if (FAILED(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)) || surface == nullptr ||
        FAILED(surface->GetDesc(desc))) {
        if (surface != nullptr) {
            surface->Release();
        }
        chain->Release();
        return 0;
    }
    *swapChain = chain;
    *backBuffer = surface;
    return 1;
}

RzBool RzD3D9CameraSwapChainNew(RzCamera *camera, HWND window) {
    RzD3D9DriverState &s = S();
    // Direct3D 9 creates additional swap chains only for a windowed device. The device's own
    // window is refused because it already has the device's implicit chain.
    if (s.device == nullptr || camera == nullptr || !Windowed() || window == nullptr || window == s.window) {
        return 0;
    }
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    IDirect3DSwapChain9 *swapChain = nullptr;
    IDirect3DSurface9 *backBuffer = nullptr;
    D3DSURFACE_DESC desc;
    if (!RzD3D9NewWindowSwapChain(window, rect.right - rect.left, rect.bottom - rect.top, &swapChain, &backBuffer,
                                  &desc)) {
        return 0;
    }
    // The new rasters exist before the camera lets go of its old ones, so a
    // failure leaves the camera as it was.
    const RzInt32 width = static_cast<RzInt32>(desc.Width);
    const RzInt32 height = static_cast<RzInt32>(desc.Height);
    // The raster is made without storage of its own, because its surface is the chain's back
    // buffer, attached below. The depth raster is a real allocation of the same size.
    RzDeviceRaster *colour = RzDeviceRasterNew(width, height, 0, RZ_RASTER_CAMERA | RZ_RASTER_DONT_ALLOCATE);
    RzDeviceRaster *depth = colour != nullptr ? RzDeviceRasterNew(width, height, 0, RZ_RASTER_DEPTH_BUFFER) : nullptr;
    if (colour == nullptr || depth == nullptr) {
        RzDeviceRasterDelete(colour);
        backBuffer->Release();
        swapChain->Release();
        return 0;
    }
    colour->width = width;
    colour->height = height;
    colour->depth = FormatDepth(desc.Format);
    // The raster keeps only the upper byte of the format word: 0x500 becomes 5 and 0xA00 becomes
    // 10. A format missing from the table gives 0.
    colour->format = static_cast<RzUInt8>(FormatRasterFormat(desc.Format) >> 8);
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(colour);
    ext->resource = backBuffer;
    const DisplayFormat *info = FindDisplayFormat(desc.Format);
    ext->alpha = info != nullptr ? info->alpha : 0;
    ext->format = static_cast<RzUInt32>(desc.Format);
    // The raster takes over the chain's reference, so the chain is not released here. A non-null
    // swapChain is also what CameraTargets and RzD3D9RasterShow use to recognise a raster of
    // another window.
    ext->swapChain = swapChain;
    ext->window = window;

    RzDeviceRaster *oldColour = camera->frameBuffer;
    RzDeviceRaster *oldDepth = camera->zBuffer;
    camera->frameBuffer = colour;
    camera->zBuffer = depth;
    RzDeviceRasterDelete(oldColour);
    RzDeviceRasterDelete(oldDepth);
    // The swap chain keeps its back buffer alive.
    backBuffer->Release();
    return 1;
}

// ---------------------------------------------------------------------------
// Request handler

RzBool RzD3D9DeviceRequestHandler(RzInt32 request, void *out, void *inOut, RzInt32 n) {
    RzD3D9DriverState &s = S();
    switch (request) {
    case RZ_DEVREQ_OPEN:
        return OpenDriver(inOut);
    case RZ_DEVREQ_CLOSE:
        return CloseDriver();
    case RZ_DEVREQ_START:
        return StartDevice();
    case RZ_DEVREQ_STOP:
        return StopDevice();
    case RZ_DEVREQ_GET_DEVICE_BLOCK:
        if (out == nullptr) {
            return 0;
        }
        *static_cast<RzDeviceBlock *>(out) = *RzD3D9DeviceBlockTemplate();
        return 1;
    case RZ_DEVREQ_VIDEO_MODE_COUNT:
        if (out == nullptr || s.direct3D == nullptr || !EnsureModeList()) {
            return 0;
        }
        *static_cast<RzInt32 *>(out) = s.videoModeCount;
        return 1;
    case RZ_DEVREQ_VIDEO_MODE_INFO: {
        // EnsureModeList has to come before the range check, because building the list is what
        // sets videoModeCount.
        if (out == nullptr || s.direct3D == nullptr || !EnsureModeList() || n < 0 || n >= s.videoModeCount) {
            return 0;
        }
        const RzD3D9VideoMode &mode = s.videoModes[n];
        RzVideoModeRecord *record = static_cast<RzVideoModeRecord *>(out);
        record->width = static_cast<RzInt32>(mode.width);
        record->height = static_cast<RzInt32>(mode.height);
        record->depth = FormatDepth(mode.format);
        record->flags = static_cast<RzInt32>(mode.flags);
        record->refreshRate = static_cast<RzInt32>(mode.refreshRate);
        record->format = FormatRasterFormat(mode.format);
        return 1;
    }
    case RZ_DEVREQ_USE_VIDEO_MODE: {
        // The mode can be chosen only between open and start. It is just recorded here;
        // StartDevice turns it into presentation parameters.
        if (s.device != nullptr || s.direct3D == nullptr || !EnsureModeList() || n < 0 || n >= s.videoModeCount) {
            return 0;
        }
        const RzD3D9VideoMode &mode = s.videoModes[n];
        s.currentMode.width = mode.width;
        s.currentMode.height = mode.height;
        s.currentMode.refreshRate = mode.refreshRate;
        s.currentMode.format = static_cast<D3DFORMAT>(mode.format);
        s.currentMode.depth = FormatDepth(mode.format);
        s.currentMode.flags = mode.flags;
        s.currentModeIndex = n;
        return 1;
    }
    case 8:  // show window
        if (s.device == nullptr) {
            return 0;
        }
        // Only a full-screen device has its window shown or hidden. In windowed mode the request
        // succeeds and leaves the window alone.
        if (!Windowed()) {
            ShowWindow(s.window, n != 0 ? SW_RESTORE : SW_HIDE);
        }
        return 1;
    case RZ_DEVREQ_CURRENT_VIDEO_MODE:
        if (out == nullptr) {
            return 0;
        }
        *static_cast<RzInt32 *>(out) = s.currentModeIndex;
        return 1;
    case RZ_DEVREQ_STANDARD_FUNCTIONS:
        return StandardFunctions(out, n);
    case 12:  // available texture memory
        if (out == nullptr || s.device == nullptr) {
            return 0;
        }
        *static_cast<RzUInt32 *>(out) = s.device->GetAvailableTextureMem();
        return 1;
    case RZ_DEVREQ_SUBSYSTEM_COUNT:
        if (out == nullptr || s.direct3D == nullptr) {
            return 0;
        }
        *static_cast<RzInt32 *>(out) = static_cast<RzInt32>(s.direct3D->GetAdapterCount());
        return 1;
    case RZ_DEVREQ_SUBSYSTEM_INFO:
        return AdapterDescription(out, n);
    case 15:  // current sub-system
        if (out == nullptr) {
            return 0;
        }
        *static_cast<RzInt32 *>(out) = static_cast<RzInt32>(s.adapter);
        return 1;
    case RZ_DEVREQ_USE_SUBSYSTEM:
        return SelectAdapter(n);
    case RZ_DEVREQ_FINALIZE_START:
        return FinishStart();
    case 19:  // maximum texture size
        if (out == nullptr || s.device == nullptr) {
            return 0;
        }
        *static_cast<RzInt32 *>(out) = static_cast<RzInt32>(
            s.caps.MaxTextureWidth > s.caps.MaxTextureHeight ? s.caps.MaxTextureWidth : s.caps.MaxTextureHeight);
        return 1;
    case RZ_DEVREQ_TEXDICT_DEVICE_ID:
        if (out == nullptr) {
            return 0;
        }
        *static_cast<RzUInt16 *>(out) = 2;
        return 1;
    default:
        return 0;
    }
}

// The block is static, so the pointer stays valid for the whole run. The get-device-block request
// hands out a copy, and changes to that copy do not reach this one.
RzDeviceBlock *RzD3D9DeviceBlockTemplate(void) {
    static RzDeviceBlock block = {
        1.0f,
        RzD3D9DeviceRequestHandler,
        0.0f,
        1.0f,
        RzRenderStateApply,
        RzRenderStateQuery,
        RzD3D9Im2DRenderLine,
        RzD3D9Im2DRenderTriangle,
        RzD3D9Im2DRenderPrimitive,
        RzD3D9Im2DRenderIndexedPrimitive,
    };
    return &block;
}

static RzBool DriverBoot(void) {
    // The immediate-3D module builds its default pipelines from this driver's nodes.
    RzD3D9Im3DPipelinesInstall();
    return RzD3D9RasterAttach();
}

const RzDeviceDriver *RzD3D9Driver(void) {
    static const RzDeviceDriver driver = {RzD3D9DeviceBlockTemplate, DriverBoot};
    return &driver;
}

// Only registers the driver with the engine. No Direct3D object or device is made until the open
// and start requests arrive.
void RzD3D9InstallDriver(void) { RzEngineSetDriver(RzD3D9Driver()); }
