// The "CSystemCommands" section of every entity's packet (0 attached resource
// id, 1 placement matrix, 2 framework flag, 3 collision flag, 4 hidden) and
// the helpers that build engine atomics and clumps from the attached
// resource, put them into the current world and destroy them again.
#ifndef SYSTEMCOMMANDS_H
#define SYSTEMCOMMANDS_H

#include <cstdint>

class CCommandEntry;
class CCommandPacket;
class CCommandHandler;
struct RzBspWorld;
struct RzClumpModel;
struct RzDrawableAtomic;
struct RzFrame;
struct RzLightSource;
struct RzPolyGeometry;
struct RzAffineMatrix;

enum : std::uint32_t {
    SYSTEM_ATTACH_RESOURCE = 0,
    SYSTEM_MATRIX = 1,
    SYSTEM_FRAMEWORK_FLAG = 2,
    SYSTEM_COLLISION_FLAG = 3,
    SYSTEM_HIDDEN = 4,
};

// The id of the first command 0 of "CSystemCommands", or null (also for an
// id without its NUL inside the entry).
const char *GetAttachedResourceId(const CCommandPacket &packet);
// The data of the first attached resource whose type equals type, or null.
// For a named "rzID_TEXTFILE" resource the text comes, when one exists, from
// name + ".txt" in the game language's text folders ("pc/<language> text/",
// then its "objectives/" and "textxbox/"), read into a NUL-terminated engine
// block that the caller owns (RzEngineFree): *callerOwns tells which it got.
// Without callerOwns the resource's own data is always given. Names with a
// path separator, a colon or "..", or longer than 255 characters, are never
// looked up in the folders. The id of the pause menu's text reads as the
// name "pausemenu".
void *GetAttachedResourceOfType(const CCommandPacket &packet, const char *type, bool *callerOwns = nullptr);
// The first of the language's text folders holding the file of this name
// (no extension added), read whole into a NUL-terminated engine block the
// caller owns (RzEngineFree); null when none opens, the name is refused as
// above, or memory ran out.
char *LoadLocalizedTextFile(const char *name);

// "CSystemCommands" command 1 (the 64-byte placed matrix, its flags word
// kept) into matrix, the last one when there are several; true when the
// packet had one.
bool ReadPlacedMatrix(const CCommandPacket &packet, RzAffineMatrix *matrix);
// Replaces the frame's modelling matrix with the command's 64-byte matrix
// (four rows of three floats, each followed by a word), reclassifies it and
// marks the frame dirty. Nothing for a null frame or a short entry.
void SetFrameMatrixFromCommand(RzFrame *frame, const CCommandEntry &entry);
// Commands 1 to 4 in packet order on an atomic / on every atomic of a clump.
void ApplySystemCommandsToAtomic(RzDrawableAtomic *atomic, const CCommandPacket &packet);
void ApplySystemCommandsToClump(RzClumpModel *clump, const CCommandPacket &packet);
// Command 1 only, on any frame (a light's, a camera's).
void ApplySystemCommandsMatrix(RzFrame *frame, const CCommandPacket &packet);

void SetAtomicCollisionFlag(RzDrawableAtomic *atomic, bool on);
void SetClumpCollisionFlag(RzClumpModel *clump, bool on);
void SetAtomicRenderFlag(RzDrawableAtomic *atomic, bool on);
void SetClumpVisible(RzClumpModel *clump, bool visible);

// The framework's data on engine objects (no stream data; copied with their
// object): 2046 on atomics, a flag word whose bit 0 is set at creation and
// follows command 2; 2047 on atomics, the owning entity (null at creation);
// 2045 on geometries, a pointer to the world pointer its atomics and clumps
// go into (null: CurrentWorld). Registered before the engine opens; true when
// all three were added.
bool AttachFrameworkExtensions();
// Bit 0: the framework flag. 0 for null or before the extensions exist.
std::uint32_t AtomicFrameworkFlags(const RzDrawableAtomic *atomic);
void SetAtomicFrameworkFlag(RzDrawableAtomic *atomic, bool on);
CCommandHandler *AtomicOwner(const RzDrawableAtomic *atomic);
// The owner on one atomic / on every atomic of a clump. Null objects are
// ignored.
void SetAtomicOwner(RzDrawableAtomic *atomic, CCommandHandler *owner);
void SetClumpOwner(RzClumpModel *clump, CCommandHandler *owner);
RzBspWorld **GeometryWorldRef(const RzPolyGeometry *geometry);

// A copy of the attached atomic, or the single atomic of a copy of the
// attached one-atomic clump (with the clump's frames); null otherwise. With
// an owner, it is set on the atomic.
RzDrawableAtomic *CreateAtomicFromPacket(const CCommandPacket &packet, CCommandHandler *owner);
// A new clump holding a copy of the atomic, both on one new identity frame;
// null (nothing left) when memory ran out.
RzClumpModel *CreateClumpAroundAtomicCopy(const RzDrawableAtomic *atomic);
// A copy of the attached clump, or a new clump holding a copy of the attached
// atomic under a new identity frame; null otherwise. With an owner, it is set
// on every atomic of the clump.
RzClumpModel *CloneClumpFromPacket(const CCommandPacket &packet, CCommandHandler *owner);
// The same, on an identity frame when they have none, inserted into
// CurrentWorld (when there is one).
RzDrawableAtomic *CreateAtomicInWorldFromPacket(const CCommandPacket &packet, CCommandHandler *owner);
RzClumpModel *CreateClumpInWorldFromPacket(const CCommandPacket &packet, CCommandHandler *owner);
void InsertAtomicIntoWorld(RzDrawableAtomic *atomic);
void InsertClumpIntoWorld(RzClumpModel *clump);

// Deletes the frame when no object is attached to it; true when it did.
bool DeleteFrameIfUnused(RzFrame *frame);
// The atomic's frame keeps its children as roots where they are; the frame
// goes when nothing else holds it; the atomic leaves its clump and world and
// is deleted. Null is ignored.
void DestroyAtomic(RzDrawableAtomic *atomic);
// The light leaves its world; its frame goes as an atomic's does; the light
// is deleted. Null is ignored.
void DestroyLight(RzLightSource *light);
// Inserts the light into CurrentWorld (when there is one).
void InsertLightIntoWorld(RzLightSource *light);
// Broadcasts "iMsgPreCClumpPtrDestroy" with the clump's frame, withdraws the
// clump from its world and deletes it with its atomics and frames.
void DestroyClump(RzClumpModel *clump);
// DestroyClump or DestroyLight on the object held, then the holder is set to
// null, so no one keeps the deleted pointer. A null holder is ignored.
void DestroyClumpAndClear(RzClumpModel **clump);
void DestroyLightAndClear(RzLightSource **light);
// An empty world whose box is −10000 to 10000 on every axis, or null.
RzBspWorld *CreateDefaultWorld();

#endif
