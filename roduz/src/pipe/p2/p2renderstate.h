// The default render-state record kept by the pipeline module.
#ifndef P2RENDERSTATE_H
#define P2RENDERSTATE_H

#include "rztypes.h"

struct RzDeviceRaster;

struct RzRenderStateColour {
    RzUInt8 red;
    RzUInt8 green;
    RzUInt8 blue;
    RzUInt8 alpha;
};

// Eleven words of render-state value codes.
struct RzRenderStateRecord {
    RzUInt32 flags;
    RzUInt32 shadeMode;
    RzUInt32 sourceBlend;
    RzUInt32 destinationBlend;
    RzDeviceRaster *textureRaster;
    RzUInt32 textureAddressU;
    RzUInt32 textureAddressV;
    RzUInt32 textureFilter;
    RzRenderStateColour borderColour;
    RzUInt32 fogKind;
    RzRenderStateColour fogColour;
};

// Fills the record with the default render states: flags 7, Gouraud shading,
// source alpha / inverse source alpha blending, no texture, wrap addressing,
// linear filtering, white border, no fog, white fog colour.
// In a started engine any record is filled from the module's default record.
// Before start only the module's own default record may be given (it is
// written); any other record raises 0x80000018 and returns null. Null raises
// 0x80000016.
RzRenderStateRecord *RzRenderStateRecordGetDefault(RzRenderStateRecord *record);

#endif
