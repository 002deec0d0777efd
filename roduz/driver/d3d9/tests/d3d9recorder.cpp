// The counting and recording hook on the Direct3D 9 seam (d3d9recorder.h).
//
// Direct3D's objects of one kind share one method table. The recorder
// replaces chosen entries of those tables (the Direct3D object's, the
// device's, and those of textures, cube textures, surfaces, vertex and index
// buffers, found from throw-away objects made when the first device is
// created) with hooks that count, record and call the entry they replaced.
// The objects themselves stay what Direct3D made, so Direct3D's own checks
// on the objects handed back to it still pass. Calls the recorder makes for
// itself (reading content, querying state) are not counted.
#include "d3d9recorder.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "d3d9recording.h"
#include "d3d9seam.h"

namespace rzd3d9rec {

namespace {

// ---------------------------------------------------------------------------
// Method-table patching

// The method-table slot of a virtual method: GCC's pointer to a virtual
// member holds 1 + the slot's byte offset in its first word.
template <typename M>
std::size_t Slot(M member) {
    // The word also depends on pointer size: with 8-byte pointers the fourth method sits at byte
    // 24, so its word is 25 and (25 - 1) / 8 gives slot 3; with 4-byte pointers it is 13 and (13 -
    // 1) / 4 gives 3 again. The assertion stops a build whose member pointers have another layout,
    // where this reading would yield a wrong slot and Patch would overwrite some other method.
    static_assert(sizeof(M) == 2 * sizeof(std::uintptr_t), "pointer to member of two words");
    std::uintptr_t words[2];
    std::memcpy(words, &member, sizeof(words));
    return (words[0] - 1) / sizeof(void *);
}

// One replaced entry. It keeps its own copy of the old value, so UnpatchAll can restore the table
// without knowing which hook or which o-pointer belonged to the slot.
struct PatchedSlot {
    void **table;
    std::size_t slot;
    void *original;
};
// Doubles as the list of what is already hooked: Patch looks a table and slot up here before
// touching them, and UnpatchAll empties it so that a later install patches afresh.
std::vector<PatchedSlot> gPatched;

// Method tables normally lie in read-only pages, so the slot is made writable for the one store
// and then given back the protection it had. The last argument of VirtualProtect must point
// somewhere, hence `old` taking the outgoing value the second time. When the first call fails the
// slot is left as it was.
void WriteSlot(void **table, std::size_t slot, void *value) {
    DWORD old = 0;
    if (VirtualProtect(&table[slot], sizeof(void *), PAGE_EXECUTE_READWRITE, &old)) {
        table[slot] = value;
        VirtualProtect(&table[slot], sizeof(void *), old, &old);
    }
}

// Puts `hook` in the slot of `member` in the object's table and keeps what
// was there in `*original`; a slot already patched keeps its first original.
template <typename M, typename F>
void Patch(void *object, M member, F hook, F *original) {
    // A COM object starts with the pointer to its method table, so reading the first word through
    // the object gives the table that other objects of its class share. One patch therefore
    // reaches all objects on that table, including those made earlier.
    void **table = *static_cast<void ***>(object);
    const std::size_t slot = Slot(member);
    // Without this check a second device on the same table would store the hook itself as its own
    // original, and the first call through it would recurse without end.
    for (const PatchedSlot &p : gPatched) {
        if (p.table == table && p.slot == slot) {
            return;
        }
    }
    *original = reinterpret_cast<F>(table[slot]);
    // The o-pointer and this entry are filled before the table changes, because from the moment
    // WriteSlot stores the hook a call may arrive, and the hook calls straight through the
    // o-pointer.
    gPatched.push_back(PatchedSlot{table, slot, table[slot]});
    WriteSlot(table, slot, reinterpret_cast<void *>(hook));
}

// Goes from the newest patch to the oldest, so entries are undone in the opposite order to their
// making. The o-pointers keep their values; only the tables change back.
void UnpatchAll() {
    for (auto p = gPatched.rbegin(); p != gPatched.rend(); ++p) {
        WriteSlot(p->table, p->slot, p->original);
    }
    gPatched.clear();
}

// ---------------------------------------------------------------------------
// State

FrameCounts gCounts;
// The setting and clearing of this flag follow InstallRecorder and RemoveRecorder.
bool gInstalled = false;
// Above zero while the recorder makes calls of its own.
int gQuiet = 0;
// Scope guard around the recorder's own Direct3D calls. Those calls still run through the patched
// tables, so the hooks are entered; the raised count makes Counting and RecordingNow answer false
// in them. It is a count and not a flag because the scopes nest: SurfaceId holds one while
// CaptureTexture, called from it, opens another, and the inner one's end must not switch counting
// back on.
struct Quiet {
    Quiet() { ++gQuiet; }
    ~Quiet() { --gQuiet; }
};

// Since no reference is held, the pointer is good only while the application keeps that device.
// StartRecording asks it for its state, so it must be called while the device is alive.
IDirect3DDevice9 *gDevice = nullptr;  // the last device created (not referenced)
DWORD gBehaviour = 0;
// The parameters as Direct3D filled them in, with the immediate interval that ForceImmediate put
// there rather than the caller's. StartRecording copies them into the recording together with the
// creation flags.
D3DPRESENT_PARAMETERS gPresent = {};

// What LiveResources reports about one object. It is all noted at creation, so a report never has
// to call into an object, which may be in use or locked at that time.
struct LiveResource {
    ResourceKind kind;
    D3DPOOL pool;
    std::uint64_t bytes;
    std::string what;
};
// Keyed by object address. An entry is made by the create hooks and goes when ReleaseLive sees the
// reference count reach 0; the whole table is emptied for a new device.
std::unordered_map<void *, LiveResource> gLive;

// Open buffer locks, for recording what was written.
struct OpenLock {
    // Offset and size stand as the caller gave them, so a size of 0 still means up to the buffer's
    // end; NoteUnlock turns it into bytes once it knows the length.
    UINT offset;
    UINT size;
    void *data;
    DWORD flags;
};
// Filled by NoteLock only while recording and emptied entry by entry in NoteUnlock, so outside a
// recording it is normally empty and the unlock hooks can skip their extra work.
std::unordered_map<void *, OpenLock> gOpenLocks;

// Recording
std::shared_ptr<Recording> gRec;
// Index into gRec->resources, valid for the current recording only. ReleaseLive drops an entry
// when its object dies, since Direct3D may give a new object the same address, which would
// otherwise be taken for the old resource.
std::unordered_map<void *, int> gIds;  // object -> resource index
// How often each call that the recording leaves out was met, by name. StartRecording empties it
// and StopRecording turns it into text; being an ordered map, it gives the names sorted.
std::map<std::string, long> gSkipped;
// This pointer and gAutoDepth are compared with surfaces in SurfaceId and never followed, which is
// why StartRecording can release both surfaces right after asking for them.
void *gBackBuffer = nullptr;
void *gAutoDepth = nullptr;

// Unlike RecordingNow this does not ask whether a recording is running: counts are kept from the
// hooks' installation on, recorded frames or not.
bool Counting() { return gQuiet == 0; }

// What the device was last told, per state slot, to count repeats: a key of
// the call's kind and slot numbers, a value of the state (a hash of the bytes
// for matrices, viewports and materials). Emptied when a device is made or
// reset, which sets every state back to its default.
enum ShadowKind : std::uint64_t {
    // Numbers start at 1 and must fit in 8 bits, because NoteState puts the kind in the top byte
    // of its key and DrawStateHash shifts it out again by 56.
    SHADOW_RENDER_STATE = 1, SHADOW_SAMPLER, SHADOW_STAGE, SHADOW_TEXTURE, SHADOW_TRANSFORM, SHADOW_DECLARATION,
    SHADOW_FVF, SHADOW_VERTEX_SHADER, SHADOW_PIXEL_SHADER, SHADOW_STREAM, SHADOW_INDICES, SHADOW_VIEWPORT,
    SHADOW_MATERIAL
};
// A value is stored when the call is made, before Direct3D answers, and only for calls of the
// application. Slots that were not set since the last emptying have no entry.
std::unordered_map<std::uint64_t, std::uint64_t> gShadow;
// The kind of each texture made (its format, cube textures marked), for the
// draw states: the renderer builds its shaders by texture kind, not by
// texture.
std::unordered_map<const void *, std::uint64_t> gTextureKind;
// The elements of each vertex declaration made, hashed, for the draw states:
// the renderer keys its shaders on what a declaration holds, so two
// declarations of the same elements are one state.
std::unordered_map<const void *, std::uint64_t> gDeclarationKind;
// The draw states met since the device was made.
std::unordered_set<std::uint64_t> gDrawStatesSeen;


// The 64-bit FNV-1a hash: each byte is xored in, then the sum is multiplied, so the order of bytes
// matters. With a size of 0 nothing is read and the starting value comes back. Equal hashes are
// taken as equal content by the callers, so a repeat count could in principle be off by a
// collision.
std::uint64_t HashBytes(const void *data, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ull;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// Notes the value a state slot now holds; adds one to *repeats when it held
// that value already.
void NoteState(long *repeats, ShadowKind kind, std::uint64_t slot, std::uint64_t value) {
    // The recorder's own calls must not change the picture of what the application last set.
    if (!Counting()) return;
    // The kind takes the top 8 bits and the slot the lower 56. Stage 1 with state type 4 has slot
    // 0x10004 and kind 3, giving the key 0x0300000000010004, which cannot meet a sampler's key,
    // whose top byte is 2.
    const std::uint64_t key = (static_cast<std::uint64_t>(kind) << 56) | slot;
    auto found = gShadow.find(key);
    // A slot's first value is not a repeat, even when it equals Direct3D's default, because
    // nothing was noted for it yet.
    if (found != gShadow.end() && found->second == value) {
        ++*repeats;
    } else {
        gShadow[key] = value;
    }
}

// Null becomes 0, the value DrawStateHash reads as nothing bound.
std::uint64_t PointerValue(const void *pointer) { return reinterpret_cast<std::uintptr_t>(pointer); }

// Adds the wall time from its making to its end to *into while counting.
class CallTimer {
  public:
    // Whether to time is decided once, here. A null target marks a timer made while quiet, and its
    // destructor then does nothing, so the choice cannot change halfway through a call.
    explicit CallTimer(double *into) : into_(Counting() ? into : nullptr) {
        if (into_ != nullptr) QueryPerformanceCounter(&start_);
    }
    // Ticks are turned into milliseconds: 25,000 ticks at a frequency of 10,000,000 a second add
    // 2.5. In the hooks the timer is a local beside the return statement, so it ends after the
    // original method has returned and its time is included.
    ~CallTimer() {
        if (into_ == nullptr) return;
        LARGE_INTEGER end, frequency;
        QueryPerformanceCounter(&end);
        QueryPerformanceFrequency(&frequency);
        *into_ += 1000.0 * static_cast<double>(end.QuadPart - start_.QuadPart) /
                  static_cast<double>(frequency.QuadPart);
    }
    // A copy would add the same span a second time when it ended.
    CallTimer(const CallTimer &) = delete;
    CallTimer &operator=(const CallTimer &) = delete;

  private:
    double *into_;
    LARGE_INTEGER start_ = {};
};

// Hooks ask this before anything that reaches into gRec, since Emit and Attach follow it without a
// check of their own.
bool RecordingNow() { return gRec != nullptr && gQuiet == 0; }

// Carries a float unchanged through a 32-bit argument of a recorded call: 1.0 becomes 0x3F800000.
// Copying the bytes avoids both a rounding conversion and reading a float through an integer
// pointer.
std::uint32_t Bits(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Rows of a level as locked: block rows for compressed formats.
UINT LockRows(D3DFORMAT format, UINT height) { return IsDxt(format) ? (height + 3) / 4 : height; }

// Text such as "256x128, 9 levels, format 21", where the format is the number of the D3DFORMAT
// value. A code made of four characters shows as its large decimal number.
std::string Describe(UINT width, UINT height, UINT levels, D3DFORMAT format) {
    char text[96];
    std::snprintf(text, sizeof(text), "%ux%u, %u level%s, format %lu", width, height, levels, levels == 1 ? "" : "s",
                  static_cast<unsigned long>(format));
    return text;
}

// An entry for an address already present is replaced, so a reused address describes the newer
// object. The entry is made whether or not calls are being counted; only the two creation counts
// depend on Counting.
void AddLive(void *object, ResourceKind kind, D3DPOOL pool, std::uint64_t bytes, std::string what) {
    gLive[object] = LiveResource{kind, pool, bytes, std::move(what)};
    if (Counting()) {
        gCounts.creates++;
        gCounts.createsByKind[kind]++;
    }
}

// Data bytes of a texture's levels.
std::uint64_t LevelBytes(D3DFORMAT format, UINT width, UINT height, UINT levels) {
    // Each level halves both sides, but no side goes below 1. For an 8x2 texture of three levels
    // at 4 bytes a pixel this adds 64 (8x2), 16 (4x1) and 8 (2x1), in all 88. A format
    // SurfaceBytes does not know contributes 0.
    std::uint64_t total = 0;
    for (UINT i = 0; i < levels; ++i) {
        total += SurfaceBytes(format, std::max(1u, width >> i), std::max(1u, height >> i));
    }
    return total;
}

// ---------------------------------------------------------------------------
// Recording helpers

RecCall &Emit(RecOp op, std::vector<RecCall> *into = nullptr) {
    // Calls go to the frame's list unless another is given, as RecordStartState does with the
    // prologue. Arguments start at 0, so a hook fills in only those its call uses. The returned
    // reference points into the vector and holds only until the next Emit into the same list.
    std::vector<RecCall> &calls = into != nullptr ? *into : gRec->calls;
    calls.push_back(RecCall{op, {0, 0, 0, 0, 0, 0}, 0, 0});
    return calls.back();
}

// Stores the bytes at the end of the recording's one blob and leaves their position and length in
// the call, which makes the data outlive the caller's memory. With a size of 0 the pointer is not
// read, so it may be null, as in a Clear without rectangles. Position and length are kept in 32
// bits.
void Attach(RecCall &call, const void *data, std::size_t size) {
    call.data = static_cast<std::uint32_t>(gRec->blob.size());
    call.size = static_cast<std::uint32_t>(size);
    if (size != 0) {
        const std::uint8_t *bytes = static_cast<const std::uint8_t *>(data);
        gRec->blob.insert(gRec->blob.end(), bytes, bytes + size);
    }
}

// Used where a call is passed on but has no recorded form, so that whoever receives the recording
// can be told what it lacks.
void Skip(const char *what) { gSkipped[what]++; }

// The id is the position the resource is about to take, read before the push. Resources are only
// ever appended during a recording, so an id stays right even after its object is released and
// leaves gIds.
int AddResource(void *object, RecResource resource) {
    const int id = static_cast<int>(gRec->resources.size());
    gRec->resources.push_back(std::move(resource));
    gIds[object] = id;
    return id;
}

// Copies a locked level's rows, packed.
void AppendRows(std::vector<std::uint8_t> *out, const D3DLOCKED_RECT &locked, D3DFORMAT format, UINT width,
                UINT height) {
    // For a DXT1 level of 10x10 there are 3 block rows and 72 bytes in all, so each row has 24
    // bytes. Dividing the total by the rows gives the row length for plain and compressed formats
    // alike.
    const UINT rows = LockRows(format, height);
    // Guards the division for a level without rows. A format of unknown size gives 0 bytes a row,
    // and nothing is appended.
    const std::size_t rowBytes = rows != 0 ? SurfaceBytes(format, width, height) / rows : 0;
    for (UINT y = 0; y < rows; ++y) {
        // Rows are stepped by the pitch, which may be longer than the data of a row; only the data
        // is copied, so the recorded form does not depend on the pitch of the machine it was made
        // on.
        const std::uint8_t *row = static_cast<const std::uint8_t *>(locked.pBits) + std::size_t(y) * locked.Pitch;
        out->insert(out->end(), row, row + rowBytes);
    }
}

// Takes a whole buffer into the recording as it stands now: its description, then its bytes
// through a read-only lock. The lock and unlock run through this recorder's own hooks, which stay
// silent under the Quiet. Returns the new id, or -1 without registering anything when the
// description cannot be had, so the next use tries again.
int CaptureBuffer(void *object, bool vertex) {
    Quiet quiet;
    RecResource r;
    r.type = vertex ? RecResource::VERTEX_BUFFER : RecResource::INDEX_BUFFER;
    void *data = nullptr;
    UINT length = 0;
    if (vertex) {
        IDirect3DVertexBuffer9 *b = static_cast<IDirect3DVertexBuffer9 *>(object);
        D3DVERTEXBUFFER_DESC d;
        if (FAILED(b->GetDesc(&d))) return -1;
        length = d.Size;
        r.usage = d.Usage;
        r.pool = d.Pool;
        r.fvf = d.FVF;
        // Offset 0 with size 0 locks the whole buffer, which is why `length` bytes can be copied.
        if (SUCCEEDED(b->Lock(0, 0, &data, D3DLOCK_READONLY))) {
            r.data.assign(static_cast<std::uint8_t *>(data), static_cast<std::uint8_t *>(data) + length);
            b->Unlock();
        }
    } else {
        IDirect3DIndexBuffer9 *b = static_cast<IDirect3DIndexBuffer9 *>(object);
        D3DINDEXBUFFER_DESC d;
        if (FAILED(b->GetDesc(&d))) return -1;
        length = d.Size;
        r.usage = d.Usage;
        r.pool = d.Pool;
        r.format = d.Format;
        if (SUCCEEDED(b->Lock(0, 0, &data, D3DLOCK_READONLY))) {
            r.data.assign(static_cast<std::uint8_t *>(data), static_cast<std::uint8_t *>(data) + length);
            b->Unlock();
        }
    }
    // Buffers have no width of their own, so the field carries their length in bytes.
    r.width = length;
    // Reached with the wrong size only when the lock failed; the content is then zeros of the full
    // length, so a buffer's data always has as many bytes as its recorded width says.
    if (r.data.size() != length) {
        r.data.assign(length, 0);
    }
    return AddResource(object, std::move(r));
}

// A texture level's content appended to `out`; false when it cannot be
// read (render targets and other default-pool textures that are not dynamic).
bool CaptureLevel(IDirect3DSurface9 *surface, std::vector<std::uint8_t> *out) {
    // Callers hold a Quiet around this, since the lock and unlock below pass through the surface
    // hooks. Nothing is appended to `out` unless the lock succeeded.
    D3DSURFACE_DESC d;
    if (FAILED(surface->GetDesc(&d))) return false;
    // Such surfaces have no lock to read them by, so the attempt is not made. Dynamic default-pool
    // textures can be locked and go on.
    if (d.Pool == D3DPOOL_DEFAULT && !(d.Usage & D3DUSAGE_DYNAMIC)) return false;
    D3DLOCKED_RECT locked;
    if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return false;
    AppendRows(out, locked, d.Format, d.Width, d.Height);
    surface->UnlockRect();
    return true;
}

// Registers a texture with the content of all its levels in one run of bytes: levels from the
// largest down, and for a cube all levels of face 0, then face 1 and so on. A reader has to walk
// the data in that same order, as no offsets are stored.
int CaptureTexture(IDirect3DBaseTexture9 *base) {
    Quiet quiet;
    RecResource r;
    const D3DRESOURCETYPE type = base->GetType();
    r.levels = base->GetLevelCount();
    // Turns false at the first level that cannot be read and ends the loops with it.
    bool readable = true;
    if (type == D3DRTYPE_TEXTURE) {
        IDirect3DTexture9 *t = static_cast<IDirect3DTexture9 *>(base);
        D3DSURFACE_DESC d;
        if (FAILED(t->GetLevelDesc(0, &d))) return -1;
        r.type = RecResource::TEXTURE;
        r.width = d.Width;
        r.height = d.Height;
        r.usage = d.Usage;
        r.format = d.Format;
        r.pool = d.Pool;
        for (UINT level = 0; level < r.levels && readable; ++level) {
            IDirect3DSurface9 *s = nullptr;
            // The surface is asked for and read in one condition, but released on its own line, so
            // a level whose reading failed still gives its reference back.
            readable = SUCCEEDED(t->GetSurfaceLevel(level, &s)) && CaptureLevel(s, &r.data);
            if (s) s->Release();
        }
    } else if (type == D3DRTYPE_CUBETEXTURE) {
        IDirect3DCubeTexture9 *t = static_cast<IDirect3DCubeTexture9 *>(base);
        D3DSURFACE_DESC d;
        if (FAILED(t->GetLevelDesc(0, &d))) return -1;
        r.type = RecResource::CUBE_TEXTURE;
        // A cube's faces are square, so one edge serves as both sides.
        r.width = r.height = d.Width;
        r.usage = d.Usage;
        r.format = d.Format;
        r.pool = d.Pool;
        for (UINT face = 0; face < 6 && readable; ++face) {
            for (UINT level = 0; level < r.levels && readable; ++level) {
                IDirect3DSurface9 *s = nullptr;
                readable = SUCCEEDED(t->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, &s)) &&
                           CaptureLevel(s, &r.data);
                if (s) s->Release();
            }
        }
    } else {
        // Anything that is neither a 2D nor a cube texture gets no id and so counts as no texture
        // in the recorded call. Nothing is registered for it, so each further use while it is
        // bound anew is counted again.
        Skip("volume texture");
        return -1;
    }
    // Levels read before the failure are thrown away: the data holds either all levels or none.
    // The texture is still registered with its size, format and usage.
    if (!readable) {
        r.data.clear();
    }
    return AddResource(base, std::move(r));
}

// An object's content is taken when the recording first meets it, so it is the content at that
// moment; later writes follow as update calls. A null texture is -1, the same answer as for one
// that could not be described.
int TextureId(IDirect3DBaseTexture9 *texture) {
    if (texture == nullptr) return -1;
    auto found = gIds.find(texture);
    return found != gIds.end() ? found->second : CaptureTexture(texture);
}

// The caller must say which kind the buffer is, because the pointer is untyped and CaptureBuffer
// casts it by this flag alone.
int BufferId(void *buffer, bool vertex) {
    if (buffer == nullptr) return -1;
    auto found = gIds.find(buffer);
    return found != gIds.end() ? found->second : CaptureBuffer(buffer, vertex);
}

// Registers a surface by where it comes from rather than by its pixels: the back buffer, the depth
// surface found at the start, a level of a texture, or one standing alone. No content is read for
// the surface itself; a level's content comes with its texture, which is registered through
// TextureId.
int SurfaceId(IDirect3DSurface9 *surface) {
    if (surface == nullptr) return -1;
    auto found = gIds.find(surface);
    // Looked up after the null check and before the Quiet, so a known surface costs one search and
    // no Direct3D call.
    if (found != gIds.end()) return found->second;
    Quiet quiet;
    RecResource r;
    r.type = RecResource::SURFACE;
    D3DSURFACE_DESC d;
    if (FAILED(surface->GetDesc(&d))) return -1;
    r.width = d.Width;
    r.height = d.Height;
    r.usage = d.Usage;
    r.format = d.Format;
    r.pool = d.Pool;
    if (surface == gBackBuffer) {
        r.surfaceOf = RecResource::BACK_BUFFER;
    } else if (surface == gAutoDepth) {
        r.surfaceOf = RecResource::AUTO_DEPTH;
    } else {
        // A level's surface answers for the texture that holds it, and the answer carries a
        // reference that is released below. The texture is registered before the surface is, so
        // the surface's `texture` refers to an entry already in the list.
        void *container = nullptr;
        if (SUCCEEDED(surface->GetContainer(IID_IDirect3DTexture9, &container)) && container != nullptr) {
            IDirect3DTexture9 *t = static_cast<IDirect3DTexture9 *>(container);
            r.surfaceOf = RecResource::TEXTURE_LEVEL;
            r.texture = TextureId(t);
            // A surface does not know its own level, so each level is fetched and compared by
            // address. Every fetch adds a reference that is given back at once.
            for (UINT level = 0; level < t->GetLevelCount(); ++level) {
                IDirect3DSurface9 *s = nullptr;
                if (SUCCEEDED(t->GetSurfaceLevel(level, &s))) {
                    if (s == surface) r.level = level;
                    s->Release();
                }
            }
            t->Release();
        } else if (SUCCEEDED(surface->GetContainer(IID_IDirect3DCubeTexture9, &container)) && container != nullptr) {
            IDirect3DCubeTexture9 *t = static_cast<IDirect3DCubeTexture9 *>(container);
            r.surfaceOf = RecResource::TEXTURE_LEVEL;
            r.texture = TextureId(t);
            // The same search with the faces as an outer loop, since both face and level are
            // needed to name the surface again.
            for (UINT face = 0; face < 6; ++face) {
                for (UINT level = 0; level < t->GetLevelCount(); ++level) {
                    IDirect3DSurface9 *s = nullptr;
                    if (SUCCEEDED(t->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, &s))) {
                        if (s == surface) {
                            r.level = level;
                            r.face = face;
                        }
                        s->Release();
                    }
                }
            }
            t->Release();
        }
    }
    return AddResource(surface, std::move(r));
}

// Asks twice: the first call with no array only gives the number of elements, the second fills an
// array of that size. Failure of either leaves the declaration unregistered and returns -1.
int DeclarationId(IDirect3DVertexDeclaration9 *declaration) {
    if (declaration == nullptr) return -1;
    auto found = gIds.find(declaration);
    if (found != gIds.end()) return found->second;
    Quiet quiet;
    RecResource r;
    r.type = RecResource::DECLARATION;
    UINT n = 0;
    if (FAILED(declaration->GetDeclaration(nullptr, &n))) return -1;
    r.elements.resize(n);
    if (FAILED(declaration->GetDeclaration(r.elements.data(), &n))) return -1;
    return AddResource(declaration, std::move(r));
}

// One body for vertex and pixel shaders, which offer the same GetFunction; `type` tells the
// recording which of the two it is.
template <typename Shader>
int ShaderId(Shader *shader, RecResource::Type type) {
    if (shader == nullptr) return -1;
    auto found = gIds.find(shader);
    if (found != gIds.end()) return found->second;
    Quiet quiet;
    RecResource r;
    r.type = type;
    UINT bytes = 0;
    if (FAILED(shader->GetFunction(nullptr, &bytes))) return -1;
    // The size comes in bytes and the code is kept in 32-bit words, so it is rounded up: 22 bytes
    // need (22 + 3) / 4 = 6 words.
    r.code.resize((bytes + 3) / 4);
    if (FAILED(shader->GetFunction(r.code.data(), &bytes))) return -1;
    return AddResource(shader, std::move(r));
}

// Turns the "no object" answer -1 into 0xFFFFFFFF, so that arguments of recorded calls can stay
// unsigned and id 0 remains a real resource.
std::uint32_t Id(int id) { return static_cast<std::uint32_t>(id); }

// ---------------------------------------------------------------------------
// Hooks. Each counts, records, then calls the method it replaced.

#define RZ_ORIGINAL(name, ret, ...)                    \
    using name##Fn = ret(STDMETHODCALLTYPE *)(__VA_ARGS__); \
    name##Fn o##name = nullptr

// Each of these lines makes a function type and an o-pointer of that type. The interface pointer
// is the first parameter because a method in the table receives its object that way, which lets a
// plain function stand in its slot. The pointers are null until Patch fills them, so a hook may
// run only after its own slot was patched.
RZ_ORIGINAL(CreateDevice, HRESULT, IDirect3D9 *, UINT, D3DDEVTYPE, HWND, DWORD, D3DPRESENT_PARAMETERS *,
            IDirect3DDevice9 **);
RZ_ORIGINAL(Reset, HRESULT, IDirect3DDevice9 *, D3DPRESENT_PARAMETERS *);
RZ_ORIGINAL(Present, HRESULT, IDirect3DDevice9 *, const RECT *, const RECT *, HWND, const RGNDATA *);
RZ_ORIGINAL(CreateTexture, HRESULT, IDirect3DDevice9 *, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
            IDirect3DTexture9 **, HANDLE *);
RZ_ORIGINAL(CreateCubeTexture, HRESULT, IDirect3DDevice9 *, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL,
            IDirect3DCubeTexture9 **, HANDLE *);
RZ_ORIGINAL(CreateVertexBuffer, HRESULT, IDirect3DDevice9 *, UINT, DWORD, DWORD, D3DPOOL,
            IDirect3DVertexBuffer9 **, HANDLE *);
RZ_ORIGINAL(CreateIndexBuffer, HRESULT, IDirect3DDevice9 *, UINT, DWORD, D3DFORMAT, D3DPOOL,
            IDirect3DIndexBuffer9 **, HANDLE *);
RZ_ORIGINAL(CreateRenderTarget, HRESULT, IDirect3DDevice9 *, UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD,
            WINBOOL, IDirect3DSurface9 **, HANDLE *);
RZ_ORIGINAL(CreateDepthStencilSurface, HRESULT, IDirect3DDevice9 *, UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE,
            DWORD, WINBOOL, IDirect3DSurface9 **, HANDLE *);
RZ_ORIGINAL(CreateOffscreenPlainSurface, HRESULT, IDirect3DDevice9 *, UINT, UINT, D3DFORMAT, D3DPOOL,
            IDirect3DSurface9 **, HANDLE *);
RZ_ORIGINAL(UpdateSurface, HRESULT, IDirect3DDevice9 *, IDirect3DSurface9 *, const RECT *, IDirect3DSurface9 *,
            const POINT *);
RZ_ORIGINAL(UpdateTexture, HRESULT, IDirect3DDevice9 *, IDirect3DBaseTexture9 *, IDirect3DBaseTexture9 *);
RZ_ORIGINAL(GetRenderTargetData, HRESULT, IDirect3DDevice9 *, IDirect3DSurface9 *, IDirect3DSurface9 *);
RZ_ORIGINAL(GetFrontBufferData, HRESULT, IDirect3DDevice9 *, UINT, IDirect3DSurface9 *);
RZ_ORIGINAL(StretchRect, HRESULT, IDirect3DDevice9 *, IDirect3DSurface9 *, const RECT *, IDirect3DSurface9 *,
            const RECT *, D3DTEXTUREFILTERTYPE);
RZ_ORIGINAL(ColorFill, HRESULT, IDirect3DDevice9 *, IDirect3DSurface9 *, const RECT *, D3DCOLOR);
RZ_ORIGINAL(SetRenderTarget, HRESULT, IDirect3DDevice9 *, DWORD, IDirect3DSurface9 *);
RZ_ORIGINAL(SetDepthStencilSurface, HRESULT, IDirect3DDevice9 *, IDirect3DSurface9 *);
RZ_ORIGINAL(BeginScene, HRESULT, IDirect3DDevice9 *);
RZ_ORIGINAL(EndScene, HRESULT, IDirect3DDevice9 *);
RZ_ORIGINAL(Clear, HRESULT, IDirect3DDevice9 *, DWORD, const D3DRECT *, DWORD, D3DCOLOR, float, DWORD);
RZ_ORIGINAL(SetTransform, HRESULT, IDirect3DDevice9 *, D3DTRANSFORMSTATETYPE, const D3DMATRIX *);
RZ_ORIGINAL(MultiplyTransform, HRESULT, IDirect3DDevice9 *, D3DTRANSFORMSTATETYPE, const D3DMATRIX *);
RZ_ORIGINAL(SetViewport, HRESULT, IDirect3DDevice9 *, const D3DVIEWPORT9 *);
RZ_ORIGINAL(SetMaterial, HRESULT, IDirect3DDevice9 *, const D3DMATERIAL9 *);
RZ_ORIGINAL(SetLight, HRESULT, IDirect3DDevice9 *, DWORD, const D3DLIGHT9 *);
RZ_ORIGINAL(LightEnable, HRESULT, IDirect3DDevice9 *, DWORD, WINBOOL);
RZ_ORIGINAL(SetClipPlane, HRESULT, IDirect3DDevice9 *, DWORD, const float *);
RZ_ORIGINAL(SetRenderState, HRESULT, IDirect3DDevice9 *, D3DRENDERSTATETYPE, DWORD);
RZ_ORIGINAL(SetTexture, HRESULT, IDirect3DDevice9 *, DWORD, IDirect3DBaseTexture9 *);
RZ_ORIGINAL(SetTextureStageState, HRESULT, IDirect3DDevice9 *, DWORD, D3DTEXTURESTAGESTATETYPE, DWORD);
RZ_ORIGINAL(SetSamplerState, HRESULT, IDirect3DDevice9 *, DWORD, D3DSAMPLERSTATETYPE, DWORD);
RZ_ORIGINAL(SetPaletteEntries, HRESULT, IDirect3DDevice9 *, UINT, const PALETTEENTRY *);
RZ_ORIGINAL(SetCurrentTexturePalette, HRESULT, IDirect3DDevice9 *, UINT);
RZ_ORIGINAL(SetScissorRect, HRESULT, IDirect3DDevice9 *, const RECT *);
RZ_ORIGINAL(DrawPrimitive, HRESULT, IDirect3DDevice9 *, D3DPRIMITIVETYPE, UINT, UINT);
RZ_ORIGINAL(DrawIndexedPrimitive, HRESULT, IDirect3DDevice9 *, D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT);
RZ_ORIGINAL(DrawPrimitiveUP, HRESULT, IDirect3DDevice9 *, D3DPRIMITIVETYPE, UINT, const void *, UINT);
RZ_ORIGINAL(DrawIndexedPrimitiveUP, HRESULT, IDirect3DDevice9 *, D3DPRIMITIVETYPE, UINT, UINT, UINT, const void *,
            D3DFORMAT, const void *, UINT);
RZ_ORIGINAL(ProcessVertices, HRESULT, IDirect3DDevice9 *, UINT, UINT, UINT, IDirect3DVertexBuffer9 *,
            IDirect3DVertexDeclaration9 *, DWORD);
RZ_ORIGINAL(CreateVertexDeclaration, HRESULT, IDirect3DDevice9 *, const D3DVERTEXELEMENT9 *,
            IDirect3DVertexDeclaration9 **);
RZ_ORIGINAL(CreateVertexShader, HRESULT, IDirect3DDevice9 *, const DWORD *, IDirect3DVertexShader9 **);
RZ_ORIGINAL(CreatePixelShader, HRESULT, IDirect3DDevice9 *, const DWORD *, IDirect3DPixelShader9 **);
RZ_ORIGINAL(SetVertexDeclaration, HRESULT, IDirect3DDevice9 *, IDirect3DVertexDeclaration9 *);
RZ_ORIGINAL(SetFVF, HRESULT, IDirect3DDevice9 *, DWORD);
RZ_ORIGINAL(SetVertexShader, HRESULT, IDirect3DDevice9 *, IDirect3DVertexShader9 *);
RZ_ORIGINAL(SetVertexShaderConstantF, HRESULT, IDirect3DDevice9 *, UINT, const float *, UINT);
RZ_ORIGINAL(SetVertexShaderConstantI, HRESULT, IDirect3DDevice9 *, UINT, const int *, UINT);
RZ_ORIGINAL(SetVertexShaderConstantB, HRESULT, IDirect3DDevice9 *, UINT, const WINBOOL *, UINT);
RZ_ORIGINAL(SetStreamSource, HRESULT, IDirect3DDevice9 *, UINT, IDirect3DVertexBuffer9 *, UINT, UINT);
RZ_ORIGINAL(SetStreamSourceFreq, HRESULT, IDirect3DDevice9 *, UINT, UINT);
RZ_ORIGINAL(SetIndices, HRESULT, IDirect3DDevice9 *, IDirect3DIndexBuffer9 *);
RZ_ORIGINAL(SetPixelShader, HRESULT, IDirect3DDevice9 *, IDirect3DPixelShader9 *);
RZ_ORIGINAL(SetPixelShaderConstantF, HRESULT, IDirect3DDevice9 *, UINT, const float *, UINT);
RZ_ORIGINAL(SetPixelShaderConstantI, HRESULT, IDirect3DDevice9 *, UINT, const int *, UINT);
RZ_ORIGINAL(SetPixelShaderConstantB, HRESULT, IDirect3DDevice9 *, UINT, const WINBOOL *, UINT);
RZ_ORIGINAL(VbLock, HRESULT, IDirect3DVertexBuffer9 *, UINT, UINT, void **, DWORD);
RZ_ORIGINAL(VbUnlock, HRESULT, IDirect3DVertexBuffer9 *);
RZ_ORIGINAL(VbRelease, ULONG, IDirect3DVertexBuffer9 *);
RZ_ORIGINAL(IbLock, HRESULT, IDirect3DIndexBuffer9 *, UINT, UINT, void **, DWORD);
RZ_ORIGINAL(IbUnlock, HRESULT, IDirect3DIndexBuffer9 *);
RZ_ORIGINAL(IbRelease, ULONG, IDirect3DIndexBuffer9 *);
RZ_ORIGINAL(TexLockRect, HRESULT, IDirect3DTexture9 *, UINT, D3DLOCKED_RECT *, const RECT *, DWORD);
RZ_ORIGINAL(TexUnlockRect, HRESULT, IDirect3DTexture9 *, UINT);
RZ_ORIGINAL(TexRelease, ULONG, IDirect3DTexture9 *);
RZ_ORIGINAL(CubeLockRect, HRESULT, IDirect3DCubeTexture9 *, D3DCUBEMAP_FACES, UINT, D3DLOCKED_RECT *, const RECT *,
            DWORD);
RZ_ORIGINAL(CubeRelease, ULONG, IDirect3DCubeTexture9 *);
RZ_ORIGINAL(SurfLockRect, HRESULT, IDirect3DSurface9 *, D3DLOCKED_RECT *, const RECT *, DWORD);
RZ_ORIGINAL(SurfUnlockRect, HRESULT, IDirect3DSurface9 *);
RZ_ORIGINAL(SurfRelease, ULONG, IDirect3DSurface9 *);

// With this interval Present does not wait for the screen's refresh, so the time measured in
// HPresent is not that wait. It works on the hooks' copies, not on the structure of the caller.
void ForceImmediate(D3DPRESENT_PARAMETERS *present) {
    if (present != nullptr) {
        present->PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    }
}

// --- device: creation and presentation

void HookDevice(IDirect3DDevice9 *device);

HRESULT STDMETHODCALLTYPE HCreateDevice(IDirect3D9 *self, UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                        D3DPRESENT_PARAMETERS *present, IDirect3DDevice9 **device) {
    // The copy is what gets changed and passed on. A null argument is still handed to Direct3D as
    // null, not as the empty structure made here, so its own answer to that is kept.
    D3DPRESENT_PARAMETERS asked = present != nullptr ? *present : D3DPRESENT_PARAMETERS{};
    ForceImmediate(&asked);
    const HRESULT hr = oCreateDevice(self, adapter, type, window, flags, present ? &asked : nullptr, device);
    if (SUCCEEDED(hr) && device != nullptr && *device != nullptr) {
        if (present != nullptr) {
            // The caller sees the sizes Direct3D filled in, with its own interval.
            const UINT interval = present->PresentationInterval;
            *present = asked;
            present->PresentationInterval = interval;
        }
        // From here the recorder follows this device. What was noted about live objects, set
        // states and draw states belonged to the device before it and is dropped before any call
        // of the new one is seen.
        gDevice = *device;
        gBehaviour = flags;
        gPresent = asked;
        gLive.clear();
        gShadow.clear();
        gDrawStatesSeen.clear();
        // Comes last, once the tables above are empty, and before the caller gets the device, so
        // the caller's first call already goes through the hooks.
        HookDevice(*device);
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HReset(IDirect3DDevice9 *self, D3DPRESENT_PARAMETERS *present) {
    if (Counting()) gCounts.resets++;
    D3DPRESENT_PARAMETERS asked = present != nullptr ? *present : D3DPRESENT_PARAMETERS{};
    ForceImmediate(&asked);
    const HRESULT hr = oReset(self, present ? &asked : nullptr);
    // Done whatever the result: after a failed reset the old values can no longer be relied on
    // either, and the next setting of each state is simply not counted as a repeat. The draw
    // states already seen are kept.
    gShadow.clear();
    if (present != nullptr) {
        const UINT interval = present->PresentationInterval;
        *present = asked;
        present->PresentationInterval = interval;
        // The parameters for a recording change only when the device really took them; the
        // caller's structure is written back either way, with its own interval.
        if (SUCCEEDED(hr)) gPresent = asked;
    }
    return hr;
}

// The recorded call marks the end of a frame and carries none of the arguments. It is added before
// the real Present, so it follows the frame's last draw in the list.
HRESULT STDMETHODCALLTYPE HPresent(IDirect3DDevice9 *self, const RECT *source, const RECT *dest, HWND window,
                                   const RGNDATA *dirty) {
    if (Counting()) gCounts.presents++;
    if (RecordingNow()) Emit(OP_PRESENT);
    CallTimer timer(&gCounts.presentMs);
    return oPresent(self, source, dest, window, dirty);
}

// --- device: resources

HRESULT STDMETHODCALLTYPE HCreateTexture(IDirect3DDevice9 *self, UINT w, UINT h, UINT levels, DWORD usage,
                                         D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9 **texture,
                                         HANDLE *shared) {
    HRESULT hr;
    {
        // The inner block ends the timer before the bookkeeping below, so the creation time holds
        // Direct3D's work alone. The other create hooks that do bookkeeping use the same block.
        CallTimer timer(&gCounts.createMs);
        hr = oCreateTexture(self, w, h, levels, usage, format, pool, texture, shared);
    }
    if (SUCCEEDED(hr) && *texture != nullptr) {
        Quiet quiet;
        // The caller may have asked for 0 levels, meaning the full chain, so the number is taken
        // from the texture itself and not from the argument.
        const UINT made = (*texture)->GetLevelCount();
        // Adding 2 keeps 0 and 1 free: DrawStateHash uses 0 for no texture and 1 for a texture it
        // has no kind for.
        gTextureKind[*texture] = static_cast<std::uint64_t>(format) + 2;
        AddLive(*texture, RES_TEXTURE, pool, LevelBytes(format, w, h, made), Describe(w, h, made, format));
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HCreateCubeTexture(IDirect3DDevice9 *self, UINT edge, UINT levels, DWORD usage,
                                             D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9 **texture,
                                             HANDLE *shared) {
    HRESULT hr;
    {
        CallTimer timer(&gCounts.createMs);
        hr = oCreateCubeTexture(self, edge, levels, usage, format, pool, texture, shared);
    }
    if (SUCCEEDED(hr) && *texture != nullptr) {
        Quiet quiet;
        const UINT made = (*texture)->GetLevelCount();
        // Format numbers have 32 bits, so a bit at position 40 sets cube textures apart from every
        // 2D kind, even at the same format.
        gTextureKind[*texture] = (std::uint64_t(1) << 40) + static_cast<std::uint64_t>(format);
        // LevelBytes covers one face, hence the factor of six.
        AddLive(*texture, RES_CUBE_TEXTURE, pool, 6 * LevelBytes(format, edge, edge, made),
                "cube " + Describe(edge, edge, made, format));
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HCreateVertexBuffer(IDirect3DDevice9 *self, UINT length, DWORD usage, DWORD fvf,
                                              D3DPOOL pool, IDirect3DVertexBuffer9 **buffer, HANDLE *shared) {
    HRESULT hr;
    {
        CallTimer timer(&gCounts.createMs);
        hr = oCreateVertexBuffer(self, length, usage, fvf, pool, buffer, shared);
    }
    if (SUCCEEDED(hr) && *buffer != nullptr) {
        // A buffer's size is just the length asked for. Its usage shows in the text only as
        // whether it is dynamic.
        AddLive(*buffer, RES_VERTEX_BUFFER, pool, length,
                std::to_string(length) + " bytes" + (usage & D3DUSAGE_DYNAMIC ? ", dynamic" : ""));
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HCreateIndexBuffer(IDirect3DDevice9 *self, UINT length, DWORD usage, D3DFORMAT format,
                                             D3DPOOL pool, IDirect3DIndexBuffer9 **buffer, HANDLE *shared) {
    HRESULT hr;
    {
        CallTimer timer(&gCounts.createMs);
        hr = oCreateIndexBuffer(self, length, usage, format, pool, buffer, shared);
    }
    if (SUCCEEDED(hr) && *buffer != nullptr) {
        AddLive(*buffer, RES_INDEX_BUFFER, pool, length,
                std::to_string(length) + " bytes" + (usage & D3DUSAGE_DYNAMIC ? ", dynamic" : ""));
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HCreateRenderTarget(IDirect3DDevice9 *self, UINT w, UINT h, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE samples, DWORD quality, WINBOOL lockable,
                                              IDirect3DSurface9 **surface, HANDLE *shared) {
    HRESULT hr;
    {
        CallTimer timer(&gCounts.createMs);
        hr = oCreateRenderTarget(self, w, h, format, samples, quality, lockable, surface, shared);
    }
    if (SUCCEEDED(hr) && *surface != nullptr) {
        // The bytes are for one sample a pixel, whatever `samples` says. The pool is not an
        // argument of this method; render targets and the depth surfaces below live in the default
        // pool.
        AddLive(*surface, RES_RENDER_TARGET, D3DPOOL_DEFAULT, SurfaceBytes(format, w, h), Describe(w, h, 1, format));
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HCreateDepthStencilSurface(IDirect3DDevice9 *self, UINT w, UINT h, D3DFORMAT format,
                                                     D3DMULTISAMPLE_TYPE samples, DWORD quality, WINBOOL discard,
                                                     IDirect3DSurface9 **surface, HANDLE *shared) {
    HRESULT hr;
    {
        CallTimer timer(&gCounts.createMs);
        hr = oCreateDepthStencilSurface(self, w, h, format, samples, quality, discard, surface, shared);
    }
    if (SUCCEEDED(hr) && *surface != nullptr) {
        AddLive(*surface, RES_DEPTH_STENCIL, D3DPOOL_DEFAULT, SurfaceBytes(format, w, h), Describe(w, h, 1, format));
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HCreateOffscreenPlainSurface(IDirect3DDevice9 *self, UINT w, UINT h, D3DFORMAT format,
                                                       D3DPOOL pool, IDirect3DSurface9 **surface, HANDLE *shared) {
    HRESULT hr;
    {
        CallTimer timer(&gCounts.createMs);
        hr = oCreateOffscreenPlainSurface(self, w, h, format, pool, surface, shared);
    }
    if (SUCCEEDED(hr) && *surface != nullptr) {
        // The only one of the three surface kinds made here whose caller chooses the pool, so the
        // pool is passed through.
        AddLive(*surface, RES_OFFSCREEN_SURFACE, pool, SurfaceBytes(format, w, h), Describe(w, h, 1, format));
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HCreateVertexDeclaration(IDirect3DDevice9 *self, const D3DVERTEXELEMENT9 *elements,
                                                   IDirect3DVertexDeclaration9 **declaration) {
    // Declarations are added to the same count as shaders.
    if (Counting()) gCounts.shadersCreated++;
    HRESULT hr;
    {
        CallTimer timer(&gCounts.createMs);
        hr = oCreateVertexDeclaration(self, elements, declaration);
    }
    if (SUCCEEDED(hr) && *declaration != nullptr && elements != nullptr) {
        // Counts elements up to the end marker, whose stream is 0xFF, and stops at 64 so that a
        // list without a marker is not read on and on.
        std::size_t count = 0;
        while (count < 64 && elements[count].Stream != 0xFF) ++count;
        // Setting the lowest bit keeps the value from being 0, which stands for no declaration in
        // DrawStateHash. The marker itself is not part of the hash.
        gDeclarationKind[*declaration] = HashBytes(elements, count * sizeof(D3DVERTEXELEMENT9)) | 1;
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HCreateVertexShader(IDirect3DDevice9 *self, const DWORD *code,
                                              IDirect3DVertexShader9 **shader) {
    // The code is not recorded here: ShaderId reads it back from the shader when a recording first
    // sees it set, so shaders made before the recording are found as well.
    if (Counting()) gCounts.shadersCreated++;
    CallTimer timer(&gCounts.createMs);
    return oCreateVertexShader(self, code, shader);
}

HRESULT STDMETHODCALLTYPE HCreatePixelShader(IDirect3DDevice9 *self, const DWORD *code,
                                             IDirect3DPixelShader9 **shader) {
    if (Counting()) gCounts.shadersCreated++;
    CallTimer timer(&gCounts.createMs);
    return oCreatePixelShader(self, code, shader);
}

// --- device: copies, targets, read-backs

HRESULT STDMETHODCALLTYPE HUpdateSurface(IDirect3DDevice9 *self, IDirect3DSurface9 *source, const RECT *rect,
                                         IDirect3DSurface9 *destination, const POINT *point) {
    // The copy is counted and timed but has no recorded form; it goes into the list of skipped
    // calls. The read-backs below are treated in the same way.
    if (Counting()) gCounts.copies++;
    if (RecordingNow()) Skip("UpdateSurface");
    CallTimer timer(&gCounts.targetMs);
    return oUpdateSurface(self, source, rect, destination, point);
}

HRESULT STDMETHODCALLTYPE HUpdateTexture(IDirect3DDevice9 *self, IDirect3DBaseTexture9 *source,
                                         IDirect3DBaseTexture9 *destination) {
    if (Counting()) gCounts.copies++;
    if (RecordingNow()) Skip("UpdateTexture");
    CallTimer timer(&gCounts.targetMs);
    return oUpdateTexture(self, source, destination);
}

HRESULT STDMETHODCALLTYPE HGetRenderTargetData(IDirect3DDevice9 *self, IDirect3DSurface9 *target,
                                               IDirect3DSurface9 *destination) {
    if (Counting()) gCounts.readBacks++;
    if (RecordingNow()) Skip("GetRenderTargetData");
    CallTimer timer(&gCounts.targetMs);
    return oGetRenderTargetData(self, target, destination);
}

HRESULT STDMETHODCALLTYPE HGetFrontBufferData(IDirect3DDevice9 *self, UINT chain, IDirect3DSurface9 *destination) {
    if (Counting()) gCounts.readBacks++;
    if (RecordingNow()) Skip("GetFrontBufferData");
    return oGetFrontBufferData(self, chain, destination);
}

HRESULT STDMETHODCALLTYPE HStretchRect(IDirect3DDevice9 *self, IDirect3DSurface9 *source, const RECT *sourceRect,
                                       IDirect3DSurface9 *destination, const RECT *destinationRect,
                                       D3DTEXTUREFILTERTYPE filter) {
    if (Counting()) gCounts.copies++;
    if (RecordingNow()) {
        // Both surfaces are registered first, so everything the call refers to exists before the
        // call itself is written.
        const int s = SurfaceId(source), d = SurfaceId(destination);
        RecCall &call = Emit(OP_STRETCH_RECT);
        call.a[0] = Id(s);
        call.a[1] = Id(d);
        call.a[2] = filter;
        // Two bits tell which rectangles were given: 1 for the source, 2 for the destination, 3
        // for both. The blob always holds both, with zeros for an absent one, so its layout is
        // fixed and a reader must go by the bits, not by the zeros.
        call.a[3] = (sourceRect ? 1u : 0u) | (destinationRect ? 2u : 0u);
        RECT rects[2] = {sourceRect ? *sourceRect : RECT{}, destinationRect ? *destinationRect : RECT{}};
        Attach(call, rects, sizeof(rects));
    }
    CallTimer timer(&gCounts.targetMs);
    return oStretchRect(self, source, sourceRect, destination, destinationRect, filter);
}

HRESULT STDMETHODCALLTYPE HColorFill(IDirect3DDevice9 *self, IDirect3DSurface9 *surface, const RECT *rect,
                                     D3DCOLOR colour) {
    if (Counting()) gCounts.copies++;
    if (RecordingNow()) {
        RecCall &call = Emit(OP_COLOR_FILL);
        // Looking the surface up after Emit is allowed because it appends to the resources and not
        // to the calls, so the reference `call` still points at its entry.
        call.a[0] = Id(SurfaceId(surface));
        call.a[1] = colour;
        call.a[2] = rect ? 1u : 0u;
        RECT r = rect ? *rect : RECT{};
        Attach(call, &r, sizeof(r));
    }
    CallTimer timer(&gCounts.targetMs);
    return oColorFill(self, surface, rect, colour);
}

HRESULT STDMETHODCALLTYPE HSetRenderTarget(IDirect3DDevice9 *self, DWORD index, IDirect3DSurface9 *surface) {
    if (Counting()) gCounts.renderTargetSwitches++;
    if (RecordingNow()) {
        // A null surface, which takes a target away, is recorded as the id 0xFFFFFFFF. The state
        // is recorded before the real call and regardless of its result.
        const int id = SurfaceId(surface);
        RecCall &call = Emit(OP_RENDER_TARGET);
        call.a[0] = index;
        call.a[1] = Id(id);
    }
    CallTimer timer(&gCounts.targetMs);
    return oSetRenderTarget(self, index, surface);
}

HRESULT STDMETHODCALLTYPE HSetDepthStencilSurface(IDirect3DDevice9 *self, IDirect3DSurface9 *surface) {
    // Changes of the depth surface count as target switches too, so setting a colour and a depth
    // surface adds two.
    if (Counting()) gCounts.renderTargetSwitches++;
    if (RecordingNow()) {
        const int id = SurfaceId(surface);
        Emit(OP_DEPTH_STENCIL).a[0] = Id(id);
    }
    CallTimer timer(&gCounts.targetMs);
    return oSetDepthStencilSurface(self, surface);
}

// --- device: scene and states

HRESULT STDMETHODCALLTYPE HBeginScene(IDirect3DDevice9 *self) {
    if (RecordingNow()) Emit(OP_BEGIN_SCENE);
    CallTimer timer(&gCounts.targetMs);
    return oBeginScene(self);
}

HRESULT STDMETHODCALLTYPE HEndScene(IDirect3DDevice9 *self) {
    if (RecordingNow()) Emit(OP_END_SCENE);
    CallTimer timer(&gCounts.targetMs);
    return oEndScene(self);
}

HRESULT STDMETHODCALLTYPE HClear(IDirect3DDevice9 *self, DWORD count, const D3DRECT *rects, DWORD flags,
                                 D3DCOLOR colour, float z, DWORD stencil) {
    if (Counting()) gCounts.clears++;
    if (RecordingNow()) {
        RecCall &call = Emit(OP_CLEAR);
        // Without rectangles the whole target is cleared, whatever the count says, so 0 is
        // recorded and no bytes are attached. Otherwise the blob holds `count` rectangles.
        call.a[0] = rects ? count : 0;
        call.a[1] = flags;
        call.a[2] = colour;
        call.a[3] = Bits(z);
        call.a[4] = stencil;
        Attach(call, rects, rects ? count * sizeof(D3DRECT) : 0);
    }
    CallTimer timer(&gCounts.targetMs);
    return oClear(self, count, rects, flags, colour, z, stencil);
}

// Shared by the hooks, which add to the frame, and by RecordStartState, which adds to the
// prologue. The matrix's bytes go to the common blob in both cases.
void RecordTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX *matrix, std::vector<RecCall> *into = nullptr) {
    RecCall &call = Emit(OP_TRANSFORM, into);
    call.a[0] = state;
    Attach(call, matrix, sizeof(D3DMATRIX));
}

HRESULT STDMETHODCALLTYPE HSetTransform(IDirect3DDevice9 *self, D3DTRANSFORMSTATETYPE state, const D3DMATRIX *m) {
    if (Counting()) gCounts.transforms++;
    // The hash of the matrix stands in for its content, so a new matrix object with the same
    // numbers counts as a repeat. A null matrix is neither noted nor recorded, only passed on.
    if (m != nullptr) NoteState(&gCounts.repeatedTransforms, SHADOW_TRANSFORM, state, HashBytes(m, sizeof(*m)));
    if (RecordingNow() && m != nullptr) RecordTransform(state, m);
    return oSetTransform(self, state, m);
}

HRESULT STDMETHODCALLTYPE HMultiplyTransform(IDirect3DDevice9 *self, D3DTRANSFORMSTATETYPE state,
                                             const D3DMATRIX *m) {
    if (Counting()) gCounts.transforms++;
    // The one state hook here that calls Direct3D first, as the product can be read back only
    // after the multiplication. A replay then sets the result and does not depend on the matrix
    // that was there before.
    const HRESULT hr = oMultiplyTransform(self, state, m);
    if (RecordingNow()) {
        // Recorded as the product it left.
        D3DMATRIX product;
        if (SUCCEEDED(self->GetTransform(state, &product))) RecordTransform(state, &product);
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HSetViewport(IDirect3DDevice9 *self, const D3DVIEWPORT9 *viewport) {
    if (Counting()) gCounts.otherStates++;
    if (viewport != nullptr) {
        // Viewport and material each have a single slot, so slot 0 serves and the kind in the key
        // tells them apart.
        NoteState(&gCounts.repeatedOther, SHADOW_VIEWPORT, 0, HashBytes(viewport, sizeof(*viewport)));
    }
    if (RecordingNow() && viewport != nullptr) Attach(Emit(OP_VIEWPORT), viewport, sizeof(*viewport));
    return oSetViewport(self, viewport);
}

HRESULT STDMETHODCALLTYPE HSetMaterial(IDirect3DDevice9 *self, const D3DMATERIAL9 *material) {
    if (Counting()) gCounts.otherStates++;
    if (material != nullptr) {
        NoteState(&gCounts.repeatedOther, SHADOW_MATERIAL, 0, HashBytes(material, sizeof(*material)));
    }
    if (RecordingNow() && material != nullptr) Attach(Emit(OP_MATERIAL), material, sizeof(*material));
    return oSetMaterial(self, material);
}

HRESULT STDMETHODCALLTYPE HSetLight(IDirect3DDevice9 *self, DWORD index, const D3DLIGHT9 *light) {
    if (Counting()) gCounts.otherStates++;
    if (RecordingNow() && light != nullptr) {
        RecCall &call = Emit(OP_LIGHT);
        call.a[0] = index;
        Attach(call, light, sizeof(*light));
    }
    return oSetLight(self, index, light);
}

HRESULT STDMETHODCALLTYPE HLightEnable(IDirect3DDevice9 *self, DWORD index, WINBOOL on) {
    if (Counting()) gCounts.otherStates++;
    if (RecordingNow()) {
        // The flag is reduced to 0 or 1, as any value other than 0 means on.
        RecCall &call = Emit(OP_LIGHT_ENABLE);
        call.a[0] = index;
        call.a[1] = on ? 1 : 0;
    }
    return oLightEnable(self, index, on);
}

HRESULT STDMETHODCALLTYPE HSetClipPlane(IDirect3DDevice9 *self, DWORD index, const float *plane) {
    if (Counting()) gCounts.otherStates++;
    if (RecordingNow()) Skip("SetClipPlane");
    return oSetClipPlane(self, index, plane);
}

HRESULT STDMETHODCALLTYPE HSetRenderState(IDirect3DDevice9 *self, D3DRENDERSTATETYPE state, DWORD value) {
    if (Counting()) gCounts.renderStates++;
    // Every setting is recorded below, repeats too; the repeat count only tells how many of the
    // calls changed nothing.
    NoteState(&gCounts.repeatedRenderStates, SHADOW_RENDER_STATE, state, value);
    if (RecordingNow()) {
        RecCall &call = Emit(OP_RENDER_STATE);
        call.a[0] = state;
        call.a[1] = value;
    }
    return oSetRenderState(self, state, value);
}

HRESULT STDMETHODCALLTYPE HSetTexture(IDirect3DDevice9 *self, DWORD stage, IDirect3DBaseTexture9 *texture) {
    if (Counting()) gCounts.textures++;
    NoteState(&gCounts.repeatedTextures, SHADOW_TEXTURE, stage, PointerValue(texture));
    if (RecordingNow()) {
        // On the first meeting this copies the texture's content, so the recording holds it as it
        // was before the draws that follow.
        const int id = TextureId(texture);
        RecCall &call = Emit(OP_TEXTURE);
        call.a[0] = stage;
        call.a[1] = Id(id);
    }
    return oSetTexture(self, stage, texture);
}

HRESULT STDMETHODCALLTYPE HSetTextureStageState(IDirect3DDevice9 *self, DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                                                DWORD value) {
    if (Counting()) gCounts.stageStates++;
    // The stage goes above bit 16 and the type below it. ValueOnlyState takes the type back out
    // with a mask of 0xFFFF, so both places have to keep the same split; samplers use it too.
    NoteState(&gCounts.repeatedStageStates, SHADOW_STAGE, (std::uint64_t(stage) << 16) | type, value);
    if (RecordingNow()) {
        RecCall &call = Emit(OP_STAGE_STATE);
        call.a[0] = stage;
        call.a[1] = type;
        call.a[2] = value;
    }
    return oSetTextureStageState(self, stage, type, value);
}

HRESULT STDMETHODCALLTYPE HSetSamplerState(IDirect3DDevice9 *self, DWORD sampler, D3DSAMPLERSTATETYPE type,
                                           DWORD value) {
    if (Counting()) gCounts.samplerStates++;
    NoteState(&gCounts.repeatedSamplerStates, SHADOW_SAMPLER, (std::uint64_t(sampler) << 16) | type, value);
    if (RecordingNow()) {
        RecCall &call = Emit(OP_SAMPLER_STATE);
        call.a[0] = sampler;
        call.a[1] = type;
        call.a[2] = value;
    }
    return oSetSamplerState(self, sampler, type, value);
}

HRESULT STDMETHODCALLTYPE HSetPaletteEntries(IDirect3DDevice9 *self, UINT palette, const PALETTEENTRY *entries) {
    if (Counting()) gCounts.otherStates++;
    if (RecordingNow()) Skip("SetPaletteEntries");
    return oSetPaletteEntries(self, palette, entries);
}

HRESULT STDMETHODCALLTYPE HSetCurrentTexturePalette(IDirect3DDevice9 *self, UINT palette) {
    if (Counting()) gCounts.otherStates++;
    if (RecordingNow()) Skip("SetCurrentTexturePalette");
    return oSetCurrentTexturePalette(self, palette);
}

HRESULT STDMETHODCALLTYPE HSetScissorRect(IDirect3DDevice9 *self, const RECT *rect) {
    if (Counting()) gCounts.otherStates++;
    // Emit and Attach are chained: the rectangle's bytes are tied to the call just added. The
    // viewport and material hooks do the same.
    if (RecordingNow() && rect != nullptr) Attach(Emit(OP_SCISSOR), rect, sizeof(*rect));
    return oSetScissorRect(self, rect);
}

// --- device: drawing

// Vertices a primitive list, strip or fan of `count` primitives uses.
UINT VerticesOf(D3DPRIMITIVETYPE type, UINT count) {
    // Ten triangles take 30 vertices as a list and 12 as a strip or fan; ten lines take 20 as a
    // list and 11 as a strip. An unknown type gives 0, so no vertex data is read for it. For
    // indexed draws the same numbers count indices.
    switch (type) {
    case D3DPT_POINTLIST: return count;
    case D3DPT_LINELIST: return count * 2;
    case D3DPT_LINESTRIP: return count + 1;
    case D3DPT_TRIANGLELIST: return count * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return count + 2;
    default: return 0;
    }
}

// The finishing step of the 64-bit MurmurHash3: a change of one bit in the input spreads over the
// whole result. DrawStateHash needs this because it adds its terms up, and plain keys and values
// would often add up to the same sum. 0 stays 0.
std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    return x ^ (x >> 33);
}

// States whose values the renderer passes to its shaders as constants
// rather than building shaders for: fog colour, start, end and density,
// alpha and stencil references, ambient colour, texture factor, point sizes,
// blend factor, depth biases; the stages' bump matrices and constants; the
// samplers' border colour, level-of-detail bias and anisotropy.
bool ValueOnlyState(std::uint64_t kind, std::uint64_t slot) {
    // For stage and sampler states this strips the stage or sampler number above bit 16. Render
    // states have no such number, and their slot passes unchanged.
    const std::uint64_t type = slot & 0xFFFF;
    switch (kind) {
    case SHADOW_RENDER_STATE:
        return type == D3DRS_FOGCOLOR || type == D3DRS_FOGSTART || type == D3DRS_FOGEND ||
               type == D3DRS_FOGDENSITY || type == D3DRS_ALPHAREF || type == D3DRS_STENCILREF ||
               type == D3DRS_AMBIENT || type == D3DRS_TEXTUREFACTOR || type == D3DRS_POINTSIZE ||
               type == D3DRS_POINTSIZE_MIN || type == D3DRS_POINTSIZE_MAX || type == D3DRS_BLENDFACTOR ||
               type == D3DRS_DEPTHBIAS || type == D3DRS_SLOPESCALEDEPTHBIAS || type == D3DRS_TWEENFACTOR;
    case SHADOW_STAGE:
        // The four bump matrix entries have consecutive numbers, so a range test covers them.
        return (type >= D3DTSS_BUMPENVMAT00 && type <= D3DTSS_BUMPENVMAT11) || type == D3DTSS_BUMPENVLSCALE ||
               type == D3DTSS_BUMPENVLOFFSET || type == D3DTSS_CONSTANT;
    case SHADOW_SAMPLER:
        return type == D3DSAMP_BORDERCOLOR || type == D3DSAMP_MIPMAPLODBIAS || type == D3DSAMP_MAXANISOTROPY;
    default:
        return false;
    }
}

// A hash of the states a draw is made with that the renderer builds its
// shaders and pipelines from (render, stage and sampler states, the vertex
// format and shaders, the kinds of the bound textures), whatever order they
// were set in. An estimate: the renderer's own keys are not visible here.
std::uint64_t DrawStateHash() {
    // Addition gives the same sum in whatever order the hash table yields its entries, so two
    // tables with the same content agree. All noted states are walked for each draw, which costs
    // time while counting; CountDraw runs before the draw's timer starts, so drawMs does not
    // include it.
    std::uint64_t hash = 0;
    for (const auto &entry : gShadow) {
        const std::uint64_t kind = entry.first >> 56;
        // A change of fog colour alone, for instance, leaves the hash as it was and does not make
        // a new draw state.
        if (ValueOnlyState(kind, entry.first & 0xFFFFFFFFull)) continue;
        std::uint64_t value = entry.second;
        if (kind == SHADOW_TEXTURE) {
            auto found = gTextureKind.find(reinterpret_cast<const void *>(static_cast<std::uintptr_t>(value)));
            // Textures go in by kind: 0 when none is bound, 1 when the address is not known,
            // otherwise the number stored at creation. Swapping one texture for another of the
            // same format therefore gives the same hash.
            value = value == 0 ? 0 : found != gTextureKind.end() ? found->second : 1;
        } else if (kind == SHADOW_DECLARATION) {
            auto found = gDeclarationKind.find(reinterpret_cast<const void *>(static_cast<std::uintptr_t>(value)));
            value = value == 0 ? 0 : found != gDeclarationKind.end() ? found->second : 1;
        } else if (kind != SHADOW_RENDER_STATE && kind != SHADOW_SAMPLER && kind != SHADOW_STAGE &&
                   kind != SHADOW_DECLARATION && kind != SHADOW_FVF && kind != SHADOW_VERTEX_SHADER &&
                   kind != SHADOW_PIXEL_SHADER) {
            // What falls through here does not choose a shader: transforms, streams, indices, the
            // viewport and the material.
            continue;
        }
        // Key and value are mixed together before the sum, so it matters which slot holds which
        // value: state A at 1 with B at 2 differs from A at 2 with B at 1.
        hash += Mix(entry.first ^ Mix(value));
    }
    return hash;
}

void CountDraw(UINT primitives) {
    if (Counting()) {
        gCounts.draws++;
        gCounts.primitives += primitives;
        // The set's insert reports whether the hash was new, so a combination is counted at its
        // first draw on this device and not again. ResetCounts does not empty the set.
        if (gDrawStatesSeen.insert(DrawStateHash()).second) gCounts.newDrawStates++;
    }
}

HRESULT STDMETHODCALLTYPE HDrawPrimitive(IDirect3DDevice9 *self, D3DPRIMITIVETYPE type, UINT start, UINT count) {
    CountDraw(count);
    if (RecordingNow()) {
        RecCall &call = Emit(OP_DRAW);
        call.a[0] = type;
        call.a[1] = start;
        call.a[2] = count;
    }
    CallTimer timer(&gCounts.drawMs);
    return oDrawPrimitive(self, type, start, count);
}

HRESULT STDMETHODCALLTYPE HDrawIndexedPrimitive(IDirect3DDevice9 *self, D3DPRIMITIVETYPE type, INT base,
                                                UINT minIndex, UINT vertices, UINT start, UINT count) {
    CountDraw(count);
    if (RecordingNow()) {
        RecCall &call = Emit(OP_DRAW_INDEXED);
        call.a[0] = type;
        // The base vertex may be negative and is stored as its bit pattern, so -1 becomes
        // 0xFFFFFFFF; a reader has to cast it back to a signed number.
        call.a[1] = static_cast<std::uint32_t>(base);
        call.a[2] = minIndex;
        call.a[3] = vertices;
        call.a[4] = start;
        call.a[5] = count;
    }
    CallTimer timer(&gCounts.drawMs);
    return oDrawIndexedPrimitive(self, type, base, minIndex, vertices, start, count);
}

HRESULT STDMETHODCALLTYPE HDrawPrimitiveUP(IDirect3DDevice9 *self, D3DPRIMITIVETYPE type, UINT count,
                                           const void *data, UINT stride) {
    CountDraw(count);
    if (RecordingNow()) {
        RecCall &call = Emit(OP_DRAW_UP);
        call.a[0] = type;
        call.a[1] = count;
        call.a[2] = stride;
        // The vertices lie in the caller's memory, which is promised only for the length of this
        // call, so they are copied now. Two triangles of a list at a stride of 20 make 6 * 20 =
        // 120 bytes.
        Attach(call, data, std::size_t(VerticesOf(type, count)) * stride);
    }
    CallTimer timer(&gCounts.drawMs);
    return oDrawPrimitiveUP(self, type, count, data, stride);
}

HRESULT STDMETHODCALLTYPE HDrawIndexedPrimitiveUP(IDirect3DDevice9 *self, D3DPRIMITIVETYPE type, UINT minIndex,
                                                  UINT vertices, UINT count, const void *indices,
                                                  D3DFORMAT indexFormat, const void *data, UINT stride) {
    CountDraw(count);
    if (RecordingNow()) {
        // The blob holds the indices, then the vertices from 0 to the last
        // one used.
        const std::size_t indexBytes = std::size_t(VerticesOf(type, count)) * (indexFormat == D3DFMT_INDEX32 ? 4 : 2);
        // With minIndex 4 and 8 vertices at a stride of 20 this is 12 * 20 = 240 bytes. The unused
        // ones at the front are kept so that the indices, which count from the start of the data,
        // need no change.
        const std::size_t vertexBytes = std::size_t(minIndex + vertices) * stride;
        RecCall &call = Emit(OP_DRAW_INDEXED_UP);
        call.a[0] = type;
        call.a[1] = minIndex;
        call.a[2] = vertices;
        call.a[3] = count;
        call.a[4] = indexFormat;
        call.a[5] = stride;
        // Attach sets the call's position to that of the indices. The vertices are then put
        // directly behind them and the size widened to cover both; nothing else may be added to
        // the blob in between. The split is not stored: it follows from the primitive type, the
        // count and the index format.
        Attach(call, indices, indexBytes);
        const std::size_t at = gRec->blob.size();
        gRec->blob.resize(at + vertexBytes);
        std::memcpy(gRec->blob.data() + at, data, vertexBytes);
        call.size = static_cast<std::uint32_t>(indexBytes + vertexBytes);
    }
    CallTimer timer(&gCounts.drawMs);
    return oDrawIndexedPrimitiveUP(self, type, minIndex, vertices, count, indices, indexFormat, data, stride);
}

HRESULT STDMETHODCALLTYPE HProcessVertices(IDirect3DDevice9 *self, UINT first, UINT destination, UINT count,
                                           IDirect3DVertexBuffer9 *buffer, IDirect3DVertexDeclaration9 *declaration,
                                           DWORD flags) {
    if (RecordingNow()) Skip("ProcessVertices");
    return oProcessVertices(self, first, destination, count, buffer, declaration, flags);
}

// --- device: shaders and streams

HRESULT STDMETHODCALLTYPE HSetVertexDeclaration(IDirect3DDevice9 *self, IDirect3DVertexDeclaration9 *declaration) {
    if (Counting()) gCounts.shaders++;
    // HSetFVF erases this slot, so setting the same declaration again after a vertex format is not
    // a repeat: it really changes what the device uses.
    NoteState(&gCounts.repeatedShaders, SHADOW_DECLARATION, 0, PointerValue(declaration));
    // A declaration takes the place of the vertex format set before it.
    if (Counting()) gShadow.erase(static_cast<std::uint64_t>(SHADOW_FVF) << 56);
    if (RecordingNow()) {
        const int id = DeclarationId(declaration);
        Emit(OP_DECLARATION).a[0] = Id(id);
    }
    return oSetVertexDeclaration(self, declaration);
}

HRESULT STDMETHODCALLTYPE HSetFVF(IDirect3DDevice9 *self, DWORD fvf) {
    if (Counting()) gCounts.shaders++;
    // The counterpart of the declaration's hook: each erases the other's slot, so at most one of
    // the two is present in gShadow and goes into the draw state's hash.
    NoteState(&gCounts.repeatedShaders, SHADOW_FVF, 0, fvf);
    // A vertex format takes the place of the declaration set before it.
    if (Counting()) gShadow.erase(static_cast<std::uint64_t>(SHADOW_DECLARATION) << 56);
    if (RecordingNow()) Emit(OP_FVF).a[0] = fvf;
    return oSetFVF(self, fvf);
}

HRESULT STDMETHODCALLTYPE HSetVertexShader(IDirect3DDevice9 *self, IDirect3DVertexShader9 *shader) {
    if (Counting()) gCounts.shaders++;
    NoteState(&gCounts.repeatedShaders, SHADOW_VERTEX_SHADER, 0, PointerValue(shader));
    if (RecordingNow()) {
        // ShaderId runs before Emit and reads the code on the first meeting. A null shader, which
        // returns the device to fixed function, is recorded as 0xFFFFFFFF.
        const int id = ShaderId(shader, RecResource::VERTEX_SHADER);
        Emit(OP_VERTEX_SHADER).a[0] = Id(id);
    }
    return oSetVertexShader(self, shader);
}

HRESULT STDMETHODCALLTYPE HSetPixelShader(IDirect3DDevice9 *self, IDirect3DPixelShader9 *shader) {
    if (Counting()) gCounts.shaders++;
    NoteState(&gCounts.repeatedShaders, SHADOW_PIXEL_SHADER, 0, PointerValue(shader));
    if (RecordingNow()) {
        const int id = ShaderId(shader, RecResource::PIXEL_SHADER);
        Emit(OP_PIXEL_SHADER).a[0] = Id(id);
    }
    return oSetPixelShader(self, shader);
}

void RecordConstants(RecOp op, UINT start, const float *data, UINT count, std::vector<RecCall> *into = nullptr) {
    // `count` is in registers of four floats, so 256 registers attach 4096 bytes. The start
    // register is kept apart, in the first argument.
    RecCall &call = Emit(op, into);
    call.a[0] = start;
    call.a[1] = count;
    Attach(call, data, std::size_t(count) * 4 * sizeof(float));
}

HRESULT STDMETHODCALLTYPE HSetVertexShaderConstantF(IDirect3DDevice9 *self, UINT start, const float *data,
                                                    UINT count) {
    if (Counting()) gCounts.constants++;
    if (RecordingNow() && data != nullptr) RecordConstants(OP_VS_CONSTANTS, start, data, count);
    return oSetVertexShaderConstantF(self, start, data, count);
}

HRESULT STDMETHODCALLTYPE HSetVertexShaderConstantI(IDirect3DDevice9 *self, UINT start, const int *data, UINT count) {
    if (Counting()) gCounts.constants++;
    // Integer and boolean constants are counted with the float ones, but only float constants have
    // a recorded form; the others are listed as skipped.
    if (RecordingNow()) Skip("SetVertexShaderConstantI");
    return oSetVertexShaderConstantI(self, start, data, count);
}

HRESULT STDMETHODCALLTYPE HSetVertexShaderConstantB(IDirect3DDevice9 *self, UINT start, const WINBOOL *data,
                                                    UINT count) {
    if (Counting()) gCounts.constants++;
    if (RecordingNow()) Skip("SetVertexShaderConstantB");
    return oSetVertexShaderConstantB(self, start, data, count);
}

HRESULT STDMETHODCALLTYPE HSetPixelShaderConstantF(IDirect3DDevice9 *self, UINT start, const float *data,
                                                   UINT count) {
    if (Counting()) gCounts.constants++;
    if (RecordingNow() && data != nullptr) RecordConstants(OP_PS_CONSTANTS, start, data, count);
    return oSetPixelShaderConstantF(self, start, data, count);
}

HRESULT STDMETHODCALLTYPE HSetPixelShaderConstantI(IDirect3DDevice9 *self, UINT start, const int *data, UINT count) {
    if (Counting()) gCounts.constants++;
    if (RecordingNow()) Skip("SetPixelShaderConstantI");
    return oSetPixelShaderConstantI(self, start, data, count);
}

HRESULT STDMETHODCALLTYPE HSetPixelShaderConstantB(IDirect3DDevice9 *self, UINT start, const WINBOOL *data,
                                                   UINT count) {
    if (Counting()) gCounts.constants++;
    if (RecordingNow()) Skip("SetPixelShaderConstantB");
    return oSetPixelShaderConstantB(self, start, data, count);
}

HRESULT STDMETHODCALLTYPE HSetStreamSource(IDirect3DDevice9 *self, UINT stream, IDirect3DVertexBuffer9 *buffer,
                                           UINT offset, UINT stride) {
    if (Counting()) gCounts.streams++;
    // Buffer, offset and stride are folded into one value, so a stream repeats only when all three
    // are the same. Offset 16 and stride 32 give 0x0000001000000020 before the hash of the
    // buffer's address is xored in.
    NoteState(&gCounts.repeatedStreams, SHADOW_STREAM, stream,
              HashBytes(&buffer, sizeof(buffer)) ^ (std::uint64_t(offset) << 32 | stride));
    if (RecordingNow()) {
        // A buffer met for the first time is copied whole here, before the draws that read it.
        // Later locks then show up as updates in NoteUnlock.
        const int id = BufferId(buffer, true);
        RecCall &call = Emit(OP_STREAM);
        call.a[0] = stream;
        call.a[1] = Id(id);
        call.a[2] = offset;
        call.a[3] = stride;
    }
    return oSetStreamSource(self, stream, buffer, offset, stride);
}

HRESULT STDMETHODCALLTYPE HSetStreamSourceFreq(IDirect3DDevice9 *self, UINT stream, UINT divider) {
    if (Counting()) gCounts.streams++;
    if (RecordingNow()) {
        RecCall &call = Emit(OP_STREAM_FREQ);
        call.a[0] = stream;
        call.a[1] = divider;
    }
    return oSetStreamSourceFreq(self, stream, divider);
}

HRESULT STDMETHODCALLTYPE HSetIndices(IDirect3DDevice9 *self, IDirect3DIndexBuffer9 *buffer) {
    if (Counting()) gCounts.streams++;
    NoteState(&gCounts.repeatedStreams, SHADOW_INDICES, 0, PointerValue(buffer));
    if (RecordingNow()) {
        // The false tells BufferId to treat the pointer as an index buffer. SHADOW_INDICES has one
        // slot, as a device has one index buffer bound at a time.
        const int id = BufferId(buffer, false);
        Emit(OP_INDICES).a[0] = Id(id);
    }
    return oSetIndices(self, buffer);
}

// --- buffers

void CountLock(long *kinds, DWORD flags) {
    // `kinds` is an array with a place for each lock kind, either that of the buffers or that of
    // the textures and surfaces.
    if (Counting()) kinds[LockKindOf(flags)]++;
}

// Keeps the frame's longest buffer lock with what it locked.
void NoteLongestLock(double ms, bool vertex, D3DPOOL pool, DWORD flags, UINT size, UINT length) {
    // Most locks end here, so the text is built only for a new record; one of equal length does
    // not replace it. Leaving while quiet also means that a description the caller did not fill in
    // is not used.
    if (!Counting() || ms <= gCounts.longestBufferLockMs) return;
    // Indexed by D3DPOOL, whose values 0 to 3 stand in this order.
    static const char *const kPools[] = {"default", "managed", "system memory", "scratch"};
    char text[128];
    std::snprintf(text, sizeof(text), "%s buffer of %u bytes, %s, %s lock of %u bytes", vertex ? "vertex" : "index",
                  length, pool >= 0 && pool < 4 ? kPools[pool] : "?", LockKindName(LockKindOf(flags)),
                  size != 0 ? size : length);
    gCounts.longestBufferLockMs = ms;
    gCounts.longestBufferLock = text;
}

// For a span that is needed as a number afterwards, which CallTimer, adding to a counter when it
// ends, does not give.
double MsSince(const LARGE_INTEGER &start) {
    LARGE_INTEGER end, frequency;
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void NoteLock(void *buffer, UINT offset, UINT size, void **data, DWORD flags) {
    // Runs after a successful lock only. The pointer is kept because the unlock call does not
    // carry it, yet NoteUnlock has to read the written bytes through it.
    if (RecordingNow() && data != nullptr && *data != nullptr) {
        gOpenLocks[buffer] = OpenLock{offset, size, *data, flags};
    }
}

// The range a lock wrote and how, for its update call.
struct WrittenRange {
    // The size here is already in bytes, with a lock's 0 resolved to the rest of the buffer.
    UINT offset = 0;
    UINT size = 0;
    DWORD flags = 0;
};

// Records what the lock wrote as an update of a buffer the frame already
// uses (called before the unlock, while the data can still be read). True
// when the buffer is met first here: the caller captures it once unlocked,
// with its content as it then stands, and then records the update from
// that content (RecordFirstUpdate), so that every replayed frame writes the
// range again before drawing from it, not only the first.
bool NoteUnlock(void *buffer, UINT length, WrittenRange *first) {
    auto open = gOpenLocks.find(buffer);
    if (open == gOpenLocks.end()) return false;
    const OpenLock lock = open->second;
    // The entry goes before the checks below, so an unlock always closes it, also when the
    // recording has ended since or the lock was read-only.
    gOpenLocks.erase(open);
    if (!RecordingNow() || (lock.flags & D3DLOCK_READONLY)) return false;
    // A size of 0 means the rest of the buffer: 100 bytes locked from offset 40 give 60. The
    // minimum keeps an offset past the end from wrapping round; offset 120 gives 0.
    const UINT size = lock.size != 0 ? lock.size : length - std::min(length, lock.offset);
    auto known = gIds.find(buffer);
    if (known == gIds.end()) {
        *first = WrittenRange{lock.offset, size, lock.flags};
        return true;
    }
    // The whole locked range is copied, as there is no telling which of its bytes were changed.
    // The lock's flags are kept with it, so that a replay can lock in the same way.
    RecCall &call = Emit(OP_BUFFER_UPDATE);
    call.a[0] = Id(known->second);
    call.a[1] = lock.offset;
    call.a[2] = lock.flags;
    Attach(call, lock.data, size);
    return false;
}

// The update of a buffer captured at the unlock that first met it: the
// written range, from the captured content (none when that could not be
// read).
void RecordFirstUpdate(void *buffer, bool vertex, const WrittenRange &range) {
    // Nobody has registered the buffer yet, so this call captures it. That needs a lock, which is
    // why the hooks come here only after the real unlock.
    const int id = BufferId(buffer, vertex);
    if (id < 0) return;
    const std::vector<std::uint8_t> &content = gRec->resources[static_cast<std::size_t>(id)].data;
    // Compared by subtraction so that offset plus size cannot overflow. It also drops ranges that
    // reach past the captured content.
    if (range.offset > content.size() || range.size > content.size() - range.offset) return;
    RecCall &call = Emit(OP_BUFFER_UPDATE);
    call.a[0] = Id(id);
    call.a[1] = range.offset;
    call.a[2] = range.flags;
    // The bytes come from the resource's own copy. That reference stays good because Emit and
    // Attach extend the calls and the blob, not the resources.
    Attach(call, content.data() + range.offset, range.size);
}

// A lock reaching past the buffer's end (Wine grants it; writing there can
// corrupt memory the buffer does not own).
void CountPastEnd(UINT offset, UINT size, UINT length) {
    // The subtraction is reached only when the offset is not past the end, so it cannot wrap,
    // while offset + size could. In a buffer of 100 bytes, offset 90 with size 20 is past the end
    // (20 > 10); offset 100 with size 0 is not.
    const bool past = size == 0 ? offset > length : offset > length || size > length - offset;
    if (past && Counting()) gCounts.bufferLocksPastEnd++;
}

HRESULT STDMETHODCALLTYPE HVbLock(IDirect3DVertexBuffer9 *self, UINT offset, UINT size, void **data, DWORD flags) {
    CountLock(gCounts.bufferLocks, flags);
    // Time goes to the default pool's place unless the description below names another. While
    // quiet the description is not asked for, and neither timer adds anything.
    double *lockMs = &gCounts.bufferLockMs[D3DPOOL_DEFAULT];
    D3DVERTEXBUFFER_DESC d = {};
    if (Counting()) {
        if (SUCCEEDED(self->GetDesc(&d))) {
            CountPastEnd(offset, size, d.Size);
            if (d.Pool >= 0 && d.Pool < 4) lockMs = &gCounts.bufferLockMs[d.Pool];
        }
    }
    HRESULT hr;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    {
        CallTimer timer(lockMs);
        // Two timers cover the same call, so each lock's time appears once by pool and once by
        // kind; the two tables are two views of one time and must not be added together.
        CallTimer byKind(&gCounts.bufferLockKindMs[LockKindOf(flags)]);
        hr = oVbLock(self, offset, size, data, flags);
    }
    NoteLongestLock(MsSince(start), true, d.Pool, flags, size, d.Size);
    // A failed lock leaves no usable pointer, and no unlock is expected for it.
    if (SUCCEEDED(hr)) NoteLock(self, offset, size, data, flags);
    return hr;
}

HRESULT STDMETHODCALLTYPE HVbUnlock(IDirect3DVertexBuffer9 *self) {
    bool capture = false;
    WrittenRange first;
    // Saves the description call on every unlock while no recorded lock is open.
    if (!gOpenLocks.empty()) {
        D3DVERTEXBUFFER_DESC d = {};
        self->GetDesc(&d);
        // Must come before the real unlock, since it reads the locked memory, which is the
        // caller's only until then.
        capture = NoteUnlock(self, d.Size, &first);
    }
    HRESULT hr;
    {
        CallTimer timer(&gCounts.bufferUnlockMs);
        hr = oVbUnlock(self);
    }
    // Now that the buffer is unlocked it can be locked again for reading, which the first capture
    // needs.
    if (capture) RecordFirstUpdate(self, true, first);
    return hr;
}

// Does for index buffers what HVbLock does for vertex buffers, into the same counters; only the
// description type and the name in the longest lock's text differ.
HRESULT STDMETHODCALLTYPE HIbLock(IDirect3DIndexBuffer9 *self, UINT offset, UINT size, void **data, DWORD flags) {
    CountLock(gCounts.bufferLocks, flags);
    double *lockMs = &gCounts.bufferLockMs[D3DPOOL_DEFAULT];
    D3DINDEXBUFFER_DESC d = {};
    if (Counting()) {
        if (SUCCEEDED(self->GetDesc(&d))) {
            CountPastEnd(offset, size, d.Size);
            if (d.Pool >= 0 && d.Pool < 4) lockMs = &gCounts.bufferLockMs[d.Pool];
        }
    }
    HRESULT hr;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    {
        CallTimer timer(lockMs);
        CallTimer byKind(&gCounts.bufferLockKindMs[LockKindOf(flags)]);
        hr = oIbLock(self, offset, size, data, flags);
    }
    NoteLongestLock(MsSince(start), false, d.Pool, flags, size, d.Size);
    if (SUCCEEDED(hr)) NoteLock(self, offset, size, data, flags);
    return hr;
}

HRESULT STDMETHODCALLTYPE HIbUnlock(IDirect3DIndexBuffer9 *self) {
    bool capture = false;
    WrittenRange first;
    if (!gOpenLocks.empty()) {
        D3DINDEXBUFFER_DESC d = {};
        self->GetDesc(&d);
        capture = NoteUnlock(self, d.Size, &first);
    }
    HRESULT hr;
    {
        CallTimer timer(&gCounts.bufferUnlockMs);
        hr = oIbUnlock(self);
    }
    // The same order as for vertex buffers: note before the unlock, capture after it.
    if (capture) RecordFirstUpdate(self, false, first);
    return hr;
}

// Shared body of the release hooks. After the original returned 0 the object is gone, so `self`
// serves only as a key and must not be followed. Both tables are cleared of it because a new
// object can get the same address. What a recording already holds of the object stays in its
// resource list.
template <typename T, typename F>
ULONG ReleaseLive(T *self, F original) {
    const ULONG left = original(self);
    if (left == 0) {
        gLive.erase(self);
        gIds.erase(self);
    }
    return left;
}

ULONG STDMETHODCALLTYPE HVbRelease(IDirect3DVertexBuffer9 *self) { return ReleaseLive(self, oVbRelease); }
ULONG STDMETHODCALLTYPE HIbRelease(IDirect3DIndexBuffer9 *self) { return ReleaseLive(self, oIbRelease); }
ULONG STDMETHODCALLTYPE HTexRelease(IDirect3DTexture9 *self) { return ReleaseLive(self, oTexRelease); }
ULONG STDMETHODCALLTYPE HCubeRelease(IDirect3DCubeTexture9 *self) { return ReleaseLive(self, oCubeRelease); }
ULONG STDMETHODCALLTYPE HSurfRelease(IDirect3DSurface9 *self) { return ReleaseLive(self, oSurfRelease); }

// --- textures and surfaces

// A texture level written while recording: a texture the frame already
// uses gets the level's new content as an update; one met first here is
// captured as it stands after the write.
void NoteLevelWritten(IDirect3DBaseTexture9 *texture, IDirect3DSurface9 *surface, UINT level, UINT face) {
    // The capture made here already contains the write just finished, so no update is added for
    // it.
    if (gIds.find(texture) == gIds.end()) {
        TextureId(texture);
        return;
    }
    std::vector<std::uint8_t> content;
    {
        Quiet quiet;
        // The level is read back whole, even if only a rectangle of it was locked, so an update
        // always replaces a complete level. A level that cannot be read gets no update.
        if (!CaptureLevel(surface, &content)) return;
    }
    RecCall &call = Emit(OP_LEVEL_UPDATE);
    call.a[0] = Id(gIds[texture]);
    call.a[1] = level;
    call.a[2] = face;
    Attach(call, content.data(), content.size());
}

// A texture's lock may lock its level's surface through that surface's own
// methods (Wine's does): the surface's hooks stay quiet meanwhile, so a lock
// counts once.
HRESULT STDMETHODCALLTYPE HTexLockRect(IDirect3DTexture9 *self, UINT level, D3DLOCKED_RECT *locked, const RECT *rect,
                                       DWORD flags) {
    // Counted before the Quiet below begins, as CountLock does nothing once it is in force.
    CountLock(gCounts.textureLocks, flags);
    Quiet quiet;
    CallTimer timer(&gCounts.textureLockMs);
    return oTexLockRect(self, level, locked, rect, flags);
}

HRESULT STDMETHODCALLTYPE HTexUnlockRect(IDirect3DTexture9 *self, UINT level) {
    HRESULT hr;
    {
        Quiet quiet;
        // The real unlock comes first: the level's new content is read through a lock of its own,
        // which needs the level to be free.
        hr = oTexUnlockRect(self, level);
    }
    if (RecordingNow()) {
        IDirect3DSurface9 *surface = nullptr;
        {
            Quiet quiet;
            self->GetSurfaceLevel(level, &surface);
        }
        if (surface != nullptr) {
            // Face 0 is passed for 2D textures, which have no faces.
            NoteLevelWritten(self, surface, level, 0);
            Quiet quiet;
            surface->Release();
        }
    }
    return hr;
}

HRESULT STDMETHODCALLTYPE HCubeLockRect(IDirect3DCubeTexture9 *self, D3DCUBEMAP_FACES face, UINT level,
                                        D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags) {
    CountLock(gCounts.textureLocks, flags);
    // Asked before the Quiet, under which RecordingNow is false. Writes to cube textures are
    // listed as skipped instead of being recorded as updates.
    if (RecordingNow()) Skip("cube texture lock");
    Quiet quiet;
    CallTimer timer(&gCounts.textureLockMs);
    return oCubeLockRect(self, face, level, locked, rect, flags);
}

// Flags of the surface locks open during a recording, by surface. UnlockRect does not receive
// them, and they tell a write from a mere read.
std::unordered_map<void *, DWORD> gSurfaceLocks;

HRESULT STDMETHODCALLTYPE HSurfLockRect(IDirect3DSurface9 *self, D3DLOCKED_RECT *locked, const RECT *rect,
                                        DWORD flags) {
    CountLock(gCounts.textureLocks, flags);
    HRESULT hr;
    {
        CallTimer timer(&gCounts.textureLockMs);
        hr = oSurfLockRect(self, locked, rect, flags);
    }
    // A lock coming from a texture's LockRect or from the recorder itself runs under a Quiet and
    // leaves no entry, so its unlock has nothing to record.
    if (SUCCEEDED(hr) && RecordingNow()) gSurfaceLocks[self] = flags;
    return hr;
}

HRESULT STDMETHODCALLTYPE HSurfUnlockRect(IDirect3DSurface9 *self) {
    // Unlocked first, for the same reason as in HTexUnlockRect: NoteLevelWritten locks the surface
    // again to read it.
    const HRESULT hr = oSurfUnlockRect(self);
    auto open = gSurfaceLocks.find(self);
    if (open == gSurfaceLocks.end()) return hr;
    const DWORD flags = open->second;
    // Taken out before the content is read, because that reading ends in an unlock that enters
    // this same hook; finding no entry, the inner call returns at once.
    gSurfaceLocks.erase(open);
    if (!RecordingNow() || (flags & D3DLOCK_READONLY)) return hr;
    void *container = nullptr;
    IDirect3DTexture9 *texture = nullptr;
    {
        Quiet quiet;
        if (SUCCEEDED(self->GetContainer(IID_IDirect3DTexture9, &container)) && container != nullptr) {
            texture = static_cast<IDirect3DTexture9 *>(container);
        }
    }
    // Only levels of 2D textures can be recorded as updates. Other surfaces, cube faces among
    // them, are listed as skipped.
    if (texture == nullptr) {
        Skip("lock of a surface outside a texture");
        return hr;
    }
    UINT level = 0;
    {
        Quiet quiet;
        // Finds the level by comparing addresses, as the surface does not tell its own number.
        for (UINT i = 0; i < texture->GetLevelCount(); ++i) {
            IDirect3DSurface9 *s = nullptr;
            if (SUCCEEDED(texture->GetSurfaceLevel(i, &s))) {
                if (s == self) level = i;
                s->Release();
            }
        }
    }
    NoteLevelWritten(texture, self, level, 0);
    Quiet quiet;
    // Gives back the reference that GetContainer added; it is held until here so that the texture
    // outlives the reading of its level.
    texture->Release();
    return hr;
}

// ---------------------------------------------------------------------------
// Installing the hooks

void HookDevice(IDirect3DDevice9 *device) {
    using D = IDirect3DDevice9;
    // Hook and o-pointer must have the same type or the template does not compile, but a method
    // paired with the wrong hook of equal signature, such as BeginScene with HEndScene, would pass
    // unnoticed. For a further device on the same table each of these lines finds its slot patched
    // and changes nothing.
    Patch(device, &D::Reset, HReset, &oReset);
    Patch(device, &D::Present, HPresent, &oPresent);
    Patch(device, &D::CreateTexture, HCreateTexture, &oCreateTexture);
    Patch(device, &D::CreateCubeTexture, HCreateCubeTexture, &oCreateCubeTexture);
    Patch(device, &D::CreateVertexBuffer, HCreateVertexBuffer, &oCreateVertexBuffer);
    Patch(device, &D::CreateIndexBuffer, HCreateIndexBuffer, &oCreateIndexBuffer);
    Patch(device, &D::CreateRenderTarget, HCreateRenderTarget, &oCreateRenderTarget);
    Patch(device, &D::CreateDepthStencilSurface, HCreateDepthStencilSurface, &oCreateDepthStencilSurface);
    Patch(device, &D::CreateOffscreenPlainSurface, HCreateOffscreenPlainSurface, &oCreateOffscreenPlainSurface);
    Patch(device, &D::CreateVertexDeclaration, HCreateVertexDeclaration, &oCreateVertexDeclaration);
    Patch(device, &D::CreateVertexShader, HCreateVertexShader, &oCreateVertexShader);
    Patch(device, &D::CreatePixelShader, HCreatePixelShader, &oCreatePixelShader);
    Patch(device, &D::UpdateSurface, HUpdateSurface, &oUpdateSurface);
    Patch(device, &D::UpdateTexture, HUpdateTexture, &oUpdateTexture);
    Patch(device, &D::GetRenderTargetData, HGetRenderTargetData, &oGetRenderTargetData);
    Patch(device, &D::GetFrontBufferData, HGetFrontBufferData, &oGetFrontBufferData);
    Patch(device, &D::StretchRect, HStretchRect, &oStretchRect);
    Patch(device, &D::ColorFill, HColorFill, &oColorFill);
    Patch(device, &D::SetRenderTarget, HSetRenderTarget, &oSetRenderTarget);
    Patch(device, &D::SetDepthStencilSurface, HSetDepthStencilSurface, &oSetDepthStencilSurface);
    Patch(device, &D::BeginScene, HBeginScene, &oBeginScene);
    Patch(device, &D::EndScene, HEndScene, &oEndScene);
    Patch(device, &D::Clear, HClear, &oClear);
    Patch(device, &D::SetTransform, HSetTransform, &oSetTransform);
    Patch(device, &D::MultiplyTransform, HMultiplyTransform, &oMultiplyTransform);
    Patch(device, &D::SetViewport, HSetViewport, &oSetViewport);
    Patch(device, &D::SetMaterial, HSetMaterial, &oSetMaterial);
    Patch(device, &D::SetLight, HSetLight, &oSetLight);
    Patch(device, &D::LightEnable, HLightEnable, &oLightEnable);
    Patch(device, &D::SetClipPlane, HSetClipPlane, &oSetClipPlane);
    Patch(device, &D::SetRenderState, HSetRenderState, &oSetRenderState);
    Patch(device, &D::SetTexture, HSetTexture, &oSetTexture);
    Patch(device, &D::SetTextureStageState, HSetTextureStageState, &oSetTextureStageState);
    Patch(device, &D::SetSamplerState, HSetSamplerState, &oSetSamplerState);
    Patch(device, &D::SetPaletteEntries, HSetPaletteEntries, &oSetPaletteEntries);
    Patch(device, &D::SetCurrentTexturePalette, HSetCurrentTexturePalette, &oSetCurrentTexturePalette);
    Patch(device, &D::SetScissorRect, HSetScissorRect, &oSetScissorRect);
    Patch(device, &D::DrawPrimitive, HDrawPrimitive, &oDrawPrimitive);
    Patch(device, &D::DrawIndexedPrimitive, HDrawIndexedPrimitive, &oDrawIndexedPrimitive);
    Patch(device, &D::DrawPrimitiveUP, HDrawPrimitiveUP, &oDrawPrimitiveUP);
    Patch(device, &D::DrawIndexedPrimitiveUP, HDrawIndexedPrimitiveUP, &oDrawIndexedPrimitiveUP);
    Patch(device, &D::ProcessVertices, HProcessVertices, &oProcessVertices);
    Patch(device, &D::SetVertexDeclaration, HSetVertexDeclaration, &oSetVertexDeclaration);
    Patch(device, &D::SetFVF, HSetFVF, &oSetFVF);
    Patch(device, &D::SetVertexShader, HSetVertexShader, &oSetVertexShader);
    Patch(device, &D::SetVertexShaderConstantF, HSetVertexShaderConstantF, &oSetVertexShaderConstantF);
    Patch(device, &D::SetVertexShaderConstantI, HSetVertexShaderConstantI, &oSetVertexShaderConstantI);
    Patch(device, &D::SetVertexShaderConstantB, HSetVertexShaderConstantB, &oSetVertexShaderConstantB);
    Patch(device, &D::SetStreamSource, HSetStreamSource, &oSetStreamSource);
    Patch(device, &D::SetStreamSourceFreq, HSetStreamSourceFreq, &oSetStreamSourceFreq);
    Patch(device, &D::SetIndices, HSetIndices, &oSetIndices);
    Patch(device, &D::SetPixelShader, HSetPixelShader, &oSetPixelShader);
    Patch(device, &D::SetPixelShaderConstantF, HSetPixelShaderConstantF, &oSetPixelShaderConstantF);
    Patch(device, &D::SetPixelShaderConstantI, HSetPixelShaderConstantI, &oSetPixelShaderConstantI);
    Patch(device, &D::SetPixelShaderConstantB, HSetPixelShaderConstantB, &oSetPixelShaderConstantB);

    // Throw-away objects of each kind show their kinds' method tables.
    Quiet quiet;
    IDirect3DVertexBuffer9 *vb = nullptr;
    // Made through the o-pointer, which the lines above have filled, so the object passes by the
    // create hook and appears neither in the counts nor among the live objects. If the creation
    // fails, this kind simply stays without hooks.
    if (SUCCEEDED(oCreateVertexBuffer(device, 64, 0, 0, D3DPOOL_MANAGED, &vb, nullptr)) && vb != nullptr) {
        using V = IDirect3DVertexBuffer9;
        Patch(vb, &V::Lock, HVbLock, &oVbLock);
        Patch(vb, &V::Unlock, HVbUnlock, &oVbUnlock);
        Patch(vb, &V::Release, HVbRelease, &oVbRelease);
        // Already runs through the hook just installed; for an object that was never listed,
        // ReleaseLive has nothing to erase.
        vb->Release();
    }
    IDirect3DIndexBuffer9 *ib = nullptr;
    if (SUCCEEDED(oCreateIndexBuffer(device, 64, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr)) && ib != nullptr) {
        using I = IDirect3DIndexBuffer9;
        Patch(ib, &I::Lock, HIbLock, &oIbLock);
        Patch(ib, &I::Unlock, HIbUnlock, &oIbUnlock);
        Patch(ib, &I::Release, HIbRelease, &oIbRelease);
        ib->Release();
    }
    IDirect3DTexture9 *texture = nullptr;
    // A small texture is enough, as only its method table is of interest.
    if (SUCCEEDED(oCreateTexture(device, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr)) &&
        texture != nullptr) {
        using T = IDirect3DTexture9;
        Patch(texture, &T::LockRect, HTexLockRect, &oTexLockRect);
        Patch(texture, &T::UnlockRect, HTexUnlockRect, &oTexUnlockRect);
        Patch(texture, &T::Release, HTexRelease, &oTexRelease);
        IDirect3DSurface9 *surface = nullptr;
        // The level's surface supplies the table for surfaces, so it is fetched while the texture
        // is still alive and released before it.
        if (SUCCEEDED(texture->GetSurfaceLevel(0, &surface)) && surface != nullptr) {
            using S = IDirect3DSurface9;
            Patch(surface, &S::LockRect, HSurfLockRect, &oSurfLockRect);
            Patch(surface, &S::UnlockRect, HSurfUnlockRect, &oSurfUnlockRect);
            Patch(surface, &S::Release, HSurfRelease, &oSurfRelease);
            surface->Release();
        }
        texture->Release();
    }
    IDirect3DCubeTexture9 *cube = nullptr;
    if (SUCCEEDED(oCreateCubeTexture(device, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr)) &&
        cube != nullptr) {
        using C = IDirect3DCubeTexture9;
        // Cube textures get no hook for their unlock, since their writes are not recorded.
        Patch(cube, &C::LockRect, HCubeLockRect, &oCubeLockRect);
        Patch(cube, &C::Release, HCubeRelease, &oCubeRelease);
        cube->Release();
    }
}

// The creation function given to the driver's seam. Only CreateDevice can be hooked at this point,
// as the other tables need a device; HCreateDevice patches those. A null result is passed on
// untouched.
IDirect3D9 *CreateHooked(UINT sdkVersion) {
    IDirect3D9 *direct3D = RzD3D9CreateInTurn(sdkVersion);
    if (direct3D != nullptr) {
        Patch(direct3D, &IDirect3D9::CreateDevice, HCreateDevice, &oCreateDevice);
    }
    return direct3D;
}

// --- the device's state at the start of a recording, as calls

void RecordStartState(IDirect3DDevice9 *device) {
    // All reads below are the recorder's own. The helpers called from here write into the
    // recording directly, without asking RecordingNow, so the Quiet does not stop them.
    Quiet quiet;
    // Kept apart from the frame's calls: the prologue brings a device into the state the frame
    // started from and is not part of the frame itself.
    std::vector<RecCall> &into = gRec->prologue;
    auto emit = [&](RecOp op) -> RecCall & { return Emit(op, &into); };
    // Walks the numbers from the first render state to the last. Not every number between them is
    // a state; one that the device refuses to read is left out.
    for (DWORD state = 7; state <= 209; ++state) {
        DWORD value;
        if (SUCCEEDED(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &value))) {
            RecCall &call = emit(OP_RENDER_STATE);
            call.a[0] = state;
            call.a[1] = value;
        }
    }
    // One loop serves both the samplers and the texture stages with the same number, 0 to 7.
    for (DWORD sampler = 0; sampler < 8; ++sampler) {
        for (DWORD type = D3DSAMP_ADDRESSU; type <= D3DSAMP_DMAPOFFSET; ++type) {
            DWORD value;
            if (SUCCEEDED(device->GetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), &value))) {
                RecCall &call = emit(OP_SAMPLER_STATE);
                call.a[0] = sampler;
                call.a[1] = type;
                call.a[2] = value;
            }
        }
        for (DWORD type = D3DTSS_COLOROP; type <= D3DTSS_CONSTANT; ++type) {
            DWORD value;
            if (SUCCEEDED(device->GetTextureStageState(sampler, static_cast<D3DTEXTURESTAGESTATETYPE>(type), &value))) {
                RecCall &call = emit(OP_STAGE_STATE);
                call.a[0] = sampler;
                call.a[1] = type;
                call.a[2] = value;
            }
        }
    }
    const D3DTRANSFORMSTATETYPE transforms[] = {D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0, D3DTS_TEXTURE1,
                                                D3DTS_TEXTURE2, D3DTS_TEXTURE3, D3DTS_WORLD};
    // The prologue goes to RecordTransform explicitly; without that argument the matrix would land
    // among the frame's calls.
    for (D3DTRANSFORMSTATETYPE t : transforms) {
        D3DMATRIX m;
        if (SUCCEEDED(device->GetTransform(t, &m))) RecordTransform(t, &m, &into);
    }
    D3DMATERIAL9 material;
    if (SUCCEEDED(device->GetMaterial(&material))) Attach(emit(OP_MATERIAL), &material, sizeof(material));
    for (DWORD i = 0; i < 8; ++i) {
        D3DLIGHT9 light;
        WINBOOL on = FALSE;
        // A light that was never set cannot be read and is left out, along with its switch.
        if (SUCCEEDED(device->GetLight(i, &light))) {
            RecCall &call = emit(OP_LIGHT);
            call.a[0] = i;
            Attach(call, &light, sizeof(light));
            if (SUCCEEDED(device->GetLightEnable(i, &on))) {
                RecCall &enable = emit(OP_LIGHT_ENABLE);
                enable.a[0] = i;
                enable.a[1] = on ? 1 : 0;
            }
        }
    }
    D3DVIEWPORT9 viewport;
    if (SUCCEEDED(device->GetViewport(&viewport))) Attach(emit(OP_VIEWPORT), &viewport, sizeof(viewport));
    RECT scissor;
    if (SUCCEEDED(device->GetScissorRect(&scissor))) Attach(emit(OP_SCISSOR), &scissor, sizeof(scissor));
    // Room for 256 registers of four floats. The pixel shader's 224 registers reuse it, which is
    // fine because the first set was already copied into the blob.
    std::vector<float> constants(256 * 4);
    if (SUCCEEDED(device->GetVertexShaderConstantF(0, constants.data(), 256))) {
        RecordConstants(OP_VS_CONSTANTS, 0, constants.data(), 256, &into);
    }
    if (SUCCEEDED(device->GetPixelShaderConstantF(0, constants.data(), 224))) {
        RecordConstants(OP_PS_CONSTANTS, 0, constants.data(), 224, &into);
    }
    // Objects bound: captured through the id helpers.
    IDirect3DVertexDeclaration9 *declaration = nullptr;
    if (SUCCEEDED(device->GetVertexDeclaration(&declaration)) && declaration != nullptr) {
        // The getter added a reference, so the object is released once its content has been taken.
        // The same holds for the shaders, buffers, textures and surfaces below.
        emit(OP_DECLARATION).a[0] = Id(DeclarationId(declaration));
        declaration->Release();
    }
    DWORD fvf = 0;
    // Placed after the declaration, so in a replay the vertex format, when there is one, is what
    // remains in force.
    if (SUCCEEDED(device->GetFVF(&fvf)) && fvf != 0) emit(OP_FVF).a[0] = fvf;
    IDirect3DVertexShader9 *vs = nullptr;
    device->GetVertexShader(&vs);
    // Recorded even when no shader is set: the id 0xFFFFFFFF then tells a replay to take away
    // whatever shader is there.
    emit(OP_VERTEX_SHADER).a[0] = Id(ShaderId(vs, RecResource::VERTEX_SHADER));
    if (vs) vs->Release();
    IDirect3DPixelShader9 *ps = nullptr;
    device->GetPixelShader(&ps);
    emit(OP_PIXEL_SHADER).a[0] = Id(ShaderId(ps, RecResource::PIXEL_SHADER));
    if (ps) ps->Release();
    for (UINT stream = 0; stream < 4; ++stream) {
        IDirect3DVertexBuffer9 *vb = nullptr;
        UINT offset = 0, stride = 0;
        if (SUCCEEDED(device->GetStreamSource(stream, &vb, &offset, &stride))) {
            RecCall &call = emit(OP_STREAM);
            call.a[0] = stream;
            // An empty stream is recorded too, with 0xFFFFFFFF for its buffer, so nothing stays
            // bound from before.
            call.a[1] = Id(BufferId(vb, true));
            call.a[2] = offset;
            call.a[3] = stride;
            if (vb) vb->Release();
        }
    }
    IDirect3DIndexBuffer9 *ib = nullptr;
    if (SUCCEEDED(device->GetIndices(&ib))) {
        emit(OP_INDICES).a[0] = Id(BufferId(ib, false));
        if (ib) ib->Release();
    }
    for (DWORD stage = 0; stage < 8; ++stage) {
        IDirect3DBaseTexture9 *texture = nullptr;
        if (SUCCEEDED(device->GetTexture(stage, &texture))) {
            RecCall &call = emit(OP_TEXTURE);
            call.a[0] = stage;
            // Textures bound now are captured now, so the recording has their content from before
            // the frame's first write to them.
            call.a[1] = Id(TextureId(texture));
            if (texture) texture->Release();
        }
    }
    IDirect3DSurface9 *target = nullptr;
    if (SUCCEEDED(device->GetRenderTarget(0, &target))) {
        RecCall &call = emit(OP_RENDER_TARGET);
        // Argument 0, the target's index, stays at the 0 that Emit gave it; only the first render
        // target is read.
        call.a[1] = Id(SurfaceId(target));
        target->Release();
    }
    IDirect3DSurface9 *depth = nullptr;
    if (SUCCEEDED(device->GetDepthStencilSurface(&depth))) {
        emit(OP_DEPTH_STENCIL).a[0] = Id(SurfaceId(depth));
        depth->Release();
    } else {
        // No depth surface is recorded as such and not passed over, so that a replay removes any
        // it has.
        emit(OP_DEPTH_STENCIL).a[0] = Id(-1);
    }
}

}  // namespace

// The array is indexed by LockKind. The assertion catches a kind without a name, but not names in
// a different order than the enum's. Numbers out of range give "?".
const char *LockKindName(int kind) {
    static const char *const kNames[] = {"discard", "no-overwrite", "read-only", "none"};
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == LOCK_KINDS, "a name per lock kind");
    return kind >= 0 && kind < LOCK_KINDS ? kNames[kind] : "?";
}

// Flags can be combined, and the first match decides: a lock with both DISCARD and NOOVERWRITE is
// a discard. Each lock thus counts under exactly one kind.
LockKind LockKindOf(DWORD flags) {
    if (flags & D3DLOCK_DISCARD) return LOCK_DISCARD;
    if (flags & D3DLOCK_NOOVERWRITE) return LOCK_NO_OVERWRITE;
    if (flags & D3DLOCK_READONLY) return LOCK_READ_ONLY;
    return LOCK_PLAIN;
}

// Built like LockKindName: a new resource kind needs its name at the matching position here.
const char *ResourceKindName(int kind) {
    static const char *const kNames[] = {"textures", "cube textures", "vertex buffers", "index buffers",
                                         "render targets", "depth buffers", "off-screen surfaces"};
    static_assert(sizeof(kNames) / sizeof(kNames[0]) == RES_KINDS, "a name per resource kind");
    return kind >= 0 && kind < RES_KINDS ? kNames[kind] : "?";
}

std::uint64_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height) {
    // Widened first, so that the products below are formed in 64 bits and cannot overflow for
    // large sizes.
    const std::uint64_t w = width, h = height;
    switch (format) {
    // Compressed formats store blocks of 4x4 pixels, so both sides are rounded up to whole blocks:
    // 10x10 in DXT1 is 3 * 3 blocks of 8 bytes, 72 in all, and a 1x1 level still takes a full
    // block.
    case D3DFMT_DXT1: return ((w + 3) / 4) * ((h + 3) / 4) * 8;
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5: return ((w + 3) / 4) * ((h + 3) / 4) * 16;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D32:
    case D3DFMT_R32F:
    case D3DFMT_G16R16: return w * h * 4;
    case D3DFMT_R8G8B8: return w * h * 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
    case D3DFMT_D16:
    case D3DFMT_D15S1:
    case D3DFMT_R16F:
    case D3DFMT_L16: return w * h * 2;
    case D3DFMT_L8:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_A4L4: return w * h;
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_A16B16G16R16: return w * h * 8;
    case D3DFMT_A32B32G32R32F: return w * h * 16;
    // An unknown format counts as 0 bytes. Its surfaces are still listed as live, but add nothing
    // to the totals, and AppendRows copies nothing for them.
    default: return 0;
    }
}

// Sums over every kind and pool, whereas `largest` may have been cut short, so the total does not
// depend on how many entries were kept.
std::uint64_t ResourceTotals::Bytes() const {
    std::uint64_t total = 0;
    for (const auto &kind : byKind) {
        for (const ResourceTotal &pool : kind) total += pool.bytes;
    }
    return total;
}

long ResourceTotals::Count() const {
    long total = 0;
    for (const auto &kind : byKind) {
        for (const ResourceTotal &pool : kind) total += pool.count;
    }
    return total;
}

// Takes effect for Direct3D objects the driver creates from now on, so it has to be called before
// the driver makes its own. No table is touched yet; that happens in CreateHooked and
// HCreateDevice.
void InstallRecorder() {
    gCounts = FrameCounts();
    gLive.clear();
    gInstalled = true;
    RzD3D9SetCreateFunc(CreateHooked);
}

void RemoveRecorder() {
    // The seam goes back first, so no new Direct3D object can be hooked while the tables are being
    // restored.
    RzD3D9SetCreateFunc(nullptr);
    UnpatchAll();
    gInstalled = false;
    // Makes a later StartRecording return without doing anything until a device is created under
    // the recorder again. A recording still running is dropped here; one already handed out by
    // StopRecording is unaffected.
    gDevice = nullptr;
    gRec.reset();
    gIds.clear();
    gOpenLocks.clear();
    gSurfaceLocks.clear();
}

// The reference is to the one set of counts that the hooks add to, and ResetCounts overwrites it
// in place, so a caller may keep it; the numbers change under it with each call.
FrameCounts &Counts() { return gCounts; }
void ResetCounts() { gCounts = FrameCounts(); }

ResourceTotals LiveResources(std::size_t keep) {
    ResourceTotals totals;
    for (const auto &entry : gLive) {
        const LiveResource &r = entry.second;
        // A pool outside the table's four places is counted under the first, which keeps the index
        // in range. The list of largest objects still shows the pool as it was.
        const int pool = r.pool >= 0 && r.pool < 4 ? r.pool : 0;
        totals.byKind[r.kind][pool].count++;
        totals.byKind[r.kind][pool].bytes += r.bytes;
        totals.largest.push_back(ResourceTotals::Big{r.kind, r.pool, r.bytes, r.what});
    }
    std::sort(totals.largest.begin(), totals.largest.end(),
              [](const ResourceTotals::Big &a, const ResourceTotals::Big &b) { return a.bytes > b.bytes; });
    // Cut only after sorting by size, so what remains are the biggest objects. A `keep` larger
    // than the list changes nothing.
    if (totals.largest.size() > keep) totals.largest.resize(keep);
    return totals;
}

void StartRecording() {
    // Without a device made under the recorder there is no state to start from, and no recording
    // begins; StopRecording then returns null.
    if (gDevice == nullptr) return;
    // Set before RecordStartState, which writes into it. From here on every hook that is not quiet
    // records too. A recording already running is replaced.
    gRec = std::make_shared<Recording>();
    gRec->behaviour = gBehaviour;
    gRec->present = gPresent;
    // Ids belong to one recording's resource list, and an entry left over from an earlier one
    // would point into the wrong list.
    gIds.clear();
    gSkipped.clear();
    gOpenLocks.clear();
    gSurfaceLocks.clear();
    {
        Quiet quiet;
        IDirect3DSurface9 *back = nullptr;
        // Reset first, so that a surface of an earlier device is not taken for this one's when
        // either question below fails.
        gBackBuffer = gAutoDepth = nullptr;
        if (SUCCEEDED(gDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) && back != nullptr) {
            gBackBuffer = back;
            back->Release();
        }
        IDirect3DSurface9 *depth = nullptr;
        if (SUCCEEDED(gDevice->GetDepthStencilSurface(&depth)) && depth != nullptr) {
            // The depth surface bound at this moment is the one that SurfaceId will mark as
            // AUTO_DEPTH.
            gAutoDepth = depth;
            depth->Release();
        }
    }
    // Comes after the two surfaces are known, as the prologue registers the bound target and depth
    // surface through SurfaceId, which compares against them.
    RecordStartState(gDevice);
}

std::shared_ptr<Recording> StopRecording(std::string *skipped) {
    // Moving the pointer out ends the recording: RecordingNow is false from here on, and the
    // caller becomes the owner. Without a recording running the result is null.
    std::shared_ptr<Recording> done = std::move(gRec);
    gRec.reset();
    gIds.clear();
    // The text lists names with their counts, for example UpdateSurface three times and
    // UpdateTexture once, separated by commas, and is empty when nothing was skipped. The counts
    // themselves stay until the next StartRecording.
    if (skipped != nullptr) {
        skipped->clear();
        for (const auto &entry : gSkipped) {
            if (!skipped->empty()) *skipped += ", ";
            *skipped += entry.first + " ×" + std::to_string(entry.second);
        }
    }
    return done;
}

}  // namespace rzd3d9rec
