// The seam between the driver and Direct3D 9.
//
// The driver makes its Direct3D 9 object through one replaceable function and
// from then on calls only the interfaces that object hands out (the device,
// and everything the device creates). In the program the function is
// Direct3DCreate9 and every call is the plain COM call; a test installs a
// function that returns a proxy object, which can count and log calls, fail
// chosen ones and answer caps, mode and format queries as it likes.
#ifndef D3D9SEAM_H
#define D3D9SEAM_H

#include <d3d9.h>

typedef IDirect3D9 *(*RzD3D9CreateFunc)(UINT sdkVersion);

// Installs the creation function (null: Direct3DCreate9). Returns the one it
// replaced.
RzD3D9CreateFunc RzD3D9SetCreateFunc(RzD3D9CreateFunc create);
// Creates the Direct3D 9 object through the installed function.
IDirect3D9 *RzD3D9CreateDirect3D(UINT sdkVersion);
// Direct3DCreate9, taken in turn with the other programs of the session
// (the installed function's default; a proxy wraps the object it returns).
IDirect3D9 *RzD3D9CreateInTurn(UINT sdkVersion);

#endif
