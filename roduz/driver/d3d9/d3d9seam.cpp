// The seam between the driver and Direct3D 9 (see d3d9seam.h).
#include "d3d9seam.h"

static IDirect3D9 *PlainCreate(UINT sdkVersion) { return Direct3DCreate9(sdkVersion); }

static RzD3D9CreateFunc gCreate = PlainCreate;

RzD3D9CreateFunc RzD3D9SetCreateFunc(RzD3D9CreateFunc create) {
    RzD3D9CreateFunc previous = gCreate;
    gCreate = create != nullptr ? create : PlainCreate;
    return previous;
}

IDirect3D9 *RzD3D9CreateDirect3D(UINT sdkVersion) { return gCreate(sdkVersion); }
