// Helpers the game's behaviours share over engine objects: models from the
// attached resources and their destruction, frames placed in world space,
// render switches, small clump queries, moving a world's objects into
// another, and projection of world points through the main camera.
#ifndef GAMEUTILITIES_H
#define GAMEUTILITIES_H

#include <cstdint>

#include "baclump.h"
#include "plcore/bavector.h"

class CCommandHandler;
class CCommandPacket;
struct RzAffineMatrix;
struct RzBspWorld;
struct RzClumpModel;
struct RzDrawableAtomic;
struct RzFrame;
struct RzLightColour;
struct RzLightSource;
struct RzNamedTexture;
struct RzPolyGeometry;


// A clump from the first attached "rzID_ATOMIC" (a copy of it on a new
// identity frame, which is also the clump's) or else a copy of the first
// attached "rzID_CLUMP"; a clump without a frame gets an identity one; it is
// inserted into MainWorld when there is one. Null when neither is attached or
// memory ran out. With an owner, it is set on every atomic. Owned by the
// caller (DestroyClumpInWorld).
RzClumpModel *CreateClumpFromAttachedResources(const CCommandPacket &packet, CCommandHandler *owner);
RzClumpModel *CreateClumpFromAttachedResources(const CCommandPacket &packet);
// The data of the n-th (from 0) attached resource of the type (exact), or null.
void *FindAttachedResourceOfType(const CCommandPacket &packet, const char *type, std::int32_t n);
// The newest resource of the name (without case) when it is a clump, or null.
RzClumpModel *FindClumpResourceByName(const char *name);
// Takes the clump out of its world and deletes it with all it owns; sends no
// message. 0 for null, else 1.
int DestroyClumpInWorld(RzClumpModel *clump);
// Deletes the light's frame (the light lets go of it first), takes the light
// out of its world and deletes it. Null is ignored.
void DestroyLightWithFrame(RzLightSource *light);
// Its counterpart: a point light on a fresh frame of its own (identity
// matrix), of the colour, that lights nothing until its flags are set, in no
// world; null when the light or the frame cannot be made.
RzLightSource *CreatePointLightWithFrame(const RzLightColour &colour);

// Places the frame so that its world matrix is the given one: with a parent
// the matrix is overwritten with its local form (matrix × inverse of the
// parent's world matrix) first, so the caller's matrix changes.
void SetFrameWorldMatrix(RzFrame *frame, RzAffineMatrix *matrix);
// The same on the frame of an engine object that hangs on one (an atomic,
// clump, light or camera); nothing for null or an object without a frame.
void SetObjectWorldMatrix(void *object, RzAffineMatrix *matrix);
// The position row of the object's frame's world matrix (brought up to date)
// or of its modelling matrix; null for null or an object without a frame.
RzV3d *GetObjectWorldPosition(void *object);
RzV3d *GetObjectLocalPosition(void *object);

// Render switches: an atomic that draws nothing; a callback (null: the
// engine's default); the same over every atomic of a clump.
void DisableAtomicRender(RzDrawableAtomic *atomic);
void SetAtomicRenderCallback(RzDrawableAtomic *atomic, RzDrawableAtomicRenderFunc callback);
void DisableClumpRender(RzClumpModel *clump);
void SetClumpRenderCallback(RzClumpModel *clump, RzDrawableAtomicRenderFunc callback);

// The clump's first atomic, or null.
RzDrawableAtomic *GetClumpFirstAtomic(RzClumpModel *clump);
// The texture of the first material of the first atomic whose geometry has
// a textured first material, or null.
RzNamedTexture *GetClumpFirstTexture(RzClumpModel *clump);
// The geometry of the first atomic whose geometry has a skin, or null.
RzPolyGeometry *FindSkinnedGeometry(RzClumpModel *clump);
// Over the frame of an engine object and all its descendants: the sum of the
// first integer of every user-data array whose name holds ".NumProxyStrings".
// Arrays of another format and negative values count nothing; the sum stops
// at the largest int. 0 for null or an object without a frame.
int CountProxyStrings(void *object);

// Moves every clump and light of one world, and every atomic of its sectors
// that belongs to no clump, into the other. Nothing when both are the same or
// either is null.
void MoveWorldObjects(RzBspWorld *from, RzBspWorld *to);

// The point through MainCamera's view matrix: false (out holding the camera-
// space point) without a main camera, or when the depth is at or before the
// near plane or at or beyond the far plane. ProjectToRaster gives pixels of
// the camera raster (its offset inside its parent added; false without a
// raster), ProjectToViewPlane x / z and y / z; z keeps the depth.
bool ProjectToRaster(RzV3d *out, const RzV3d *point);
bool ProjectToViewPlane(RzV3d *out, const RzV3d *point);

#endif
