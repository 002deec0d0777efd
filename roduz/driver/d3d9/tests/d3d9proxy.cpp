// Proxies for the driver's Direct3D 9 seam in tests (see d3d9proxy.h). The
// forwarding methods follow the interfaces' method lists one for one.
#include "d3d9proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <type_traits>

#include "d3d9seam.h"

namespace rzd3d9test {

namespace {

// The record and failure plan shared by the proxies below. CreateProxy hands the driver a
// ProxyDirect3D, that makes a ProxyDevice, and the device makes the buffer, texture and surface
// proxies; the calls they log pass through Note or Hook and land here before Direct3D sees them.
// InstallProxies replaces the contents and not the object, so a reference got from Log outlives a
// reinstall, but failures have to be planned after installing.
ProxyLog gLog;
// Answers that replace or edit what the real Direct3D object reports, such as caps, display modes
// and format checks. They are consulted at the time of the call, so a test sets them before the
// driver asks. InstallProxies puts them back to their defaults.
Direct3DInjection gInject;

// The W overloads turn an argument into one machine word for the log. A pointer is logged as its
// address and not as what it points at, so a null shows as 0, and a matrix or rectangle cannot be
// read back from the log once the caller has reused its memory.
template <typename T>
std::uintptr_t W(T *value) {
    return reinterpret_cast<std::uintptr_t>(value);
}
// Limited to integers and enums so that a float cannot land here and lose its fraction. A negative
// INT is sign-extended: a BaseVertexIndex of -1 is logged as a word with all its bits set, and a
// test has to compare with the same cast.
template <typename T, typename = std::enable_if_t<std::is_integral<T>::value || std::is_enum<T>::value>>
std::uintptr_t W(T value) {
    return static_cast<std::uintptr_t>(value);
}
// A float is logged by its bit pattern, so 1.0f appears as 0x3F800000. Tests get the same word
// from FloatWord.
std::uintptr_t W(float value) { return FloatWord(value); }

// The vertex buffer a logged call went to (0 for other calls).
std::uintptr_t gLastObject = 0;

// False while the proxies run for the whole program without a test of
// their own (RZ_GUARDED_LOCKS): nobody reads the log then, and a long run
// would fill the memory with it.
bool gKeepLog = true;

// Appends one call with up to three argument words. Methods that cannot return an HRESULT call
// this directly, as there is no error to inject for them; the others come through Hook.
void Note(const char *name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
    if (gKeepLog) {
        // The object is whatever the caller left in gLastObject just before. ProxyBuffer::Lock
        // sets it, for vertex and index buffers alike.
        gLog.calls.push_back(Call{name, a, b, c, gLastObject});
    }
    // Cleared even when the log is off, so that the object of one Lock is not attributed to the
    // next call logged.
    gLastObject = 0;
}

// Logs the call; true with the injected answer when the call must fail.
bool Hook(const char *name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, HRESULT *injected) {
    // Logged before the failure tables are read, so a call that is made to fail still counts in
    // the log. A test can thus check that the driver tried.
    Note(name, a, b, c);
    auto next = gLog.failNext.find(name);
    // One-shot failures go first and are used up in order. With two codes queued for
    // "CreateTexture", the first two calls get them and the third falls through to failAlways,
    // then to Direct3D. The emptied queue stays in the map, hence the test for empty.
    if (next != gLog.failNext.end() && !next->second.empty()) {
        *injected = next->second.front();
        // Taken out after its value was copied to the caller, so the same entry answers one call.
        next->second.pop_front();
        return true;
    }
    // A standing failure is not consumed: it answers each call of that name until the test removes
    // it or the proxies are installed again.
    auto always = gLog.failAlways.find(name);
    if (always != gLog.failAlways.end()) {
        *injected = always->second;
        return true;
    }
    // The injected answer is left unset here, so callers may read it only after a true result.
    return false;
}

// ---------------------------------------------------------------------------
// Guarded locks (SetGuardedLocks). The caller of a Lock writes into a block
// of the proxy's own: the locked bytes with guard bytes before and after.
// Unlock checks the guards and copies the bytes into the real lock's
// memory; the block stays behind, filled with another pattern, and any byte
// of it found changed later was written through a pointer kept after its
// Unlock. Under Wine the real lock's memory belongs to the renderer's heap,
// where such writes corrupt blocks that are not the buffer's or the
// surface's.
//
// A surface lock's block holds its rows at a pitch wider than Direct3D's,
// so code that strides by anything but the pitch it was handed puts its
// pixels in the wrong places (which pixel checks see) or, striding wider,
// past the last row. In a rectangle's lock the bytes between a row's end
// and the next row are other pixels of the surface: a write there is
// recorded. A whole surface's rows may be written up to the pitch. The
// guard after the last row, four times the rows' bytes, catches rows
// written past the rectangle's height.

const std::size_t kGuardBytes = 64;
// The patterns differ so that a dump of a block tells which part one is looking at. A check
// compares against the one pattern its region was filled with, so the fills in Hand and the checks
// in Unlock have to change together.
const unsigned char kGuardByte = 0xFD;  // the guards round a locked block
const unsigned char kPadByte = 0xFB;    // bytes between a surface lock's rows
// Bytes the caller leaves unwritten in a discarding lock go to Direct3D with this value, so a
// vertex or pixel that was forgotten shows up as the same wrong data in each run and not as
// whatever was there before.
const unsigned char kFreshByte = 0xCD;  // a discarded range before the caller writes it
const unsigned char kDeadByte = 0xDD;   // a block after its Unlock
// Added to a surface's pitch in the block handed out.
const std::size_t kPitchSlack = 32;
// Blocks of earlier locks kept for late writes, at most this many bytes.
const std::size_t kQuarantineBytes = 64u << 20;

// Read when a buffer, texture or surface is created and again in the rectangle checks. An object
// made while this was off keeps its plain locks after it is switched on, and one made while it was
// on stays guarded after it is switched off.
bool gGuardLocks = false;
// The findings in the order they were made. TakeLockViolations cuts this list back to a length the
// caller remembered, so entries are appended at the end and not sorted or merged.
std::vector<std::string> gViolations;
// Numbers the guarded buffers in messages. Vertex and index buffers share the count, and
// InstallProxies does not restart it, so a number names one buffer for the whole run.
unsigned gBufferSerial = 0;
// The same for textures, cube textures and standalone surfaces, which draw from one count:
// "texture #3" may be followed by "surface #4". A texture's levels use the texture's number with
// their face and level.
unsigned gSurfaceSerial = 0;
// Surface locks of a known format, counted before the rectangle is checked, so a refused lock is
// included. Neither this nor the next count is reset by InstallProxies; a test compares values
// from before and after.
long gSurfaceLocks = 0;
// Locks passed through as they are because the pixel size is not known or no result structure was
// given. A rise here means that the absence of findings says nothing about those locks.
long gUnguardedSurfaceLocks = 0;

// Where a call came from, as an offset into the program's image (for
// addr2line on the executable: add its image base).
std::string CallSite(void *address) {
    // Room for the prefix and the sixteen hex digits of a 64-bit address, with space left over.
    char text[64];
    // The image base differs from run to run when the system relocates the program, so the offset
    // is what can be compared between runs. With the base at 0x400000, an address of 0x401234 is
    // reported as exe+0x1234.
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(address);
    // An address at or below the base gives no offset into the image and is reported as it is.
    if (at > base) {
        std::snprintf(text, sizeof text, "exe+0x%llx", static_cast<unsigned long long>(at - base));
    } else {
        std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(at));
    }
    return text;
}

// One lock's block. A buffer's lock is one row.
struct Shadow {
    std::vector<unsigned char> block;  // guard, the rows, guard
    std::size_t dataAt = 0;            // where the first row starts in the block
    std::size_t rows = 1;
    std::size_t rowBytes = 0;  // bytes of a row the caller may use
    std::size_t pitch = 0;     // from one row to the next in the block
    std::size_t realPitch = 0; // in Direct3D's memory
    std::size_t inside = 0;    // bytes of a row that Direct3D's memory holds
    bool ownsPitch = false;    // every row's bytes up to the pitch are the lock's (a whole surface)
    std::string range;         // what was locked, as text
    DWORD flags = 0;
    void *real = nullptr;  // the real lock's memory (null: nothing was locked)
    std::string lockSite;
    std::string unlockSite;
    std::string owner;  // the buffer's or surface's name, for blocks in quarantine

    // Worked out on each call and not stored, since a Shadow is moved between the open list, the
    // kept slot and the quarantine.
    unsigned char *Data() { return block.data() + dataAt; }
    // From the first row's start to the last row's end.
    std::size_t Span() const { return (rows - 1) * pitch + rowBytes; }
    // Used both for open and for finished locks. The unlock site is empty until Unlock fills it
    // in, so a message without one is about a lock that was still open or was refused.
    std::string Describe() const {
        std::string out = range + " (locked from " + lockSite;
        if (!unlockSite.empty()) {
            out += ", unlocked from " + unlockSite;
        }
        return out + ")";
    }
    // The first byte of the dead block that is not the pattern, as an
    // offset from the first row's start; false when there is none. The
    // block is filled again so that one write is reported once.
    bool Changed(long long *at) {
        // The whole block is searched, guards included, so a late write shortly before or past the
        // rows is found too. In the first case the offset is negative: index 60 with the rows
        // starting at 64 gives byte -4.
        for (std::size_t i = 0; i < block.size(); ++i) {
            if (block[i] != kDeadByte) {
                *at = static_cast<long long>(i) - static_cast<long long>(dataAt);
                // Done after the offset was taken. The block may be examined several times, at the
                // next Lock, in sweeps and on leaving the quarantine, and without the refill the
                // same write would be reported each time.
                std::memset(block.data(), kDeadByte, block.size());
                return true;
            }
        }
        return false;
    }
};

// Oldest block at the front. Blocks stay allocated here so that a pointer kept after Unlock still
// points at memory of the proxy's own, where a write through it can be noticed.
std::deque<Shadow> gQuarantine;
// The sum of the block sizes in the queue, kept by hand: Quarantine adds a block on entry and
// subtracts it on leaving, and nothing else may change the queue.
std::size_t gQuarantined = 0;

// Findings kept as text; past this many only counted (a fault in a path
// every frame takes would otherwise fill the memory in a long run).
const std::size_t kMaxViolations = 1000;
// Shown as one closing "and N more" line by LockViolations. InstallProxies clears it except when
// the whole program runs guarded.
std::size_t gViolationsDropped = 0;

// The single way a finding is recorded. It reports nothing by itself: a test or the environment's
// TearDown has to read the list for a finding to fail anything.
void Violation(const std::string &text) {
    if (gViolations.size() < kMaxViolations) {
        gViolations.push_back(text);
    } else {
        ++gViolationsDropped;
    }
}

// Looks for a late write to a block whose lock is over. The owner is passed in because a block
// still in its guard's kept slot has no owner text yet; that is filled in on the way to the
// quarantine.
void CheckDead(Shadow &dead, const std::string &owner, const char *when) {
    long long at = 0;
    if (dead.Changed(&at)) {
        Violation(owner + ": written after its Unlock (byte " + std::to_string(at) + " of the " + dead.Describe() +
                  ", found " + when + ")");
    }
}

// Takes over a finished block. Callers set the owner before handing it in, since the guard that
// knows the name may be gone when the block is examined again.
void Quarantine(Shadow &&dead) {
    // The size has to be read before the move, which leaves the source block empty.
    gQuarantined += dead.block.size();
    gQuarantine.push_back(std::move(dead));
    // Drops from the old end until the total fits. A single block larger than the limit is pushed,
    // checked and dropped in the same call, which is why the loop also watches for an empty queue.
    while (gQuarantined > kQuarantineBytes && !gQuarantine.empty()) {
        Shadow &oldest = gQuarantine.front();
        // The last chance to see a late write to this block. It comes before the pop, after which
        // the memory is freed.
        CheckDead(oldest, oldest.owner, "when its block left the quarantine");
        gQuarantined -= oldest.block.size();
        gQuarantine.pop_front();
    }
}

class LockGuard;
// The guards alive now, so that a sweep can reach the block each one keeps outside the quarantine.
// Guards enter and leave in their constructor and destructor.
std::set<LockGuard *> gGuards;

// The guarded locks of one buffer or surface.
class LockGuard {
public:
    explicit LockGuard(std::string name) : name_(std::move(name)) { gGuards.insert(this); }
    ~LockGuard() { gGuards.erase(this); }
    // Copying is barred because the set holds this object's address; a copy would be missing from
    // it, and destroying the copy would leave the original's blocks untouched but its locks in two
    // places.
    LockGuard(const LockGuard &) = delete;
    LockGuard &operator=(const LockGuard &) = delete;

    const std::string &Name() const { return name_; }

    // A buffer's lock: checks the range against the buffer's length, locks
    // the part of it inside the buffer and hands out a block.
    template <typename LockReal>
    HRESULT LockBuffer(UINT length, UINT offset, UINT size, void **data, DWORD flags, void *caller,
                       LockReal lockReal) {
        // Begin also retires the block of the previous lock, before the new range is examined, so
        // even a lock that fails below has had that check done.
        Shadow shadow = Begin(flags, caller);
        char text[96];
        std::snprintf(text, sizeof text, "lock at offset %u size %u flags 0x%lx", offset, size,
                      static_cast<unsigned long>(flags));
        shadow.range = text;
        // Computed in 64 bits so that offset + size cannot wrap round to a small number and pass
        // the test. Size 0 means up to the buffer's end; with an offset beyond the end it gives an
        // empty range and not a negative one.
        const unsigned long long end = size != 0 ? 0ull + offset + size : std::max<unsigned long long>(offset, length);
        // The lock is recorded but still granted: the caller gets a block as long as it asked for
        // and runs on, and the part beyond the buffer is kept from Direct3D. An offset equal to
        // the length is allowed and locks nothing.
        if (offset > length || end > length) {
            Violation(name_ + ": " + shadow.Describe() + " reaches past the buffer's end");
        }
        // The caller's view of the range. For a buffer of 100 bytes locked at 80 with size 40, the
        // end is 120, so the block has 40 usable bytes, of which 20 are inside the buffer.
        shadow.rowBytes = static_cast<std::size_t>(end - offset);
        // With a single row the pitches are not used to step anywhere; they are set so that the
        // shared code for rows holds for buffers too.
        shadow.pitch = shadow.realPitch = shadow.rowBytes;
        // The bytes that are copied from and back to the real memory, 20 in the example above. The
        // offset test comes first because the subtraction would wrap for an offset beyond the end.
        shadow.inside = offset < length ? static_cast<std::size_t>(std::min<unsigned long long>(end, length) - offset) : 0;
        // When nothing lies inside, Direct3D is not called and the real pointer stays null, which
        // tells Unlock not to make a real Unlock either.
        if (shadow.inside > 0) {
            // Only the part inside the buffer reaches Direct3D (size 0 asks
            // for the rest of it).
            const UINT realSize = size == 0 ? 0 : static_cast<UINT>(shadow.inside);
            const HRESULT hr = lockReal(offset, realSize, &shadow.real, flags);
            // On failure no shadow is put on the open list and the caller's pointer is left as it
            // was, so there is no lock to close.
            if (FAILED(hr)) {
                return hr;
            }
        }
        *data = Hand(std::move(shadow), kGuardBytes);
        // Answered here and not by Direct3D, since a lock with nothing inside the buffer made no
        // real call.
        return D3D_OK;
    }

    // A surface's lock: the rectangle (null: the whole surface) must lie
    // inside the surface, on whole blocks for a compressed format; then the
    // rows are locked and a block with the rows at a wider pitch is handed
    // out. Formats whose pixel size is not known here are locked unguarded.
    template <typename LockReal>
    HRESULT LockSurface(const D3DSURFACE_DESC &desc, D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags,
                        void *caller, LockReal lockReal) {
        // A block is one pixel unless FormatBlock says otherwise, so the arithmetic below serves
        // plain and compressed formats alike.
        UINT blockSide = 1;
        UINT blockBytes = 0;
        // Such a lock goes straight through and leaves nothing on the open list. Its Unlock then
        // finds the list empty and goes to Direct3D as well, so the two stay paired.
        if (!FormatBlock(desc.Format, &blockSide, &blockBytes) || locked == nullptr) {
            ++gUnguardedSurfaceLocks;
            return lockReal(locked, rect, flags);
        }
        ++gSurfaceLocks;
        Shadow shadow = Begin(flags, caller);
        // Gives a null rectangle real bounds for the checks and the size arithmetic. The original
        // pointer is still what Direct3D receives, since a null is also how a whole-surface lock
        // is told from a rectangle of the same size.
        const RECT whole = {0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
        const RECT r = rect != nullptr ? *rect : whole;
        char text[128];
        if (rect != nullptr) {
            std::snprintf(text, sizeof text, "lock of (%ld,%ld)-(%ld,%ld) flags 0x%lx", static_cast<long>(r.left),
                          static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom),
                          static_cast<unsigned long>(flags));
        } else {
            std::snprintf(text, sizeof text, "lock of the whole surface flags 0x%lx", static_cast<unsigned long>(flags));
        }
        shadow.range = text;
        // Refused here without asking Direct3D. Unlike a buffer's range, a bad rectangle gets no
        // block, so the caller must cope with the failure. The later arithmetic converts to
        // unsigned and relies on the edges being in range and in order.
        if (r.left < 0 || r.top < 0 || r.right > whole.right || r.bottom > whole.bottom || r.left >= r.right ||
            r.top >= r.bottom) {
            Violation(name_ + ": " + shadow.Describe() + " is empty or reaches past the surface");
            return D3DERR_INVALIDCALL;
        }
        // An edge must fall on a multiple of the block's side or on the surface's own edge. The
        // latter lets a small compressed level through: a 2 × 2 level has its right edge at 2,
        // which is no multiple of 4 but is the level's width.
        const auto onBlock = [&](LONG at, LONG edge) { return at % static_cast<LONG>(blockSide) == 0 || at == edge; };
        // For left and top the edge given is -1, which they cannot equal after the test above, so
        // they must be true multiples. For one-pixel blocks each test holds and nothing is
        // refused.
        if (!onBlock(r.left, -1) || !onBlock(r.top, -1) || !onBlock(r.right, whole.right) ||
            !onBlock(r.bottom, whole.bottom)) {
            Violation(name_ + ": " + shadow.Describe() + " does not lie on the format's blocks");
            return D3DERR_INVALIDCALL;
        }
        // Direct3D fills in a structure of the proxy's own, so its memory address and pitch do not
        // reach the caller.
        D3DLOCKED_RECT real = {};
        const HRESULT hr = lockReal(&real, rect, flags);
        if (FAILED(hr)) {
            return hr;
        }
        // Counts blocks, with the far edge rounded up. A DXT1 lock from 0 to 6 pixels gives (6 +
        // 3) / 4 - 0 = 2 columns, thus 16 bytes a row; for plain formats it is just right minus
        // left.
        const UINT columns = (static_cast<UINT>(r.right) + blockSide - 1) / blockSide - static_cast<UINT>(r.left) / blockSide;
        shadow.rows = (static_cast<UINT>(r.bottom) + blockSide - 1) / blockSide - static_cast<UINT>(r.top) / blockSide;
        shadow.rowBytes = static_cast<std::size_t>(columns) * blockBytes;
        shadow.inside = shadow.rowBytes;
        // Falls back to the tight row size if the reported pitch is not positive, as it is used
        // below as an unsigned step between rows.
        shadow.realPitch = real.Pitch > 0 ? static_cast<std::size_t>(real.Pitch) : shadow.rowBytes;
        // A whole 16-pixel row of A8R8G8B8 is 64 bytes; with a real pitch of 64 the caller is told
        // 96. Code that assumes width times four then lands in the padding instead of passing by
        // luck.
        shadow.pitch = std::max(shadow.realPitch, shadow.rowBytes) + kPitchSlack;
        // Decides how strict Unlock is about the bytes between rows: for a whole surface they
        // belong to the lock, for a rectangle they stand for neighbouring pixels.
        shadow.ownsPitch = rect == nullptr;
        // Kept for the copy back in Unlock. It stays valid until the real unlock call, which
        // therefore has to come after that copy.
        shadow.real = real.pBits;
        // Rows written at four times the height (a compressed level's pixel
        // rows in place of its block rows) still end in the guard.
        const std::size_t pitch = shadow.pitch;
        // The added pitch leaves room for the last row of a whole surface to be written up to its
        // pitch, with at least kGuardBytes of guard still behind it. Read from the shadow before
        // the next line moves it away.
        const std::size_t after = pitch + kGuardBytes + 4 * shadow.Span();
        locked->pBits = Hand(std::move(shadow), after);
        // Taken from the local copy, since the shadow has been moved into the open list by now.
        locked->Pitch = static_cast<INT>(pitch);
        return D3D_OK;
    }

    // False when no lock of the proxy's is open (the call goes to Direct3D
    // as it is). Else checks the guards and the bytes between the rows of
    // the last lock, copies its rows into the real lock's memory and
    // unlocks it.
    template <typename UnlockReal> bool Unlock(void *caller, UnlockReal unlockReal, HRESULT *hr) {
        // Covers locks of unknown formats and calls without a matching Lock. The result code is
        // not written in that case, and the caller makes the real call itself.
        if (open_.empty()) {
            return false;
        }
        // The most recent lock is the one closed, so overlapping locks of one object are expected
        // to be undone in reverse order. Its block keeps its address through the move, so the
        // caller's pointer still refers to it.
        Shadow shadow = std::move(open_.back());
        open_.pop_back();
        shadow.unlockSite = CallSite(caller);
        // Everything in front of the first row, including the few bytes Hand adds for the address
        // within 16 bytes.
        CheckBytes(shadow, 0, shadow.dataAt, kGuardByte, "the guard before it");
        // A whole surface's rows may be written up to the pitch handed out,
        // the last one too.
        const std::size_t end = shadow.ownsPitch ? shadow.rows * shadow.pitch : shadow.Span();
        // Runs to the block's end, thus over the whole room Hand was told to leave. For a
        // rectangle it starts right behind the last row's bytes, as nothing past them belongs to
        // the lock.
        CheckBytes(shadow, shadow.dataAt + end, shadow.block.size(), kGuardByte, "the guard after it");
        // The last row is left out because what follows it is guard and was checked above. For a
        // whole surface the loop does not run at all.
        for (std::size_t row = 0; !shadow.ownsPitch && row + 1 < shadow.rows; ++row) {
            const std::size_t start = shadow.dataAt + row * shadow.pitch;
            if (CheckBytes(shadow, start + shadow.rowBytes, start + shadow.pitch, kPadByte,
                           "the bytes past a row's end")) {
                // One finding a lock is enough: code with a wrong stride would overrun each row
                // and fill the list with the same fault.
                break;
            }
        }
        *hr = D3D_OK;
        // Null for a lock that lay outside its buffer, which answers D3D_OK without a real call.
        if (shadow.real != nullptr) {
            // A read-only lock's block is not copied back, so what a caller writes into it does
            // not reach the buffer or surface. The guards around it were still checked.
            if (!(shadow.flags & D3DLOCK_READONLY)) {
                for (std::size_t row = 0; row < shadow.rows; ++row) {
                    // Copies row by row because the two pitches differ, and just the bytes that
                    // exist in Direct3D's memory. Row bytes the caller did not touch go back with
                    // the value they had at the Lock, or as the fresh pattern after a discard.
                    std::memcpy(static_cast<unsigned char *>(shadow.real) + row * shadow.realPitch,
                                shadow.Data() + row * shadow.pitch, shadow.inside);
                }
            }
            *hr = unlockReal();
        }
        // The real memory may be moved or reused after its unlock, so the dead shadow must not
        // keep the address.
        shadow.real = nullptr;
        // Done after the copy back, as it destroys the data. From here on a byte that differs from
        // the pattern was written after Unlock.
        std::memset(shadow.block.data(), kDeadByte, shadow.block.size());
        // Begin empties this slot, so it is filled here just when two locks were open at once and
        // the other one was closed first. The earlier block then moves on to the quarantine.
        if (kept_) {
            kept_->owner = name_;
            Quarantine(std::move(*kept_));
        }
        // The newest dead block stays with its guard instead of joining the queue at once, so that
        // the next Lock or the Release can say when the late write was noticed.
        kept_.reset(new Shadow(std::move(shadow)));
        return true;
    }

    // The buffer's or surface's last reference is gone.
    void Released(const char *when = "at the buffer's Release") {
        // Ends the guard's part in the last block. Resetting the slot matters, as the move leaves
        // a shadow with an empty block that must not be queued a second time.
        if (kept_) {
            CheckDead(*kept_, name_, when);
            kept_->owner = name_;
            Quarantine(std::move(*kept_));
            kept_.reset();
        }
        // Such a lock's bytes have not been copied back, and its block is freed with the guard.
        // Just the most recent open lock is named.
        if (!open_.empty()) {
            Violation(name_ + ": released while locked (" + open_.back().Describe() + ")");
        }
    }

    // The block the last lock left, looked at now.
    void CheckKept() {
        // The block stays in its slot. Changed refills it after a finding, so repeated sweeps
        // report new writes alone.
        if (kept_) {
            CheckDead(*kept_, name_, "in a look through the kept blocks");
        }
    }

private:
    // Side and bytes of a format's blocks (one pixel for plain formats);
    // false for formats not known here.
    static bool FormatBlock(D3DFORMAT format, UINT *side, UINT *bytes) {
        *side = 1;
        // Sizes are for Direct3D's layout in memory. A format added here becomes guarded at once,
        // so its block size must be right: a value too small would cut the copy back short and
        // leave part of each row unwritten.
        switch (format) {
        case D3DFMT_DXT1:
            *side = 4;
            *bytes = 8;
            return true;
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            *side = 4;
            *bytes = 16;
            return true;
        // Plain formats leave the side at 1, so here the block's bytes are the pixel's bytes.
        case D3DFMT_P8:
        case D3DFMT_L8:
        case D3DFMT_A8:
        case D3DFMT_R3G3B2:
        case D3DFMT_A4L4:
            *bytes = 1;
            return true;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8R3G3B2:
        case D3DFMT_A8L8:
        case D3DFMT_A8P8:
        case D3DFMT_L16:
        case D3DFMT_V8U8:
        case D3DFMT_R16F:
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_D16:
            *bytes = 2;
            return true;
        case D3DFMT_R8G8B8:
            *bytes = 3;
            return true;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_A2R10G10B10:
        case D3DFMT_A2B10G10R10:
        case D3DFMT_G16R16:
        case D3DFMT_G16R16F:
        case D3DFMT_R32F:
        case D3DFMT_D32:
        case D3DFMT_D32F_LOCKABLE:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
            *bytes = 4;
            return true;
        case D3DFMT_A16B16G16R16:
        case D3DFMT_A16B16G16R16F:
        case D3DFMT_G32R32F:
            *bytes = 8;
            return true;
        case D3DFMT_A32B32G32R32F:
            *bytes = 16;
            return true;
        // The size is not filled in on this path; LockSurface tests the result before using it and
        // lets the lock through unguarded.
        default:
            return false;
        }
    }

    // A new lock's shadow; the block the last lock left is looked at and
    // goes to the quarantine.
    Shadow Begin(DWORD flags, void *caller) {
        // The real address stays null until a lock succeeds, and Hand and Unlock take that as a
        // sign that there is no memory to copy from or to.
        Shadow shadow;
        shadow.flags = flags;
        shadow.lockSite = CallSite(caller);
        // Checked before the new lock is made, so the message can place the late write between
        // that Unlock and this Lock. The old block is not reused for the new lock; it goes on
        // watching from the quarantine.
        if (kept_) {
            CheckDead(*kept_, name_, "at the next Lock");
            kept_->owner = name_;
            Quarantine(std::move(*kept_));
            kept_.reset();
        }
        return shadow;
    }

    // Builds the shadow's block round its rows (`after` guard bytes past the
    // last row), starting with Direct3D's bytes unless the lock discards
    // them, and keeps it open; returns where the caller writes.
    void *Hand(Shadow &&shadow, std::size_t after) {
        // The block's rows keep the real memory's place in 16 bytes.
        shadow.dataAt = kGuardBytes + (reinterpret_cast<std::uintptr_t>(shadow.real) & 15);
        // The block is first filled with guard bytes throughout, and the loop then writes the rows
        // over the middle. What the loop leaves alone is guard by that, including the bytes behind
        // the last row.
        shadow.block.assign(shadow.dataAt + shadow.Span() + after, kGuardByte);
        // A discarding lock gives no promise about the old contents, so they are withheld and the
        // fresh pattern takes their place.
        const bool keep = shadow.real != nullptr && !(shadow.flags & D3DLOCK_DISCARD);
        for (std::size_t row = 0; row < shadow.rows; ++row) {
            unsigned char *to = shadow.Data() + row * shadow.pitch;
            std::size_t from = 0;
            if (keep) {
                // A whole surface's rows start with the bytes up to its pitch.
                from = shadow.ownsPitch && row + 1 < shadow.rows ? shadow.realPitch : shadow.inside;
                std::memcpy(to, static_cast<const unsigned char *>(shadow.real) + row * shadow.realPitch, from);
            }
            // Fills what was not copied: the whole row after a discard, or the tail that lies
            // outside the buffer. In the 100-byte example, bytes 0 to 19 come from Direct3D and 20
            // to 39 get the pattern.
            if (from < shadow.rowBytes) {
                std::memset(to + from, kFreshByte, shadow.rowBytes - from);
                from = shadow.rowBytes;
            }
            // The last row gets no padding, since the guard begins directly behind it. For a whole
            // surface the padding starts after the copied pitch bytes, and Unlock does not check
            // it.
            if (row + 1 < shadow.rows) {
                std::memset(to + from, kPadByte, shadow.pitch - from);
            }
        }
        // Fetched before the move. Moving a vector hands over its storage, so the address stays
        // good when the shadow enters the list and when the list grows.
        void *data = shadow.Data();
        // From here the lock counts as open, and a Release before its Unlock is reported.
        open_.push_back(std::move(shadow));
        return data;
    }

    // Records the first byte in [from, to) of the block that is not
    // `expected`; true when there is one.
    bool CheckBytes(const Shadow &shadow, std::size_t from, std::size_t to, unsigned char expected,
                    const char *which) {
        // An empty range finds nothing. Stops at the first byte that differs, so the message gives
        // the nearest end of the overrun and not its length.
        for (std::size_t i = from; i < to; ++i) {
            if (shadow.block[i] != expected) {
                // Counted from the first usable byte: negative in the guard before it, and at or
                // above the span in the guard after it.
                const long long at = static_cast<long long>(i) - static_cast<long long>(shadow.dataAt);
                std::string where = "byte " + std::to_string(at) + " of the lock's " + std::to_string(shadow.Span());
                if (shadow.rows > 1) {
                    where += ", pitch " + std::to_string(shadow.pitch) + " of Direct3D's " +
                             std::to_string(shadow.realPitch) + ", rows of " + std::to_string(shadow.rowBytes) +
                             " bytes, " + std::to_string(shadow.rows) + " rows";
                }
                Violation(name_ + ": " + shadow.Describe() + " wrote into " + which + " (" + where + ")");
                return true;
            }
        }
        return false;
    }

    // The text that opens each finding: kind, number, size, usage and pool, fixed when the object
    // was made.
    std::string name_;
    // Locks not yet undone, the newest last.
    std::vector<Shadow> open_;
    // The block of the last finished lock, or null before the first Unlock and while a first new
    // lock is open.
    std::unique_ptr<Shadow> kept_;
};

// Every kept block looked at.
void SweepKeptBlocks() {
    // Blocks are examined in place and stay queued. They carry their owner's name because the
    // object they came from may be gone.
    for (Shadow &dead : gQuarantine) {
        CheckDead(dead, dead.owner, "in a look through the kept blocks");
    }
    // Covers the one block a guard that is still alive holds outside the queue. Together with the
    // loop above, each dead block still in memory is looked at.
    for (LockGuard *guard : gGuards) {
        guard->CheckKept();
    }
}

// The methods a buffer proxy logs, by name: vertex-buffer methods start
// with "VB.", index-buffer methods with "IB.".
enum BufferMethod {
    // The order is shared with the two name tables below, which are indexed by these values.
    kBufRelease,
    kBufGetDevice,
    kBufSetPrivateData,
    kBufGetPrivateData,
    kBufFreePrivateData,
    kBufSetPriority,
    kBufGetPriority,
    kBufPreLoad,
    kBufGetType,
    kBufLock,
    kBufUnlock,
    kBufGetDesc,
    // Stands last so that its value is the number of methods; the assertions below use it.
    kBufMethodCount
};
// Entries must stand in the order of BufferMethod. The assertion catches a missing or extra name,
// but two swapped ones would compile and log calls under the wrong name.
const char *const kVertexBufferNames[] = {"VB.Release",         "VB.GetDevice",   "VB.SetPrivateData",
                                          "VB.GetPrivateData",  "VB.FreePrivateData", "VB.SetPriority",
                                          "VB.GetPriority",     "VB.PreLoad",     "VB.GetType",
                                          "VB.Lock",            "VB.Unlock",      "VB.GetDesc"};
const char *const kIndexBufferNames[] = {"IB.Release",        "IB.GetDevice",       "IB.SetPrivateData",
                                         "IB.GetPrivateData", "IB.FreePrivateData", "IB.SetPriority",
                                         "IB.GetPriority",    "IB.PreLoad",         "IB.GetType",
                                         "IB.Lock",           "IB.Unlock",          "IB.GetDesc"};
static_assert(sizeof(kVertexBufferNames) / sizeof(kVertexBufferNames[0]) == kBufMethodCount, "a name a method");
static_assert(sizeof(kIndexBufferNames) / sizeof(kIndexBufferNames[0]) == kBufMethodCount, "a name a method");

// Left undefined for other interfaces, so that a ProxyBuffer of an unsupported type fails to
// compile.
template <typename Interface> struct BufferKind;
template <> struct BufferKind<IDirect3DVertexBuffer9> {
    using Desc = D3DVERTEXBUFFER_DESC;
    // Gives the kind its own names, so that a test counting "VB.Lock" does not pick up
    // index-buffer locks.
    static const char *const *Names() { return kVertexBufferNames; }
    static const char *Kind() { return "vertex"; }
};
template <> struct BufferKind<IDirect3DIndexBuffer9> {
    using Desc = D3DINDEXBUFFER_DESC;
    static const char *const *Names() { return kIndexBufferNames; }
    static const char *Kind() { return "index"; }
};

// A proxy round a vertex or an index buffer: logs its calls, injects
// failures and, when made with guarded locks on, guards its locks.
template <typename Interface>
class ProxyBuffer final : public Interface {
public:
    using Desc = typename BufferKind<Interface>::Desc;

    // Takes over the one reference that the create call returned. The length is remembered so that
    // a lock can be checked without asking Direct3D.
    ProxyBuffer(Interface *buffer, UINT length, DWORD usage, D3DPOOL pool) : real(buffer), length(length) {
        // From now on Unwrap recognises this address as a proxy. Release takes it out again before
        // the object is deleted.
        Live().insert(this);
        // Decided once for the buffer's life, so a Lock and its Unlock cannot disagree about being
        // guarded.
        if (gGuardLocks) {
            char text[128];
            std::snprintf(text, sizeof text, "%s buffer #%u (length %u, usage 0x%lx, pool %d)",
                          BufferKind<Interface>::Kind(), ++gBufferSerial, length, static_cast<unsigned long>(usage),
                          static_cast<int>(pool));
            guard.reset(new LockGuard(text));
        }
    }
    Interface *real;
    UINT length;
    std::unique_ptr<LockGuard> guard;  // null: locks go straight to Direct3D

    // A set for each kind of buffer, built on first use. It lets Unwrap decide by address alone,
    // without reading through a pointer that may be Direct3D's own.
    static std::set<ProxyBuffer *> &Live() {
        static std::set<ProxyBuffer *> live;
        return live;
    }
    static const char *N(BufferMethod method) { return BufferKind<Interface>::Names()[method]; }

    // Goes to the real buffer, so an interface obtained this way is not a proxy: calls made on it
    // are neither logged nor guarded.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override {
        return real->QueryInterface(riid, object);
    }
    // The references are counted by the real buffer alone; the proxy has no count of its own and
    // goes when the real one reports zero.
    ULONG STDMETHODCALLTYPE AddRef() override { return real->AddRef(); }
    // Logged without failure injection, as it answers a count. The count is Direct3D's, so a
    // driver that checks it sees the same numbers as without a proxy.
    ULONG STDMETHODCALLTYPE Release() override {
        Note(N(kBufRelease), W(this), 0, 0);
        const ULONG left = real->Release();
        if (left == 0) {
            // Runs after the real buffer is gone, which is fine since the guard reads its own
            // blocks and texts there and not Direct3D's memory.
            if (guard) {
                guard->Released();
            }
            // Has to precede the delete: a buffer created later may get the same address and would
            // otherwise be taken for a proxy.
            Live().erase(this);
            delete this;
        }
        return left;
    }
    // The pattern of the methods that follow: log the call, return the injected failure if there
    // is one without reaching Direct3D, else forward the arguments unchanged.
    HRESULT STDMETHODCALLTYPE GetDevice(struct IDirect3DDevice9** ppDevice) override {
        HRESULT injected;
        if (Hook(N(kBufGetDevice), W(ppDevice), 0, 0, &injected)) return injected;
        return real->GetDevice(ppDevice);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void * data, DWORD data_size, DWORD flags) override {
        HRESULT injected;
        if (Hook(N(kBufSetPrivateData), W(&guid), W(data), W(data_size), &injected)) return injected;
        return real->SetPrivateData(guid, data, data_size, flags);
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID refguid, void* pData, DWORD* pSizeOfData) override {
        HRESULT injected;
        if (Hook(N(kBufGetPrivateData), W(&refguid), W(pData), W(pSizeOfData), &injected)) return injected;
        return real->GetPrivateData(refguid, pData, pSizeOfData);
    }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID refguid) override {
        HRESULT injected;
        if (Hook(N(kBufFreePrivateData), W(&refguid), 0, 0, &injected)) return injected;
        return real->FreePrivateData(refguid);
    }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD PriorityNew) override {
        Note(N(kBufSetPriority), W(PriorityNew), 0, 0);
        return real->SetPriority(PriorityNew);
    }
    DWORD STDMETHODCALLTYPE GetPriority() override {
        Note(N(kBufGetPriority), 0, 0, 0);
        return real->GetPriority();
    }
    void STDMETHODCALLTYPE PreLoad() override {
        Note(N(kBufPreLoad), 0, 0, 0);
        real->PreLoad();
    }
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override {
        Note(N(kBufGetType), 0, 0, 0);
        return real->GetType();
    }
    HRESULT STDMETHODCALLTYPE Lock(UINT OffsetToLock, UINT SizeToLock, void** ppbData, DWORD Flags) override {
        HRESULT injected;
        // Set just before Hook, which stores it with the call and clears it. Other buffer methods
        // do not set it, so their log entries carry 0.
        gLastObject = W(this);
        if (Hook(N(kBufLock), W(OffsetToLock), W(SizeToLock), W(Flags), &injected)) return injected;
        if (guard) {
            // The return address is taken here, in the method the driver calls, and handed down.
            // Taken inside the guard it would name this proxy and not the code that asked for the
            // lock.
            return guard->LockBuffer(length, OffsetToLock, SizeToLock, ppbData, Flags, __builtin_return_address(0),
                               [this](UINT offset, UINT size, void **data, DWORD flags) {
                                   return real->Lock(offset, size, data, flags);
                               });
        }
        return real->Lock(OffsetToLock, SizeToLock, ppbData, Flags);
    }
    // An injected failure returns before the guard is asked, so the lock stays open both here and
    // in Direct3D, and the data written so far is not copied back.
    HRESULT STDMETHODCALLTYPE Unlock() override {
        HRESULT injected;
        if (Hook(N(kBufUnlock), 0, 0, 0, &injected)) return injected;
        HRESULT hr;
        // The guard answers false when it holds no open lock, and the call then goes on to
        // Direct3D, which judges it.
        if (guard && guard->Unlock(__builtin_return_address(0), [this] { return real->Unlock(); }, &hr)) {
            return hr;
        }
        return real->Unlock();
    }
    HRESULT STDMETHODCALLTYPE GetDesc(Desc* pDesc) override {
        HRESULT injected;
        if (Hook(N(kBufGetDesc), W(pDesc), 0, 0, &injected)) return injected;
        return real->GetDesc(pDesc);
    }
};

using ProxyVertexBuffer = ProxyBuffer<IDirect3DVertexBuffer9>;
using ProxyIndexBuffer = ProxyBuffer<IDirect3DIndexBuffer9>;

// Turns a buffer the driver passes back into the one Direct3D knows. The cast pointer is just
// compared until the set confirms it; a null or a real buffer is returned as it came.
template <typename Interface> Interface *Unwrap(Interface *buffer) {
    ProxyBuffer<Interface> *proxy = static_cast<ProxyBuffer<Interface> *>(buffer);
    return ProxyBuffer<Interface>::Live().count(proxy) != 0 ? proxy->real : buffer;
}

// ---------------------------------------------------------------------------
// Surfaces and textures with guarded locks. They get proxies only while
// guarded locks are on; the device's calls that take them are handed the
// real objects (proxy -> real object below).
std::map<const void *, void *> gRealResources;

// The same service for surfaces and textures. Addresses that are not in the map, null among them,
// come back unchanged, so callers need not know whether a proxy was made. The stored pointer is
// cast to the asked type, which works for IDirect3DBaseTexture9 because these interfaces share
// their start address.
template <typename T> T *RealOf(T *object) {
    auto found = gRealResources.find(static_cast<const void *>(object));
    return found != gRealResources.end() ? static_cast<T *>(found->second) : object;
}

// Builds the text that findings begin with. The format is printed as its number, so a
// four-character code such as DXT1 shows as the integer behind it.
std::string SurfaceName(const char *kind, const D3DSURFACE_DESC &desc) {
    char text[160];
    std::snprintf(text, sizeof text, "%s (%ux%u, format %lu, usage 0x%lx, pool %d)", kind, desc.Width, desc.Height,
                  static_cast<unsigned long>(desc.Format), static_cast<unsigned long>(desc.Usage),
                  static_cast<int>(desc.Pool));
    return text;
}

// A surface or texture proxy: known as a proxy of `real` while it lives,
// and the methods that forward as they are.
template <typename Interface> class ProxyResource : public Interface {
public:
    // Registered under the IUnknown address, which for these single chains of interfaces is the
    // address the driver holds, whether it sees a surface, a texture or a base texture.
    explicit ProxyResource(Interface *resource) : real(resource) {
        gRealResources[static_cast<IUnknown *>(this)] = real;
    }
    // Removed on destruction so that a later object at the same address is not mapped to a
    // resource that is gone.
    ~ProxyResource() { gRealResources.erase(static_cast<IUnknown *>(this)); }
    ProxyResource(const ProxyResource &) = delete;
    ProxyResource &operator=(const ProxyResource &) = delete;

    Interface *real;

    // Answers with the real object's interfaces, so what is obtained here bypasses the proxy.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override {
        return real->QueryInterface(riid, object);
    }
    // Forwarded, with no count kept here. Release is left to the derived classes, because what has
    // to be deleted at zero differs between a standalone surface, a level and a texture. None of
    // these methods writes to the log.
    ULONG STDMETHODCALLTYPE AddRef() override { return real->AddRef(); }
    HRESULT STDMETHODCALLTYPE GetDevice(struct IDirect3DDevice9 **ppDevice) override {
        return real->GetDevice(ppDevice);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void *data, DWORD data_size, DWORD flags) override {
        return real->SetPrivateData(guid, data, data_size, flags);
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID refguid, void *pData, DWORD *pSizeOfData) override {
        return real->GetPrivateData(refguid, pData, pSizeOfData);
    }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID refguid) override { return real->FreePrivateData(refguid); }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD PriorityNew) override { return real->SetPriority(PriorityNew); }
    DWORD STDMETHODCALLTYPE GetPriority() override { return real->GetPriority(); }
    void STDMETHODCALLTYPE PreLoad() override { real->PreLoad(); }
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override { return real->GetType(); }
};

// While guarded locks are on, the device's copies and fills between
// surfaces are checked too: a rectangle that is empty or reaches past its
// surface is recorded with the call and where it came from (the call still
// goes to Direct3D, which refuses it or not).
void CheckSurfaceRect(const char *call, const char *which, IDirect3DSurface9 *surface, const RECT &rect,
                      void *caller) {
    D3DSURFACE_DESC desc;
    // A surface whose size cannot be read is passed over without a finding. The size is asked of
    // the real object, so the check adds nothing to the log.
    if (!gGuardLocks || surface == nullptr || FAILED(RealOf(surface)->GetDesc(&desc))) {
        return;
    }
    // The right and bottom edges are exclusive: (0,0)-(64,64) fits a 64 × 64 surface and
    // (0,0)-(65,64) is recorded. Equal edges count as empty.
    if (rect.left < 0 || rect.top < 0 || rect.right > static_cast<LONG>(desc.Width) ||
        rect.bottom > static_cast<LONG>(desc.Height) || rect.left >= rect.right || rect.top >= rect.bottom) {
        char text[200];
        std::snprintf(text, sizeof text, "%s from %s: the %s rectangle (%ld,%ld)-(%ld,%ld) is empty or reaches past its %ux%u surface",
                      call, CallSite(caller).c_str(), which, static_cast<long>(rect.left), static_cast<long>(rect.top),
                      static_cast<long>(rect.right), static_cast<long>(rect.bottom), desc.Width, desc.Height);
        Violation(text);
    }
}

// A surface's whole rectangle (empty when its size cannot be had).
RECT WholeRect(IDirect3DSurface9 *surface) {
    D3DSURFACE_DESC desc;
    // The zero rectangle given on failure differs from the size of a real surface, so a comparison
    // of two sizes notices when just one of them could not be had.
    if (surface == nullptr || FAILED(RealOf(surface)->GetDesc(&desc))) {
        return RECT{0, 0, 0, 0};
    }
    return RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
}

// What a texture's level proxies tell the texture: the last reference of
// the family went (a level's Release answers for its texture).
class SurfaceOwner {
public:
    virtual void LastReleased() = 0;

protected:
    // Protected and not virtual: nobody may delete a texture through this interface. Ending the
    // texture is the job of LastReleased.
    ~SurfaceOwner() = default;
};

// A surface: a standalone one (owner null) or a texture's level, which
// lives and dies with its texture.
// `real` holds no reference of its own for a texture's level.
class ProxySurface final : public ProxyResource<IDirect3DSurface9> {
public:
    ProxySurface(IDirect3DSurface9 *surface, const std::string &name, SurfaceOwner *owner)
        : ProxyResource(surface), owner_(owner), guard_(name) {}
    // Runs before the guard itself is destroyed, so late writes and a lock left open are reported
    // while the name and blocks are still there.
    ~ProxySurface() { guard_.Released("at the surface's last Release"); }

    // Shared by LockRect of the surface and LockRect of its texture, which differ in the real call
    // they pass in. Both routes use the one guard of the level, so a lock made by one is known to
    // the other.
    template <typename LockReal>
    HRESULT GuardedLock(D3DLOCKED_RECT *locked, const RECT *rect, DWORD flags, void *caller, LockReal lockReal) {
        D3DSURFACE_DESC desc;
        // Without a description the size cannot be checked, and the lock goes through unguarded.
        // It is not counted in either of the two lock counts.
        if (FAILED(real->GetDesc(&desc))) {
            return lockReal(locked, rect, flags);
        }
        return guard_.LockSurface(desc, locked, rect, flags, caller, lockReal);
    }
    // Makes the real call itself when the guard has no open lock, which is the case after an
    // unguarded lock.
    template <typename UnlockReal> HRESULT GuardedUnlock(void *caller, UnlockReal unlockReal) {
        HRESULT hr;
        return guard_.Unlock(caller, unlockReal, &hr) ? hr : unlockReal();
    }

    // For a texture's level the count is that of the whole texture, since Direct3D 9 levels share
    // their texture's references. Zero therefore means that the texture and its other levels are
    // finished as well.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = this->real->Release();
        if (left == 0) {
            if (owner_ != nullptr) {
                // After this line no member may be touched; the value returned below is a local.
                owner_->LastReleased();  // deletes this proxy too
            } else {
                delete this;
            }
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void **ppContainer) override {
        return real->GetContainer(riid, ppContainer);
    }
    HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC *pDesc) override { return real->GetDesc(pDesc); }
    HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT *locked_rect, const RECT *rect, DWORD flags) override {
        return GuardedLock(locked_rect, rect, flags, __builtin_return_address(0),
                           [this](D3DLOCKED_RECT *l, const RECT *r, DWORD f) { return real->LockRect(l, r, f); });
    }
    HRESULT STDMETHODCALLTYPE UnlockRect() override {
        return GuardedUnlock(__builtin_return_address(0), [this] { return real->UnlockRect(); });
    }
    HRESULT STDMETHODCALLTYPE GetDC(HDC *phdc) override { return real->GetDC(phdc); }
    HRESULT STDMETHODCALLTYPE ReleaseDC(HDC hdc) override { return real->ReleaseDC(hdc); }

private:
    SurfaceOwner *owner_;
    LockGuard guard_;
};

// The level proxies of one texture, by face and level, made on first use.
class TextureLevels {
public:
    explicit TextureLevels(std::string name) : name_(std::move(name)) {}
    // Deletes the proxies alone. The real surfaces belong to the real texture, and the last
    // reference has gone by the time this runs.
    ~TextureLevels() {
        for (auto &level : levels_) {
            delete level.second;
        }
    }
    TextureLevels(const TextureLevels &) = delete;
    TextureLevels &operator=(const TextureLevels &) = delete;

    // The proxy of a level whose real surface is `surface` (the texture
    // holds its levels, so the proxy takes no reference).
    ProxySurface *Level(int face, UINT level, IDirect3DSurface9 *surface, SurfaceOwner *owner) {
        // A reference to the map's slot, null when just inserted, so that assigning to it below
        // stores the new proxy. Keeping one proxy for a level means that a surface asked for twice
        // has the same address both times, as without proxies.
        ProxySurface *&proxy = levels_[{face, level}];
        if (proxy == nullptr) {
            D3DSURFACE_DESC desc = {};
            surface->GetDesc(&desc);
            const std::string where =
                name_ + (face >= 0 ? " face " + std::to_string(face) : std::string()) + " level " + std::to_string(level);
            proxy = new ProxySurface(surface, SurfaceName(where.c_str(), desc), owner);
        }
        return proxy;
    }
    // Looks without creating. A missing entry means that the level was not locked or handed out
    // through a proxy.
    ProxySurface *Find(int face, UINT level) const {
        auto found = levels_.find({face, level});
        return found != levels_.end() ? found->second : nullptr;
    }

private:
    // The texture's name, to which the face and level are added, as in "texture #3 level 1". Plain
    // textures use face -1, which leaves the face out.
    std::string name_;
    std::map<std::pair<int, UINT>, ProxySurface *> levels_;
};

// A texture proxy's methods that forward as they are, its levels' proxies
// and its end with the family's last reference.
template <typename Interface> class ProxyTextureBase : public ProxyResource<Interface>, public SurfaceOwner {
public:
    using ProxyResource<Interface>::real;

    ProxyTextureBase(Interface *texture, const std::string &name) : ProxyResource<Interface>(texture), levels(name) {}

    // Reached from the texture's own Release or from a level's, whichever gives back the last
    // reference. Deleting the texture proxy also deletes the level that made the call.
    void LastReleased() override { delete this; }

    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = this->real->Release();
        if (left == 0) {
            LastReleased();
        }
        return left;
    }
    DWORD STDMETHODCALLTYPE SetLOD(DWORD LODNew) override { return real->SetLOD(LODNew); }
    DWORD STDMETHODCALLTYPE GetLOD() override { return real->GetLOD(); }
    DWORD STDMETHODCALLTYPE GetLevelCount() override { return real->GetLevelCount(); }
    HRESULT STDMETHODCALLTYPE SetAutoGenFilterType(D3DTEXTUREFILTERTYPE FilterType) override {
        return real->SetAutoGenFilterType(FilterType);
    }
    D3DTEXTUREFILTERTYPE STDMETHODCALLTYPE GetAutoGenFilterType() override { return real->GetAutoGenFilterType(); }
    void STDMETHODCALLTYPE GenerateMipSubLevels() override { real->GenerateMipSubLevels(); }
    HRESULT STDMETHODCALLTYPE GetLevelDesc(UINT Level, D3DSURFACE_DESC *pDesc) override {
        return real->GetLevelDesc(Level, pDesc);
    }

protected:
    // Virtual because the deletion in LastReleased happens through this base, while the object is
    // one of the final classes below.
    virtual ~ProxyTextureBase() = default;

    // The proxy of a level, made from the real surface if need be (the
    // texture is alive, its caller holds it, so the surface's reference
    // taken here goes again).
    template <typename GetReal> ProxySurface *LevelProxy(int face, UINT level, GetReal getReal) {
        // Asks Direct3D for the surface just on the first use of a level.
        if (ProxySurface *proxy = levels.Find(face, level)) {
            return proxy;
        }
        IDirect3DSurface9 *surface = nullptr;
        // Happens for a level that does not exist, for instance. The caller then makes the real
        // lock, so the driver gets Direct3D's own error.
        if (FAILED(getReal(&surface)) || surface == nullptr) {
            return nullptr;
        }
        ProxySurface *proxy = levels.Level(face, level, surface, this);
        // Gives back the reference the query took, so that the texture's count is the same as
        // before and its last Release still reaches zero. The proxy keeps the bare pointer.
        surface->Release();
        return proxy;
    }

    TextureLevels levels;
};

class ProxyTexture final : public ProxyTextureBase<IDirect3DTexture9> {
public:
    using ProxyTextureBase::ProxyTextureBase;

    // The reference Direct3D just added passes to the caller together with the proxy, whose
    // Release forwards to the real surface. The proxy itself takes none.
    HRESULT STDMETHODCALLTYPE GetSurfaceLevel(UINT Level, IDirect3DSurface9 **ppSurfaceLevel) override {
        const HRESULT hr = real->GetSurfaceLevel(Level, ppSurfaceLevel);
        if (SUCCEEDED(hr) && ppSurfaceLevel != nullptr && *ppSurfaceLevel != nullptr) {
            *ppSurfaceLevel = levels.Level(-1, Level, *ppSurfaceLevel, this);
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockRect(UINT level, D3DLOCKED_RECT *locked_rect, const RECT *rect, DWORD flags) override {
        ProxySurface *proxy =
            LevelProxy(-1, level, [this, level](IDirect3DSurface9 **s) { return real->GetSurfaceLevel(level, s); });
        // The lock is made through the texture and not through its surface, so Direct3D sees the
        // same call the driver made.
        const auto lockReal = [this, level](D3DLOCKED_RECT *l, const RECT *r, DWORD f) {
            return real->LockRect(level, l, r, f);
        };
        // The return address is taken here for the same reason as in the buffer's Lock: this is
        // the method the driver called.
        return proxy != nullptr ? proxy->GuardedLock(locked_rect, rect, flags, __builtin_return_address(0), lockReal)
                                : lockReal(locked_rect, rect, flags);
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(UINT Level) override {
        // Does not create a proxy, as a level that was locked through one has it already. Without
        // it there is no guarded lock to close.
        ProxySurface *proxy = levels.Find(-1, Level);
        const auto unlockReal = [this, Level] { return real->UnlockRect(Level); };
        return proxy != nullptr ? proxy->GuardedUnlock(__builtin_return_address(0), unlockReal) : unlockReal();
    }
    HRESULT STDMETHODCALLTYPE AddDirtyRect(const RECT *dirty_rect) override { return real->AddDirtyRect(dirty_rect); }
};

// Like ProxyTexture, but its levels are kept by face as well: the same level number on two faces
// gives two proxies with separate guards.
class ProxyCubeTexture final : public ProxyTextureBase<IDirect3DCubeTexture9> {
public:
    using ProxyTextureBase::ProxyTextureBase;

    HRESULT STDMETHODCALLTYPE GetCubeMapSurface(D3DCUBEMAP_FACES FaceType, UINT Level,
                                                IDirect3DSurface9 **ppCubeMapSurface) override {
        const HRESULT hr = real->GetCubeMapSurface(FaceType, Level, ppCubeMapSurface);
        if (SUCCEEDED(hr) && ppCubeMapSurface != nullptr && *ppCubeMapSurface != nullptr) {
            *ppCubeMapSurface = levels.Level(FaceType, Level, *ppCubeMapSurface, this);
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT *locked_rect,
                                       const RECT *rect, DWORD flags) override {
        ProxySurface *proxy = LevelProxy(
            face, level, [this, face, level](IDirect3DSurface9 **s) { return real->GetCubeMapSurface(face, level, s); });
        const auto lockReal = [this, face, level](D3DLOCKED_RECT *l, const RECT *r, DWORD f) {
            return real->LockRect(face, level, l, r, f);
        };
        return proxy != nullptr ? proxy->GuardedLock(locked_rect, rect, flags, __builtin_return_address(0), lockReal)
                                : lockReal(locked_rect, rect, flags);
    }
    HRESULT STDMETHODCALLTYPE UnlockRect(D3DCUBEMAP_FACES FaceType, UINT Level) override {
        ProxySurface *proxy = levels.Find(FaceType, Level);
        const auto unlockReal = [this, FaceType, Level] { return real->UnlockRect(FaceType, Level); };
        return proxy != nullptr ? proxy->GuardedUnlock(__builtin_return_address(0), unlockReal) : unlockReal();
    }
    HRESULT STDMETHODCALLTYPE AddDirtyRect(D3DCUBEMAP_FACES face, const RECT *dirty_rect) override {
        return real->AddDirtyRect(face, dirty_rect);
    }
};

// The device kept from one test to the next (see SetShareableWindow). Each
// test gets it reset to the parameters it was made with, which returns every
// device state to its default; anything a reset leaves behind (a changed
// size, extra swap chains, gamma, dialog mode, live resources) makes it
// unfit, and it is let go when its user releases it.
struct SharedDevice {
    IDirect3DDevice9 *device = nullptr;  // one reference of its own
    // What it was created with; only the same creation gets it.
    UINT adapter = 0;
    D3DDEVTYPE type = D3DDEVTYPE_HAL;
    HWND window = nullptr;
    DWORD flags = 0;
    D3DPRESENT_PARAMETERS present = {};
    // True from the moment TakeDevice hands the device out until the last Release of its
    // ProxyDevice. Meanwhile another CreateDevice gets a device of its own.
    bool inUse = false;
    // Set by calls whose effect may outlast a reset. It does not disturb the current user and is
    // acted on at the last Release.
    bool spoiled = false;
};
// At most one device is kept. An empty device pointer means that none is, and the other fields
// then hold their defaults.
SharedDevice gShared;
// Just a device created on this window may be kept. It starts as null, so nothing is shared until
// a test names a window.
HWND gShareableWindow = nullptr;

// Compares field by field because the structure has padding before the window handle in a 64-bit
// build, which a plain memory comparison would include.
bool SamePresentation(const D3DPRESENT_PARAMETERS &a, const D3DPRESENT_PARAMETERS &b) {
    return a.BackBufferWidth == b.BackBufferWidth && a.BackBufferHeight == b.BackBufferHeight &&
           a.BackBufferFormat == b.BackBufferFormat && a.BackBufferCount == b.BackBufferCount &&
           a.MultiSampleType == b.MultiSampleType && a.MultiSampleQuality == b.MultiSampleQuality &&
           a.SwapEffect == b.SwapEffect && a.hDeviceWindow == b.hDeviceWindow && a.Windowed == b.Windowed &&
           a.EnableAutoDepthStencil == b.EnableAutoDepthStencil &&
           a.AutoDepthStencilFormat == b.AutoDepthStencilFormat && a.Flags == b.Flags &&
           a.FullScreen_RefreshRateInHz == b.FullScreen_RefreshRateInHz &&
           a.PresentationInterval == b.PresentationInterval;
}

// Gives up the kept device; a test still using it keeps it as its own.
void DropSharedDevice() {
    // Releases just the reference held for sharing. If a test still has the device, that test's
    // references keep it alive, and its proxy now treats it as unshared because the pointer no
    // longer matches.
    if (gShared.device != nullptr) {
        gShared.device->Release();
    }
    gShared = SharedDevice();
}

// Called by the proxy before it forwards a call such as Reset, SetGammaRamp or
// CreateAdditionalSwapChain. A device that is not the shared one is not affected, as it ends with
// its user anyway.
void SpoilSharedDevice(IDirect3DDevice9 *device) {
    if (device == gShared.device) {
        gShared.spoiled = true;
    }
}

// A device for CreateDevice: the shared one, reset and cleared, when it is
// free and was made with the same arguments; else a new one, which is kept
// as the shared one when it is windowed on the shareable window.
HRESULT TakeDevice(IDirect3D9 *direct3D, UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                   D3DPRESENT_PARAMETERS *present, IDirect3DDevice9 **device) {
    // Copied first because Reset and CreateDevice may write the sizes and format they chose back
    // into the caller's structure. Later requests are compared with what was asked, not with what
    // was filled in.
    const D3DPRESENT_PARAMETERS asked = *present;
    const bool shareable = window != nullptr && window == gShareableWindow && asked.Windowed &&
                           asked.hDeviceWindow == window;
    // A kept device that is in use is left alone, and the request goes on to make a separate one.
    if (shareable && gShared.device != nullptr && !gShared.inUse) {
        IDirect3DDevice9 *kept = gShared.device;
        // The last user may have left its scene open (the driver forgets
        // its scene on stop); a reset keeps it open and the next BeginScene
        // would fail. Outside a scene this call only fails.
        kept->EndScene();
        // The conditions run from cheap to costly, and Reset comes last since it changes the
        // device. It fails while resources in the default pool are alive, and the device is then
        // given up below.
        if (gShared.adapter == adapter && gShared.type == type && gShared.window == window &&
            gShared.flags == flags && SamePresentation(gShared.present, asked) &&
            kept->TestCooperativeLevel() == D3D_OK && SUCCEEDED(kept->Reset(present))) {
            // A new device's buffers start black; the last test's pixels
            // must not show through.
            DWORD clear = D3DCLEAR_TARGET;
            // Clear fails when asked for a depth or stencil buffer that is not there, so the flags
            // follow the depth format. D24S8 gets target, depth and stencil; D16 gets target and
            // depth.
            if (asked.EnableAutoDepthStencil) {
                clear |= D3DCLEAR_ZBUFFER;
                if (asked.AutoDepthStencilFormat == D3DFMT_D24S8 || asked.AutoDepthStencilFormat == D3DFMT_D15S1 ||
                    asked.AutoDepthStencilFormat == D3DFMT_D24X4S4 || asked.AutoDepthStencilFormat == D3DFMT_D24FS8) {
                    clear |= D3DCLEAR_STENCIL;
                }
            }
            // Made on the real device, past the proxy, so neither this nor the reset appears in
            // the test's log or meets an injected failure.
            kept->Clear(0, nullptr, clear, 0, 1.0f, 0);
            // The reference for the new user, next to the one kept for sharing. It is what the
            // user's last Release gives back.
            kept->AddRef();
            gShared.inUse = true;
            *device = kept;
            return D3D_OK;
        }
        // Lets the unfit device go before a new one is made on the same window, and empties the
        // record so that the new one can take its place.
        DropSharedDevice();
    }
    const HRESULT hr = direct3D->CreateDevice(adapter, type, window, flags, present, device);
    // The last condition keeps a second device, made while the first is in use, from overwriting
    // the record and losing the reference held there.
    if (shareable && SUCCEEDED(hr) && *device != nullptr && gShared.device == nullptr) {
        gShared.device = *device;
        // The creation's own reference belongs to the caller, so sharing needs one more.
        gShared.device->AddRef();
        gShared.adapter = adapter;
        gShared.type = type;
        gShared.window = window;
        gShared.flags = flags;
        gShared.present = asked;
        gShared.inUse = true;
    }
    return hr;
}

class ProxyDevice;
// The proxy made last, for RealDevice. It holds no reference and is cleared when that proxy is
// deleted.
ProxyDevice *gDevice = nullptr;

// Counts the references taken through it, so its last Release deletes it
// whether or not the real device lives on as the shared one.
class ProxyDevice final : public IDirect3DDevice9 {
public:
    // Takes over one reference to the device, matching the initial count of 1.
    explicit ProxyDevice(IDirect3DDevice9 *device) : real(device) { gDevice = this; }
    IDirect3DDevice9 *real;
    ULONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override {
        return real->QueryInterface(riid, object);
    }
    // Answers the count a test would see without sharing: with the kept reference, the driver's
    // one and this new one the real count is 3, and the answer is 2.
    ULONG STDMETHODCALLTYPE AddRef() override {
        refs++;
        return real->AddRef() - (real == gShared.device ? 1 : 0);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        Note("Release", 0, 0, 0);
        // Settled before the release, because the kept record may be dropped further down.
        const bool shared = real == gShared.device;
        // With the kept reference and the driver's, the real count goes from 2 to 1 and the answer
        // is 0. If a texture were still alive it would be 1, and the device would not be kept.
        ULONG left = real->Release();
        if (shared) {
            left--;
        }
        // Decided by the proxy's own count, since the real count does not reach zero while the
        // device is kept for sharing.
        if (--refs > 0) {
            return left;
        }
        if (shared) {
            // Every resource still alive holds the device: such a device, or
            // one a reset cannot bring back as new, is not handed out again.
            gShared.inUse = false;
            // The shared device is marked free first; if it is unfit, the record is emptied and
            // its last sharing reference given back.
            if (left != 0 || gShared.spoiled) {
                DropSharedDevice();
            }
        }
        // A newer proxy may have taken the pointer meanwhile, and that one must stay reachable.
        if (gDevice == this) {
            gDevice = nullptr;
        }
        delete this;
        return left;
    }
    // The caps are fetched from Direct3D first and then edited by the test's function, so a test
    // states just the fields it wants different. A failed query is not edited.
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9 *caps) override {
        HRESULT injected;
        if (Hook("GetDeviceCaps", W(caps), 0, 0, &injected)) return injected;
        const HRESULT hr = real->GetDeviceCaps(caps);
        if (SUCCEEDED(hr) && gInject.caps) gInject.caps(*caps);
        return hr;
    }
    // Vertex buffers get a proxy in each run, guarded or not, because tests read their Lock calls
    // from the log. The FVF is not logged. On failure from Direct3D the caller's pointer is set to
    // null; an injected failure leaves it alone.
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9 **buffer, HANDLE *shared) override {
        HRESULT injected;
        if (Hook("CreateVertexBuffer", W(length), W(usage), W(pool), &injected)) return injected;
        IDirect3DVertexBuffer9 *created = nullptr;
        const HRESULT hr = real->CreateVertexBuffer(length, usage, fvf, pool, &created, shared);
        *buffer = SUCCEEDED(hr) && created != nullptr ? new ProxyVertexBuffer(created, length, usage, pool) : nullptr;
        return hr;
    }
    // The log holds the pointer the driver passed, which is the proxy's, while Direct3D must get
    // its own buffer. The stride does not fit into the three logged words.
    HRESULT STDMETHODCALLTYPE SetStreamSource(UINT stream, IDirect3DVertexBuffer9 *buffer, UINT offset,
                                              UINT stride) override {
        HRESULT injected;
        if (Hook("SetStreamSource", W(stream), W(buffer), W(offset), &injected)) return injected;
        return real->SetStreamSource(stream, Unwrap(buffer), offset, stride);
    }
    // Returns Direct3D's own buffer and not the proxy, so a test comparing it with a buffer it
    // holds has to pass that one through RealBuffer.
    HRESULT STDMETHODCALLTYPE GetStreamSource(UINT stream, IDirect3DVertexBuffer9 **buffer, UINT *offset,
                                              UINT *stride) override {
        HRESULT injected;
        if (Hook("GetStreamSource", W(stream), W(buffer), W(offset), &injected)) return injected;
        return real->GetStreamSource(stream, buffer, offset, stride);
    }
    // The destination buffer is unwrapped as in SetStreamSource, since Direct3D cannot work with a
    // proxy's address.
    HRESULT STDMETHODCALLTYPE ProcessVertices(UINT first, UINT destination, UINT count, IDirect3DVertexBuffer9 *buffer,
                                              IDirect3DVertexDeclaration9 *declaration, DWORD flags) override {
        HRESULT injected;
        if (Hook("ProcessVertices", W(first), W(destination), W(count), &injected)) return injected;
        return real->ProcessVertices(first, destination, count, Unwrap(buffer), declaration, flags);
    }
    // The usual place to inject a lost device: queued codes let a test play "lost", then "not
    // reset", then fall through to the real answer.
    HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override {
        HRESULT injected;
        if (Hook("TestCooperativeLevel", 0, 0, 0, &injected)) return injected;
        return real->TestCooperativeLevel();
    }
    // Answers a size and not an HRESULT, so it is logged but cannot be made to fail. The same
    // holds for the other methods here that call Note.
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override {
        Note("GetAvailableTextureMem", 0, 0, 0);
        return real->GetAvailableTextureMem();
    }
    HRESULT STDMETHODCALLTYPE EvictManagedResources() override {
        HRESULT injected;
        if (Hook("EvictManagedResources", 0, 0, 0, &injected)) return injected;
        return real->EvictManagedResources();
    }
    HRESULT STDMETHODCALLTYPE GetDirect3D(IDirect3D9** ppD3D9) override {
        HRESULT injected;
        if (Hook("GetDirect3D", W(ppD3D9), 0, 0, &injected)) return injected;
        return real->GetDirect3D(ppD3D9);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayMode(UINT iSwapChain, D3DDISPLAYMODE* pMode) override {
        HRESULT injected;
        if (Hook("GetDisplayMode", W(iSwapChain), W(pMode), 0, &injected)) return injected;
        return real->GetDisplayMode(iSwapChain, pMode);
    }
    HRESULT STDMETHODCALLTYPE GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS * pParameters) override {
        HRESULT injected;
        if (Hook("GetCreationParameters", W(pParameters), 0, 0, &injected)) return injected;
        return real->GetCreationParameters(pParameters);
    }
    // The cursor image outlasts a reset, so the device is not kept for the next test. The bitmap
    // may be a guarded surface and is replaced by the real one.
    HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface9* pCursorBitmap) override {
        HRESULT injected;
        if (Hook("SetCursorProperties", W(XHotSpot), W(YHotSpot), W(pCursorBitmap), &injected)) return injected;
        SpoilSharedDevice(real);
        return real->SetCursorProperties(XHotSpot, YHotSpot, RealOf(pCursorBitmap));
    }
    void STDMETHODCALLTYPE SetCursorPosition(int X, int Y, DWORD Flags) override {
        Note("SetCursorPosition", W(X), W(Y), W(Flags));
        real->SetCursorPosition(X, Y, Flags);
    }
    WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL bShow) override {
        Note("ShowCursor", W(bShow), 0, 0);
        return real->ShowCursor(bShow);
    }
    HRESULT STDMETHODCALLTYPE CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* pPresentationParameters, IDirect3DSwapChain9** pSwapChain) override {
        HRESULT injected;
        if (Hook("CreateAdditionalSwapChain", W(pPresentationParameters), W(pSwapChain), 0, &injected)) return injected;
        SpoilSharedDevice(real);
        return real->CreateAdditionalSwapChain(pPresentationParameters, pSwapChain);
    }
    HRESULT STDMETHODCALLTYPE GetSwapChain(UINT iSwapChain, IDirect3DSwapChain9** pSwapChain) override {
        HRESULT injected;
        if (Hook("GetSwapChain", W(iSwapChain), W(pSwapChain), 0, &injected)) return injected;
        return real->GetSwapChain(iSwapChain, pSwapChain);
    }
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override {
        Note("GetNumberOfSwapChains", 0, 0, 0);
        return real->GetNumberOfSwapChains();
    }
    // A reset made by the driver may change the size or format, so the device no longer matches
    // the record it is shared by. It is marked before the call, and so is given up even when the
    // reset fails.
    HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override {
        HRESULT injected;
        if (Hook("Reset", W(pPresentationParameters), 0, 0, &injected)) return injected;
        SpoilSharedDevice(real);
        return real->Reset(pPresentationParameters);
    }
    HRESULT STDMETHODCALLTYPE Present(const RECT * src_rect, const RECT * dst_rect, HWND dst_window_override, const RGNDATA * dirty_region) override {
        HRESULT injected;
        if (Hook("Present", W(src_rect), W(dst_rect), W(dst_window_override), &injected)) return injected;
        return real->Present(src_rect, dst_rect, dst_window_override, dirty_region);
    }
    // The back buffer is handed out as Direct3D's own surface: locks on it are not guarded, though
    // rectangles in StretchRect and ColorFill are still checked against its size.
    HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT iSwapChain, UINT iBackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface9** ppBackBuffer) override {
        HRESULT injected;
        if (Hook("GetBackBuffer", W(iSwapChain), W(iBackBuffer), W(Type), &injected)) return injected;
        return real->GetBackBuffer(iSwapChain, iBackBuffer, Type, ppBackBuffer);
    }
    HRESULT STDMETHODCALLTYPE GetRasterStatus(UINT iSwapChain, D3DRASTER_STATUS* pRasterStatus) override {
        HRESULT injected;
        if (Hook("GetRasterStatus", W(iSwapChain), W(pRasterStatus), 0, &injected)) return injected;
        return real->GetRasterStatus(iSwapChain, pRasterStatus);
    }
    HRESULT STDMETHODCALLTYPE SetDialogBoxMode(WINBOOL bEnableDialogs) override {
        HRESULT injected;
        if (Hook("SetDialogBoxMode", W(bEnableDialogs), 0, 0, &injected)) return injected;
        SpoilSharedDevice(real);
        return real->SetDialogBoxMode(bEnableDialogs);
    }
    // Logged without injection, since it returns nothing. The ramp is kept by the device beyond
    // this test, hence the mark.
    void STDMETHODCALLTYPE SetGammaRamp(UINT swapchain_idx, DWORD flags, const D3DGAMMARAMP * ramp) override {
        Note("SetGammaRamp", W(swapchain_idx), W(flags), W(ramp));
        SpoilSharedDevice(real);
        real->SetGammaRamp(swapchain_idx, flags, ramp);
    }
    void STDMETHODCALLTYPE GetGammaRamp(UINT iSwapChain, D3DGAMMARAMP* pRamp) override {
        Note("GetGammaRamp", W(iSwapChain), W(pRamp), 0);
        real->GetGammaRamp(iSwapChain, pRamp);
    }
    // The width, height and level count are logged; usage, format and pool are not. In a guarded
    // run the proxy takes over the reference that came with the new texture, and the driver does
    // not see the real pointer.
    HRESULT STDMETHODCALLTYPE CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DTexture9** ppTexture, HANDLE* pSharedHandle) override {
        HRESULT injected;
        if (Hook("CreateTexture", W(Width), W(Height), W(Levels), &injected)) return injected;
        const HRESULT hr = real->CreateTexture(Width, Height, Levels, Usage, Format, Pool, ppTexture, pSharedHandle);
        if (gGuardLocks && SUCCEEDED(hr) && ppTexture != nullptr && *ppTexture != nullptr) {
            *ppTexture = new ProxyTexture(*ppTexture, "texture #" + std::to_string(++gSurfaceSerial));
        }
        return hr;
    }
    // Volume textures get no proxy even in a guarded run, so locks of their levels go straight to
    // Direct3D.
    HRESULT STDMETHODCALLTYPE CreateVolumeTexture(UINT Width, UINT Height, UINT Depth, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DVolumeTexture9** ppVolumeTexture, HANDLE* pSharedHandle) override {
        HRESULT injected;
        if (Hook("CreateVolumeTexture", W(Width), W(Height), W(Depth), &injected)) return injected;
        return real->CreateVolumeTexture(Width, Height, Depth, Levels, Usage, Format, Pool, ppVolumeTexture, pSharedHandle);
    }
    // Logs the edge, the levels and the usage, so the words differ in meaning from those of
    // CreateTexture: the usage is the third word here.
    HRESULT STDMETHODCALLTYPE CreateCubeTexture(UINT EdgeLength, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DCubeTexture9** ppCubeTexture, HANDLE* pSharedHandle) override {
        HRESULT injected;
        if (Hook("CreateCubeTexture", W(EdgeLength), W(Levels), W(Usage), &injected)) return injected;
        const HRESULT hr = real->CreateCubeTexture(EdgeLength, Levels, Usage, Format, Pool, ppCubeTexture, pSharedHandle);
        if (gGuardLocks && SUCCEEDED(hr) && ppCubeTexture != nullptr && *ppCubeTexture != nullptr) {
            *ppCubeTexture = new ProxyCubeTexture(*ppCubeTexture, "cube texture #" + std::to_string(++gSurfaceSerial));
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool, IDirect3DIndexBuffer9** ppIndexBuffer, HANDLE* pSharedHandle) override {
        HRESULT injected;
        if (Hook("CreateIndexBuffer", W(Length), W(Usage), W(Format), &injected)) return injected;
        const HRESULT hr = real->CreateIndexBuffer(Length, Usage, Format, Pool, ppIndexBuffer, pSharedHandle);
        // Index buffers get a proxy only for guarded locks.
        if (gGuardLocks && SUCCEEDED(hr) && *ppIndexBuffer != nullptr) {
            *ppIndexBuffer = new ProxyIndexBuffer(*ppIndexBuffer, Length, Usage, Pool);
        }
        return hr;
    }
    // Render targets stay unwrapped in a guarded run as well. RealOf passes them through unchanged
    // in the calls that take surfaces.
    HRESULT STDMETHODCALLTYPE CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Lockable, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        HRESULT injected;
        if (Hook("CreateRenderTarget", W(Width), W(Height), W(Format), &injected)) return injected;
        return real->CreateRenderTarget(Width, Height, Format, MultiSample, MultisampleQuality, Lockable, ppSurface, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample, DWORD MultisampleQuality, WINBOOL Discard, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        HRESULT injected;
        if (Hook("CreateDepthStencilSurface", W(Width), W(Height), W(Format), &injected)) return injected;
        return real->CreateDepthStencilSurface(Width, Height, Format, MultiSample, MultisampleQuality, Discard, ppSurface, pSharedHandle);
    }
    HRESULT STDMETHODCALLTYPE UpdateSurface(IDirect3DSurface9 * src_surface, const RECT * src_rect, IDirect3DSurface9 * dst_surface, const POINT * dst_point) override {
        HRESULT injected;
        if (Hook("UpdateSurface", W(src_surface), W(src_rect), W(dst_surface), &injected)) return injected;
        if (gGuardLocks && src_surface != nullptr && dst_surface != nullptr) {
            // The copy lands at the point with the source rectangle's size.
            const RECT from = src_rect != nullptr ? *src_rect : WholeRect(src_surface);
            const POINT at = dst_point != nullptr ? *dst_point : POINT{0, 0};
            CheckSurfaceRect("UpdateSurface", "source", src_surface, from, __builtin_return_address(0));
            // The source size is carried over to the target point. A source of (16,16)-(48,32)
            // copied to (8,4) covers (8,4)-(40,20) there, and that is what is compared with the
            // destination's size.
            CheckSurfaceRect("UpdateSurface", "destination", dst_surface,
                             RECT{at.x, at.y, at.x + from.right - from.left, at.y + from.bottom - from.top},
                             __builtin_return_address(0));
        }
        // Runs also after a finding, so the driver sees Direct3D's verdict. Both surfaces may be
        // proxies and are exchanged for the real ones, while the log above has the driver's
        // pointers.
        return real->UpdateSurface(RealOf(src_surface), src_rect, RealOf(dst_surface), dst_point);
    }
    // Both textures are exchanged for the real ones. The log has the driver's pointers, so a test
    // can compare them with the textures it holds.
    HRESULT STDMETHODCALLTYPE UpdateTexture(IDirect3DBaseTexture9* pSourceTexture, IDirect3DBaseTexture9* pDestinationTexture) override {
        HRESULT injected;
        if (Hook("UpdateTexture", W(pSourceTexture), W(pDestinationTexture), 0, &injected)) return injected;
        return real->UpdateTexture(RealOf(pSourceTexture), RealOf(pDestinationTexture));
    }
    HRESULT STDMETHODCALLTYPE GetRenderTargetData(IDirect3DSurface9* pRenderTarget, IDirect3DSurface9* pDestSurface) override {
        HRESULT injected;
        if (Hook("GetRenderTargetData", W(pRenderTarget), W(pDestSurface), 0, &injected)) return injected;
        if (gGuardLocks && pRenderTarget != nullptr && pDestSurface != nullptr) {
            // The destination must be the render target's size.
            const RECT target = WholeRect(pRenderTarget);
            const RECT copy = WholeRect(pDestSurface);
            // The rectangles start at (0,0), so right and bottom are the sizes. A mismatch is
            // recorded and the call still made.
            if (target.right != copy.right || target.bottom != copy.bottom) {
                char text[160];
                std::snprintf(text, sizeof text, "GetRenderTargetData from %s: the render target is %ldx%ld, the destination %ldx%ld",
                              CallSite(__builtin_return_address(0)).c_str(), static_cast<long>(target.right),
                              static_cast<long>(target.bottom), static_cast<long>(copy.right), static_cast<long>(copy.bottom));
                Violation(text);
            }
        }
        return real->GetRenderTargetData(RealOf(pRenderTarget), RealOf(pDestSurface));
    }
    HRESULT STDMETHODCALLTYPE GetFrontBufferData(UINT iSwapChain, IDirect3DSurface9* pDestSurface) override {
        HRESULT injected;
        if (Hook("GetFrontBufferData", W(iSwapChain), W(pDestSurface), 0, &injected)) return injected;
        return real->GetFrontBufferData(iSwapChain, RealOf(pDestSurface));
    }
    HRESULT STDMETHODCALLTYPE StretchRect(IDirect3DSurface9 * src_surface, const RECT * src_rect, IDirect3DSurface9 * dst_surface, const RECT * dst_rect, D3DTEXTUREFILTERTYPE filter) override {
        HRESULT injected;
        if (Hook("StretchRect", W(src_surface), W(src_rect), W(dst_surface), &injected)) return injected;
        // A null rectangle means the whole surface, which cannot reach past itself, so there is
        // nothing to check. CheckSurfaceRect returns at once when guarded locks are off.
        if (src_rect != nullptr) {
            CheckSurfaceRect("StretchRect", "source", src_surface, *src_rect, __builtin_return_address(0));
        }
        if (dst_rect != nullptr) {
            CheckSurfaceRect("StretchRect", "destination", dst_surface, *dst_rect, __builtin_return_address(0));
        }
        return real->StretchRect(RealOf(src_surface), src_rect, RealOf(dst_surface), dst_rect, filter);
    }
    HRESULT STDMETHODCALLTYPE ColorFill(IDirect3DSurface9 * surface, const RECT * rect, D3DCOLOR color) override {
        HRESULT injected;
        if (Hook("ColorFill", W(surface), W(rect), W(color), &injected)) return injected;
        if (rect != nullptr) {
            CheckSurfaceRect("ColorFill", "filled", surface, *rect, __builtin_return_address(0));
        }
        return real->ColorFill(RealOf(surface), rect, color);
    }
    HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DPOOL Pool, IDirect3DSurface9** ppSurface, HANDLE* pSharedHandle) override {
        HRESULT injected;
        if (Hook("CreateOffscreenPlainSurface", W(Width), W(Height), W(Format), &injected)) return injected;
        const HRESULT hr = real->CreateOffscreenPlainSurface(Width, Height, Format, Pool, ppSurface, pSharedHandle);
        // A surface made here stands alone, so its proxy has no owner and deletes itself at the
        // last Release. The description is read from the real surface before the caller's pointer
        // is replaced.
        if (gGuardLocks && SUCCEEDED(hr) && ppSurface != nullptr && *ppSurface != nullptr) {
            D3DSURFACE_DESC desc = {};
            (*ppSurface)->GetDesc(&desc);
            const std::string name = "surface #" + std::to_string(++gSurfaceSerial);
            *ppSurface = new ProxySurface(*ppSurface, SurfaceName(name.c_str(), desc), nullptr);
        }
        return hr;
    }
    // The surface may be a level of a guarded texture, in which case Direct3D has to get the level
    // behind the proxy. Null passes through, as used to switch off a further target.
    HRESULT STDMETHODCALLTYPE SetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9* pRenderTarget) override {
        HRESULT injected;
        if (Hook("SetRenderTarget", W(RenderTargetIndex), W(pRenderTarget), 0, &injected)) return injected;
        return real->SetRenderTarget(RenderTargetIndex, RealOf(pRenderTarget));
    }
    // Gives the real surface. For a level of a guarded texture this is not the address the driver
    // set, so the two cannot be compared directly.
    HRESULT STDMETHODCALLTYPE GetRenderTarget(DWORD RenderTargetIndex, IDirect3DSurface9** ppRenderTarget) override {
        HRESULT injected;
        if (Hook("GetRenderTarget", W(RenderTargetIndex), W(ppRenderTarget), 0, &injected)) return injected;
        return real->GetRenderTarget(RenderTargetIndex, ppRenderTarget);
    }
    HRESULT STDMETHODCALLTYPE SetDepthStencilSurface(IDirect3DSurface9* pNewZStencil) override {
        HRESULT injected;
        if (Hook("SetDepthStencilSurface", W(pNewZStencil), 0, 0, &injected)) return injected;
        return real->SetDepthStencilSurface(RealOf(pNewZStencil));
    }
    HRESULT STDMETHODCALLTYPE GetDepthStencilSurface(IDirect3DSurface9** ppZStencilSurface) override {
        HRESULT injected;
        if (Hook("GetDepthStencilSurface", W(ppZStencilSurface), 0, 0, &injected)) return injected;
        return real->GetDepthStencilSurface(ppZStencilSurface);
    }
    HRESULT STDMETHODCALLTYPE BeginScene() override {
        HRESULT injected;
        if (Hook("BeginScene", 0, 0, 0, &injected)) return injected;
        return real->BeginScene();
    }
    HRESULT STDMETHODCALLTYPE EndScene() override {
        HRESULT injected;
        if (Hook("EndScene", 0, 0, 0, &injected)) return injected;
        return real->EndScene();
    }
    // The count, rectangles and flags fill the three words; colour, depth and stencil values are
    // not in the log and have to be checked by reading pixels.
    HRESULT STDMETHODCALLTYPE Clear(DWORD rect_count, const D3DRECT * rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
        HRESULT injected;
        if (Hook("Clear", W(rect_count), W(rects), W(flags), &injected)) return injected;
        return real->Clear(rect_count, rects, flags, color, z, stencil);
    }
    // Logs the state and the matrix's address. A test that needs the values has to ask the real
    // device, for example through RealDevice.
    HRESULT STDMETHODCALLTYPE SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX * matrix) override {
        HRESULT injected;
        if (Hook("SetTransform", W(state), W(matrix), 0, &injected)) return injected;
        return real->SetTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override {
        HRESULT injected;
        if (Hook("GetTransform", W(State), W(pMatrix), 0, &injected)) return injected;
        return real->GetTransform(State, pMatrix);
    }
    HRESULT STDMETHODCALLTYPE MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX * matrix) override {
        HRESULT injected;
        if (Hook("MultiplyTransform", W(state), W(matrix), 0, &injected)) return injected;
        return real->MultiplyTransform(state, matrix);
    }
    HRESULT STDMETHODCALLTYPE SetViewport(const D3DVIEWPORT9 * viewport) override {
        HRESULT injected;
        if (Hook("SetViewport", W(viewport), 0, 0, &injected)) return injected;
        return real->SetViewport(viewport);
    }
    HRESULT STDMETHODCALLTYPE GetViewport(D3DVIEWPORT9* pViewport) override {
        HRESULT injected;
        if (Hook("GetViewport", W(pViewport), 0, 0, &injected)) return injected;
        return real->GetViewport(pViewport);
    }
    HRESULT STDMETHODCALLTYPE SetMaterial(const D3DMATERIAL9 * material) override {
        HRESULT injected;
        if (Hook("SetMaterial", W(material), 0, 0, &injected)) return injected;
        return real->SetMaterial(material);
    }
    HRESULT STDMETHODCALLTYPE GetMaterial(D3DMATERIAL9* pMaterial) override {
        HRESULT injected;
        if (Hook("GetMaterial", W(pMaterial), 0, 0, &injected)) return injected;
        return real->GetMaterial(pMaterial);
    }
    HRESULT STDMETHODCALLTYPE SetLight(DWORD index, const D3DLIGHT9 * light) override {
        HRESULT injected;
        if (Hook("SetLight", W(index), W(light), 0, &injected)) return injected;
        return real->SetLight(index, light);
    }
    HRESULT STDMETHODCALLTYPE GetLight(DWORD Index, D3DLIGHT9* p1) override {
        HRESULT injected;
        if (Hook("GetLight", W(Index), W(p1), 0, &injected)) return injected;
        return real->GetLight(Index, p1);
    }
    HRESULT STDMETHODCALLTYPE LightEnable(DWORD Index, WINBOOL Enable) override {
        HRESULT injected;
        if (Hook("LightEnable", W(Index), W(Enable), 0, &injected)) return injected;
        return real->LightEnable(Index, Enable);
    }
    HRESULT STDMETHODCALLTYPE GetLightEnable(DWORD Index, WINBOOL* pEnable) override {
        HRESULT injected;
        if (Hook("GetLightEnable", W(Index), W(pEnable), 0, &injected)) return injected;
        return real->GetLightEnable(Index, pEnable);
    }
    HRESULT STDMETHODCALLTYPE SetClipPlane(DWORD index, const float * plane) override {
        HRESULT injected;
        if (Hook("SetClipPlane", W(index), W(plane), 0, &injected)) return injected;
        return real->SetClipPlane(index, plane);
    }
    HRESULT STDMETHODCALLTYPE GetClipPlane(DWORD Index, float* pPlane) override {
        HRESULT injected;
        if (Hook("GetClipPlane", W(Index), W(pPlane), 0, &injected)) return injected;
        return real->GetClipPlane(Index, pPlane);
    }
    // State and value are both logged, so the three-argument Count tells how often one state was
    // set to one value.
    HRESULT STDMETHODCALLTYPE SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override {
        HRESULT injected;
        if (Hook("SetRenderState", W(State), W(Value), 0, &injected)) return injected;
        return real->SetRenderState(State, Value);
    }
    HRESULT STDMETHODCALLTYPE GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override {
        HRESULT injected;
        if (Hook("GetRenderState", W(State), W(pValue), 0, &injected)) return injected;
        return real->GetRenderState(State, pValue);
    }
    HRESULT STDMETHODCALLTYPE CreateStateBlock(D3DSTATEBLOCKTYPE Type, IDirect3DStateBlock9** ppSB) override {
        HRESULT injected;
        if (Hook("CreateStateBlock", W(Type), W(ppSB), 0, &injected)) return injected;
        return real->CreateStateBlock(Type, ppSB);
    }
    HRESULT STDMETHODCALLTYPE BeginStateBlock() override {
        HRESULT injected;
        if (Hook("BeginStateBlock", 0, 0, 0, &injected)) return injected;
        return real->BeginStateBlock();
    }
    HRESULT STDMETHODCALLTYPE EndStateBlock(IDirect3DStateBlock9** ppSB) override {
        HRESULT injected;
        if (Hook("EndStateBlock", W(ppSB), 0, 0, &injected)) return injected;
        return real->EndStateBlock(ppSB);
    }
    HRESULT STDMETHODCALLTYPE SetClipStatus(const D3DCLIPSTATUS9 * clip_status) override {
        HRESULT injected;
        if (Hook("SetClipStatus", W(clip_status), 0, 0, &injected)) return injected;
        return real->SetClipStatus(clip_status);
    }
    HRESULT STDMETHODCALLTYPE GetClipStatus(D3DCLIPSTATUS9* pClipStatus) override {
        HRESULT injected;
        if (Hook("GetClipStatus", W(pClipStatus), 0, 0, &injected)) return injected;
        return real->GetClipStatus(pClipStatus);
    }
    // Returns Direct3D's own texture. In a guarded run it differs from the proxy passed to
    // SetTexture.
    HRESULT STDMETHODCALLTYPE GetTexture(DWORD Stage, IDirect3DBaseTexture9** ppTexture) override {
        HRESULT injected;
        if (Hook("GetTexture", W(Stage), W(ppTexture), 0, &injected)) return injected;
        return real->GetTexture(Stage, ppTexture);
    }
    // The logged word is the driver's pointer, or 0 when the stage is emptied. The real texture
    // goes to the device.
    HRESULT STDMETHODCALLTYPE SetTexture(DWORD Stage, IDirect3DBaseTexture9* pTexture) override {
        HRESULT injected;
        if (Hook("SetTexture", W(Stage), W(pTexture), 0, &injected)) return injected;
        return real->SetTexture(Stage, RealOf(pTexture));
    }
    HRESULT STDMETHODCALLTYPE GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override {
        HRESULT injected;
        if (Hook("GetTextureStageState", W(Stage), W(Type), W(pValue), &injected)) return injected;
        return real->GetTextureStageState(Stage, Type, pValue);
    }
    // The three words are stage, type and value, which is the whole call. SetSamplerState below is
    // logged the same way.
    HRESULT STDMETHODCALLTYPE SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override {
        HRESULT injected;
        if (Hook("SetTextureStageState", W(Stage), W(Type), W(Value), &injected)) return injected;
        return real->SetTextureStageState(Stage, Type, Value);
    }
    HRESULT STDMETHODCALLTYPE GetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD* pValue) override {
        HRESULT injected;
        if (Hook("GetSamplerState", W(Sampler), W(Type), W(pValue), &injected)) return injected;
        return real->GetSamplerState(Sampler, Type, pValue);
    }
    HRESULT STDMETHODCALLTYPE SetSamplerState(DWORD Sampler, D3DSAMPLERSTATETYPE Type, DWORD Value) override {
        HRESULT injected;
        if (Hook("SetSamplerState", W(Sampler), W(Type), W(Value), &injected)) return injected;
        return real->SetSamplerState(Sampler, Type, Value);
    }
    HRESULT STDMETHODCALLTYPE ValidateDevice(DWORD* pNumPasses) override {
        HRESULT injected;
        if (Hook("ValidateDevice", W(pNumPasses), 0, 0, &injected)) return injected;
        return real->ValidateDevice(pNumPasses);
    }
    // Palettes belong to the device and are not returned to a default by a reset, so the device is
    // not passed on to another test.
    HRESULT STDMETHODCALLTYPE SetPaletteEntries(UINT palette_idx, const PALETTEENTRY * entries) override {
        HRESULT injected;
        if (Hook("SetPaletteEntries", W(palette_idx), W(entries), 0, &injected)) return injected;
        SpoilSharedDevice(real);
        return real->SetPaletteEntries(palette_idx, entries);
    }
    HRESULT STDMETHODCALLTYPE GetPaletteEntries(UINT PaletteNumber, PALETTEENTRY* pEntries) override {
        HRESULT injected;
        if (Hook("GetPaletteEntries", W(PaletteNumber), W(pEntries), 0, &injected)) return injected;
        return real->GetPaletteEntries(PaletteNumber, pEntries);
    }
    HRESULT STDMETHODCALLTYPE SetCurrentTexturePalette(UINT PaletteNumber) override {
        HRESULT injected;
        if (Hook("SetCurrentTexturePalette", W(PaletteNumber), 0, 0, &injected)) return injected;
        return real->SetCurrentTexturePalette(PaletteNumber);
    }
    HRESULT STDMETHODCALLTYPE GetCurrentTexturePalette(UINT * PaletteNumber) override {
        HRESULT injected;
        if (Hook("GetCurrentTexturePalette", W(PaletteNumber), 0, 0, &injected)) return injected;
        return real->GetCurrentTexturePalette(PaletteNumber);
    }
    HRESULT STDMETHODCALLTYPE SetScissorRect(const RECT * rect) override {
        HRESULT injected;
        if (Hook("SetScissorRect", W(rect), 0, 0, &injected)) return injected;
        return real->SetScissorRect(rect);
    }
    HRESULT STDMETHODCALLTYPE GetScissorRect(RECT* pRect) override {
        HRESULT injected;
        if (Hook("GetScissorRect", W(pRect), 0, 0, &injected)) return injected;
        return real->GetScissorRect(pRect);
    }
    // Switches the way vertices are processed for the device as a whole, which the next test must
    // not inherit.
    HRESULT STDMETHODCALLTYPE SetSoftwareVertexProcessing(WINBOOL bSoftware) override {
        HRESULT injected;
        if (Hook("SetSoftwareVertexProcessing", W(bSoftware), 0, 0, &injected)) return injected;
        SpoilSharedDevice(real);
        return real->SetSoftwareVertexProcessing(bSoftware);
    }
    WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override {
        Note("GetSoftwareVertexProcessing", 0, 0, 0);
        return real->GetSoftwareVertexProcessing();
    }
    // The float is logged by its bits through the float overload of W, so a test compares with
    // FloatWord of the value it expects.
    HRESULT STDMETHODCALLTYPE SetNPatchMode(float nSegments) override {
        HRESULT injected;
        if (Hook("SetNPatchMode", W(nSegments), 0, 0, &injected)) return injected;
        return real->SetNPatchMode(nSegments);
    }
    float STDMETHODCALLTYPE GetNPatchMode() override {
        Note("GetNPatchMode", 0, 0, 0);
        return real->GetNPatchMode();
    }
    HRESULT STDMETHODCALLTYPE DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override {
        HRESULT injected;
        if (Hook("DrawPrimitive", W(PrimitiveType), W(StartVertex), W(PrimitiveCount), &injected)) return injected;
        return real->DrawPrimitive(PrimitiveType, StartVertex, PrimitiveCount);
    }
    // The log holds the primitive type, base vertex and lowest index. The vertex, start index and
    // primitive counts are forwarded but not recorded.
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitive(D3DPRIMITIVETYPE p0, INT BaseVertexIndex, UINT MinVertexIndex, UINT NumVertices, UINT startIndex, UINT primCount) override {
        HRESULT injected;
        if (Hook("DrawIndexedPrimitive", W(p0), W(BaseVertexIndex), W(MinVertexIndex), &injected)) return injected;
        return real->DrawIndexedPrimitive(p0, BaseVertexIndex, MinVertexIndex, NumVertices, startIndex, primCount);
    }
    // The vertices are read from the caller's memory during the call. Just their address is
    // logged, so the data cannot be looked at afterwards.
    HRESULT STDMETHODCALLTYPE DrawPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT primitive_count, const void * data, UINT stride) override {
        HRESULT injected;
        if (Hook("DrawPrimitiveUP", W(primitive_type), W(primitive_count), W(data), &injected)) return injected;
        return real->DrawPrimitiveUP(primitive_type, primitive_count, data, stride);
    }
    HRESULT STDMETHODCALLTYPE DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE primitive_type, UINT min_vertex_idx, UINT vertex_count, UINT primitive_count, const void * index_data, D3DFORMAT index_format, const void * data, UINT stride) override {
        HRESULT injected;
        if (Hook("DrawIndexedPrimitiveUP", W(primitive_type), W(min_vertex_idx), W(vertex_count), &injected)) return injected;
        return real->DrawIndexedPrimitiveUP(primitive_type, min_vertex_idx, vertex_count, primitive_count, index_data, index_format, data, stride);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexDeclaration(const D3DVERTEXELEMENT9 * elements, IDirect3DVertexDeclaration9 ** declaration) override {
        HRESULT injected;
        if (Hook("CreateVertexDeclaration", W(elements), W(declaration), 0, &injected)) return injected;
        return real->CreateVertexDeclaration(elements, declaration);
    }
    HRESULT STDMETHODCALLTYPE SetVertexDeclaration(IDirect3DVertexDeclaration9* pDecl) override {
        HRESULT injected;
        if (Hook("SetVertexDeclaration", W(pDecl), 0, 0, &injected)) return injected;
        return real->SetVertexDeclaration(pDecl);
    }
    HRESULT STDMETHODCALLTYPE GetVertexDeclaration(IDirect3DVertexDeclaration9** ppDecl) override {
        HRESULT injected;
        if (Hook("GetVertexDeclaration", W(ppDecl), 0, 0, &injected)) return injected;
        return real->GetVertexDeclaration(ppDecl);
    }
    HRESULT STDMETHODCALLTYPE SetFVF(DWORD FVF) override {
        HRESULT injected;
        if (Hook("SetFVF", W(FVF), 0, 0, &injected)) return injected;
        return real->SetFVF(FVF);
    }
    HRESULT STDMETHODCALLTYPE GetFVF(DWORD* pFVF) override {
        HRESULT injected;
        if (Hook("GetFVF", W(pFVF), 0, 0, &injected)) return injected;
        return real->GetFVF(pFVF);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const DWORD * byte_code, IDirect3DVertexShader9 ** shader) override {
        HRESULT injected;
        if (Hook("CreateVertexShader", W(byte_code), W(shader), 0, &injected)) return injected;
        return real->CreateVertexShader(byte_code, shader);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShader(IDirect3DVertexShader9* pShader) override {
        HRESULT injected;
        if (Hook("SetVertexShader", W(pShader), 0, 0, &injected)) return injected;
        return real->SetVertexShader(pShader);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShader(IDirect3DVertexShader9** ppShader) override {
        HRESULT injected;
        if (Hook("GetVertexShader", W(ppShader), 0, 0, &injected)) return injected;
        return real->GetVertexShader(ppShader);
    }
    // Register, address and count are logged, not the constants themselves. The integer, boolean
    // and pixel-shader variants follow the same order.
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantF(UINT reg_idx, const float * data, UINT count) override {
        HRESULT injected;
        if (Hook("SetVertexShaderConstantF", W(reg_idx), W(data), W(count), &injected)) return injected;
        return real->SetVertexShaderConstantF(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override {
        HRESULT injected;
        if (Hook("GetVertexShaderConstantF", W(StartRegister), W(pConstantData), W(Vector4fCount), &injected)) return injected;
        return real->GetVertexShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantI(UINT reg_idx, const int * data, UINT count) override {
        HRESULT injected;
        if (Hook("SetVertexShaderConstantI", W(reg_idx), W(data), W(count), &injected)) return injected;
        return real->SetVertexShaderConstantI(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override {
        HRESULT injected;
        if (Hook("GetVertexShaderConstantI", W(StartRegister), W(pConstantData), W(Vector4iCount), &injected)) return injected;
        return real->GetVertexShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT STDMETHODCALLTYPE SetVertexShaderConstantB(UINT reg_idx, const WINBOOL * data, UINT count) override {
        HRESULT injected;
        if (Hook("SetVertexShaderConstantB", W(reg_idx), W(data), W(count), &injected)) return injected;
        return real->SetVertexShaderConstantB(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetVertexShaderConstantB(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) override {
        HRESULT injected;
        if (Hook("GetVertexShaderConstantB", W(StartRegister), W(pConstantData), W(BoolCount), &injected)) return injected;
        return real->GetVertexShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    HRESULT STDMETHODCALLTYPE SetStreamSourceFreq(UINT StreamNumber, UINT Divider) override {
        HRESULT injected;
        if (Hook("SetStreamSourceFreq", W(StreamNumber), W(Divider), 0, &injected)) return injected;
        return real->SetStreamSourceFreq(StreamNumber, Divider);
    }
    HRESULT STDMETHODCALLTYPE GetStreamSourceFreq(UINT StreamNumber, UINT* Divider) override {
        HRESULT injected;
        if (Hook("GetStreamSourceFreq", W(StreamNumber), W(Divider), 0, &injected)) return injected;
        return real->GetStreamSourceFreq(StreamNumber, Divider);
    }
    // In a guarded run the driver holds an index-buffer proxy, which is unwrapped here. Otherwise
    // the pointer is Direct3D's own already and Unwrap returns it unchanged.
    HRESULT STDMETHODCALLTYPE SetIndices(IDirect3DIndexBuffer9* pIndexData) override {
        HRESULT injected;
        if (Hook("SetIndices", W(pIndexData), 0, 0, &injected)) return injected;
        return real->SetIndices(Unwrap(pIndexData));
    }
    // Gives the real index buffer, as GetStreamSource does for vertex buffers.
    HRESULT STDMETHODCALLTYPE GetIndices(IDirect3DIndexBuffer9** ppIndexData) override {
        HRESULT injected;
        if (Hook("GetIndices", W(ppIndexData), 0, 0, &injected)) return injected;
        return real->GetIndices(ppIndexData);
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const DWORD * byte_code, IDirect3DPixelShader9 ** shader) override {
        HRESULT injected;
        if (Hook("CreatePixelShader", W(byte_code), W(shader), 0, &injected)) return injected;
        return real->CreatePixelShader(byte_code, shader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShader(IDirect3DPixelShader9* pShader) override {
        HRESULT injected;
        if (Hook("SetPixelShader", W(pShader), 0, 0, &injected)) return injected;
        return real->SetPixelShader(pShader);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShader(IDirect3DPixelShader9** ppShader) override {
        HRESULT injected;
        if (Hook("GetPixelShader", W(ppShader), 0, 0, &injected)) return injected;
        return real->GetPixelShader(ppShader);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantF(UINT reg_idx, const float * data, UINT count) override {
        HRESULT injected;
        if (Hook("SetPixelShaderConstantF", W(reg_idx), W(data), W(count), &injected)) return injected;
        return real->SetPixelShaderConstantF(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantF(UINT StartRegister, float* pConstantData, UINT Vector4fCount) override {
        HRESULT injected;
        if (Hook("GetPixelShaderConstantF", W(StartRegister), W(pConstantData), W(Vector4fCount), &injected)) return injected;
        return real->GetPixelShaderConstantF(StartRegister, pConstantData, Vector4fCount);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantI(UINT reg_idx, const int * data, UINT count) override {
        HRESULT injected;
        if (Hook("SetPixelShaderConstantI", W(reg_idx), W(data), W(count), &injected)) return injected;
        return real->SetPixelShaderConstantI(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantI(UINT StartRegister, int* pConstantData, UINT Vector4iCount) override {
        HRESULT injected;
        if (Hook("GetPixelShaderConstantI", W(StartRegister), W(pConstantData), W(Vector4iCount), &injected)) return injected;
        return real->GetPixelShaderConstantI(StartRegister, pConstantData, Vector4iCount);
    }
    HRESULT STDMETHODCALLTYPE SetPixelShaderConstantB(UINT reg_idx, const WINBOOL * data, UINT count) override {
        HRESULT injected;
        if (Hook("SetPixelShaderConstantB", W(reg_idx), W(data), W(count), &injected)) return injected;
        return real->SetPixelShaderConstantB(reg_idx, data, count);
    }
    HRESULT STDMETHODCALLTYPE GetPixelShaderConstantB(UINT StartRegister, WINBOOL* pConstantData, UINT BoolCount) override {
        HRESULT injected;
        if (Hook("GetPixelShaderConstantB", W(StartRegister), W(pConstantData), W(BoolCount), &injected)) return injected;
        return real->GetPixelShaderConstantB(StartRegister, pConstantData, BoolCount);
    }
    HRESULT STDMETHODCALLTYPE DrawRectPatch(UINT handle, const float * segment_count, const D3DRECTPATCH_INFO * patch_info) override {
        HRESULT injected;
        if (Hook("DrawRectPatch", W(handle), W(segment_count), W(patch_info), &injected)) return injected;
        return real->DrawRectPatch(handle, segment_count, patch_info);
    }
    HRESULT STDMETHODCALLTYPE DrawTriPatch(UINT handle, const float * segment_count, const D3DTRIPATCH_INFO * patch_info) override {
        HRESULT injected;
        if (Hook("DrawTriPatch", W(handle), W(segment_count), W(patch_info), &injected)) return injected;
        return real->DrawTriPatch(handle, segment_count, patch_info);
    }
    HRESULT STDMETHODCALLTYPE DeletePatch(UINT Handle) override {
        HRESULT injected;
        if (Hook("DeletePatch", W(Handle), 0, 0, &injected)) return injected;
        return real->DeletePatch(Handle);
    }
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE Type, IDirect3DQuery9** ppQuery) override {
        HRESULT injected;
        if (Hook("CreateQuery", W(Type), W(ppQuery), 0, &injected)) return injected;
        return real->CreateQuery(Type, ppQuery);
    }
};

// The program's one real Direct3D object. Making it costs Wine most of half
// a second (it sets up the adapter behind it), several times what a window
// and a device cost, and every driver test opens the engine: the proxies make
// it once and hand it to every proxy Direct3D object after that. It keeps no
// state between tests that the driver sees (each test still makes its own
// window and device); the reference held here is given back when the last
// test has run.
IDirect3D9 *gSharedDirect3D = nullptr;

class SharedDirect3DEnvironment final : public ::testing::Environment {
public:
    // Googletest tears environments down in the reverse order of registration, so the
    // guarded-locks report, registered later, has been made by the time this reference goes.
    void TearDown() override {
        if (gSharedDirect3D != nullptr) {
            gSharedDirect3D->Release();
            gSharedDirect3D = nullptr;
        }
    }
};

::testing::Environment *const kSharedDirect3DEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedDirect3DEnvironment);

// With RZ_GUARDED_LOCKS set, the whole program runs on the proxies with
// guarded locks: they are in place before the first test, and at the end
// what they found fails the program.
class GuardedLocksEnvironment final : public ::testing::Environment {
public:
    // InstallProxies switches the log on, so it has to be switched off after that call and not
    // before.
    void SetUp() override {
        if (GuardedByEnvironment()) {
            InstallProxies();
            gKeepLog = false;
        }
    }
    void TearDown() override {
        if (!GuardedByEnvironment()) {
            return;
        }
        // Collected before the summary is printed, because the sweep in LockViolations may add
        // findings for blocks written late.
        const std::vector<std::string> found = LockViolations();
        std::printf("guarded locks for the whole program: %ld surface locks guarded, %ld of unknown formats not; "
                    "%zu findings\n",
                    gSurfaceLocks, gUnguardedSurfaceLocks, found.size());
        std::string text;
        // Twenty lines are enough to place a fault, and the failure message gives the total beside
        // them.
        for (std::size_t i = 0; i < found.size() && i < 20; ++i) {
            text += "\n  " + found[i];
        }
        if (!found.empty()) {
            // A failure raised in an environment's TearDown makes the whole run fail, even when
            // each test passed.
            ADD_FAILURE() << found.size() << " bad locks:" << text;
        }
    }
};

::testing::Environment *const kGuardedLocksEnvironment =
    ::testing::AddGlobalTestEnvironment(new GuardedLocksEnvironment);

// Counts the references handed out through it, so it goes away with the
// driver's last Release while the real object lives on for the next test.
// Release answers the real count less the program's own reference: what an
// unshared object would answer.
class ProxyDirect3D final : public IDirect3D9 {
public:
    // Takes over one reference to the shared object; CreateProxy adds it just before.
    explicit ProxyDirect3D(IDirect3D9 *object) : real(object) {}
    IDirect3D9 *real;
    ULONG refs = 1;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override {
        return real->QueryInterface(riid, object);
    }
    // The count here decides when the proxy ends, and the answer leaves out the program's own
    // reference: two proxy references give 3 in the real object and 2 to the caller.
    ULONG STDMETHODCALLTYPE AddRef() override {
        refs++;
        return real->AddRef() - 1;
    }
    ULONG STDMETHODCALLTYPE Release() override {
        // Named with a "D3D." prefix so that it is not counted together with the device's
        // "Release".
        Note("D3D.Release", 0, 0, 0);
        const ULONG left = real->Release() - 1;
        if (--refs == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void *initialize) override {
        return real->RegisterSoftwareDevice(initialize);
    }
    UINT STDMETHODCALLTYPE GetAdapterCount() override {
        Note("GetAdapterCount", 0, 0, 0);
        // A negative value means no override. Zero is a valid injection and plays a machine
        // without an adapter.
        return gInject.adapterCount >= 0 ? static_cast<UINT>(gInject.adapterCount) : real->GetAdapterCount();
    }
    HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9 *id) override {
        HRESULT injected;
        if (Hook("GetAdapterIdentifier", W(adapter), W(flags), W(id), &injected)) return injected;
        return real->GetAdapterIdentifier(adapter, flags, id);
    }
    UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        Note("GetAdapterModeCount", W(adapter), W(format), 0);
        // With the override on, a format without an entry has no modes, and Direct3D is not asked.
        // EnumAdapterModes follows the same table, so the count and the list agree.
        if (gInject.overrideModes) {
            auto modes = gInject.modes.find(format);
            return modes != gInject.modes.end() ? static_cast<UINT>(modes->second.size()) : 0;
        }
        return real->GetAdapterModeCount(adapter, format);
    }
    HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index,
                                               D3DDISPLAYMODE *mode) override {
        HRESULT injected;
        if (Hook("EnumAdapterModes", W(adapter), W(format), W(index), &injected)) return injected;
        if (gInject.overrideModes) {
            auto modes = gInject.modes.find(format);
            // The same error Direct3D gives for an index past the last mode, so a loop that
            // enumerates until failure ends as usual.
            if (modes == gInject.modes.end() || index >= modes->second.size()) return D3DERR_INVALIDCALL;
            *mode = modes->second[index];
            return D3D_OK;
        }
        return real->EnumAdapterModes(adapter, format, index, mode);
    }
    HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE *mode) override {
        HRESULT injected;
        if (Hook("GetAdapterDisplayMode", W(adapter), 0, 0, &injected)) return injected;
        // The injected failure was tried first, so a test can still make this call fail while a
        // display mode is set.
        if (gInject.overrideDisplay) {
            *mode = gInject.display;
            return D3D_OK;
        }
        return real->GetAdapterDisplayMode(adapter, mode);
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT backBuffer,
                                              WINBOOL windowed) override {
        HRESULT injected;
        if (Hook("CheckDeviceType", W(display), W(backBuffer), W(windowed), &injected)) return injected;
        // Direct3D is asked even when a test decides the answer, since the injected function
        // receives the real result and may pass it on for the formats it does not care about.
        const HRESULT hr = real->CheckDeviceType(adapter, type, display, backBuffer, windowed);
        return gInject.checkType ? gInject.checkType(hr, display, backBuffer, windowed) : hr;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                                D3DRESOURCETYPE resource, D3DFORMAT format) override {
        HRESULT injected;
        if (Hook("CheckDeviceFormat", W(usage), W(resource), W(format), &injected)) return injected;
        const HRESULT hr = real->CheckDeviceFormat(adapter, type, adapterFormat, usage, resource, format);
        return gInject.checkFormat ? gInject.checkFormat(hr, adapterFormat, usage, resource, format) : hr;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format,
                                                         WINBOOL windowed, D3DMULTISAMPLE_TYPE samples,
                                                         DWORD *levels) override {
        HRESULT injected;
        if (Hook("CheckDeviceMultiSampleType", W(format), W(windowed), W(samples), &injected)) return injected;
        return real->CheckDeviceMultiSampleType(adapter, type, format, windowed, samples, levels);
    }
    HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                                     D3DFORMAT target, D3DFORMAT depth) override {
        HRESULT injected;
        if (Hook("CheckDepthStencilMatch", W(adapterFormat), W(target), W(depth), &injected)) return injected;
        const HRESULT hr = real->CheckDepthStencilMatch(adapter, type, adapterFormat, target, depth);
        return gInject.checkDepthMatch ? gInject.checkDepthMatch(hr, adapterFormat, target, depth) : hr;
    }
    HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type, D3DFORMAT source,
                                                          D3DFORMAT target) override {
        HRESULT injected;
        if (Hook("CheckDeviceFormatConversion", W(source), W(target), 0, &injected)) return injected;
        return real->CheckDeviceFormatConversion(adapter, type, source, target);
    }
    HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9 *caps) override {
        HRESULT injected;
        // Has its own name apart from the device's GetDeviceCaps, so the two can be failed
        // separately. The same caps function edits both, which keeps the answers before and after
        // device creation in line.
        if (Hook("D3D.GetDeviceCaps", W(adapter), W(type), 0, &injected)) return injected;
        const HRESULT hr = real->GetDeviceCaps(adapter, type, caps);
        if (SUCCEEDED(hr) && gInject.caps) gInject.caps(*caps);
        return hr;
    }
    HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) override { return real->GetAdapterMonitor(adapter); }
    HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD flags,
                                           D3DPRESENT_PARAMETERS *present, IDirect3DDevice9 **device) override {
        HRESULT injected;
        if (Hook("CreateDevice", W(adapter), W(window), W(flags), &injected)) return injected;
        IDirect3DDevice9 *created = nullptr;
        // May return the kept device instead of a new one. The driver cannot tell, as it gets a
        // fresh proxy in either case, and the log shows one CreateDevice.
        const HRESULT hr = TakeDevice(real, adapter, type, window, flags, present, &created);
        *device = SUCCEEDED(hr) && created != nullptr ? new ProxyDevice(created) : nullptr;
        return hr;
    }
};

// Stands in for Direct3DCreate9. The version reaches Direct3D on the first successful creation;
// later calls log theirs and get the object that exists.
IDirect3D9 *CreateProxy(UINT sdkVersion) {
    Note("Direct3DCreate9", sdkVersion, 0, 0);
    if (gSharedDirect3D == nullptr) {
        gSharedDirect3D = RzD3D9CreateInTurn(sdkVersion);
        // The failure is not remembered, so the next call tries again.
        if (gSharedDirect3D == nullptr) {
            return nullptr;
        }
    }
    // One reference for the proxy, beside the program's own, which keeps the real object alive
    // when the driver lets go.
    gSharedDirect3D->AddRef();
    return new ProxyDirect3D(gSharedDirect3D);
}

}  // namespace

// Adds the comparison's result as 0 or 1. Calls that were made to fail by injection are included,
// as they are logged before the failure is looked up.
long ProxyLog::Count(const std::string &name) const {
    long n = 0;
    for (const Call &call : calls) {
        n += call.name == name;
    }
    return n;
}

// Matches the first logged word as well. For a pointer, a float or a negative number the caller
// has to pass the word in the form W gives it.
long ProxyLog::Count(const std::string &name, std::uintptr_t a) const {
    long n = 0;
    for (const Call &call : calls) {
        n += call.name == name && call.a == a;
    }
    return n;
}

long ProxyLog::Count(const std::string &name, std::uintptr_t a, std::uintptr_t b) const {
    long n = 0;
    for (const Call &call : calls) {
        n += call.name == name && call.a == a && call.b == b;
    }
    return n;
}

// Copies the matching calls in the order they were made, so the result stays usable after the log
// is cleared or grows.
std::vector<Call> ProxyLog::Calls(const std::string &name) const {
    std::vector<Call> found;
    for (const Call &call : calls) {
        if (call.name == name) {
            found.push_back(call);
        }
    }
    return found;
}

ProxyLog &Log() { return gLog; }
Direct3DInjection &Inject() { return gInject; }

void InstallProxies() {
    // Assigned in place so that references handed out by Log and Inject stay valid and now show
    // the empty state.
    gLog = ProxyLog();
    gInject = Direct3DInjection();
    gKeepLog = true;
    // Returns to the program's setting, so a test that wants guarded locks calls SetGuardedLocks
    // after this, and before it opens the engine.
    gGuardLocks = GuardedByEnvironment();
    // In a guarded run the findings have to survive until the environment's TearDown, whichever
    // tests install the proxies in between.
    if (!GuardedByEnvironment()) {
        gViolations.clear();
        gViolationsDropped = 0;
    }
    // Takes effect for Direct3D objects created from now on; one that the driver holds already is
    // not replaced.
    RzD3D9SetCreateFunc(CreateProxy);
}

void RemoveProxies() {
    if (GuardedByEnvironment()) {
        // Back to the program's own guarded proxies, without a log.
        gLog = ProxyLog();
        gInject = Direct3DInjection();
        gKeepLog = false;
        gGuardLocks = true;
        RzD3D9SetCreateFunc(CreateProxy);
        return;
    }
    // The log, the injections and the findings are left as they are, so a test can still read them
    // after the proxies are gone.
    RzD3D9SetCreateFunc(nullptr);
}

bool GuardedByEnvironment() {
    // Unset, empty and "0" mean off, and other text means on, so "1" and "yes" both switch it on.
    const char *value = std::getenv("RZ_GUARDED_LOCKS");
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// Affects the objects created afterwards and the rectangle checks at once. Buffers and textures
// that exist keep the way of locking they were made with.
void SetGuardedLocks(bool on) { gGuardLocks = on; }

// Lets a test that provokes bad locks take its own findings out, so that they do not fail a
// guarded run. The caller notes the length of the list beforehand and passes it as the start.
std::vector<std::string> TakeLockViolations(std::size_t since) {
    std::vector<std::string> found = LockViolations();
    // The closing line with the count is not a finding and has no place in the stored list, so it
    // is removed before positions are compared.
    if (gViolationsDropped > 0) {
        found.pop_back();  // the count of the dropped ones stays in the list
    }
    if (since >= found.size()) {
        return {};
    }
    std::vector<std::string> taken(found.begin() + static_cast<std::ptrdiff_t>(since), found.end());
    // Cuts off what was taken and keeps the earlier findings. With 3 noted before and 5 now, the
    // last two are returned and 3 stay.
    if (since < gViolations.size()) {
        gViolations.resize(since);
    }
    return taken;
}

long GuardedSurfaceLocks() { return gSurfaceLocks; }
long UnguardedSurfaceLocks() { return gUnguardedSurfaceLocks; }

std::vector<std::string> LockViolations() {
    // Comes before the copy, so late writes that no Lock or Release has noticed yet are in the
    // result.
    SweepKeptBlocks();
    std::vector<std::string> found = gViolations;
    if (gViolationsDropped > 0) {
        found.push_back("and " + std::to_string(gViolationsDropped) + " more");
    }
    return found;
}

void SetShareableWindow(HWND window) {
    // Naming the same window again keeps the device. A different one, or null, gives up the device
    // first, as it is bound to the old window.
    if (window != gShareableWindow) {
        DropSharedDevice();
        gShareableWindow = window;
    }
}

bool HoldsSharedDevice() { return gShared.device != nullptr; }

// For reading states without leaving a trace in the log. No reference is added, so the pointer
// must not be released or kept beyond the driver's device.
IDirect3DDevice9 *RealDevice() { return gDevice != nullptr ? gDevice->real : nullptr; }

IDirect3DVertexBuffer9 *RealBuffer(IDirect3DVertexBuffer9 *buffer) { return Unwrap(buffer); }

std::uintptr_t FloatWord(float value) {
    std::uint32_t bits;
    // Copied through memory because reading the float through an integer pointer is undefined in
    // C++. The 32 bits are widened with zeros, so the upper half is clear in a 64-bit build.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

}  // namespace rzd3d9test
