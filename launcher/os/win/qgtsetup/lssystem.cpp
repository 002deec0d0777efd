// The launcher's system seam: DirectX's version from DxDiag, the Direct3D 9
// device check and the shell.
#include "lsui.h"

#include <d3d9.h>
// The DxDiag GUIDs are in no import library: defined here.
#include <initguid.h>

#include <dxdiag.h>
#include <shellapi.h>

#include <cstdlib>
#include <cwchar>

namespace launcher {

namespace {

// Both integer types are read through ulVal because they share the same 32 bits of the union. On
// false, *value is left as it was, so callers must test the result first.
bool PropertyNumber(IDxDiagContainer *container, const wchar_t *name, std::uint32_t *value) {
    VARIANT variant;
    VariantInit(&variant);
    if (FAILED(container->GetProp(name, &variant))) {
        return false;
    }
    bool ok = variant.vt == VT_UI4 || variant.vt == VT_I4;
    if (ok) {
        *value = variant.ulVal;
    }
    // This runs for a refused type too, since a string or object in the variant would otherwise
    // leak.
    VariantClear(&variant);
    return ok;
}

// Maps 'a' to 1 and 'c' to 3. A missing property, an empty string or anything outside a to z gives
// 0, so the absence of a letter does not make the version unknown.
std::uint32_t PropertyLetter(IDxDiagContainer *container) {
    VARIANT variant;
    VariantInit(&variant);
    std::uint32_t letter = 0;
    if (SUCCEEDED(container->GetProp(L"szDirectXVersionLetter", &variant)) && variant.vt == VT_BSTR &&
        variant.bstrVal && variant.bstrVal[0] >= L'a' && variant.bstrVal[0] <= L'z') {
        letter = static_cast<std::uint32_t>(variant.bstrVal[0] - L'a' + 1);
    }
    VariantClear(&variant);
    return letter;
}

bool DxDiagVersion(std::uint32_t *version) {
    // S_FALSE, for COM already started on this thread, also counts as success and needs its own
    // CoUninitialize. A failed call must not be balanced, hence the flag.
    const bool comStarted = SUCCEEDED(CoInitialize(nullptr));
    bool ok = false;
    IDxDiagProvider *provider = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_DxDiagProvider, nullptr, CLSCTX_INPROC_SERVER, IID_IDxDiagProvider,
                                   reinterpret_cast<void **>(&provider)))) {
        DXDIAG_INIT_PARAMS parameters = {};
        parameters.dwSize = sizeof parameters;
        parameters.dwDxDiagHeaderVersion = DXDIAG_DX9_SDK_VERSION;
        parameters.bAllowWHQLChecks = FALSE;
        IDxDiagContainer *root = nullptr;
        IDxDiagContainer *system = nullptr;
        // The chain stops at the first failure and leaves the later pointers null, which is what
        // the releases below test.
        if (SUCCEEDED(provider->Initialize(&parameters)) && SUCCEEDED(provider->GetRootContainer(&root)) &&
            SUCCEEDED(root->GetChildContainer(L"DxDiag_SystemInfo", &system))) {
            std::uint32_t major = 0;
            std::uint32_t minor = 0;
            // Version 9.0 with letter c packs as 0x90000 + 0 + 3 = 0x90003. Both numbers must be
            // present before *version is written.
            if (PropertyNumber(system, L"dwDirectXVersionMajor", &major) &&
                PropertyNumber(system, L"dwDirectXVersionMinor", &minor)) {
                *version = major * 0x10000u + minor * 0x100u + PropertyLetter(system);
                ok = true;
            }
        }
        if (system) {
            system->Release();
        }
        if (root) {
            root->Release();
        }
        // Every interface has to be released before CoUninitialize below.
        provider->Release();
    }
    if (comStarted) {
        CoUninitialize();
    }
    return ok;
}

// Tries full-screen formats first and the windowed desktop format only when none of those fits.
// One match on one adapter is enough.
bool HardwareDevice() {
    IDirect3D9 *d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) {
        return false;
    }
    bool found = false;
    const UINT adapters = d3d->GetAdapterCount();
    const D3DFORMAT fullScreen[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5};
    for (UINT a = 0; a < adapters && !found; ++a) {
        for (D3DFORMAT format : fullScreen) {
            // A format without display modes cannot be used full screen, so it is skipped before
            // the device check. The break leaves only the format loop; the adapter loop ends
            // through !found.
            if (d3d->GetAdapterModeCount(a, format) > 0 &&
                SUCCEEDED(d3d->CheckDeviceType(a, D3DDEVTYPE_HAL, format, format, FALSE))) {
                found = true;
                break;
            }
        }
    }
    // Filled only when GetAdapterDisplayMode succeeds, and read only in that branch.
    D3DDISPLAYMODE mode;
    if (!found && SUCCEEDED(d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        for (UINT a = 0; a < adapters && !found; ++a) {
            found = SUCCEEDED(d3d->CheckDeviceType(a, D3DDEVTYPE_HAL, mode.Format, mode.Format, TRUE));
        }
    }
    d3d->Release();
    return found;
}

bool ShellOpen(const char *file, const char *parameters, const char *directory) {
    const HINSTANCE result = ShellExecuteA(nullptr, "open", file, parameters, directory, SW_SHOWNORMAL);
    // ShellExecuteA reports success as a value above 32; the HINSTANCE is not a real module
    // handle, so it is only compared as a number.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

// Initialised by position, so the order must follow the fields of LauncherSystem.
const LauncherSystem kSystem = {DxDiagVersion, HardwareDevice, ShellOpen, "https://quellgate.example/"};

} // namespace

const LauncherSystem &SystemLauncher() { return kSystem; }

} // namespace launcher
