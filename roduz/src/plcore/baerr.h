// The engine's one pending error record and its codes.
//
// Common codes have the top bit set and are stored with plug-in id 0; module
// codes are small numbers stored with the raising module's plug-in id (1 for
// the core, 2 for the world module, a plug-in's own id otherwise). The first
// error raised stays pending until it is taken.
#ifndef BAERR_H
#define BAERR_H

#include "../rztypes.h"

struct RzErrorInfo {
    RzInt32 pluginId;
    RzInt32 code;
};

// Common codes (stored with plug-in id 0).
enum RzErrorCode : RzUInt32 {
    RZ_ERR_NONE = 0x80000000u,
    RZ_ERR_BAD_STATE = 0x80000001u,
    RZ_ERR_STREAM_OPEN = 0x80000002u,
    RZ_ERR_BAD_ENUM = 0x80000003u,
    RZ_ERR_BAD_VERSION = 0x80000004u,
    RZ_ERR_BAD_GAMMA_DEPTH = 0x80000008u,
    RZ_ERR_BAD_IMAGE_DEPTH = 0x80000009u,
    RZ_ERR_IMAGE_SIZE_MISMATCH = 0x8000000au,
    RZ_ERR_RASTER_CONVERT = 0x8000000cu,
    RZ_ERR_RASTER_CREATE = 0x8000000du,
    RZ_ERR_RASTER_LOCK = 0x8000000eu,
    RZ_ERR_PALETTE_LOCK = 0x80000011u,
    RZ_ERR_NO_MEMORY = 0x80000013u,
    RZ_ERR_NULL_ARGUMENT = 0x80000016u,
    RZ_ERR_PLUGIN_REGISTRATION = 0x80000017u,
    RZ_ERR_PIPELINE_HEAP = 0x80000018u,
    RZ_ERR_STREAM_READ = 0x8000001au,
    RZ_ERR_STREAM_WRITE = 0x8000001cu,
    RZ_ERR_STRING_CUT = 0x8000001eu,
};

// Module codes of the core (plug-in id 1).
enum RzCoreErrorCode : RzInt32 {
    RZ_CORE_ERR_D3D9_RASTER = 2,
    RZ_CORE_ERR_END_OF_STREAM = 5,
    RZ_CORE_ERR_ARENA_FULL = 12,
    RZ_CORE_ERR_STREAM_ACCESS = 13,
    RZ_CORE_ERR_STREAM_TYPE = 14,
    RZ_CORE_ERR_TEXTURE_NOT_FOUND = 22,
    RZ_CORE_ERR_REQUEST_UNANSWERED = 24,
    RZ_CORE_ERR_ZERO_VECTOR = 25,
    RZ_CORE_ERR_IM3D_NO_VERTICES = 35,
    RZ_CORE_ERR_IM3D_PRIMITIVE = 37,
    RZ_CORE_ERR_IM3D_TOO_MANY = 50,
};

// Module codes of the world module (plug-in id 2).
enum RzWorldErrorCode : RzInt32 {
    RZ_WORLD_ERR_CLUMP_NOT_IN_WORLD = 4,
    RZ_WORLD_ERR_ATOMIC_WITHOUT_FRAME = 5,
    RZ_WORLD_ERR_TOO_MANY_VERTICES = 6,
};

#define RZ_PLUGIN_CORE 1
#define RZ_PLUGIN_WORLD 2

// Stores {plug-in id, code} unless an error is already pending; codes with the
// top bit set are stored with plug-in id 0. Stores nothing outside a started
// engine (the record lives in the error module's per-engine data). Returns the
// argument.
RzErrorInfo *RzErrorRaise(RzErrorInfo *error);

// Copies the pending error into out and clears it (no error reads as plug-in
// id 0, code 0x80000000). Returns out; outside a started engine out reads as
// no error.
RzErrorInfo *RzErrorTake(RzErrorInfo *out);

// Every raising site passes its code through this; the detail (a message,
// a byte count, a request number) is not stored.
RzInt32 RzErrorFormat(RzInt32 code, ...);

// Raises a common code (plug-in id 0) or a core module code.
void RzErrorSet(RzInt32 pluginId, RzInt32 code);
inline void RzErrorSetCommon(RzUInt32 code) { RzErrorSet(0, static_cast<RzInt32>(code)); }

// One-line failure paths: raise and return null / 0 / -1.
template <typename T = void>
inline T *RzErrorNull(RzUInt32 code) {
    RzErrorSetCommon(code);
    return nullptr;
}
template <typename T = void>
inline T *RzErrorNullModule(RzInt32 pluginId, RzInt32 code) {
    RzErrorSet(pluginId, code);
    return nullptr;
}
inline RzBool RzErrorFalse(RzUInt32 code) {
    RzErrorSetCommon(code);
    return RZ_FALSE;
}

// Error module open/close callbacks and its registration (core module table).
RzInt32 RzErrorModuleRegister(void);

#endif
