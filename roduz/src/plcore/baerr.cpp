// The pending error record. It lives in the error module's per-engine data and
// exists only while the engine is started; raises at any other time store
// nothing and takes read as "no error".
#include "baerr.h"

#include "../badevice.h"
#include "../rzmodules.h"

// Holds on to the first error until somebody takes it. The open callback publishes the record's
// offset and sets the open flag, PendingRecord turns these into a pointer, a raise fills the
// record only while it is empty, and a take copies it out and empties it for the next raise.
static RzInt32 errorOffset = -1;
static bool errorModuleOpen = false;

static const RzInt32 kNoErrorCode = static_cast<RzInt32>(RZ_ERR_NONE);

static void *ErrorModuleOpen(void *object, RzInt32 offset, RzInt32) {
    RzErrorInfo *record = RZ_EXT_DATA(object, offset, RzErrorInfo);
    record->pluginId = 0;
    record->code = kNoErrorCode;
    errorOffset = offset;
    errorModuleOpen = true;
    return object;
}

static void *ErrorModuleClose(void *object, RzInt32, RzInt32) {
    errorModuleOpen = false;
    return object;
}

RzInt32 RzErrorModuleRegister(void) {
    return RzEngineAddExtension(sizeof(RzErrorInfo), RZ_ID_ERROR_MODULE, ErrorModuleOpen, ErrorModuleClose);
}

static RzErrorInfo *PendingRecord(void) {
    if (!errorModuleOpen || RzEngineInstance == nullptr) {
        return nullptr;
    }
    return RZ_ENGINE_DATA(errorOffset, RzErrorInfo);
}

RzErrorInfo *RzErrorRaise(RzErrorInfo *error) {
    RzErrorInfo *record = PendingRecord();
    // Both fields are compared because a pending common error also has plug-in id 0.
    if (record != nullptr && record->pluginId == 0 && record->code == kNoErrorCode) {
        // Code 0x80000013 raised with id 1 is stored as {0, 0x80000013}; code 5 with id 1 is
        // stored as {1, 5}. The caller's struct keeps its own id.
        const bool common = (static_cast<RzUInt32>(error->code) & 0x80000000u) != 0;
        record->pluginId = common ? 0 : error->pluginId;
        record->code = error->code;
    }
    return error;
}

RzErrorInfo *RzErrorTake(RzErrorInfo *out) {
    RzErrorInfo *record = PendingRecord();
    if (record == nullptr) {
        out->pluginId = 0;
        out->code = kNoErrorCode;
        return out;
    }
    *out = *record;
    record->pluginId = 0;
    record->code = kNoErrorCode;
    return out;
}

RzInt32 RzErrorFormat(RzInt32 code, ...) { return code; }

void RzErrorSet(RzInt32 pluginId, RzInt32 code) {
    RzErrorInfo error = {pluginId, RzErrorFormat(code)};
    RzErrorRaise(&error);
}
