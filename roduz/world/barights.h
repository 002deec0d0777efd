// Pipeline rights read with an object: the pipeline-rights extension's read
// handler stores the plug-in id and data word of the object's pipeline in
// the slot of the object's class; the object's reader clears the slot before
// it reads the object's extension chunk and, if an id turned up, hands the
// object and the data word to that plug-in's rights callback.
#ifndef BARIGHTS_H
#define BARIGHTS_H

#include "rztypes.h"
#include "plcore/batkreg.h"

enum RzRightsClass : RzInt32 {
    RZ_RIGHTS_ATOMIC = 0,
    RZ_RIGHTS_WORLD = 1,
    RZ_RIGHTS_SECTOR = 2,
    RZ_RIGHTS_MATERIAL = 3,
    RZ_RIGHTS_CLASS_COUNT = 4,
};

struct RzPipelineRightsSlot {
    RzUInt32 pluginId;  // 0: no rights chunk was read
    RzUInt32 data;
};

// The slot of a class, or null while the world module is not open.
RzPipelineRightsSlot *RzPipelineRightsSlotOf(RzRightsClass rightsClass);
// Clears the slot of a class.
void RzPipelineRightsClear(RzRightsClass rightsClass);
// Runs the rights callback named in the class's slot (if any) on the object
// through the class's registry, then clears the slot.
void RzPipelineRightsApply(RzRightsClass rightsClass, RzExtensionRegistry *registry, void *object);

#endif
