// The replay of a recorded frame (d3d9replay.h): Direct3D 9 calls only.
#include "d3d9replay.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "d3d9recording.h"
#include "d3d9seam.h"

namespace rzd3d9rec {

namespace {

// Copies the bits instead of converting the number: 0x3F800000 comes back as 1.0f, where a plain
// cast would give 1065353216.0f. The memcpy also avoids reading an integer through a float
// pointer, which the language does not allow.
float Float(std::uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Writes packed rows into a locked level; returns the bytes used.
std::size_t WriteRows(const D3DLOCKED_RECT &locked, D3DFORMAT format, UINT width, UINT height,
                      const std::uint8_t *data, std::size_t left) {
    // DXT data comes in rows of 4 × 4 blocks, so the height is rounded up to whole blocks: a level
    // 6 high has (6 + 3) / 4 = 2 rows, and one 1 high still has 1.
    const UINT rows = IsDxt(format) ? (height + 3) / 4 : height;
    // The row length is the level's size shared over its rows: 4 × 4 in A8R8G8B8 is 64 bytes, so
    // 16 a row. A format SurfaceBytes does not know gives 0, and then nothing is copied and 0 is
    // returned.
    const std::size_t rowBytes = rows != 0 ? SurfaceBytes(format, width, height) / rows : 0;
    std::size_t used = 0;
    // Stops before a row that the remaining data cannot fill whole; the rows after it keep what
    // they held.
    for (UINT y = 0; y < rows && used + rowBytes <= left; ++y) {
        // The source rows follow each other without gaps, but the locked rows are Pitch bytes
        // apart, which can be more than rowBytes, so the two sides advance separately.
        std::memcpy(static_cast<std::uint8_t *>(locked.pBits) + std::size_t(y) * locked.Pitch, data + used, rowBytes);
        used += rowBytes;
    }
    return used;
}

// Makes the recorded resources on a device and runs the recorded calls against them.
// ReplayRecording sets the device and the recording, fills `objects` by calling Make in index
// order before any call runs, and releases the objects and the device at the end.
struct Replayer {
    IDirect3DDevice9 *device = nullptr;
    // The positions must match those in the recording's resources, so a resource that could not be
    // made still takes a null slot. Each entry that is not null holds one reference.
    std::vector<IUnknown *> objects;  // by resource index (null when not made)
    const Recording *rec = nullptr;
    long failed = 0;
    std::string error;

    // The null index -1 is stored unsigned as 0xFFFFFFFF and turns negative again in the cast,
    // which gives null. An index whose object has not been made yet gives null too. The type is
    // not checked: the caller must ask for the interface the resource has.
    template <typename T>
    T *Object(std::uint32_t id) const {
        const int i = static_cast<int>(id);
        return i >= 0 && i < static_cast<int>(objects.size()) ? reinterpret_cast<T *>(objects[i]) : nullptr;
    }

    // Texture levels: writable ones are locked; default-pool ones are
    // filled through a system-memory copy.
    bool FillTexture(const RecResource &r, IDirect3DBaseTexture9 *made) {
        // No captured content, as with render targets: the texture stays as created, and that
        // counts as success.
        if (r.data.empty()) return true;
        // Direct3D 9 lets a default-pool texture be locked only when it is dynamic; textures in
        // the other pools can be locked as they are.
        const bool direct = r.pool != D3DPOOL_DEFAULT || (r.usage & D3DUSAGE_DYNAMIC);
        IDirect3DBaseTexture9 *target = made;
        IDirect3DBaseTexture9 *staging = nullptr;
        if (!direct) {
            HRESULT hr;
            if (r.type == RecResource::TEXTURE) {
                IDirect3DTexture9 *t = nullptr;
                // UpdateTexture wants a system-memory source of the same format, so the staging
                // copy takes its size, level count and format from the record and drops the usage.
                hr = device->CreateTexture(r.width, r.height, r.levels, 0, r.format, D3DPOOL_SYSTEMMEM, &t, nullptr);
                staging = t;
            } else {
                IDirect3DCubeTexture9 *t = nullptr;
                hr = device->CreateCubeTexture(r.width, r.levels, 0, r.format, D3DPOOL_SYSTEMMEM, &t, nullptr);
                staging = t;
            }
            if (FAILED(hr)) return false;
            target = staging;
        }
        // Walks once through the packed data in the order it was stored. A 4 × 4 A8R8G8B8 texture
        // with three levels has them at offsets 0, 64 and 80, so the loops must keep faces outside
        // and levels inside.
        std::size_t at = 0;
        const UINT faces = r.type == RecResource::CUBE_TEXTURE ? 6 : 1;
        for (UINT face = 0; face < faces; ++face) {
            for (UINT level = 0; level < r.levels; ++level) {
                // Each side halves by itself and stops at 1: level 2 of an 8 × 2 texture is 2 × 1,
                // not 2 × 0.
                const UINT w = std::max(1u, r.width >> level), h = std::max(1u, r.height >> level);
                D3DLOCKED_RECT locked;
                HRESULT hr;
                if (r.type == RecResource::TEXTURE) {
                    hr = static_cast<IDirect3DTexture9 *>(target)->LockRect(level, &locked, nullptr, 0);
                } else {
                    hr = static_cast<IDirect3DCubeTexture9 *>(target)->LockRect(static_cast<D3DCUBEMAP_FACES>(face),
                                                                              level, &locked, nullptr, 0);
                }
                if (FAILED(hr)) continue;
                at += WriteRows(locked, r.format, w, h, r.data.data() + at, r.data.size() - at);
                if (r.type == RecResource::TEXTURE) {
                    static_cast<IDirect3DTexture9 *>(target)->UnlockRect(level);
                } else {
                    static_cast<IDirect3DCubeTexture9 *>(target)->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face),
                                                                           level);
                }
            }
        }
        if (staging != nullptr) {
            // Copies all the levels, and faces, in one call, so it has to come after every level
            // of the staging copy is written and unlocked.
            device->UpdateTexture(staging, made);
            staging->Release();
        }
        return true;
    }

    // Writes the captured bytes from the start of the buffer. Offset 0 with size 0 locks the whole
    // buffer, while the copy takes its length from r.data, which must therefore not exceed the
    // length the buffer was made with.
    bool FillBuffer(const RecResource &r, IUnknown *made) {
        if (r.data.empty()) return true;
        void *data = nullptr;
        // Discard is valid only on buffers made with dynamic usage, so the others are locked
        // without flags.
        const DWORD flags = (r.usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0;
        if (r.type == RecResource::VERTEX_BUFFER) {
            IDirect3DVertexBuffer9 *b = reinterpret_cast<IDirect3DVertexBuffer9 *>(made);
            if (FAILED(b->Lock(0, 0, &data, flags))) return false;
            std::memcpy(data, r.data.data(), r.data.size());
            b->Unlock();
        } else {
            IDirect3DIndexBuffer9 *b = reinterpret_cast<IDirect3DIndexBuffer9 *>(made);
            if (FAILED(b->Lock(0, 0, &data, flags))) return false;
            std::memcpy(data, r.data.data(), r.data.size());
            b->Unlock();
        }
        return true;
    }

    // Returns a new reference the caller has to release, or null. A buffer that cannot be filled
    // counts as not made, because draws would read the wrong vertices or indices; a texture is
    // kept whatever FillTexture returns.
    IUnknown *Make(const RecResource &r) {
        HRESULT hr = E_FAIL;
        switch (r.type) {
        case RecResource::VERTEX_BUFFER: {
            IDirect3DVertexBuffer9 *b = nullptr;
            hr = device->CreateVertexBuffer(r.width, r.usage, r.fvf, r.pool, &b, nullptr);
            if (SUCCEEDED(hr) && !FillBuffer(r, b)) hr = E_FAIL;
            return SUCCEEDED(hr) ? b : nullptr;
        }
        case RecResource::INDEX_BUFFER: {
            IDirect3DIndexBuffer9 *b = nullptr;
            hr = device->CreateIndexBuffer(r.width, r.usage, r.format, r.pool, &b, nullptr);
            if (SUCCEEDED(hr) && !FillBuffer(r, b)) hr = E_FAIL;
            return SUCCEEDED(hr) ? b : nullptr;
        }
        case RecResource::TEXTURE: {
            IDirect3DTexture9 *t = nullptr;
            hr = device->CreateTexture(r.width, r.height, r.levels, r.usage, r.format, r.pool, &t, nullptr);
            if (SUCCEEDED(hr)) FillTexture(r, t);
            return SUCCEEDED(hr) ? t : nullptr;
        }
        case RecResource::CUBE_TEXTURE: {
            IDirect3DCubeTexture9 *t = nullptr;
            hr = device->CreateCubeTexture(r.width, r.levels, r.usage, r.format, r.pool, &t, nullptr);
            if (SUCCEEDED(hr)) FillTexture(r, t);
            return SUCCEEDED(hr) ? t : nullptr;
        }
        case RecResource::DECLARATION: {
            IDirect3DVertexDeclaration9 *d = nullptr;
            // A declaration whose elements were not captured has nothing to be made from; setting
            // it later then sets null.
            if (r.elements.empty()) return nullptr;
            hr = device->CreateVertexDeclaration(r.elements.data(), &d);
            return SUCCEEDED(hr) ? d : nullptr;
        }
        case RecResource::VERTEX_SHADER: {
            IDirect3DVertexShader9 *s = nullptr;
            hr = device->CreateVertexShader(r.code.data(), &s);
            return SUCCEEDED(hr) ? s : nullptr;
        }
        case RecResource::PIXEL_SHADER: {
            IDirect3DPixelShader9 *s = nullptr;
            hr = device->CreatePixelShader(r.code.data(), &s);
            return SUCCEEDED(hr) ? s : nullptr;
        }
        case RecResource::SURFACE: {
            IDirect3DSurface9 *s = nullptr;
            switch (r.surfaceOf) {
            case RecResource::BACK_BUFFER:
                // The surface belongs to the device, but the getter adds a reference, so the final
                // release loop can treat it like a resource made here.
                hr = device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s);
                break;
            case RecResource::AUTO_DEPTH:
                // This asks for the depth surface bound now. It is the automatic one only because
                // all resources are made before the prologue or the frame can bind another.
                hr = device->GetDepthStencilSurface(&s);
                break;
            case RecResource::TEXTURE_LEVEL: {
                // The texture has to stand before its level surfaces in the resource list: only
                // then is it already in `objects` when the surface asks for it.
                IUnknown *texture = Object<IUnknown>(static_cast<std::uint32_t>(r.texture));
                if (texture == nullptr) return nullptr;
                if (rec->resources[r.texture].type == RecResource::TEXTURE) {
                    // The result is a view of the texture's own memory, so drawing into this
                    // surface changes what the texture shows when it is sampled later in the
                    // frame.
                    hr = reinterpret_cast<IDirect3DTexture9 *>(texture)->GetSurfaceLevel(r.level, &s);
                } else {
                    hr = reinterpret_cast<IDirect3DCubeTexture9 *>(texture)->GetCubeMapSurface(
                        static_cast<D3DCUBEMAP_FACES>(r.face), r.level, &s);
                }
                break;
            }
            case RecResource::OWN:
                // A surface of its own keeps no record of the call that made it; the usage bits
                // choose between the three creation calls. Targets and depth surfaces are made
                // without multisampling.
                if (r.usage & D3DUSAGE_RENDERTARGET) {
                    hr = device->CreateRenderTarget(r.width, r.height, r.format, D3DMULTISAMPLE_NONE, 0, FALSE, &s,
                                                    nullptr);
                } else if (r.usage & D3DUSAGE_DEPTHSTENCIL) {
                    hr = device->CreateDepthStencilSurface(r.width, r.height, r.format, D3DMULTISAMPLE_NONE, 0,
                                                           FALSE, &s, nullptr);
                } else {
                    hr = device->CreateOffscreenPlainSurface(r.width, r.height, r.format, r.pool, &s, nullptr);
                }
                break;
            }
            return SUCCEEDED(hr) ? s : nullptr;
        }
        }
        return nullptr;
    }

    // Points straight into the recording's blob, so the recording must stay alive and unchanged
    // while calls run.
    const std::uint8_t *Data(const RecCall &c) const { return rec->blob.data() + c.data; }

    // Repeats one call. What a[0] to a[5] mean depends on the operation, so each case has to read
    // them in the order they were recorded. Indices become objects of this device through Object,
    // and larger arguments come from the blob. The result is handed back for the caller to count
    // or ignore.
    HRESULT Run(const RecCall &c) {
        switch (c.op) {
        case OP_RENDER_STATE:
            return device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(c.a[0]), c.a[1]);
        case OP_SAMPLER_STATE:
            return device->SetSamplerState(c.a[0], static_cast<D3DSAMPLERSTATETYPE>(c.a[1]), c.a[2]);
        case OP_STAGE_STATE:
            return device->SetTextureStageState(c.a[0], static_cast<D3DTEXTURESTAGESTATETYPE>(c.a[1]), c.a[2]);
        case OP_TRANSFORM:
            return device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(c.a[0]),
                                        reinterpret_cast<const D3DMATRIX *>(Data(c)));
        case OP_MATERIAL:
            return device->SetMaterial(reinterpret_cast<const D3DMATERIAL9 *>(Data(c)));
        case OP_LIGHT:
            return device->SetLight(c.a[0], reinterpret_cast<const D3DLIGHT9 *>(Data(c)));
        case OP_LIGHT_ENABLE:
            return device->LightEnable(c.a[0], c.a[1]);
        case OP_FVF:
            return device->SetFVF(c.a[0]);
        case OP_DECLARATION:
            return device->SetVertexDeclaration(Object<IDirect3DVertexDeclaration9>(c.a[0]));
        case OP_VERTEX_SHADER:
            return device->SetVertexShader(Object<IDirect3DVertexShader9>(c.a[0]));
        case OP_PIXEL_SHADER:
            return device->SetPixelShader(Object<IDirect3DPixelShader9>(c.a[0]));
        case OP_VS_CONSTANTS:
            // The count is in registers of four floats: a[1] = 3 reads 12 floats, 48 bytes, from
            // the blob.
            return device->SetVertexShaderConstantF(c.a[0], reinterpret_cast<const float *>(Data(c)), c.a[1]);
        case OP_PS_CONSTANTS:
            return device->SetPixelShaderConstantF(c.a[0], reinterpret_cast<const float *>(Data(c)), c.a[1]);
        case OP_STREAM:
            return device->SetStreamSource(c.a[0], Object<IDirect3DVertexBuffer9>(c.a[1]), c.a[2], c.a[3]);
        case OP_STREAM_FREQ:
            return device->SetStreamSourceFreq(c.a[0], c.a[1]);
        case OP_INDICES:
            return device->SetIndices(Object<IDirect3DIndexBuffer9>(c.a[0]));
        case OP_TEXTURE:
            return device->SetTexture(c.a[0], Object<IDirect3DBaseTexture9>(c.a[1]));
        case OP_VIEWPORT:
            return device->SetViewport(reinterpret_cast<const D3DVIEWPORT9 *>(Data(c)));
        case OP_SCISSOR:
            return device->SetScissorRect(reinterpret_cast<const RECT *>(Data(c)));
        case OP_CLEAR:
            // a[0] is the number of rectangles. With zero the pointer has to be null, which clears
            // the whole viewport. The depth value travels as bits and is turned back by Float.
            return device->Clear(c.a[0], c.a[0] ? reinterpret_cast<const D3DRECT *>(Data(c)) : nullptr, c.a[1],
                                 c.a[2], Float(c.a[3]), c.a[4]);
        case OP_BEGIN_SCENE:
            return device->BeginScene();
        case OP_END_SCENE:
            return device->EndScene();
        case OP_PRESENT:
            // Without a window override the picture goes to the device window, which
            // ReplayRecording has set to the caller's window.
            return device->Present(nullptr, nullptr, nullptr, nullptr);
        case OP_DRAW:
            return device->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(c.a[0]), c.a[1], c.a[2]);
        case OP_DRAW_INDEXED:
            // The base vertex is signed: a recorded 0xFFFFFFFC has to reach the device as -4.
            return device->DrawIndexedPrimitive(static_cast<D3DPRIMITIVETYPE>(c.a[0]), static_cast<INT>(c.a[1]),
                                                c.a[2], c.a[3], c.a[4], c.a[5]);
        case OP_DRAW_UP:
            return device->DrawPrimitiveUP(static_cast<D3DPRIMITIVETYPE>(c.a[0]), c.a[1], Data(c), c.a[2]);
        case OP_DRAW_INDEXED_UP: {
            const D3DPRIMITIVETYPE type = static_cast<D3DPRIMITIVETYPE>(c.a[0]);
            // The blob holds the indices first and the vertices at its end. The vertex part runs
            // from vertex 0 to the last one used, so it is (first used + count) × stride: with 2,
            // 4 and 28 that is 168 bytes. In 180 bytes of data the vertices then start at offset
            // 12, after six 16-bit indices.
            const std::size_t vertexBytes = std::size_t(c.a[1] + c.a[2]) * c.a[5];
            const std::uint8_t *vertices = Data(c) + (c.size - vertexBytes);
            return device->DrawIndexedPrimitiveUP(type, c.a[1], c.a[2], c.a[3], Data(c),
                                                  static_cast<D3DFORMAT>(c.a[4]), vertices, c.a[5]);
        }
        case OP_RENDER_TARGET:
            return device->SetRenderTarget(c.a[0], Object<IDirect3DSurface9>(c.a[1]));
        case OP_DEPTH_STENCIL:
            return device->SetDepthStencilSurface(Object<IDirect3DSurface9>(c.a[0]));
        case OP_STRETCH_RECT: {
            // Two rectangle slots, source then destination, with a bit in a[3] for each one given.
            // With a[3] = 2 only the destination was given, and it is still read from the second
            // slot; a missing one becomes null, the whole surface.
            const RECT *rects = reinterpret_cast<const RECT *>(Data(c));
            return device->StretchRect(Object<IDirect3DSurface9>(c.a[0]), (c.a[3] & 1) ? &rects[0] : nullptr,
                                       Object<IDirect3DSurface9>(c.a[1]), (c.a[3] & 2) ? &rects[1] : nullptr,
                                       static_cast<D3DTEXTUREFILTERTYPE>(c.a[2]));
        }
        case OP_COLOR_FILL:
            return device->ColorFill(Object<IDirect3DSurface9>(c.a[0]),
                                     c.a[2] ? reinterpret_cast<const RECT *>(Data(c)) : nullptr, c.a[1]);
        case OP_BUFFER_UPDATE: {
            const RecResource &r = rec->resources[c.a[0]];
            // Only the two flags that say how the write meets earlier draws are passed on. Others
            // are dropped, since read-only, for one, would contradict the write that follows.
            const DWORD flags = c.a[2] & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE);
            void *data = nullptr;
            HRESULT hr;
            if (r.type == RecResource::VERTEX_BUFFER) {
                IDirect3DVertexBuffer9 *b = Object<IDirect3DVertexBuffer9>(c.a[0]);
                // The buffer could not be made at the start, so the update is reported as a failed
                // call instead of being passed over silently.
                if (b == nullptr) return E_FAIL;
                hr = b->Lock(c.a[1], c.size, &data, flags);
                if (SUCCEEDED(hr)) {
                    std::memcpy(data, Data(c), c.size);
                    b->Unlock();
                }
            } else {
                IDirect3DIndexBuffer9 *b = Object<IDirect3DIndexBuffer9>(c.a[0]);
                if (b == nullptr) return E_FAIL;
                hr = b->Lock(c.a[1], c.size, &data, flags);
                if (SUCCEEDED(hr)) {
                    std::memcpy(data, Data(c), c.size);
                    b->Unlock();
                }
            }
            return hr;
        }
        case OP_LEVEL_UPDATE: {
            const RecResource &r = rec->resources[c.a[0]];
            IDirect3DTexture9 *t = Object<IDirect3DTexture9>(c.a[0]);
            // Only plain textures are updated this way. The pointer fetched above is not used
            // until this check has confirmed the type.
            if (t == nullptr || r.type != RecResource::TEXTURE) return E_FAIL;
            D3DLOCKED_RECT locked;
            const HRESULT hr = t->LockRect(c.a[1], &locked, nullptr, 0);
            if (SUCCEEDED(hr)) {
                // The update replaces the whole level from packed rows, with the level's sides
                // worked out as in FillTexture and c.size as the limit of what is read.
                WriteRows(locked, r.format, std::max(1u, r.width >> c.a[1]), std::max(1u, r.height >> c.a[1]),
                          Data(c), c.size);
                t->UnlockRect(c.a[1]);
            }
            return hr;
        }
        }
        return E_FAIL;
    }
};

// Milliseconds on the performance counter, from an arbitrary start, so only differences mean
// anything. At a frequency of 10,000,000 a difference of 25,000 ticks is 2.5 ms.
double NowMs() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

// Kernel and user time of all the process's threads together, so it can grow faster than the clock
// when several work at once. Returns 0 when the times cannot be read.
double ProcessCpuMs() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    // The two halves are joined into one 64-bit count of 100 ns units, 10,000 to the millisecond:
    // 156,250 units are 15.625 ms. The high half is widened before the shift, since a 32-bit value
    // cannot be shifted by 32.
    const auto ms = [](const FILETIME &t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) /
               10000.0;
    };
    return ms(kernel) + ms(user);
}

// Ends an event query behind everything sent so far and waits until the device reports that it has
// got there. Returns the milliseconds waited, or -1 when the device gives no such query, in which
// case nothing was waited for.
double WaitForRenderer(IDirect3DDevice9 *device, DWORD sleepMs) {
    IDirect3DQuery9 *query = nullptr;
    if (FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query)) || query == nullptr) return -1.0;
    const double start = NowMs();
    query->Issue(D3DISSUE_END);
    // The flush flag sends queued commands on; without it the event could stay in the queue and
    // the loop would not end. Only S_FALSE means not yet, so an error such as a lost device ends
    // the wait as well.
    while (query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE) {
        // Zero only yields to other ready threads, which ends the wait promptly but uses processor
        // time; 1 or more really sleeps, at the price of a coarser end.
        Sleep(sleepMs);
    }
    query->Release();
    return NowMs() - start;
}

// Returns the pixels row after row without padding, top row first, or an empty vector when any
// step fails. The picture goes through a system-memory surface because that is where
// GetRenderTargetData can copy a target, and it needs the same size and format there.
std::vector<std::uint32_t> ReadBackBufferOf(IDirect3DDevice9 *device) {
    std::vector<std::uint32_t> pixels;
    IDirect3DSurface9 *back = nullptr, *copy = nullptr;
    D3DSURFACE_DESC desc;
    if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || FAILED(back->GetDesc(&desc))) {
        if (back) back->Release();
        return pixels;
    }
    D3DLOCKED_RECT locked;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM, &copy,
                                                      nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(back, copy)) &&
        SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
        pixels.resize(std::size_t(desc.Width) * desc.Height);
        for (UINT row = 0; row < desc.Height; ++row) {
            // Takes four bytes a pixel, as in X8R8G8B8: a 64 wide row is 256 bytes, while the
            // source moves on by Pitch.
            std::memcpy(&pixels[std::size_t(row) * desc.Width],
                        static_cast<const std::uint8_t *>(locked.pBits) + std::size_t(row) * locked.Pitch,
                        std::size_t(desc.Width) * 4);
        }
        copy->UnlockRect();
    }
    if (copy) copy->Release();
    back->Release();
    return pixels;
}

namespace {

// What a drawing call drew with, from the states the frame set before it.
struct ReplayDrawStates {
    // Indexed by the render state's own number. States nobody has set stay 0 here, apart from the
    // defaults StartingStates fills in.
    std::uint32_t render[256] = {};
    int texture = -1;  // the first stage's
    int target = -1;   // the first render target (-1: as the device began)
};

// Follows the states by reading the calls, without asking the device. Callers pass every call in
// order and do so before they describe or count it, so that a draw sees all that was set ahead of
// it.
void NoteState(ReplayDrawStates *s, const RecCall &c) {
    if (c.op == OP_RENDER_STATE && c.a[0] < 256) s->render[c.a[0]] = c.a[1];
    if (c.op == OP_TEXTURE && c.a[0] == 0) s->texture = static_cast<int>(c.a[1]);
    if (c.op == OP_RENDER_TARGET && c.a[0] == 0) s->target = static_cast<int>(c.a[1]);
}

// Relies on the four draw operations standing next to each other in RecOp; Describe indexes its
// names by the same order, so a new operation must not go between them.
bool IsDraw(const RecCall &c) { return c.op >= OP_DRAW && c.op <= OP_DRAW_INDEXED_UP; }

std::uint32_t PrimitivesOf(const RecCall &c) {
    switch (c.op) {
    case OP_DRAW: return c.a[2];
    case OP_DRAW_INDEXED: return c.a[5];
    case OP_DRAW_UP: return c.a[1];
    case OP_DRAW_INDEXED_UP: return c.a[3];
    default: return 0;
    }
}

// No target noted means the one the device began with, its back buffer. A target set by name
// counts as well when its record says it is the back buffer, as when a frame switches away and
// returns.
bool IntoBackBuffer(const Recording &rec, const ReplayDrawStates &s) {
    return s.target < 0 || (static_cast<std::size_t>(s.target) < rec.resources.size() &&
                            rec.resources[s.target].surfaceOf == RecResource::BACK_BUFFER);
}

std::string Describe(const Recording &rec, const ReplayDrawStates &s, const RecCall &c) {
    static const char *const kOps[] = {"draw", "indexed draw", "draw from memory", "indexed draw from memory"};
    char text[320];
    const std::uint32_t primitives = PrimitivesOf(c);
    // Every operation that is not a draw returns here, which keeps the index into kOps below
    // within 0 to 3.
    switch (c.op) {
    case OP_DRAW:
    case OP_DRAW_INDEXED:
    case OP_DRAW_UP:
    case OP_DRAW_INDEXED_UP: break;
    case OP_CLEAR: return "clear";
    case OP_PRESENT: return "present";
    case OP_STRETCH_RECT: return "stretch copy";
    case OP_COLOR_FILL: return "colour fill";
    default: return "?";
    }
    std::string texture = "no texture";
    if (s.texture >= 0 && static_cast<std::size_t>(s.texture) < rec.resources.size()) {
        const RecResource &r = rec.resources[s.texture];
        texture = "texture " + std::to_string(r.width) + "x" + std::to_string(r.height) + " format " +
                  std::to_string(static_cast<unsigned>(r.format));
        // In memory an A8R8G8B8 pixel is blue, green, red, alpha, so the alpha bytes are at 3, 7,
        // 11 and so on. The scan covers all captured levels and stops at the first value other
        // than 0xFF.
        if (r.format == D3DFMT_A8R8G8B8 && !r.data.empty()) {
            bool opaque = true;
            for (std::size_t b = 3; b < r.data.size() && opaque; b += 4) opaque = r.data[b] == 0xFF;
            if (opaque) texture += " (alpha all opaque)";
        }
    }
    std::snprintf(text, sizeof(text), "%s of %u primitives (type %u), %s, blend %s %u/%u, z %u write %u, cull %u, %s",
                  kOps[c.op - OP_DRAW], primitives, c.a[0], texture.c_str(),
                  s.render[D3DRS_ALPHABLENDENABLE] ? "on" : "off", s.render[D3DRS_SRCBLEND],
                  s.render[D3DRS_DESTBLEND], s.render[D3DRS_ZENABLE], s.render[D3DRS_ZWRITEENABLE],
                  s.render[D3DRS_CULLMODE],
                  IntoBackBuffer(rec, s) ? "into the back buffer" : "into a target of its own");
    return text;
}

// The device's defaults that matter for the description, then the states
// the recording's prologue sets.
ReplayDrawStates StartingStates(const Recording &recording) {
    ReplayDrawStates states;
    states.render[D3DRS_ZENABLE] = recording.present.EnableAutoDepthStencil ? 1 : 0;
    states.render[D3DRS_ZWRITEENABLE] = 1;
    states.render[D3DRS_CULLMODE] = D3DCULL_CCW;
    states.render[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    // Runs after the defaults so that the prologue's values win. The texture and the render target
    // it sets are noted as well.
    for (const RecCall &call : recording.prologue) NoteState(&states, call);
    return states;
}

// One frame with an occlusion query round each draw: the pixels each
// wrote, in the frame's order (-1 where the query failed). With `covered`,
// the depth, stencil and alpha tests stay off for the whole frame (the
// frame's own settings of them are passed over), so each count is what its
// primitives cover in their target; afterwards the three are set as the
// frame leaves them.
std::vector<long> PixelsOfEachDraw(Replayer *r, const Recording &recording, bool covered) {
    static const D3DRENDERSTATETYPE kTests[] = {D3DRS_ZENABLE, D3DRS_STENCILENABLE, D3DRS_ALPHATESTENABLE};
    // Kept up to date through the whole frame, also for calls that are passed over, because the
    // three tests are restored from it at the end.
    ReplayDrawStates last = StartingStates(recording);
    if (covered) {
        for (D3DRENDERSTATETYPE test : kTests) r->device->SetRenderState(test, FALSE);
    }
    std::vector<long> pixels;
    for (const RecCall &call : recording.calls) {
        NoteState(&last, call);
        const bool test = call.op == OP_RENDER_STATE &&
                          std::find(std::begin(kTests), std::end(kTests), static_cast<D3DRENDERSTATETYPE>(call.a[0])) !=
                              std::end(kTests);
        // Comes after NoteState on purpose: the setting is remembered for the restore but does not
        // reach the device, so the tests stay off.
        if (covered && test) continue;
        IDirect3DQuery9 *query = nullptr;
        // Only draws get a query. It stays null for other calls and when the device cannot make
        // one; the draw itself runs either way.
        if (IsDraw(call) && FAILED(r->device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &query))) query = nullptr;
        if (query != nullptr) query->Issue(D3DISSUE_BEGIN);
        r->Run(call);
        // Other calls add no entry, so the result is indexed by draw and not by call;
        // CountDrawPixels depends on that.
        if (!IsDraw(call)) continue;
        long counted = -1;
        if (query != nullptr) {
            query->Issue(D3DISSUE_END);
            // The count arrives only after the device has worked through the draw, so this waits
            // for each one in turn. An error leaves -1, which keeps a failed count apart from a
            // draw that wrote 0 pixels.
            DWORD drawn = 0;
            HRESULT got;
            while ((got = query->GetData(&drawn, sizeof drawn, D3DGETDATA_FLUSH)) == S_FALSE) Sleep(0);
            query->Release();
            if (got == S_OK) counted = static_cast<long>(drawn);
        }
        pixels.push_back(counted);
    }
    if (covered) {
        for (D3DRENDERSTATETYPE test : kTests) r->device->SetRenderState(test, last.render[test]);
    }
    return pixels;
}

// Each draw of the frame with what it covered and what it wrote: two more
// frames, untimed (the queries change what the renderer builds for a draw).
void CountDrawPixels(Replayer *r, const Recording &recording, std::vector<ReplayResult::DrawPixels> *draws) {
    // The prologue is not run again between the two passes, so the second relies on the first
    // having put the tests back. On a 64 × 64 target, a half-width square behind a nearer one
    // gives 2048 covered here and 0 drawn below.
    const std::vector<long> covered = PixelsOfEachDraw(r, recording, true);
    const std::vector<long> drawn = PixelsOfEachDraw(r, recording, false);
    ReplayDrawStates states = StartingStates(recording);
    // Counts draws while i counts calls: n finds the pixel counts, i is kept as the draw's place
    // in the frame.
    std::size_t n = 0;
    for (std::size_t i = 0; i < recording.calls.size(); ++i) {
        const RecCall &call = recording.calls[i];
        NoteState(&states, call);
        if (!IsDraw(call)) continue;
        ReplayResult::DrawPixels d;
        d.call = i;
        d.primitives = PrimitivesOf(call);
        d.covered = n < covered.size() ? covered[n] : -1;
        d.drawn = n < drawn.size() ? drawn[n] : -1;
        d.blended = states.render[D3DRS_ALPHABLENDENABLE] != 0;
        d.intoBackBuffer = IntoBackBuffer(recording, states);
        d.target = states.target;
        if (states.target < 0) {
            // The target the device began with has no resource record here, so its size comes from
            // the presentation parameters.
            d.targetPixels = static_cast<long>(recording.present.BackBufferWidth) * recording.present.BackBufferHeight;
        } else if (static_cast<std::size_t>(states.target) < recording.resources.size()) {
            const RecResource &t = recording.resources[states.target];
            d.targetPixels = static_cast<long>(t.width) * t.height;
        }
        d.what = Describe(recording, states, call);
        draws->push_back(d);
        ++n;
    }
}

}  // namespace

ReplayResult ReplayRecording(const Recording &recording, HWND window, int frames, bool readBack) {
    ReplayOptions options;
    options.frames = frames;
    options.readBack = readBack;
    return ReplayRecording(recording, window, options);
}

// Makes a device, then the resources, runs the prologue once and plays the timed frames. The
// profile, pixel counts and long run each play the frame again, so they come after those timings.
// Failed calls are counted and do not end the replay; only a missing Direct3D object or device
// does, with `error` set.
ReplayResult ReplayRecording(const Recording &recording, HWND window, const ReplayOptions &options) {
    const int frames = options.frames;
    ReplayResult result;
    IDirect3D9 *direct3D = RzD3D9CreateInTurn(D3D_SDK_VERSION);
    if (direct3D == nullptr) {
        result.error = "Direct3DCreate9 failed";
        return result;
    }
    // Works on a copy, so the recording can be replayed again. The immediate interval keeps
    // Present from waiting for the display, which would otherwise be counted in the frame times.
    D3DPRESENT_PARAMETERS present = recording.present;
    present.hDeviceWindow = window;
    present.Windowed = TRUE;
    present.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    Replayer r;
    r.rec = &recording;
    const double creating = NowMs();
    const HRESULT hr =
        direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window, recording.behaviour, &present, &r.device);
    if (FAILED(hr) || r.device == nullptr) {
        direct3D->Release();
        result.error = "CreateDevice failed";
        return result;
    }
    r.objects.reserve(recording.resources.size());
    for (const RecResource &resource : recording.resources) {
        IUnknown *made = r.Make(resource);
        // Pushed even when null: the calls name resources by position, and a gap would shift every
        // later one.
        r.objects.push_back(made);
        if (made != nullptr) {
            result.resources++;
            result.resourceBytes += resource.data.size() + resource.code.size() * sizeof(DWORD);
        }
    }
    // Run once only: each later frame starts from the states the frame before it left, as it would
    // in a program repeating its frame.
    for (const RecCall &call : recording.prologue) {
        r.Run(call);  // states the device cannot take (unset lights, say) are let go
    }
    result.createMs = NowMs() - creating;
    result.callsPerFrame = static_cast<long>(recording.calls.size());
    double cpuFrom = 0.0;
    for (int frame = 0; frame < frames; ++frame) {
        const double start = NowMs();
        for (const RecCall &call : recording.calls) {
            // Adds up over all frames, so one call that fails in each of 3 frames counts 3.
            if (FAILED(r.Run(call))) result.failedCalls++;
        }
        // The time to issue the calls; the renderer may still be working on them. Only the first
        // frame is also timed to its completion, below.
        result.frameMs.push_back(NowMs() - start);
        if (frame == 0) {
            WaitForRenderer(r.device);
            result.firstFrameDoneMs = NowMs() - start;
            // Read after the first frame is finished, so the work of building shaders and
            // pipelines on first use stays out of the later frames' processor time.
            cpuFrom = ProcessCpuMs();
        }
    }
    if (frames > 1) {
        // The last frame's drawing done too, so that its processor time
        // is counted; waited for asleep, so the wait adds none of its own.
        WaitForRenderer(r.device, 1);
        // A total for all frames but the first, not an average: with 5 frames it covers 4.
        result.laterFramesCpuMs = ProcessCpuMs() - cpuFrom;
    }
    if (options.profile) {
        ReplayDrawStates states = StartingStates(recording);
        // Empties the queue first, or the first timed call would also pay for what the earlier
        // frames left.
        WaitForRenderer(r.device);
        for (std::size_t i = 0; i < recording.calls.size(); ++i) {
            const RecCall &call = recording.calls[i];
            NoteState(&states, call);
            const bool drawing = IsDraw(call) || call.op == OP_CLEAR || call.op == OP_PRESENT ||
                                 call.op == OP_STRETCH_RECT || call.op == OP_COLOR_FILL;
            // State changes and buffer updates are run untimed; work they leave queued falls into
            // the time of the next drawing call.
            if (!drawing) {
                r.Run(call);
                continue;
            }
            const double start = NowMs();
            r.Run(call);
            WaitForRenderer(r.device);
            // Values in braces are evaluated left to right, so the clock is read before Describe
            // builds its text.
            result.costs.push_back({i, NowMs() - start, Describe(recording, states, call)});
        }
    }
    if (options.profile || options.countPixels) {
        CountDrawPixels(&r, recording, &result.draws);
        // The costs name the pixels of the draws they time.
        std::size_t next = 0;
        // Both lists are in call order, so one forward pass pairs them. With costs at calls 2 (a
        // clear), 9 and 12 and draws at 9 and 12, the clear finds no partner and the other two
        // match draws 0 and 1.
        for (ReplayResult::CallCost &cost : result.costs) {
            while (next < result.draws.size() && result.draws[next].call < cost.call) ++next;
            if (next < result.draws.size() && result.draws[next].call == cost.call && result.draws[next].drawn >= 0) {
                cost.what += ", " + std::to_string(result.draws[next].drawn) + " pixels drawn";
            }
        }
    }
    if (options.longMs > 0) {
        if (options.longRun) options.longRun(false, 0);
        // Taken after the callback returns, so its time is not part of the run. The clock is
        // checked only between frames: whole frames are played and the last may end past the
        // limit.
        const double until = NowMs() + options.longMs;
        long made = 0;
        while (NowMs() < until) {
            for (const RecCall &call : recording.calls) r.Run(call);
            ++made;
            // The window's messages are handled after each frame, or the system would treat the
            // window as not responding during a long run.
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        }
        if (options.longRun) options.longRun(true, made);
    }
    if (options.readBack) {
        // Read after all the passes, so the pixels are those of the frame played last.
        result.backBuffer = ReadBackBufferOf(r.device);
    }
    // Gives back the one reference held for each object, surfaces taken from the device or from
    // textures included, before the device itself is released.
    for (IUnknown *object : r.objects) {
        if (object != nullptr) object->Release();
    }
    r.device->Release();
    direct3D->Release();
    result.ok = true;
    return result;
}

}  // namespace rzd3d9rec
