// The movie player's platform on Windows: the codec's calls of binkw32.dll
// and the Direct3D 9 side, installed at start-up (the program links this
// library whole).
#ifndef MOVIEPLATFORM_H
#define MOVIEPLATFORM_H

#include <d3d9.h>

// The device caps the format choice reads; tests replace it (null: the
// device's own GetDeviceCaps). Returns the one it replaced.
typedef HRESULT (*MovieDeviceCapsFunc)(IDirect3DDevice9 *device, D3DCAPS9 *caps);
MovieDeviceCapsFunc MovieSetDeviceCapsFunc(MovieDeviceCapsFunc caps);

struct MoviePlatform;
// Installs the Windows platform (done at start-up; for tests that unset it).
void MovieInstallWindowsPlatform();
// The Windows platform record, for tests that wrap some of its calls.
const MoviePlatform *MovieWindowsPlatform();

#endif
