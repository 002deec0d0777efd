/*
 * Turns the "CSystemCommands" entries of a packet into engine objects and their state, and takes
 * those objects down again. Creation looks up the attached id, copies the resource, records the
 * owner, supplies a frame where one is lacking and then inserts the copy into CurrentWorld; matrix
 * and flags are applied by a separate walk over the same packet. Owner, flag word and world
 * reference sit in extension memory inside the engine objects and are found by offset, so
 * AttachFrameworkExtensions has to come before the first such object. Teardown undoes the frame,
 * clump and world links before the object itself is deleted.
 */
#include "systemcommands.h"

#include <cstdio>
#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "baworld.h"
#include "baworobj.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "appshell.h"
#include "frameloop.h"
#include "message.h"
#include "plcore/bamatrix.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"
#include "fwlog.h"
#include "resourcelist.h"

namespace {

const char kSection[] = "CSystemCommands";

// The ids serve both to register an extension and to look up its offset. The two atomic ids share
// one registry and so must differ from each other.
const RzInt32 kGeometryWorldId = 2045;
const RzInt32 kAtomicFlagsId = 2046;
const RzInt32 kAtomicOwnerId = 2047;

// Offsets are looked up on every use, not kept: the engine empties its
// registries when it shuts down, and an offset kept from an earlier start
// would point past the objects of a later one that did not attach them.
RzInt32 AtomicFlagsOffset() { return RzExtensionRegistryOffset(RzDrawableAtomicRegistry(), kAtomicFlagsId); }
// Callers take a negative offset to mean "not registered" and then neither read nor write.
RzInt32 AtomicOwnerOffset() { return RzExtensionRegistryOffset(RzDrawableAtomicRegistry(), kAtomicOwnerId); }
RzInt32 GeometryWorldOffset() { return RzExtensionRegistryOffset(RzPolyGeometryRegistry(), kGeometryWorldId); }

// Extension data of a const object, read only.
template <typename T> T ReadExtension(const void *object, RzInt32 offset) {
    // A byte copy reads the value without casting away const and without assuming alignment at the
    // offset.
    T value;
    std::memcpy(&value, static_cast<const RzUInt8 *>(object) + offset, sizeof value);
    return value;
}

// An atomic that no command 2 reaches therefore has its framework flag on.
void *AtomicFlagsConstruct(void *object, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(object, offset, std::uint32_t) = 1;
    return object;
}

// A copied atomic takes over the flag word of its source instead of going back to 1.
void *AtomicFlagsCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(dst, offset, std::uint32_t) = ReadExtension<std::uint32_t>(src, offset);
    return dst;
}

// The owner and the world reference: one pointer each, null at creation.
void *PointerConstruct(void *object, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(object, offset, void *) = nullptr;
    return object;
}

// Only the pointer is copied, so the copy names the same owner or world slot as its source until
// someone sets another.
void *PointerCopy(void *dst, const void *src, RzInt32 offset, RzInt32) {
    *RZ_EXT_DATA(dst, offset, void *) = ReadExtension<void *>(src, offset);
    return dst;
}

// The pointers held in the extensions are borrowed, so the end of an object frees nothing here.
void *NothingToDestroy(void *object, RzInt32, RzInt32) { return object; }

// The data pointer is the owner itself, not the address of a variable holding it; null clears the
// owner.
RzDrawableAtomic *OwnerOfEach(RzDrawableAtomic *atomic, void *owner) {
    SetAtomicOwner(atomic, static_cast<CCommandHandler *>(owner));
    return atomic;
}

// The data pointer is used only as a truth value, non-null for on. Callers pass the clump because
// it is a non-null pointer at hand; it is not dereferenced.
RzDrawableAtomic *FrameworkFlagOfEach(RzDrawableAtomic *atomic, void *data) {
    SetAtomicFrameworkFlag(atomic, data != nullptr);
    return atomic;
}

const RzMemoryHint kLocalizedTextHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, 0);

RzDrawableAtomic *CollisionFlag(RzDrawableAtomic *atomic, void *data) {
    SetAtomicCollisionFlag(atomic, data != nullptr);
    return atomic;
}

RzDrawableAtomic *RenderFlag(RzDrawableAtomic *atomic, void *data) {
    SetAtomicRenderFlag(atomic, data != nullptr);
    return atomic;
}

// The first atomic goes to slot 0 and each later one overwrites slot 1, so two slots are enough
// for a clump of any size. With atomics a, b, c the result is {a, c}; with a alone it is {a,
// null}. A non-null slot 1 thus means "more than one". Both slots must be null at the start.
RzDrawableAtomic *CountAtomic(RzDrawableAtomic *atomic, void *data) {
    RzDrawableAtomic **slot = static_cast<RzDrawableAtomic **>(data);
    slot[slot[0] ? 1 : 0] = atomic;
    return atomic;
}

RzFrame *NewIdentityFrame() { return RzFrameNew(); }

// The resource id the game gives its pause menu's text, read as "pausemenu".
const char kPauseMenuId[] = "{F8541921-0A21-4C5E-92BA-58DB90B0EBBD}";

// LanguageIndex indexes this table, and the range test in ReadLocalizedFile repeats its length of
// five, so the two must change together.
const char *const kLanguageFolders[] = {"english", "french", "german", "italian", "spanish"};
// Listed in search order; each subfolder brings its own trailing slash because the path format
// adds none.
const char *const kTextFolders[] = {"", "objectives/", "textxbox/"};

// Ample for any accepted name: "pc/" 3, "italian" 7, " text/" 6, "objectives/" 11, name 255 and
// ".txt" 4 make 286 characters, plus the NUL.
const std::size_t kPathSize = 1024;
// Longest text name taken from level data: one file name.
const std::size_t kTextNameMax = 255;

// A name that stays a file name inside the language folders: not empty, not
// too long, no path separator, drive colon or "..".
bool SafeTextName(const char *name) {
    // A null name counts as length 0, and the length test comes first, so the searches after it
    // never see null. The ".." test looks anywhere in the name: "a..b" is refused as well.
    const std::size_t n = name ? std::strlen(name) : 0;
    return n != 0 && n <= kTextNameMax && !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}

// The whole file in an engine block with a NUL after it, or null.
char *ReadWholeTextFile(const char *path) {
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, path);
    if (!stream) {
        return nullptr;
    }
    const RzUInt32 size = RzByteStreamAvailable(stream);
    char *text = nullptr;
    if (size != RZ_STREAM_UNKNOWN_SIZE) {
        // The extra byte is for the NUL. The size is widened before the addition, so the sum is
        // formed in size_t.
        text = static_cast<char *>(RzMalloc(static_cast<std::size_t>(size) + 1, kLocalizedTextHint));
        // An empty file skips the read and gives a one-byte block holding "", which callers can
        // tell from the null of a failure. A short read frees the block, so no partial text gets
        // out.
        if (text && size && !RzByteStreamReadRequired(stream, text, size)) {
            RzEngineFree(text);
            text = nullptr;
        }
        if (text) {
            text[size] = '\0';
        }
    }
    // Reached on success and failure alike once the stream is open.
    RzByteStreamClose(stream, nullptr);
    return text;
}

// The first of the language's three text folders holding the file, read
// whole; null when none does.
char *ReadLocalizedFile(const char *name, const char *extension) {
    if (!SafeTextName(name)) {
        return nullptr;
    }
    // An index outside 0 to 4 falls back to English, so the table is never read out of bounds.
    const std::int32_t language = LanguageIndex >= 0 && LanguageIndex < 5 ? LanguageIndex : 0;
    for (const char *folder : kTextFolders) {
        char path[kPathSize];
        const int n = std::snprintf(path, sizeof path, "pc/%s text/%s%s%s", kLanguageFolders[language], folder,
                                    name, extension);
        // snprintf returns the length it wanted to write; a value of the buffer size or more means
        // the path was cut, and a cut path could name a different file.
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof path) {
            continue;
        }
        // A file that opens but cannot be read whole counts as absent, and the search goes on to
        // the next folder.
        if (char *text = ReadWholeTextFile(path)) {
            return text;
        }
    }
    return nullptr;
}

// Reads the int32 value of a flag command; false when the entry is short.
bool FlagValue(const CCommandEntry &entry, bool *on) {
    // On a short entry *on is left alone, so callers act only when the result is true. Any
    // non-zero value means on.
    std::int32_t value;
    if (!entry.GetInt32(&value)) {
        return false;
    }
    *on = value != 0;
    return true;
}

// Does no null test of its own: it is used only through ApplySystemCommandsToClump, which has
// already ruled out a null clump.
void SetClumpFrameworkFlag(RzClumpModel *clump, bool on) {
    RzClumpModelEachAtomic(clump, FrameworkFlagOfEach, on ? clump : nullptr);
}

// The placement and flag commands in packet order on one object: the matrix
// goes to its frame, the flags through its own setters (hidden clears what
// makes it drawn). The attach command is the create helpers' business.
template <typename T>
void ApplySystemCommands(T *object, RzFrame *frame, const CCommandPacket &packet, void (*setCollision)(T *, bool),
                         void (*setFrameworkFlag)(T *, bool), void (*setVisible)(T *, bool)) {
    // Each entry takes effect as it is met, so when a command occurs twice the later one stands.
    for (CCommandPacketReader r(packet, kSection); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        bool on = false;
        switch (e.GetCommand()) {
        case SYSTEM_MATRIX: SetFrameMatrixFromCommand(frame, e); break;
        case SYSTEM_COLLISION_FLAG:
            if (FlagValue(e, &on)) {
                setCollision(object, on);
            }
            break;
        case SYSTEM_FRAMEWORK_FLAG:
            if (FlagValue(e, &on)) {
                setFrameworkFlag(object, on);
            }
            break;
        case SYSTEM_HIDDEN:
            if (FlagValue(e, &on)) {
                // The sense is inverted: a value of 1 calls the setter with false and clears the
                // render flag, 0 sets it.
                setVisible(object, !on);
            }
            break;
        default: break;
        }
    }
}

} // namespace

const char *GetAttachedResourceId(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, kSection); !r.AtEnd(); r.Next()) {
        // The first attach entry decides, even if its string comes back null; later attach entries
        // are not tried.
        if (r.GetEntry().GetCommand() == SYSTEM_ATTACH_RESOURCE) {
            return r.GetEntry().GetString();
        }
    }
    return nullptr;
}

char *LoadLocalizedTextFile(const char *name) { return ReadLocalizedFile(name, ""); }

void *GetAttachedResourceOfType(const CCommandPacket &packet, const char *type, bool *callerOwns) {
    // Cleared before anything can return, so each exit other than the localized text reports "not
    // owned".
    if (callerOwns) {
        *callerOwns = false;
    }
    if (!type) {
        return nullptr;
    }
    // Unlike GetAttachedResourceId, this walks past entries that are not loaded or have another
    // type. A packet attaching a clump and then a text gives the text when asked for
    // "rzID_TEXTFILE".
    for (CCommandPacketReader r(packet, kSection); !r.AtEnd(); r.Next()) {
        if (r.GetEntry().GetCommand() != SYSTEM_ATTACH_RESOURCE) {
            continue;
        }
        const char *id = r.GetEntry().GetString();
        const char *foundType = nullptr;
        const char *name = nullptr;
        void *data = FindResourceById(id, &foundType, nullptr, &name);
        if (!data) {
            // The id may be null here, and passing null to %s would be undefined.
            LogPrintf(LOG_WARNING, "attached resource \"%s\" is not loaded", id ? id : "");
        }
        // Replaces whatever name the lookup gave, so the file searched for below is
        // "pausemenu.txt".
        if (id && std::strcmp(id, kPauseMenuId) == 0) {
            name = "pausemenu";
        }
        if (!data || !foundType || std::strcmp(foundType, type) != 0) {
            continue;
        }
        // Without callerOwns the caller could not learn that it has a block to free, so the
        // language folders are not searched at all.
        if (callerOwns && name && std::strcmp(type, "rzID_TEXTFILE") == 0) {
            if (char *text = ReadLocalizedFile(name, ".txt")) {
                *callerOwns = true;
                return text;
            }
        }
        // When no folder supplied a text, this is the resource's own data with *callerOwns still
        // false; the caller must not free it.
        return data;
    }
    return nullptr;
}

void SetFrameMatrixFromCommand(RzFrame *frame, const CCommandEntry &entry) {
    // 64 bytes are four rows of 16, the furthest the reads below can reach.
    if (!frame || entry.GetDataSize() < 64) {
        return;
    }
    const std::uint8_t *d = entry.GetData();
    // This points at the frame's own matrix, so the writes below change the frame directly.
    RzAffineMatrix *m = RzFrameModellingMatrix(frame);
    RzV3d *rows[4] = {&m->right, &m->up, &m->at, &m->pos};
    for (int row = 0; row < 4; ++row) {
        // Each row starts 16 bytes after the last: pos, row 3, is read at offsets 48, 52 and 56.
        // The word at 60, like the fourth word of each row, is skipped.
        rows[row]->x = RzLoadLEReal(d + 16 * row);
        rows[row]->y = RzLoadLEReal(d + 16 * row + 4);
        rows[row]->z = RzLoadLEReal(d + 16 * row + 8);
    }
    // The flags still describe the previous matrix, since the words that might carry new ones were
    // skipped; they are worked out again from the new rows.
    RzAffineMatrixClassify(m, nullptr);
    // The matrix was written through a pointer, so the frame has to be told, or matrices derived
    // from it would stay old.
    RzFrameMarkDirty(frame);
}

void SetAtomicCollisionFlag(RzDrawableAtomic *atomic, bool on) {
    if (atomic) {
        // The other bits of the flag byte are kept. The operators promote to int, hence the cast
        // back.
        atomic->object.object.flags = static_cast<RzUInt8>(on ? atomic->object.object.flags | RZ_ATOMIC_COLLISION_TEST
                                                              : atomic->object.object.flags & ~RZ_ATOMIC_COLLISION_TEST);
    }
}

void SetAtomicRenderFlag(RzDrawableAtomic *atomic, bool on) {
    if (atomic) {
        atomic->object.object.flags = static_cast<RzUInt8>(on ? atomic->object.object.flags | RZ_ATOMIC_RENDER
                                                              : atomic->object.object.flags & ~RZ_ATOMIC_RENDER);
    }
}

void SetClumpCollisionFlag(RzClumpModel *clump, bool on) {
    if (clump) {
        RzClumpModelEachAtomic(clump, CollisionFlag, on ? clump : nullptr);
    }
}

void SetClumpVisible(RzClumpModel *clump, bool visible) {
    if (clump) {
        RzClumpModelEachAtomic(clump, RenderFlag, visible ? clump : nullptr);
    }
}

void ApplySystemCommandsToAtomic(RzDrawableAtomic *atomic, const CCommandPacket &packet) {
    if (atomic) {
        // An atomic without a frame still gets its flags; only the matrix entry is then ignored.
        ApplySystemCommands(atomic, RzDrawableAtomicFrame(atomic), packet, SetAtomicCollisionFlag,
                            SetAtomicFrameworkFlag, SetAtomicRenderFlag);
    }
}

void ApplySystemCommandsToClump(RzClumpModel *clump, const CCommandPacket &packet) {
    if (clump) {
        // The matrix moves the clump's own frame, while the three flags are set on each atomic
        // separately.
        ApplySystemCommands(clump, RzClumpModelFrame(clump), packet, SetClumpCollisionFlag, SetClumpFrameworkFlag,
                            SetClumpVisible);
    }
}

void ApplySystemCommandsMatrix(RzFrame *frame, const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, kSection); !r.AtEnd(); r.Next()) {
        if (r.GetEntry().GetCommand() == SYSTEM_MATRIX) {
            SetFrameMatrixFromCommand(frame, r.GetEntry());
        }
    }
}

bool AttachFrameworkExtensions() {
    // All three registrations are tried before the result is formed, so one failure does not keep
    // the others from being added.
    const RzInt32 owner = RzDrawableAtomicAddExtension(static_cast<RzInt32>(sizeof(CCommandHandler *)),
                                                       kAtomicOwnerId, PointerConstruct, NothingToDestroy, PointerCopy);
    const RzInt32 flags = RzDrawableAtomicAddExtension(static_cast<RzInt32>(sizeof(std::uint32_t)), kAtomicFlagsId,
                                                       AtomicFlagsConstruct, NothingToDestroy, AtomicFlagsCopy);
    const RzInt32 world = RzPolyGeometryAddExtension(static_cast<RzInt32>(sizeof(RzBspWorld **)), kGeometryWorldId,
                                                     PointerConstruct, NothingToDestroy, PointerCopy);
    return owner >= 0 && flags >= 0 && world >= 0;
}

std::uint32_t AtomicFrameworkFlags(const RzDrawableAtomic *atomic) {
    // A null atomic and a missing extension both end up as -1, so one test covers them.
    const RzInt32 offset = atomic ? AtomicFlagsOffset() : -1;
    return offset >= 0 ? ReadExtension<std::uint32_t>(atomic, offset) : 0;
}

void SetAtomicFrameworkFlag(RzDrawableAtomic *atomic, bool on) {
    const RzInt32 offset = atomic ? AtomicFlagsOffset() : -1;
    if (offset >= 0) {
        std::uint32_t &flags = *RZ_EXT_DATA(atomic, offset, std::uint32_t);
        // Only bit 0 changes; the other 31 bits of the word survive.
        flags = on ? (flags | 1u) : (flags & ~1u);
    }
}

CCommandHandler *AtomicOwner(const RzDrawableAtomic *atomic) {
    const RzInt32 offset = atomic ? AtomicOwnerOffset() : -1;
    return offset >= 0 ? ReadExtension<CCommandHandler *>(atomic, offset) : nullptr;
}

void SetAtomicOwner(RzDrawableAtomic *atomic, CCommandHandler *owner) {
    const RzInt32 offset = atomic ? AtomicOwnerOffset() : -1;
    if (offset >= 0) {
        *RZ_EXT_DATA(atomic, offset, CCommandHandler *) = owner;
    }
}

void SetClumpOwner(RzClumpModel *clump, CCommandHandler *owner) {
    if (clump) {
        RzClumpModelEachAtomic(clump, OwnerOfEach, owner);
    }
}

RzBspWorld **GeometryWorldRef(const RzPolyGeometry *geometry) {
    const RzInt32 offset = geometry ? GeometryWorldOffset() : -1;
    return offset >= 0 ? ReadExtension<RzBspWorld **>(geometry, offset) : nullptr;
}

namespace {

RzDrawableAtomic *CopyAttachedAtomic(const CCommandPacket &packet) {
    const char *type = nullptr;
    void *data = FindResourceById(GetAttachedResourceId(packet), &type, nullptr, nullptr);
    if (!data || !type) {
        return nullptr;
    }
    if (std::strcmp(type, "rzID_ATOMIC") == 0) {
        // A copy is handed out so that placing or destroying it leaves the loaded resource as it
        // was.
        return RzDrawableAtomicCopy(static_cast<RzDrawableAtomic *>(data));
    }
    if (std::strcmp(type, "rzID_CLUMP") != 0) {
        return nullptr;
    }
    RzClumpModel *copy = RzClumpModelCopy(static_cast<RzClumpModel *>(data));
    if (!copy) {
        return nullptr;
    }
    RzDrawableAtomic *atomics[2] = {nullptr, nullptr};
    RzClumpModelEachAtomic(copy, CountAtomic, atomics);
    // Only a clump with exactly one atomic qualifies. With none or several the result is null and
    // the whole copy is deleted below.
    RzDrawableAtomic *atomic = atomics[1] ? nullptr : atomics[0];
    if (atomic) {
        // The atomic keeps the frame tree; the copy forgets it.
        RzClumpModelRemoveAtomic(copy, atomic);
        // Deleting a clump takes its atomics and frames along, so both links must be cut before
        // the delete below for the atomic and its frames to outlive it.
        RzClumpModelSetFrame(copy, nullptr);
    }
    RzClumpModelDelete(copy);
    return atomic;
}

RzClumpModel *CopyAttachedClump(const CCommandPacket &packet) {
    const char *type = nullptr;
    void *data = FindResourceById(GetAttachedResourceId(packet), &type, nullptr, nullptr);
    if (!data || !type) {
        return nullptr;
    }
    if (std::strcmp(type, "rzID_CLUMP") == 0) {
        return RzClumpModelCopy(static_cast<RzClumpModel *>(data));
    }
    if (std::strcmp(type, "rzID_ATOMIC") != 0) {
        return nullptr;
    }
    return CreateClumpAroundAtomicCopy(static_cast<const RzDrawableAtomic *>(data));
}

} // namespace

RzClumpModel *CreateClumpAroundAtomicCopy(const RzDrawableAtomic *atomic) {
    RzClumpModel *clump = RzClumpModelNew();
    // Each step is tried only if the one before succeeded, so a null frame stands for any failure,
    // and the cleanup has to test which objects exist.
    RzDrawableAtomic *copy = clump ? RzDrawableAtomicCopy(atomic) : nullptr;
    RzFrame *frame = copy ? NewIdentityFrame() : nullptr;
    if (!frame) {
        // The engine's deletes take no null.
        if (copy) {
            RzDrawableAtomicDelete(copy);
        }
        if (clump) {
            RzClumpModelDelete(clump);
        }
        return nullptr;
    }
    RzDrawableAtomicAttachFrame(copy, frame);
    RzClumpModelSetFrame(clump, frame);
    RzClumpModelAddAtomic(clump, copy);
    return clump;
}

RzDrawableAtomic *CreateAtomicFromPacket(const CCommandPacket &packet, CCommandHandler *owner) {
    RzDrawableAtomic *atomic = CopyAttachedAtomic(packet);
    // With a null owner the atomic keeps whatever owner the copy took from the resource through
    // PointerCopy.
    if (atomic && owner) {
        SetAtomicOwner(atomic, owner);
    }
    return atomic;
}

RzClumpModel *CloneClumpFromPacket(const CCommandPacket &packet, CCommandHandler *owner) {
    RzClumpModel *clump = CopyAttachedClump(packet);
    if (clump && owner) {
        SetClumpOwner(clump, owner);
    }
    return clump;
}

void InsertAtomicIntoWorld(RzDrawableAtomic *atomic) {
    if (atomic && CurrentWorld) {
        RzBspWorldInsertAtomic(CurrentWorld, atomic);
    }
}

void InsertClumpIntoWorld(RzClumpModel *clump) {
    if (clump && CurrentWorld) {
        RzBspWorldInsertClump(CurrentWorld, clump);
    }
}

RzDrawableAtomic *CreateAtomicInWorldFromPacket(const CCommandPacket &packet, CCommandHandler *owner) {
    RzDrawableAtomic *atomic = CreateAtomicFromPacket(packet, owner);
    if (atomic && !RzDrawableAtomicFrame(atomic)) {
        RzFrame *frame = NewIdentityFrame();
        if (!frame) {
            // The caller gets either a finished atomic or null, so the frameless copy is not left
            // behind.
            RzDrawableAtomicDelete(atomic);
            return nullptr;
        }
        RzDrawableAtomicAttachFrame(atomic, frame);
    }
    // Without a CurrentWorld this does nothing, and the atomic is still returned, just not in a
    // world.
    InsertAtomicIntoWorld(atomic);
    return atomic;
}

RzClumpModel *CreateClumpInWorldFromPacket(const CCommandPacket &packet, CCommandHandler *owner) {
    RzClumpModel *clump = CloneClumpFromPacket(packet, owner);
    if (clump && !RzClumpModelFrame(clump)) {
        RzFrame *frame = NewIdentityFrame();
        if (!frame) {
            // Deleted directly, without the broadcast of DestroyClump: this clump has not entered
            // a world yet.
            RzClumpModelDelete(clump);
            return nullptr;
        }
        RzClumpModelSetFrame(clump, frame);
    }
    InsertClumpIntoWorld(clump);
    return clump;
}

bool DeleteFrameIfUnused(RzFrame *frame) {
    // The object list is circular, so it is empty when the head points to itself. Child frames do
    // not count as users here; callers release them first.
    if (!frame || frame->objectList.next != &frame->objectList) {
        return false;
    }
    RzFrameDelete(frame);
    return true;
}

namespace {
// Children of the frame stay where they are, as roots; the frame leaves its
// parent.
void ReleaseChildFrames(RzFrame *frame) {
    while (frame->child) {
        // The world matrix has to be taken while the child still hangs on its parent; for a root,
        // the modelling matrix is the world placement. With an unrotated parent at x = 10 and a
        // child at local x = 3, the child stores 13 and stays there. Detaching also removes it
        // from the list, which ends the loop.
        RzFrame *child = frame->child;
        *RzFrameModellingMatrix(child) = *RzFrameWorldMatrix(child);
        RzFrameDetach(child);
        RzFrameMarkDirty(child);
    }
    RzFrameDetach(frame);
}
} // namespace

void DestroyLight(RzLightSource *light) {
    if (!light) {
        return;
    }
    RzFrame *frame = RzLightSourceFrame(light);
    if (frame) {
        ReleaseChildFrames(frame);
        // The light must let go first, or it would itself count as attached and the frame would
        // never be deleted.
        RzLightSourceAttachFrame(light, nullptr);
        DeleteFrameIfUnused(frame);
    }
    RzBspWorld *world = RzLightSourceOwningWorld(light);
    if (world) {
        RzBspWorldWithdrawLight(world, light);
    }
    RzLightSourceDelete(light);
}

void InsertLightIntoWorld(RzLightSource *light) {
    if (light && CurrentWorld) {
        RzBspWorldInsertLight(CurrentWorld, light);
    }
}

void DestroyAtomic(RzDrawableAtomic *atomic) {
    if (!atomic) {
        return;
    }
    RzFrame *frame = RzDrawableAtomicFrame(atomic);
    if (frame) {
        ReleaseChildFrames(frame);
        // As in DestroyLight, the atomic has to leave the frame before the test for other users; a
        // frame that something else still holds is kept.
        RzDrawableAtomicAttachFrame(atomic, nullptr);
        DeleteFrameIfUnused(frame);
    }
    // A clump that kept the atomic would reach freed memory later, for example when it is deleted
    // with its atomics.
    if (atomic->clump) {
        RzClumpModelRemoveAtomic(atomic->clump, atomic);
    }
    RzBspWorld *world = RzDrawableAtomicOwningWorld(atomic);
    if (world) {
        RzBspWorldWithdrawAtomic(world, atomic);
    }
    RzDrawableAtomicDelete(atomic);
}

void DestroyClump(RzClumpModel *clump) {
    if (!clump) {
        return;
    }
    RzFrame *frame = RzClumpModelFrame(clump);
    // Sent before anything is undone, so receivers find the frame still under its parent. The
    // frame passed may be null.
    BroadcastIfRegistered(MsgPreClumpDestroy, frame);
    // Deleting the clump deletes this frame, so a parent must not go on listing it as a child.
    if (frame && RzFrameParent(frame)) {
        RzFrameDetach(frame);
    }
    RzBspWorld *world = RzClumpModelOwningWorld(clump);
    if (world) {
        RzBspWorldWithdrawClump(world, clump);
    }
    RzClumpModelDelete(clump);
}

void DestroyClumpAndClear(RzClumpModel **clump) {
    if (clump) {
        DestroyClump(*clump);
        *clump = nullptr;
    }
}

void DestroyLightAndClear(RzLightSource **light) {
    if (light) {
        DestroyLight(*light);
        *light = nullptr;
    }
}

RzBspWorld *CreateDefaultWorld() {
    RzBoundBox box;
    box.minimum = {-10000.0f, -10000.0f, -10000.0f};
    box.maximum = {10000.0f, 10000.0f, 10000.0f};
    return RzBspWorldNew(&box);
}

bool ReadPlacedMatrix(const CCommandPacket &packet, RzAffineMatrix *matrix) {
    bool found = false;
    for (CCommandPacketReader r(packet, kSection); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (e.GetCommand() == SYSTEM_MATRIX && e.GetDataSize() >= sizeof(RzAffineMatrix)) {
            float v[16];
            for (std::uint32_t i = 0; i < 16; ++i) {
                // The size test above keeps all sixteen reads inside the entry. Elements 3, 7, 11
                // and 15 are the words after each row and take no part in the placement.
                e.GetFloat(&v[i], i);
            }
            matrix->right = {v[0], v[1], v[2]};
            matrix->up = {v[4], v[5], v[6]};
            matrix->at = {v[8], v[9], v[10]};
            matrix->pos = {v[12], v[13], v[14]};
            std::uint32_t flags = 0;
            // Index 3 is the word at byte 12, right after the first row. It is read again as an
            // integer because its bits are flags, not a float. SetFrameMatrixFromCommand
            // recomputes the flags instead of taking them from here.
            e.GetUInt32(&flags, 3);
            matrix->flags = flags;
            found = true;
        }
    }
    return found;
}
