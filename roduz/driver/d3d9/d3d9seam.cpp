// The seam between the driver and Direct3D 9 (see d3d9seam.h).
#include "d3d9seam.h"

// Wine's Direct3D sets up its view of the display outputs while the object
// is created, and when two programs create theirs at the same moment one of
// them can fail to set up its output and get no object at all. Programs
// therefore take turns through a mutex named for the session. One that
// cannot have it within ten seconds (its holder hangs) creates anyway.
IDirect3D9 *RzD3D9CreateInTurn(UINT sdkVersion) {
    HANDLE turn = CreateMutexA(nullptr, FALSE, "Local\\quellgate-direct3d-create");
    bool held = false;
    if (turn != nullptr) {
        const DWORD waited = WaitForSingleObject(turn, 10000);
        held = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    IDirect3D9 *d3d = Direct3DCreate9(sdkVersion);
    if (held) {
        ReleaseMutex(turn);
    }
    if (turn != nullptr) {
        CloseHandle(turn);
    }
    return d3d;
}

static RzD3D9CreateFunc gCreate = RzD3D9CreateInTurn;

RzD3D9CreateFunc RzD3D9SetCreateFunc(RzD3D9CreateFunc create) {
    RzD3D9CreateFunc previous = gCreate;
    gCreate = create != nullptr ? create : RzD3D9CreateInTurn;
    return previous;
}

IDirect3D9 *RzD3D9CreateDirect3D(UINT sdkVersion) { return gCreate(sdkVersion); }
