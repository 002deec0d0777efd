// Particle tanks: one atomic that draws a crowd of little textured quads or
// point sprites, refilled each frame by the caller through arrays holding
// one property per particle. The plug-in attaches a tank record to atomics,
// makes tanks for a chosen property set and layout, lends pointers into the
// arrays (lock) and, when drawing, turns them into device vertices with a
// table of small callbacks, each a tight loop for one vertex format.
//
// The record's field order is part of the interface: the game writes the
// active count, the update bits, the blend settings and the constant texture
// coordinates directly.
#ifndef RZPPTANK_H
#define RZPPTANK_H

#include "rztypes.h"
#include "badevice.h"
#include "baclump.h"
#include "bacamera.h"
#include "plcore/bamatrix.h"
#include "plcore/bavector.h"

#define RZP_PTANK_PLUGIN_ID 0x12F

// Data flags: the per-particle properties (also the property types of a lock).
#define RZP_PTANK_POSITION 0x1u            // 3 f32
#define RZP_PTANK_COLOUR 0x2u              // R, G, B, A bytes
#define RZP_PTANK_SIZE 0x4u                // 2 f32: width, height
#define RZP_PTANK_MATRIX 0x8u              // engine matrix
#define RZP_PTANK_NORMAL 0x10u             // 3 f32
#define RZP_PTANK_ROTATION 0x20u           // f32 radians
#define RZP_PTANK_VERTEX_COLOURS 0x40u     // 4 x (R, G, B, A), one per corner
#define RZP_PTANK_VERTEX_TEXRECT 0x80u     // 4 f32: u0, v0, u1, v1
#define RZP_PTANK_VERTEX_TEXPAIRS 0x100u   // 4 x (u, v) f32, one per corner
#define RZP_PTANK_PROPERTY_MASK 0x1FFu
// Data flags: constants shared by every particle.
#define RZP_PTANK_CONST_MATRIX 0x8000u           // the quad axes come from the constant matrix
#define RZP_PTANK_CONST_ROTATION 0x20000u
#define RZP_PTANK_CONST_VERTEX_COLOURS 0x40000u
#define RZP_PTANK_CONST_TEXRECT 0x80000u
#define RZP_PTANK_CONST_TEXPAIRS 0x100000u
#define RZP_PTANK_CENTRE_OFFSET 0x1000000u       // add the constant centre offset
// Data flags: memory layout.
#define RZP_PTANK_SEPARATE_ARRAYS 0x10000000u    // one array per property
#define RZP_PTANK_INTERLEAVED 0x20000000u        // one record per particle
#define RZP_PTANK_LAYOUT_MASK 0x30000000u

// Platform flags: bit 0 asks for point sprites (the device decides).
#define RZP_PTANK_PLATFORM_POINT_SPRITES 0x1u

// Lock flags: the lock marks the property as changed (collected until unlock).
#define RZP_PTANK_LOCK_MARK 0x40000000u
// Update bits the game sets each frame (the vertices are rebuilt anyway).
#define RZP_PTANK_UPDATE_ACTIVE 0x800000u
// Update bits the setters below add beside their field: the constant matrix
// and the constant texture rectangle use their data-flag bits; the blend
// modes and vertex alpha share one render-state bit.
#define RZP_PTANK_UPDATE_CONST_MATRIX RZP_PTANK_CONST_MATRIX
#define RZP_PTANK_UPDATE_CONST_TEXRECT RZP_PTANK_CONST_TEXRECT
#define RZP_PTANK_UPDATE_RENDER_STATE 0x10000000u

// Properties in storage order (indices of RzpPTankData::properties).
enum RzpPTankPropertyIndex : RzInt32 {
    RZP_PTANK_INDEX_POSITION = 0,
    RZP_PTANK_INDEX_MATRIX = 1,
    RZP_PTANK_INDEX_NORMAL = 2,
    RZP_PTANK_INDEX_SIZE = 3,
    RZP_PTANK_INDEX_COLOUR = 4,
    RZP_PTANK_INDEX_VERTEX_COLOURS = 5,
    RZP_PTANK_INDEX_ROTATION = 6,
    RZP_PTANK_INDEX_VERTEX_TEXRECT = 7,
    RZP_PTANK_INDEX_VERTEX_TEXPAIRS = 8,
    RZP_PTANK_PROPERTIES = 9,
};

// Most particles a tank may hold: every size derived from the count (data
// block, vertices of one frame, quad indices) then fits in 31 bits.
#define RZP_PTANK_MAX_PARTICLES 0x400000

// A strided array: the first element and the bytes from one to the next.
// Lock results, property descriptors and instance outputs.
struct RzpPTankLock {
    void *data;
    RzInt32 stride;
};

struct RzpPTankInstanceContext;
struct RzpPTankData;

// The device side's per-tank operations (the ops of the platform record
// below). Each receives the tank record it works on.
// Allocate: returns the data block (allocated through the engine's allocator
// table; the tank frees it) and fills the property descriptors; null fails.
typedef void *(*RzpPTankAllocateCallback)(RzpPTankData *tank, RzInt32 maxCount, RzUInt32 dataFlags,
                                          RzUInt32 platformFlags);
// Create: makes the tank's geometry and chooses its per-frame callbacks. 1 / 0.
typedef RzBool (*RzpPTankCreateCallback)(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32 maxCount,
                                         RzUInt32 dataFlags, RzUInt32 platformFlags);
// Instance: builds the frame's vertices for `count` particles. 1 / 0.
typedef RzBool (*RzpPTankInstanceCallback)(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32 count,
                                           RzUInt32 updateBits);
// Render: draws them. 1 asks the atomic's own render callback to run as well.
typedef RzBool (*RzpPTankRenderCallback)(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32 count);

struct RzpPTankCallbackTable {
    RzpPTankAllocateCallback allocate;  // null: the plug-in lays out the properties
    RzpPTankCreateCallback create;
    RzpPTankInstanceCallback instance;
    RzpPTankRenderCallback render;
};

// The particle-tank plug-in's device side (see RzPlatformRecord in
// badevice.h): open gets flags 0 and no pipeline slots (null) and readies
// the device (1 / 0); close releases what the tanks shared. Its ops are the
// callback table RzpPTankCreate gives each new tank.
struct RzpPTankPlatformOps {
    static constexpr RzInt32 kPluginId = RZP_PTANK_PLUGIN_ID;
    static constexpr RzUInt32 kVersion = 1;
    RzpPTankCallbackTable table;
};
typedef RzPlatformRecord<RzpPTankPlatformOps> RzpPTankPlatform;

// Per-frame callbacks, each given the tank it works on. Setup fills the
// context (outputs present, their arrays, the billboard axes); 0 leaves the
// outputs empty. Each member of the family writes `count` particles into its
// output: quad members four vertices in a row for each particle (corner
// order 0..3; the triangles are 0-1-2 and 0-2-3), point members a single one.
typedef RzBool (*RzpPTankSetupCallback)(RzpPTankInstanceContext *context, RzDrawableAtomic *atomic,
                                        RzpPTankData *tank, RzInt32 count, RzUInt32 updateBits);
typedef void (*RzpPTankPositionCallback)(const RzpPTankLock *output, const RzV3d *right, const RzV3d *up,
                                         RzInt32 count, RzpPTankData *tank);
typedef void (*RzpPTankVertexCallback)(const RzpPTankLock *output, RzInt32 count, RzpPTankData *tank);
typedef RzBool (*RzpPTankFinishCallback)(RzpPTankInstanceContext *context, RzDrawableAtomic *atomic,
                                         RzpPTankData *tank);

// What the setup callback hands to the members.
struct RzpPTankInstanceContext {
    RzBool positionsOut;
    RzBool texCoordsOut;
    RzBool coloursOut;
    RzBool normalsOut;
    RzpPTankLock positions;
    RzpPTankLock texCoords;
    RzpPTankLock colours;
    RzpPTankLock normals;
    RzUInt32 reserved;
    RzV3d right;
    RzV3d up;
};

// One tank, hung on its atomic.
struct RzpPTankData {
    RzInt32 maxCount;
    RzInt32 activeCount;  // particles to draw; 0 after creation
    RzUInt32 reserved0;
    void *dataBlock;      // the allocation behind the property storage, or null
    RzDrawableAtomicRenderFunc savedRender;  // the atomic's render callback before the tank's
    // The table's callbacks.
    RzpPTankAllocateCallback allocate;
    RzpPTankCreateCallback create;
    RzpPTankInstanceCallback instance;
    RzpPTankRenderCallback render;
    // The per-frame callbacks the create callback chose (each may be null).
    RzpPTankSetupCallback setup;
    RzpPTankPositionCallback position;
    RzpPTankVertexCallback texCoords;
    RzpPTankVertexCallback colour;
    RzpPTankVertexCallback normal;
    RzpPTankFinishCallback finish;
    RzUInt32 pendingBits;   // collected by marking locks
    RzUInt32 updateBits;    // handed to the instance callback, then cleared; all set after creation
    RzUInt32 platformFlags;
    RzUInt32 platformWord;  // the device side's own word (0 after creation)
    RzpPTankLock properties[RZP_PTANK_PROPERTIES];  // storage order; null data: absent
    RzUInt32 reserved1;
    RzInt32 propertyCount;
    RzInt32 interleavedStride;  // bytes per particle record; 0 with separate arrays
    RzUInt32 dataFlags;         // low 9 bits: the properties present
    RzInt32 blendSource;        // engine blend modes
    RzInt32 blendDestination;
    RzInt32 vertexAlpha;        // 1: draw with the blend modes and vertex alpha on
    RzReal constCentre[2];      // (0, 0)
    RzReal constSize[2];        // (1, 1)
    RzReal constRotation;       // 0
    RzRGBA constColour;         // (0, 0, 0, 255)
    RzRGBA constVertexColours[4];
    // u0, v0, u1, v1 of the rectangle form; (u, v) of corners 0..3 of the
    // pairs form. 0, 0, 0, 1, 1, 1, 1, 0 after creation.
    RzReal constTexCoords[8];
    RzAffineMatrix constMatrix;  // identity
};

// ---------------------------------------------------------------------------
// Plug-in

// Registers the engine data (open and close run those of the engine
// instance's platform record, RzEngineAttachPlatform) and the atomic data.
// Before the engine opens; the world module must be attached. 1, or 0 when
// a registration was refused. Without a platform record the plug-in opens
// and RzpPTankCreate fails.
RzBool RzpPTankAttach(void);

// ---------------------------------------------------------------------------
// Tanks

// The data flags RzpPTankCreate uses: a per-particle matrix clears position,
// size and rotation; without one, position is forced on; without a layout
// bit, separate arrays.
RzUInt32 RzpPTankNormaliseFlags(RzUInt32 dataFlags);
// A tank of at most maxCount particles with the normalised flags and the
// table of the platform record's ops. Null as RzpPTankCreateWithCallbacks;
// 0x80000001 without a platform record.
RzDrawableAtomic *RzpPTankCreate(RzInt32 maxCount, RzUInt32 dataFlags, RzUInt32 platformFlags);
// A tank with the flags as given and this table. Null, with nothing left
// behind: 0x80000003 for a count outside 1..RZP_PTANK_MAX_PARTICLES;
// 0x80000016 for a table without a create callback; 0x80000013 when memory
// ran out; 0x80000001 while the plug-in is not attached; whatever the atomic
// creation or the create callback raised. Flags with the interleaved bit get
// one record per particle, all others separate arrays.
RzDrawableAtomic *RzpPTankCreateWithCallbacks(RzInt32 maxCount, RzUInt32 dataFlags, RzUInt32 platformFlags,
                                              const RzpPTankCallbackTable *table);
// Destroys the tank's atomic; its destructor frees the tank. 1.
RzBool RzpPTankDestroy(RzDrawableAtomic *atomic);
// The tank on an atomic, or null.
RzpPTankData *RzpPTankOfAtomic(const RzDrawableAtomic *atomic);

// The array of one property (type: exactly one of the nine property bits).
// 1 with {first particle's element, stride}; 0 with {null, 0} when the tank
// lacks the property, the type is not one property bit or the atomic is no
// tank. With flags RZP_PTANK_LOCK_MARK the type is remembered for the next
// unlock.
RzBool RzpPTankLockProperty(RzDrawableAtomic *atomic, RzpPTankLock *result, RzUInt32 type, RzUInt32 flags);
// Moves the marked types into the update bits. Returns the atomic.
RzDrawableAtomic *RzpPTankUnlock(RzDrawableAtomic *atomic);
// The atomic's render callback: instances (then clears the update bits) and
// draws min(activeCount, maxCount) particles; nothing for 0 or fewer.
// Returns the atomic.
RzDrawableAtomic *RzpPTankAtomicRender(RzDrawableAtomic *atomic);

// Setters: each writes its field of the tank record and adds its update
// bit, so callers never touch the record directly. Each returns the atomic,
// or null (nothing changed) when the atomic carries no tank.
// Particles drawn from the start of the property arrays (clamped to the
// tank's maximum when drawn; 0 or fewer draws nothing).
RzDrawableAtomic *RzpPTankSetActiveCount(RzDrawableAtomic *atomic, RzInt32 count);
// Engine blend functions used when the tank is drawn with vertex alpha.
RzDrawableAtomic *RzpPTankSetBlendModes(RzDrawableAtomic *atomic, RzInt32 source, RzInt32 destination);
// The matrix whose right/up plane holds every quad of a tank created with
// RZP_PTANK_CONST_MATRIX. A null matrix changes nothing and returns null.
RzDrawableAtomic *RzpPTankSetConstantMatrix(RzDrawableAtomic *atomic, const RzAffineMatrix *matrix);
// The texture rectangle of every particle quad (rectangle form; the pairs
// form gets the same four corners).
RzDrawableAtomic *RzpPTankSetConstantTexCoords(RzDrawableAtomic *atomic, RzReal u0, RzReal v0, RzReal u1,
                                               RzReal v1);
// Per-vertex alpha with the tank's blend modes: nonzero on, 0 off.
RzDrawableAtomic *RzpPTankSetVertexAlpha(RzDrawableAtomic *atomic, RzBool on);

// Bytes of one particle's element of a property (index in storage order).
RzInt32 RzpPTankPropertySize(RzInt32 index);

// ---------------------------------------------------------------------------
// Per-frame work

// The instance callback of the Direct3D 9 table: setup, then the position,
// texture-coordinate, colour and normal members whose outputs the setup
// marked present, then finish. 1, or 0 when setup or finish failed.
RzBool RzpPTankInstance(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32 count, RzUInt32 updateBits);
// Chooses the position, texture-coordinate, colour and normal members from
// the tank's data flags; setup and finish become null (the platform's create
// callback installs its own). Returns tank.
RzpPTankData *RzpPTankChooseCallbacks(RzpPTankData *tank);
// Replaces the quad position, normal and colour members by their point forms
// (one vertex per particle). Returns tank.
RzpPTankData *RzpPTankUsePointCallbacks(RzpPTankData *tank);

// Device-independent parts of a platform's create callback.
// 1 when point sprites can draw this tank: asked for, a maximum point size
// above 1, and no property a point cannot show (a per-particle size needs
// the device's per-vertex point size).
RzBool RzpPTankPointSpritesAllowed(RzUInt32 dataFlags, RzUInt32 platformFlags, RzReal maxPointSize,
                                   RzBool perVertexPointSize);
// Geometry format flags of a tank: positions (with normals: normals, light
// and modulate), prelit with colour data, textured unless drawn as points.
RzUInt32 RzpPTankGeometryFlags(RzUInt32 dataFlags, RzBool pointSprites);
// Gives the atomic an empty geometry (radius 1) of these flags with one
// material (ambient 0.3, specular 1, diffuse 1). 1, or 0 (nothing changed).
RzBool RzpPTankBuildGeometry(RzDrawableAtomic *atomic, RzUInt32 geometryFlags);
// Byte offset of the point size in a point vertex (after position and
// normal).
inline RzInt32 RzpPTankPointSizeOffset(RzUInt32 dataFlags) { return (dataFlags & RZP_PTANK_NORMAL) ? 24 : 12; }
// A Direct3D ARGB word from R, G, B, A bytes.
inline RzUInt32 RzpPTankArgb(RzRGBA c) {
    return (static_cast<RzUInt32>(c.alpha) << 24) | (static_cast<RzUInt32>(c.red) << 16) |
           (static_cast<RzUInt32>(c.green) << 8) | c.blue;
}

// The callback family. Symbols: R, U billboard axes; P where the particle
// is; w, h per-particle or constant size; theta rotation; c constant centre.
// Corners P - a - b, P + a - b, P + a + b, P - a + b with a = R w/2, b = U h/2.
void RzpPTankQuadPositions(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                           RzpPTankData *tank);
void RzpPTankQuadPositionsCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                                  RzpPTankData *tank);
void RzpPTankQuadPositionsSized(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                                RzpPTankData *tank);
void RzpPTankQuadPositionsSizedCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up,
                                       RzInt32 count, RzpPTankData *tank);
// R' = cos theta R - sin theta U, U' = sin theta R + cos theta U.
void RzpPTankQuadPositionsRotated(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                                  RzpPTankData *tank);
void RzpPTankQuadPositionsRotatedCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up,
                                         RzInt32 count, RzpPTankData *tank);
void RzpPTankQuadPositionsSizedRotated(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up,
                                       RzInt32 count, RzpPTankData *tank);
void RzpPTankQuadPositionsSizedRotatedCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up,
                                              RzInt32 count, RzpPTankData *tank);
// From the particle matrix (right r, up u, position p): corners p + a - b,
// p - a - b, p - a + b, p + a + b with a = r/2, b = u/2.
void RzpPTankQuadPositionsMatrix(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                                 RzpPTankData *tank);
void RzpPTankQuadPositionsMatrixCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up,
                                        RzInt32 count, RzpPTankData *tank);
void RzpPTankQuadColours(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);
void RzpPTankQuadVertexColours(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);
void RzpPTankQuadConstVertexColours(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);
void RzpPTankQuadConstColour(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);
// Rectangle (u0, v0, u1, v1): corners (u0, v1), (u1, v1), (u1, v0), (u0, v0).
void RzpPTankQuadUV2(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);
void RzpPTankQuadConstUV2(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);
void RzpPTankQuadUV4(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);
void RzpPTankQuadConstUV4(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);
void RzpPTankQuadNormals(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);
void RzpPTankPointPositions(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                            RzpPTankData *tank);
// (P.x + cx, P.y + cy, P.z).
void RzpPTankPointPositionsCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                                   RzpPTankData *tank);
// P and the particle's width as point size (at RzpPTankPointSizeOffset).
void RzpPTankPointPositionsSized(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                                 RzpPTankData *tank);
void RzpPTankPointPositionsSizedCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up,
                                        RzInt32 count, RzpPTankData *tank);
void RzpPTankPointNormals(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);
void RzpPTankPointColours(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank);

#endif
