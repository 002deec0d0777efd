// Proxies for the driver's Direct3D 9 seam in tests.
//
// InstallProxies makes the driver's Direct3D object a proxy around the real
// one (made once a program and shared by every proxy: Wine takes long to make
// it); the device it creates is a proxy around the real device, and the
// vertex buffers that device creates are proxies too. Every call is logged
// with its first three arguments; chosen calls can be made to fail; the
// Direct3D object's caps, modes, display mode, adapter count and format
// answers can be replaced.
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
    std::string name;  // method name; vertex-buffer methods start with "VB."
    std::uintptr_t a;
    std::uintptr_t b;
    std::uintptr_t c;
    // The vertex buffer that received a "VB.Lock" call (its arguments are
    // offset, size and flags); 0 for other calls.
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
