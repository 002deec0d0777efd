// Proxies for the driver's Direct3D 9 seam in tests.
//
// InstallProxies makes the driver's Direct3D object a proxy around the real
// one (made once a program and shared by every proxy: Wine takes long to make
// it); the device it creates is a proxy around the real device, and the
// vertex buffers that device creates are proxies too (and its index buffers,
// with guarded locks on). Every call is logged with its first three
// arguments; chosen calls can be made to fail; the Direct3D object's caps,
// modes, display mode, adapter count and format answers can be replaced;
// buffer locks can be guarded against writes out of their range and after
// their Unlock.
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

// Guarded locks (off after InstallProxies) for the vertex and index buffers
// made while they are on; index buffers get a proxy only then. Each Lock is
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
void SetGuardedLocks(bool on);
// What the guarded locks found, in order, after a look through the kept
// blocks; empty when nothing. Past the first 1000 a last line counts the
// rest.
std::vector<std::string> LockViolations();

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
