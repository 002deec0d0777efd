// Proxies for the driver's Direct3D 9 seam in tests.
//
// InstallProxies makes the driver's Direct3D object a proxy around the real
// one (made once a program and shared by every proxy: Wine takes long to make
// it); the device it creates is a proxy around the real device, and the
// vertex buffers that device creates are proxies too (and its index buffers,
// with guarded locks on). Every call is logged with its first three
// arguments; chosen calls can be made to fail; the Direct3D object's caps,
// modes, display mode, adapter count and format answers can be replaced;
// buffer and surface locks can be guarded against writes out of their
// range and after their Unlock.
#ifndef D3D9PROXY_H
#define D3D9PROXY_H

#include <d3d9.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rzd3d9test {

struct Call {
    std::string name;  // method name; vertex-buffer methods start with "VB.", index-buffer ones with "IB."
    std::uintptr_t a;
    std::uintptr_t b;
    std::uintptr_t c;
    // The buffer that received a "VB.Lock" or "IB.Lock" call (its
    // arguments are offset, size and flags); 0 for other calls.
    std::uintptr_t object = 0;
};

struct ProxyLog {
    std::vector<Call> calls;
    // One-shot answers: the next call of the method returns the front value
    // without reaching Direct3D.
    std::map<std::string, std::deque<HRESULT>> failNext;
    // Every call of the method returns the value without reaching Direct3D.
    std::map<std::string, HRESULT> failAlways;

    long Count(const std::string &name) const;
    long Count(const std::string &name, std::uintptr_t a) const;
    long Count(const std::string &name, std::uintptr_t a, std::uintptr_t b) const;
    std::vector<Call> Calls(const std::string &name) const;
    void Clear() { calls.clear(); }
    void FailNext(const std::string &name, HRESULT hr) { failNext[name].push_back(hr); }
};

struct Direct3DInjection {
    // Applied to every caps answer (of the Direct3D object and the device).
    std::function<void(D3DCAPS9 &)> caps;
    // Modes per format replace the adapter's when overrideModes is set.
    bool overrideModes = false;
    std::map<D3DFORMAT, std::vector<D3DDISPLAYMODE>> modes;
    bool overrideDisplay = false;
    D3DDISPLAYMODE display = {};
    int adapterCount = -1;  // -1: the real count
    // Each gets the real answer first and returns the one to give.
    std::function<HRESULT(HRESULT real, D3DFORMAT adapterFormat, DWORD usage, D3DRESOURCETYPE type,
                          D3DFORMAT format)>
        checkFormat;
    std::function<HRESULT(HRESULT real, D3DFORMAT adapterFormat, D3DFORMAT target, D3DFORMAT depth)>
        checkDepthMatch;
    std::function<HRESULT(HRESULT real, D3DFORMAT display, D3DFORMAT backBuffer, BOOL windowed)> checkType;
};

ProxyLog &Log();
Direct3DInjection &Inject();

// Resets the log and the injections and routes the driver's Direct3D
// creation through the proxies.
void InstallProxies();
// Back to the plain Direct3D creation.
void RemoveProxies();

// Guarded locks (off after InstallProxies unless RZ_GUARDED_LOCKS is set)
// for the vertex and index buffers, textures, cube textures and offscreen
// plain surfaces made while they are on; all but vertex buffers get a
// proxy only then (the device's calls that take a texture or a surface
// hand Direct3D the real one). Each buffer Lock is
// checked against the buffer's length (a size of 0 means to the end) and
// hands the caller a block of the proxy's own, with guard bytes before and
// after, in place of Direct3D's memory (only the part of the range inside
// the buffer is locked in Direct3D); READONLY locks and locks without
// DISCARD start with the buffer's bytes. Unlock checks the guards, copies
// the block into Direct3D's memory and unlocks. The block is then filled
// with a pattern and kept (the last one of a buffer until its next Lock or
// Release, then with the blocks of earlier locks up to 64 MB): a changed
// byte is a write after the Unlock. Each finding names the buffer (its
// number in making order, length, usage and pool), the lock's offset, size
// and flags, and where the lock and the unlock were called from.
//
// A surface's LockRect (of a texture's level, through the texture or the
// level's surface, or of an offscreen surface) is checked the same way:
// a rectangle that is empty, reaches past the surface or, in a compressed
// format, does not lie on its 4x4 blocks is recorded and the lock fails as
// Direct3D's would. Otherwise the caller gets the rows in a block of the
// proxy's at a pitch wider than Direct3D's (a stride other than the pitch
// handed out misplaces the pixels), with a rectangle's bytes past each row
// and a guard of four times the locked rows after the last row checked at
// UnlockRect: they catch rows past the rectangle's width or height and
// writes after the UnlockRect. A whole surface's rows may be written up to
// the pitch handed out; formats of unknown pixel size are locked
// unguarded. Native textures written under guarded locks store the wider
// pitch.
//
// While they are on, the device's StretchRect, UpdateSurface and
// ColorFill with a rectangle that is empty or reaches past its surface, and
// GetRenderTargetData between surfaces of different sizes, are recorded
// too (and still handed to Direct3D).
void SetGuardedLocks(bool on);
// True when RZ_GUARDED_LOCKS is set (and not 0): the whole program then
// runs on the proxies with guarded locks, from before its first test (a
// test's InstallProxies keeps them guarded, RemoveProxies brings back the
// program's), the call log stays empty outside a test's own proxies, and
// at the end the program fails if the guards found anything.
bool GuardedByEnvironment();
// What the guarded locks found, in order, after a look through the kept
// blocks; empty when nothing. Past the first 1000 a last line counts the
// rest.
std::vector<std::string> LockViolations();
// The findings after the first `since` of them, taken out of the list: a
// test that makes them on purpose takes them, so that a run under
// RZ_GUARDED_LOCKS does not count them against the program.
std::vector<std::string> TakeLockViolations(std::size_t since);
// Surface locks guarded so far in the program, and those left unguarded
// for a format of unknown pixel size.
long GuardedSurfaceLocks();
long UnguardedSurfaceLocks();

// The window whose windowed devices the proxies keep from one test to the
// next (null: none). A device made on it is kept when its user releases it
// with nothing of its own left alive, and handed to the next CreateDevice
// with the same arguments, reset (every state back to its default) and its
// buffers cleared; a device that was reset, given swap chains or other state
// a reset keeps is let go instead. Another window lets the kept device go.
void SetShareableWindow(HWND window);
// True while a device is kept for the shareable window.
bool HoldsSharedDevice();

// The real device behind the current proxy device (null without one).
IDirect3DDevice9 *RealDevice();
// The real buffer behind a proxy vertex buffer (the argument itself when it
// is none).
IDirect3DVertexBuffer9 *RealBuffer(IDirect3DVertexBuffer9 *buffer);

// Bit pattern of a float argument as the log records it.
std::uintptr_t FloatWord(float value);

}  // namespace rzd3d9test

#endif
