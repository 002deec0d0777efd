// What the PVS plug-in's two source files share: the data offsets and the
// module state of the view-sector selection.
#ifndef PVSPRIV_H
#define PVSPRIV_H

#include "rzppvs.h"

struct RzpPvsState {
    RzInt32 worldOffset;
    RzInt32 sectorOffset;
    RzBspWorld *currentWorld;  // the current PVS world
    RzV3d lastPoint;           // of the last view-sector selection
    RzBspWorld *viewWorld;     // the world the view sector was chosen in
    RzBspSector *viewSector;
    RzInt32 viewIndex;
    RzpPvsSectorData *viewData;
};

extern RzpPvsState RzpPvsModule;

// Forgets the view sector (and the current world) when what they point at goes.
void RzpPvsForgetWorld(const RzBspWorld *world);
void RzpPvsForgetSector(const RzBspSector *sector);

// Bit `index` of a set of `bytes` bytes; clear outside the set.
inline bool RzpPvsBitSet(const RzUInt8 *set, RzInt32 bytes, RzInt32 index) {
    return set && index >= 0 && index / 8 < bytes && (set[index / 8] >> (index % 8)) & 1;
}

#endif
