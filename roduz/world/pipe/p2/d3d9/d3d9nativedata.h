// Native device data: the Direct3D 9 instance record of a native geometry or
// world sector (format flag 0x1000000, no vertex arrays of its own) written
// to and read from the body of its device-data extension (0x510). The body
// is one struct chunk: platform id 9, the record's 32-bit layout written field
// by field (so that 32- and 64-bit programs write the same bytes), the
// vertex declaration, the indices and the two vertex streams.
#ifndef D3D9NATIVEDATA_H
#define D3D9NATIVEDATA_H

#include "rztypes.h"

struct RzBspSector;
struct RzBspWorld;
struct RzByteStream;
struct RzPolyGeometry;

#define RZ_D3D9_NATIVE_PLATFORM 9u
// Bytes of the instance data in the body: a 64-byte header and 36 bytes per mesh.
#define RZ_D3D9_NATIVE_HEADER_BYTES 64u
#define RZ_D3D9_NATIVE_MESH_BYTES 36u

// Body size in bytes, header of the struct chunk included; 0 when the object
// is not native or has no instance record.
RzInt32 RzD3D9NativeGeometrySize(const RzPolyGeometry *geometry);
RzInt32 RzD3D9NativeSectorSize(const RzBspSector *sector);

// Writes the body. An object that is not native writes nothing and succeeds.
// The stream, or null when a write or a buffer lock failed (the object is
// left as it was).
RzByteStream *RzD3D9NativeGeometryWrite(RzByteStream *stream, const RzPolyGeometry *geometry);
RzByteStream *RzD3D9NativeSectorWrite(RzByteStream *stream, const RzBspSector *sector);

// Reads a body (the stream is at the struct chunk) and rebuilds the object's
// instance record from it, replacing any record it had. `length` is the
// extension's body length: nothing past it is read. The object, or null: a
// chunk version outside 0x34000..0x36003 raises 0x80000004; anything else
// wrong (platform, sizes, counts, indices outside the record, missing vertex
// data, a material index outside the owner's array, a short read, a device
// failure) fails without an error and leaves no record.
RzPolyGeometry *RzD3D9NativeGeometryRead(RzByteStream *stream, RzUInt32 length, RzPolyGeometry *geometry);
RzBspSector *RzD3D9NativeSectorRead(RzByteStream *stream, RzUInt32 length, RzBspSector *sector);

// The world whose flags and material array the sector functions use (a
// sector does not know its world); null: the engine's current world.
void RzD3D9NativeSetSectorWorld(RzBspWorld *world);

// The same as extension stream callbacks (object, offset and size of the
// extension data as the registries pass them).
RzByteStream *RzD3D9NativeGeometryStreamRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset,
                                             RzInt32 size);
RzByteStream *RzD3D9NativeGeometryStreamWrite(RzByteStream *stream, RzInt32 length, const void *object,
                                              RzInt32 offset, RzInt32 size);
RzInt32 RzD3D9NativeGeometryStreamSize(const void *object, RzInt32 offset, RzInt32 size);
RzByteStream *RzD3D9NativeSectorStreamRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset,
                                           RzInt32 size);
RzByteStream *RzD3D9NativeSectorStreamWrite(RzByteStream *stream, RzInt32 length, const void *object,
                                            RzInt32 offset, RzInt32 size);
RzInt32 RzD3D9NativeSectorStreamSize(const void *object, RzInt32 offset, RzInt32 size);

#endif
