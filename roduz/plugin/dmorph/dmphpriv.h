// What only the delta-morph plug-in's files share.
#ifndef DMPHPRIV_H
#define DMPHPRIV_H

#include "rzpdmorph.h"
#include "plcore/bamemory.h"

extern RzInt32 RzpDMorphGeometryOffset;
extern RzInt32 RzpDMorphAtomicOffset;

#define RZP_DMORPH_HINT RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZP_DMORPH_PLUGIN_ID)

// The geometry's slot of the delta data.
inline RzpDMorphGeometryData **RzpDMorphGeometrySlot(const void *geometry, RzInt32 offset) {
    return RZ_EXT_DATA(const_cast<void *>(geometry), offset, RzpDMorphGeometryData *);
}

#endif
