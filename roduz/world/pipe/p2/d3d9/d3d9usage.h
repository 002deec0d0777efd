// Usage flags of geometries and world sectors: which parts of an object
// change from frame to frame, so that the instancer puts them in a dynamic
// second vertex stream. The flags are read at a full instance only; a change
// takes effect when the object's record is next rebuilt.
#ifndef D3D9USAGE_H
#define D3D9USAGE_H

#include "rztypes.h"

struct RzPolyGeometry;
struct RzBspSector;

#define RZ_D3D9_USAGE_POSITIONS 0x02u
#define RZ_D3D9_USAGE_NORMALS 0x04u
#define RZ_D3D9_USAGE_COLOURS 0x08u
#define RZ_D3D9_USAGE_TEXCOORDS(set) (0x10u << (set))  // sets 0 to 7
#define RZ_D3D9_USAGE_TANGENTS 0x10000u

typedef RzUInt32 RzD3D9UsageFlags;

// Registers the usage plug-in (id 0x50F): an engine module of size 0 that
// counts its opens, then a u32 on every geometry and every world sector (0
// when created, copied on clone). Run before the engine opens. 1 / 0.
RzBool RzD3D9UsageAttach(void);

// Set or read an object's flags (0 for an object without the data, before
// the attach). Setters return the object.
RzPolyGeometry *RzD3D9PolyGeometrySetUsage(RzPolyGeometry *geometry, RzD3D9UsageFlags flags);
RzD3D9UsageFlags RzD3D9PolyGeometryUsage(const RzPolyGeometry *geometry);
RzBspSector *RzD3D9BspSectorSetUsage(RzBspSector *sector, RzD3D9UsageFlags flags);
RzD3D9UsageFlags RzD3D9BspSectorUsage(const RzBspSector *sector);

// Number of engines the usage module is open in.
RzInt32 RzD3D9UsageOpenCount(void);

#endif
