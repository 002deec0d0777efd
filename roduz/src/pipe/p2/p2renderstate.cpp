// The default render-state record of the pipeline module.
#include "pipe/p2/p2renderstate.h"

#include "badevice.h"
#include "barendst.h"
#include "pipe/p2/p2private.h"

namespace {

// Default render states come from one record owned by the pipeline module. The constants are
// written into it only when it is itself passed in while the engine is not started; in a started
// engine other records are filled by copying it, so they get whatever it holds by then.
void WriteDefaults(RzRenderStateRecord *record) {
    record->flags = 7;
    record->shadeMode = RZ_SHADE_GOURAUD;
    record->sourceBlend = RZ_BLEND_SOURCE_ALPHA;
    record->destinationBlend = RZ_BLEND_INVERSE_SOURCE_ALPHA;
    record->textureRaster = nullptr;
    record->textureAddressU = RZ_TEXTURE_ADDRESS_WRAP;
    record->textureAddressV = RZ_TEXTURE_ADDRESS_WRAP;
    record->textureFilter = RZ_TEXTURE_FILTER_LINEAR;
    record->borderColour = RzRenderStateColour{255, 255, 255, 255};
    record->fogKind = RZ_FOG_NONE;
    record->fogColour = RzRenderStateColour{255, 255, 255, 255};
}

}  // namespace

RzRenderStateRecord *RzRenderStateRecordGetDefault(RzRenderStateRecord *record) {
    if (record == nullptr) {
        return RzErrorNull<RzRenderStateRecord>(RZ_ERR_NULL_ARGUMENT);
    }
    RzRenderStateRecord *defaults = RzRenderPipelineDefaultStateRecord();
    if (RzEngineGetStatus() == RZ_ENGINE_STARTED && defaults != nullptr) {
        // The module's own record is returned as it stands, not reset to the constants.
        if (record != defaults) {
            *record = *defaults;
        }
        return record;
    }
    // A started engine with no module record also gets here, and falls through to the error.
    if (defaults != nullptr && record == defaults) {
        WriteDefaults(record);
        return record;
    }
    return RzErrorNull<RzRenderStateRecord>(RZ_ERR_PIPELINE_HEAP);
}
