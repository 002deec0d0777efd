// The mesh builders as they were before they were made linear (see
// meshref.cpp): the reference the engine's builders are compared with.
#ifndef MESHREF_H
#define MESHREF_H

#include "bamesh.h"

namespace meshref {

// Triangle lists, as RzMeshSetBuildList (serial 0). The builder stays the caller's.
RzMeshSet *ReferenceBuildList(RzMeshBuilder *builder);
// Stitched tri-strips, as RzMeshStripperDefault (serial 0).
RzMeshSet *ReferenceBuildStrips(RzMeshBuilder *builder);
// Spreading of one list mesh, as RzMeshListSpread.
RzBool ReferenceListSpread(RzUInt16 *indices, RzUInt32 triangleCount);

}  // namespace meshref

#endif
