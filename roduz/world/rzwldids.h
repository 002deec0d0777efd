// Chunk types and plug-in ids of the world module: the chunks it reads and
// writes (materials, material lists, geometries, worlds and their nodes) and
// the engine modules it registers.
#ifndef RZWLDIDS_H
#define RZWLDIDS_H

#include "plcore/babinary.h"

// Chunk types.
#define rzID_STRUCTBLOCK RZ_CHUNK_STRUCT
#define rzID_NAMEDTEXTURE 0x06u
#define rzID_SURFACEMATERIAL 0x07u
#define rzID_SURFACELIST 0x08u
#define rzID_BSPSECTOR 0x09u
#define rzID_BSPSPLIT 0x0Au
#define rzID_WORLD 0x0Bu
#define rzID_POLYGEOMETRY 0x0Fu
#define rzID_CLUMP 0x10u
#define rzID_LIGHTSOURCE 0x12u
#define rzID_ATOMIC 0x14u
#define rzID_GEOMETRYARRAY 0x1Au

// Extension sub-chunks shared by the world objects.
#define rzID_PIPELINERIGHTS 0x1Fu
#define rzID_MESHSETEXT 0x50Eu
#define rzID_DEVICEDATAEXT 0x510u

// Engine modules of the world.
#define RZ_ID_MATERIAL_MODULE 0x501
#define RZ_ID_MESH_MODULE 0x502
#define RZ_ID_SECTOR_MODULE 0x503
#define RZ_ID_CLUMP_MODULE 0x504
#define RZ_ID_LIGHT_MODULE 0x505
#define RZ_ID_WORLD_MODULE 0x507
#define RZ_ID_WORLD_OBJECT_MODULE 0x509
#define RZ_ID_SECTOR_MODULE_2 0x50A
#define RZ_ID_MESH_MODULE_2 0x50B
#define RZ_ID_MESHSET_STREAM 0x50E
#define RZ_ID_USAGE_FLAGS 0x50F
#define RZ_ID_DEVICE_DATA 0x510
#define RZ_ID_PIPELINE_RIGHTS 0x1F

// Memory-hint ids of the world's objects (their chunk types).
#define RZ_HINT_ID_MATERIAL 0x07u
#define RZ_HINT_ID_MATERIAL_LIST 0x08u
#define RZ_HINT_ID_WORLD 0x0Bu
#define RZ_HINT_ID_GEOMETRY 0x0Fu

#endif
