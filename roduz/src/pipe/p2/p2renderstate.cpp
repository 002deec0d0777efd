// The default render-state record of the pipeline module.
#include "pipe/p2/p2renderstate.h"

#include "badevice.h"
#include "pipe/p2/p2private.h"

namespace {

void WriteDefaults(RzRenderStateRecord *record) {
    record->flags = 7;
    record->shadeMode = 2;         // Gouraud
    record->sourceBlend = 5;       // source alpha
    record->destinationBlend = 6;  // inverse source alpha
    record->textureRaster = nullptr;
    record->textureAddressU = 1;  // wrap
    record->textureAddressV = 1;
    record->textureFilter = 2;  // linear
    record->borderColour = RzRenderStateColour{255, 255, 255, 255};
    record->fogKind = 0;  // none
    record->fogColour = RzRenderStateColour{255, 255, 255, 255};
}

}  // namespace

RzRenderStateRecord *RzRenderStateRecordGetDefault(RzRenderStateRecord *record) {
    if (record == nullptr) {
        return RzErrorNull<RzRenderStateRecord>(RZ_ERR_NULL_ARGUMENT);
    }
    RzRenderStateRecord *defaults = RzRenderPipelineDefaultStateRecord();
    if (RzEngineGetStatus() == RZ_ENGINE_STARTED && defaults != nullptr) {
        if (record != defaults) {
            *record = *defaults;
        }
        return record;
    }
    if (defaults != nullptr && record == defaults) {
        WriteDefaults(record);
        return record;
    }
    return RzErrorNull<RzRenderStateRecord>(RZ_ERR_PIPELINE_HEAP);
}
