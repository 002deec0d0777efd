// The camera chunk (type 5): a struct chunk of 32 bytes (view window, view
// offset, near, far and fog distances, projection) followed by the camera's
// extension chunk.
#ifndef BABINCAM_H
#define BABINCAM_H

#include "bacamera.h"
#include "plcore/bastream.h"

#define RZ_CAMERA_CHUNK_BODY 32u

// Reads a camera from the body of a camera chunk (the stream is inside it,
// before its struct chunk). A shorter struct body leaves the missing fields
// zero, a longer one is read up to 32 bytes and the rest skipped. The stored
// values go through the camera's setters: a value they refuse (a projection
// other than 1 or 2, a zero view window, clip distances not 0 < near < far)
// raises 0x80000003 and leaves that setting at its default, and the camera is
// still returned. Null, with nothing left allocated, for a bad version
// (0x80000004), a short read, no memory or a failed extension chunk.
RzCamera *RzCameraChunkRead(RzByteStream *stream);

#endif
