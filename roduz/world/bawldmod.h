// The world's engine modules and the pieces of the world attach that other
// parts of the world provide. RzBspWorldModuleAttach (baworld.h) registers
// them in order; each function is defined in its part's own file.
#ifndef BAWLDMOD_H
#define BAWLDMOD_H

#include "rztypes.h"

struct RzBspSector;
struct RzClumpModel;
struct RzLightSource;

// Engine modules: each registers its per-engine data with open and close
// callbacks and returns the offset, or -1.
RzInt32 RzSurfaceMaterialModuleRegister(void);  // 0x501
RzInt32 RzMeshModuleRegister(void);             // 0x502
RzInt32 RzSectorModuleRegister(void);           // 0x503
RzInt32 RzClumpModuleRegister(void);            // 0x504
RzInt32 RzLightModuleRegister(void);            // 0x505
RzInt32 RzSectorModule2Register(void);          // 0x50A
RzInt32 RzBspWorldModuleRegister(void);         // 0x507
RzInt32 RzMeshModule2Register(void);            // 0x50B

// The world-object module (engine data, plug-in data on cameras, atomics,
// clumps and lights, the shared stream handlers). 1 / 0.
RzBool RzWorldObjectModuleAttach(void);
// Clump membership data on lights and cameras. 1 / 0.
RzBool RzClumpMemberAttach(void);

// The Direct3D 9 world pipelines live in the driver's build: the library that
// provides them installs its attach here (null: none); RzBspWorldModuleAttach
// runs it last.
typedef RzBool (*RzWorldPipelineAttachFunc)(void);
void RzBspWorldSetPipelineAttach(RzWorldPipelineAttachFunc attach);

// The clump and the light that hold a world link (their link in the world's
// clump list or light list).
RzClumpModel *RzClumpModelFromWorldLink(RzListNode *link);
RzLightSource *RzLightSourceFromWorldLink(RzListNode *link);

// Frees the atomic-sector and light-sector links of a sector and leaves both
// lists empty.
void RzBspSectorFreeLinks(RzBspSector *sector);

#endif
