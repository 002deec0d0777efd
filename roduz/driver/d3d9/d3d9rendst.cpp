// The Direct3D 9 render-state cache (see d3d9rendst.h).
#include "d3d9rendst.h"

#include <cstring>

#include "d3d9device.h"
#include "d3d9enginelink.h"
#include "d3d9raster.h"
#include "d3d9rasterext.h"
#include "d3d9rastpriv.h"

// Keeps a copy of the Direct3D 9 device's state so that asking for a value the device already
// holds costs no call. Setters check an engine code, record it in the engine part of gCache and
// queue the mapped Direct3D value; RzD3D9FlushQueuedStates later sends the queued values that
// differ from the device's copy. Sampler states, textures and the material skip the queue and go
// to the device at once. RzD3D9SetInitialStates fills everything for a new device, and
// RzD3D9ResendStates rebuilds a reset device from the engine values. Whether blending is really
// switched on is decided only at the flush, because it depends on the bound texture and the stage
// set-up.
D3DCOLORVALUE RzD3D9AmbientColour = {0.0f, 0.0f, 0.0f, 1.0f};

namespace {

// A value asked for and whether its state already stands in a queue. The flag keeps a state from
// being queued twice however often its value changes between two flushes.
struct WantedValue {
    RzUInt32 value;
    RzUInt32 queued;
};

// One entry of the stage queue: which stage and which state type to look up in stageWanted at the
// flush. The value is not stored here, so the flush sends the latest one.
struct StageStateRef {
    RzUInt8 stage;
    RzUInt8 type;
};

// Engine-level values: what RzRenderStateQuery answers.
struct EngineStates {
    RzUInt32 depthWrite;
    RzUInt32 depthTest;
    RzUInt32 stencilEnable;
    RzUInt32 stencilFail;
    RzUInt32 stencilDepthFail;
    RzUInt32 stencilPass;
    RzUInt32 stencilFunction;
    RzUInt32 stencilReference;
    RzUInt32 stencilMask;
    RzUInt32 stencilWriteMask;
    // Vertex alpha and texture alpha are two separate reasons to blend. Blending is wanted while
    // at least one is 1, so neither flag alone tells the blend state.
    RzUInt32 vertexAlpha;
    RzUInt32 textureAlpha;
    RzUInt32 cullMode;
    // 1 only when fog was asked for and the device's caps offer vertex or table fog; a refused
    // request leaves the old value.
    RzUInt32 fogEnable;
    RzUInt32 fogKind;
    RzReal fogDensity;
    RzUInt32 fogColour;
    RzUInt32 shadeMode;
    // Blend factors, like the cull, shade, stencil and compare fields, are kept as engine codes
    // and not as Direct3D values. They index the tables below without a further check, so only
    // checked codes may be stored.
    RzUInt32 sourceBlend;
    RzUInt32 destinationBlend;
    RzUInt32 alphaTestFunction;
    // Whether the alpha test should run once blending is on: 0 for the "always" function, else 1.
    // It is kept apart from D3DRS_ALPHATESTENABLE, which stays off while nothing blends.
    RzUInt32 alphaTestWanted;
    // What each stage was last given: raster, filter, address modes, border colour and anisotropy.
    // The raster may also be the RzD3D9Unset marker, meaning that the stage's texture is not
    // known.
    RzD3D9StageRecord stages[RZ_D3D9_STAGES];
};

// The inputs a material is worked out from. Two keys are compared byte by byte with memcmp, so a
// key must be zeroed before it is filled.
struct MaterialKey {
    RzReal diffuse;
    RzReal ambient;
    RzUInt8 colour[4];
    RzUInt32 flags;
    RzReal light[3];
};

// The whole state of the cache. Wanted arrays hold what callers asked for, device arrays what was
// last sent, and the queues name the entries where the two may differ.
struct StateCache {
    WantedValue wanted[RZ_D3D9_RENDER_STATES];
    RzUInt32 device[RZ_D3D9_RENDER_STATES];
    // Numbers of the states to look at in the next flush. A state enters only while its queued
    // flag is 0, so it stands here at most once and the array cannot overflow.
    RzUInt32 queue[RZ_D3D9_RENDER_STATES];
    RzUInt32 queueLength;

    WantedValue stageWanted[RZ_D3D9_STAGES][RZ_D3D9_STAGE_STATE_TYPES];
    RzUInt32 stageDevice[RZ_D3D9_STAGES][RZ_D3D9_STAGE_STATE_TYPES];
    // One slot for each pair of stage and type, enough for the same reason as the render-state
    // queue: the queued flag admits a pair once per flush.
    StageStateRef stageQueue[RZ_D3D9_STAGES * RZ_D3D9_STAGE_STATE_TYPES];
    RzUInt32 stageQueueLength;

    RzUInt32 samplerDevice[RZ_D3D9_STAGES][RZ_D3D9_SAMPLER_STATE_TYPES];
    // A sampler value is known only after it was sent: every 32-bit value
    // (white borders included) is a valid sampler value.
    RzUInt8 samplerKnown[RZ_D3D9_STAGES][RZ_D3D9_SAMPLER_STATE_TYPES];

    D3DMATERIAL9 material;
    MaterialKey materialKey;
    // 1 while the device holds `material` (set through the cache since the
    // device started or was reset): another key that comes to the same
    // material then makes no call.
    RzUInt8 materialOnDevice;

    EngineStates engine;
};

StateCache gCache;

// Stands for "nothing sent yet" in the device arrays. It is also a valid value for some states,
// such as a white ambient or a full stencil mask, which is why ResetDeviceCaches starts those from
// 0 and why samplers have their own known flags.
const RzUInt32 kUnknown = 0xFFFFFFFFu;

// Engine code to Direct3D value tables. Code 0 passes through as 0; every
// table but the fog table maps a code to the Direct3D constant of the same
// number.
const RzUInt32 kBlendMap[] = {
    0,
    D3DBLEND_ZERO,          // RZ_BLEND_ZERO
    D3DBLEND_ONE,           // RZ_BLEND_ONE
    D3DBLEND_SRCCOLOR,      // RZ_BLEND_SOURCE_COLOUR
    D3DBLEND_INVSRCCOLOR,   // RZ_BLEND_INVERSE_SOURCE_COLOUR
    D3DBLEND_SRCALPHA,      // RZ_BLEND_SOURCE_ALPHA
    D3DBLEND_INVSRCALPHA,   // RZ_BLEND_INVERSE_SOURCE_ALPHA
    D3DBLEND_DESTALPHA,     // RZ_BLEND_DESTINATION_ALPHA
    D3DBLEND_INVDESTALPHA,  // RZ_BLEND_INVERSE_DESTINATION_ALPHA
    D3DBLEND_DESTCOLOR,     // RZ_BLEND_DESTINATION_COLOUR
    D3DBLEND_INVDESTCOLOR,  // RZ_BLEND_INVERSE_DESTINATION_COLOUR
    D3DBLEND_SRCALPHASAT,   // RZ_BLEND_SOURCE_ALPHA_SATURATED
};
// The range check takes its limit from the table's length, so a table must have one entry for each
// engine code. An added code without an entry stops the build here; the asserts below do the same
// for their tables.
static_assert(sizeof(kBlendMap) / sizeof(kBlendMap[0]) == RZ_BLEND_FACTOR_CODES, "blend factors 0 to 11");
const RzUInt32 kAddressMap[] = {
    0,
    D3DTADDRESS_WRAP,    // RZ_TEXTURE_ADDRESS_WRAP
    D3DTADDRESS_MIRROR,  // RZ_TEXTURE_ADDRESS_MIRROR
    D3DTADDRESS_CLAMP,   // RZ_TEXTURE_ADDRESS_CLAMP
    D3DTADDRESS_BORDER,  // RZ_TEXTURE_ADDRESS_BORDER
};
static_assert(sizeof(kAddressMap) / sizeof(kAddressMap[0]) == RZ_TEXTURE_ADDRESS_CODES, "address modes 0 to 4");
const RzUInt32 kCullMap[] = {
    0,
    D3DCULL_NONE,  // RZ_CULL_NONE
    D3DCULL_CW,    // RZ_CULL_CLOCKWISE
    D3DCULL_CCW,   // RZ_CULL_COUNTER_CLOCKWISE
};
static_assert(sizeof(kCullMap) / sizeof(kCullMap[0]) == RZ_CULL_MODE_CODES, "cull modes 0 to 3");
const RzUInt32 kStencilOpMap[] = {
    0,
    D3DSTENCILOP_KEEP,     // RZ_STENCIL_KEEP
    D3DSTENCILOP_ZERO,     // RZ_STENCIL_ZERO
    D3DSTENCILOP_REPLACE,  // RZ_STENCIL_REPLACE
    D3DSTENCILOP_INCRSAT,  // RZ_STENCIL_INCREMENT_CLAMP
    D3DSTENCILOP_DECRSAT,  // RZ_STENCIL_DECREMENT_CLAMP
    D3DSTENCILOP_INVERT,   // RZ_STENCIL_INVERT
    D3DSTENCILOP_INCR,     // RZ_STENCIL_INCREMENT_WRAP
    D3DSTENCILOP_DECR,     // RZ_STENCIL_DECREMENT_WRAP
};
static_assert(sizeof(kStencilOpMap) / sizeof(kStencilOpMap[0]) == RZ_STENCIL_OPERATION_CODES,
              "stencil operations 0 to 8");
const RzUInt32 kCompareMap[] = {
    0,
    D3DCMP_NEVER,         // RZ_COMPARE_NEVER
    D3DCMP_LESS,          // RZ_COMPARE_LESS
    D3DCMP_EQUAL,         // RZ_COMPARE_EQUAL
    D3DCMP_LESSEQUAL,     // RZ_COMPARE_LESS_EQUAL
    D3DCMP_GREATER,       // RZ_COMPARE_GREATER
    D3DCMP_NOTEQUAL,      // RZ_COMPARE_NOT_EQUAL
    D3DCMP_GREATEREQUAL,  // RZ_COMPARE_GREATER_EQUAL
    D3DCMP_ALWAYS,        // RZ_COMPARE_ALWAYS
};
static_assert(sizeof(kCompareMap) / sizeof(kCompareMap[0]) == RZ_COMPARISON_CODES, "comparisons 0 to 8");
const RzUInt32 kShadeMap[] = {
    0,
    D3DSHADE_FLAT,     // RZ_SHADE_FLAT
    D3DSHADE_GOURAUD,  // RZ_SHADE_GOURAUD
};
static_assert(sizeof(kShadeMap) / sizeof(kShadeMap[0]) == RZ_SHADE_MODE_CODES, "shade modes 0 to 2");
// This table has no unused first entry, as kind 0 is a real choice. Its order differs from
// Direct3D's numbering: linear is kind 1 but D3DFOG_LINEAR is 3, while the two exponential kinds 2
// and 3 become 1 and 2. A kind can therefore not be passed on unmapped.
const RzUInt32 kFogMap[] = {
    D3DFOG_NONE,    // RZ_FOG_NONE
    D3DFOG_LINEAR,  // RZ_FOG_LINEAR
    D3DFOG_EXP,     // RZ_FOG_EXPONENTIAL
    D3DFOG_EXP2,    // RZ_FOG_EXPONENTIAL2
};
static_assert(sizeof(kFogMap) / sizeof(kFogMap[0]) == RZ_FOG_KINDS, "fog kinds 0 to 3");

// Minification and magnification filter, then mip filter, of each
// RzTextureFilterMode.
struct FilterEntry {
    // One value serves both minification and magnification, so the two cannot be chosen apart from
    // each other.
    RzUInt32 minMag;
    RzUInt32 mip;
};
const FilterEntry kFilterMap[] = {
    {D3DTEXF_NONE, D3DTEXF_NONE},           // RZ_TEXTURE_FILTER_NONE
    {D3DTEXF_POINT, D3DTEXF_NONE},          // RZ_TEXTURE_FILTER_POINT
    {D3DTEXF_LINEAR, D3DTEXF_NONE},         // RZ_TEXTURE_FILTER_LINEAR
    {D3DTEXF_POINT, D3DTEXF_POINT},         // RZ_TEXTURE_FILTER_POINT_MIP_POINT
    {D3DTEXF_LINEAR, D3DTEXF_POINT},        // RZ_TEXTURE_FILTER_LINEAR_MIP_POINT
    {D3DTEXF_POINT, D3DTEXF_LINEAR},        // RZ_TEXTURE_FILTER_POINT_MIP_LINEAR
    {D3DTEXF_LINEAR, D3DTEXF_LINEAR},       // RZ_TEXTURE_FILTER_LINEAR_MIP_LINEAR
    {D3DTEXF_ANISOTROPIC, D3DTEXF_LINEAR},  // RZ_TEXTURE_FILTER_ANISOTROPIC
};
static_assert(sizeof(kFilterMap) / sizeof(kFilterMap[0]) == RZ_TEXTURE_FILTER_MODES, "filter modes 0 to 7");

// The table's length is deduced from the argument, so the limit cannot drift from the table. With
// the four entries of kCullMap, code 3 passes and 4 is refused. The code is unsigned, so a
// negative number cast to it becomes huge and is refused too.
template <size_t N>
bool InTable(const RzUInt32 (&)[N], RzUInt32 code) {
    return code < N;
}

// 1/255 as the float the material code multiplies by.
inline RzReal Inverse255(void) {
    // Given as bits so that the factor is the same in each build. 255 times it rounds to exactly
    // 1.0 in single precision, so a full colour byte gives a full material component.
    const RzUInt32 bits = 0x3B808081u;
    RzReal value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Direct3D takes each render state as a 32-bit integer, and float states such as the fog range as
// the float's bit pattern. A density of 1.0 is thus queued as 0x3F800000, not as 1.
inline RzUInt32 FloatBits(RzReal value) {
    RzUInt32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

inline RzReal BitsFloat(RzUInt32 bits) {
    RzReal value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Engine render states travel in a pointer argument. For most of them the pointer's own number is
// the value and points at nothing; this reads that number without following it.
inline RzUIntPtr PointerWord(void *value) { return reinterpret_cast<RzUIntPtr>(value); }

// Both caps are needed: a device with table fog but no w-based fog counts as having none here and
// gets vertex fog.
inline RzBool FogTableCaps(void) {
    const DWORD raster = RzD3D9State.caps.RasterCaps;
    return (raster & D3DPRASTERCAPS_FOGTABLE) != 0 && (raster & D3DPRASTERCAPS_WFOG) != 0;
}

// Table fog when the device has table and w-based fog, else vertex fog.
void QueueFogModes(RzUInt32 kind) {
    // Indexes the table directly, so the caller must have checked the kind. One of the two modes
    // is set to the mapped value and the other to none, so a change of kind never leaves both at
    // work.
    const RzUInt32 mapped = kFogMap[kind];
    if (FogTableCaps()) {
        RzD3D9QueueRenderState(D3DRS_FOGTABLEMODE, mapped);
        RzD3D9QueueRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    } else {
        RzD3D9QueueRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        RzD3D9QueueRenderState(D3DRS_FOGVERTEXMODE, mapped);
    }
}

// Switching fog off is accepted on any device. Switching it on without vertex or table fog in the
// caps changes neither the engine value nor the queue, so a query goes on giving the state really
// in force.
void QueueFogEnable(RzUInt32 flag) {
    if (!flag) {
        gCache.engine.fogEnable = 0;
        RzD3D9QueueRenderState(D3DRS_FOGENABLE, FALSE);
    } else if (RzD3D9State.caps.RasterCaps & (D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE)) {
        gCache.engine.fogEnable = 1;
        RzD3D9QueueRenderState(D3DRS_FOGENABLE, TRUE);
    }
}

// Linear fog runs from the current camera's fog distance to its far plane.
void QueueFogRangeFromCamera(void) {
    RzReal start, end;
    // Without a range from the camera the last start and end stay as they are.
    if (RzD3D9CurrentCameraFogRange(&start, &end)) {
        RzD3D9QueueRenderState(D3DRS_FOGSTART, FloatBits(start));
        RzD3D9QueueRenderState(D3DRS_FOGEND, FloatBits(end));
    }
}

// Direct3D writes depth only while D3DRS_ZENABLE is on, so writing alone must keep it on. With
// write 1 and test 0 the result is enabled with the compare function "always", which
// RzD3D9SetDepthTest sets; only with both at 0 is it switched off.
void QueueDepthEnable(void) {
    const EngineStates &e = gCache.engine;
    RzD3D9QueueRenderState(D3DRS_ZENABLE, (e.depthWrite || e.depthTest) ? D3DZB_TRUE : D3DZB_FALSE);
}

// Turns vertex alpha or texture alpha on or off; blending is on while either
// is. The alpha test follows blending when an alpha function other than
// "always" is chosen.
void SetAlphaSource(RzUInt32 *which, const RzUInt32 *other, RzBool on) {
    // Any nonzero flag becomes 1, so the comparison with the stored flag is exact.
    const RzUInt32 value = on ? 1u : 0u;
    if (*which == value) {
        return;
    }
    *which = value;
    // The other source already keeps blending on, or still needs it, so the device states do not
    // change. Example: with vertex alpha on, binding and then removing a texture with alpha only
    // flips the textureAlpha flag.
    if (*other) {
        return;
    }
    if (value) {
        RzD3D9QueueRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        // The test starts together with blending, and only if the chosen function can reject
        // something. With the function "always" alphaTestWanted is 0 and the test stays off.
        RzD3D9QueueRenderState(D3DRS_ALPHATESTENABLE, gCache.engine.alphaTestWanted);
    } else {
        RzD3D9QueueRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        RzD3D9QueueRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    }
}

// Called whenever stage 0 gets or loses a texture, so that a texture with alpha blends without the
// engine asking for it.
void SetTextureAlpha(RzBool on) { SetAlphaSource(&gCache.engine.textureAlpha, &gCache.engine.vertexAlpha, on); }

// Records the code and sends three sampler states at once, without the queue. There is no early
// return for an unchanged code: SendStageDefaults relies on that to reach a reset device whose
// record already holds the code. The code must be a valid index.
RzBool SetStageFilter(RzUInt32 stage, RzUInt32 code) {
    RzD3D9StageRecord &record = gCache.engine.stages[stage];
    record.filterMode = code;
    RzBool ok = RzD3D9ApplySamplerState(stage, D3DSAMP_MINFILTER, kFilterMap[code].minMag);
    // The results are joined with &=, so the later states are still sent when an earlier one
    // fails, and 1 means that all three were accepted.
    ok &= RzD3D9ApplySamplerState(stage, D3DSAMP_MAGFILTER, kFilterMap[code].minMag);
    ok &= RzD3D9ApplySamplerState(stage, D3DSAMP_MIPFILTER, kFilterMap[code].mip);
    return ok;
}

// The record is compared first, so an unchanged mode costs nothing. After a device reset the
// record is ahead of the device, which is why SendStageDefaults does not go through here.
RzBool SetStageAddressU(RzUInt32 stage, RzUInt32 code) {
    RzD3D9StageRecord &record = gCache.engine.stages[stage];
    if (record.addressU == code) {
        return 1;
    }
    record.addressU = code;
    return RzD3D9ApplySamplerState(stage, D3DSAMP_ADDRESSU, kAddressMap[code]);
}

// Works as SetStageAddressU does, for the other texture axis. The code must already have passed
// the table check.
RzBool SetStageAddressV(RzUInt32 stage, RzUInt32 code) {
    RzD3D9StageRecord &record = gCache.engine.stages[stage];
    if (record.addressV == code) {
        return 1;
    }
    record.addressV = code;
    return RzD3D9ApplySamplerState(stage, D3DSAMP_ADDRESSV, kAddressMap[code]);
}

// Device-side caches forget everything: the next value of every state is
// sent. Wanted values follow, so nothing stays queued.
void ResetDeviceCaches(void) {
    for (RzUInt32 i = 0; i < RZ_D3D9_RENDER_STATES; i++) {
        gCache.device[i] = kUnknown;
    }
    // Their first engine value is 0xFFFFFFFF (ambient, masks) or 0 (fog
    // colour) and must still reach the device.
    gCache.device[D3DRS_FOGCOLOR] = 0;
    // The initial ambient and stencil masks are 0xFFFFFFFF, the same number as kUnknown. Starting
    // from 0 makes them differ, so they are queued and sent instead of being taken for already
    // set.
    gCache.device[D3DRS_AMBIENT] = 0;
    gCache.device[D3DRS_STENCILMASK] = 0;
    gCache.device[D3DRS_STENCILWRITEMASK] = 0;
    for (RzUInt32 i = 0; i < RZ_D3D9_RENDER_STATES; i++) {
        // The wanted value must start equal to the device value. If the old one stayed, queuing
        // the same value again would return early and the reset device would never get it.
        gCache.wanted[i].value = gCache.device[i];
        gCache.wanted[i].queued = 0;
    }
    gCache.queueLength = 0;
    for (RzUInt32 s = 0; s < RZ_D3D9_STAGES; s++) {
        for (RzUInt32 t = 0; t < RZ_D3D9_STAGE_STATE_TYPES; t++) {
            gCache.stageDevice[s][t] = kUnknown;
            gCache.stageWanted[s][t].value = kUnknown;
            gCache.stageWanted[s][t].queued = 0;
        }
        for (RzUInt32 t = 0; t < RZ_D3D9_SAMPLER_STATE_TYPES; t++) {
            gCache.samplerDevice[s][t] = kUnknown;
            // Clearing the flag is what forces the next send; the stored sampler value alone is
            // not trusted, since a white border equals kUnknown.
            gCache.samplerKnown[s][t] = 0;
        }
    }
    gCache.stageQueueLength = 0;
}

// Stage set-up of the initial state and of the resend after a reset: no
// texture, the given filter, address modes, border colour and anisotropy.
void SendStageDefaults(RzUInt32 stage, RzUInt32 filter, RzUInt32 addressU, RzUInt32 addressV, RzUInt32 border,
                       RzUInt32 anisotropy) {
    RzD3D9StageRecord &record = gCache.engine.stages[stage];
    // Without a device the texture call is skipped, while the records and the queued stage states
    // are still set.
    if (RzD3D9State.device != nullptr) {
        RzD3D9State.device->SetTexture(stage, nullptr);
    }
    record.raster = nullptr;
    SetStageFilter(stage, filter);
    // Written straight into the record and then sent unconditionally. On a resend these are the
    // record's own old values, so SetStageAddressU would see no change and send nothing.
    record.addressU = addressU;
    record.addressV = addressV;
    RzD3D9ApplySamplerState(stage, D3DSAMP_ADDRESSU, kAddressMap[addressU]);
    RzD3D9ApplySamplerState(stage, D3DSAMP_ADDRESSV, kAddressMap[addressV]);
    record.borderColour = border;
    RzD3D9ApplySamplerState(stage, D3DSAMP_BORDERCOLOR, border);
    record.maxAnisotropy = anisotropy;
    RzD3D9ApplySamplerState(stage, D3DSAMP_MAXANISOTROPY, anisotropy);
    // Stages above 0 are switched off until something queues an operation for them. Stage 0 gets
    // its operations from QueueFixedDefaults instead.
    if (stage > 0) {
        RzD3D9QueueTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        RzD3D9QueueTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
}

// The fixed part of the initial state from D3DRS_LIGHTING on.
void QueueFixedDefaults(void) {
    RzD3D9QueueRenderState(D3DRS_LIGHTING, FALSE);
    // This overwrites the engine's cull mode as well as the device's. RzD3D9ResendStates saves the
    // mode before the call and puts it back afterwards.
    gCache.engine.cullMode = RZ_CULL_CLOCKWISE;
    RzD3D9QueueRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    // With "select argument 2" and diffuse as that argument, stage 0 shows the plain vertex colour
    // and ignores any texture until RzD3D9QueueStage0TextureModulate changes it.
    RzD3D9QueueTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    RzD3D9QueueTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    RzD3D9QueueRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    RzD3D9QueueRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    RzD3D9QueueRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    RzD3D9QueueRenderState(D3DRS_DITHERENABLE, (RzD3D9State.caps.RasterCaps & D3DPRASTERCAPS_DITHER) ? TRUE : FALSE);
    RzD3D9QueueRenderState(D3DRS_SPECULARENABLE, FALSE);
    RzD3D9QueueRenderState(D3DRS_LOCALVIEWER, FALSE);
    // A white global ambient leaves the ambient term to the material, into which
    // RzD3D9ApplySurfaceMaterial has already multiplied the light.
    RzD3D9QueueRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
    RzD3D9QueueRenderState(D3DRS_NORMALIZENORMALS, FALSE);
}

// Queues all eight stencil states from the engine values. The codes index the tables unchecked, so
// the engine values must be set before the call.
void QueueStencil(void) {
    const EngineStates &e = gCache.engine;
    RzD3D9QueueRenderState(D3DRS_STENCILENABLE, e.stencilEnable);
    RzD3D9QueueRenderState(D3DRS_STENCILFAIL, kStencilOpMap[e.stencilFail]);
    RzD3D9QueueRenderState(D3DRS_STENCILZFAIL, kStencilOpMap[e.stencilDepthFail]);
    RzD3D9QueueRenderState(D3DRS_STENCILPASS, kStencilOpMap[e.stencilPass]);
    RzD3D9QueueRenderState(D3DRS_STENCILFUNC, kCompareMap[e.stencilFunction]);
    RzD3D9QueueRenderState(D3DRS_STENCILREF, e.stencilReference);
    RzD3D9QueueRenderState(D3DRS_STENCILMASK, e.stencilMask);
    RzD3D9QueueRenderState(D3DRS_STENCILWRITEMASK, e.stencilWriteMask);
}

// Picks linear filtering only if the device can minify with it, else point. Neither choice uses
// mip levels.
RzUInt32 DefaultFilter(void) {
    const bool linear = (RzD3D9State.caps.TextureFilterCaps & D3DPTFILTERCAPS_MINFLINEAR) != 0;
    return linear ? RZ_TEXTURE_FILTER_LINEAR : RZ_TEXTURE_FILTER_POINT;
}

// Sets a stencil state from an engine value (and the engine value with it).
RzBool ApplyStencil(RzInt32 id, RzUInt32 code) {
    // Each case stores the engine code, which queries return, and queues the mapped value. A code
    // outside its table returns 0 and changes nothing. Repeats need no check here because the
    // queue drops an unchanged value.
    EngineStates &e = gCache.engine;
    switch (id) {
    case RZ_RS_STENCIL_ENABLE:
        e.stencilEnable = code ? 1u : 0u;
        RzD3D9QueueRenderState(D3DRS_STENCILENABLE, e.stencilEnable);
        return 1;
    case RZ_RS_STENCIL_FAIL:
    case RZ_RS_STENCIL_DEPTH_FAIL:
    case RZ_RS_STENCIL_PASS: {
        if (!InTable(kStencilOpMap, code)) {
            return 0;
        }
        // The three operations share one table and differ only in the engine field and the
        // Direct3D state. Both choices must follow the same id, or a query would answer for
        // another operation than the one set.
        RzUInt32 *field = id == RZ_RS_STENCIL_FAIL ? &e.stencilFail
                          : id == RZ_RS_STENCIL_DEPTH_FAIL ? &e.stencilDepthFail : &e.stencilPass;
        const RzUInt32 state = id == RZ_RS_STENCIL_FAIL ? D3DRS_STENCILFAIL
                               : id == RZ_RS_STENCIL_DEPTH_FAIL ? D3DRS_STENCILZFAIL : D3DRS_STENCILPASS;
        *field = code;
        RzD3D9QueueRenderState(state, kStencilOpMap[code]);
        return 1;
    }
    case RZ_RS_STENCIL_FUNCTION:
        if (!InTable(kCompareMap, code)) {
            return 0;
        }
        e.stencilFunction = code;
        RzD3D9QueueRenderState(D3DRS_STENCILFUNC, kCompareMap[code]);
        return 1;
    case RZ_RS_STENCIL_REFERENCE:
        e.stencilReference = code;
        RzD3D9QueueRenderState(D3DRS_STENCILREF, code);
        return 1;
    case RZ_RS_STENCIL_MASK:
        e.stencilMask = code;
        RzD3D9QueueRenderState(D3DRS_STENCILMASK, code);
        return 1;
    case RZ_RS_STENCIL_WRITE_MASK:
        e.stencilWriteMask = code;
        RzD3D9QueueRenderState(D3DRS_STENCILWRITEMASK, code);
        return 1;
    default:
        return 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Cache primitives

void RzD3D9QueueRenderState(RzUInt32 state, RzUInt32 value) {
    // The state number indexes the arrays directly and must be below RZ_D3D9_RENDER_STATES. The
    // comparison is with the value last asked for, not with the device's.
    WantedValue &wanted = gCache.wanted[state];
    if (wanted.value == value) {
        return;
    }
    wanted.value = value;
    // A state already queued only gets its new value. Setting culling from A to B and back to A
    // before a flush leaves one entry, which the flush finds equal to the device's value and does
    // not send.
    if (!wanted.queued) {
        wanted.queued = 1;
        gCache.queue[gCache.queueLength++] = state;
    }
}

// Gives the value last asked for, which may not have reached the device yet. For blending it can
// differ even after a flush, when the flush found that the blend changes nothing. A state not set
// since a reset may give 0xFFFFFFFF.
void RzD3D9CachedRenderState(RzUInt32 state, RzUInt32 *out) { *out = gCache.wanted[state].value; }

// The same scheme as for render states, for one pair of stage and type. Both must be inside the
// array bounds; they are stored as bytes in the queue.
void RzD3D9QueueTextureStageState(RzUInt32 stage, RzUInt32 type, RzUInt32 value) {
    WantedValue &wanted = gCache.stageWanted[stage][type];
    if (wanted.value == value) {
        return;
    }
    wanted.value = value;
    if (!wanted.queued) {
        wanted.queued = 1;
        gCache.stageQueue[gCache.stageQueueLength].stage = static_cast<RzUInt8>(stage);
        gCache.stageQueue[gCache.stageQueueLength].type = static_cast<RzUInt8>(type);
        gCache.stageQueueLength++;
    }
}

void RzD3D9CachedTextureStageState(RzUInt32 stage, RzUInt32 type, RzUInt32 *out) {
    *out = gCache.stageWanted[stage][type].value;
}

// Sends at once and does not wait for a flush. Returns 1 if the device holds the value, whether it
// was just sent or known from before, and 0 without a device or when the device refuses.
RzBool RzD3D9ApplySamplerState(RzUInt32 sampler, RzUInt32 type, RzUInt32 value) {
    RzUInt32 &device = gCache.samplerDevice[sampler][type];
    RzUInt8 &known = gCache.samplerKnown[sampler][type];
    if (known && device == value) {
        return 1;
    }
    if (RzD3D9State.device == nullptr) {
        return 0;
    }
    if (FAILED(RzD3D9State.device->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value))) {
        // After a failure the device's value is uncertain, so the flag is cleared and the next
        // request is sent even if it repeats the old value.
        known = 0;
        return 0;
    }
    device = value;
    known = 1;
    return 1;
}

namespace {

// An alpha of 255 passes the alpha test as the wanted states set it.
bool FullAlphaPassesTest() {
    if (gCache.wanted[D3DRS_ALPHATESTENABLE].value == FALSE) {
        return true;
    }
    // Only the low eight bits count, matching the 0 to 255 range that RzRenderStateApply accepts.
    const RzUInt32 reference = gCache.wanted[D3DRS_ALPHAREF].value & 0xFF;
    switch (gCache.wanted[D3DRS_ALPHAFUNC].value) {
    case D3DCMP_ALWAYS:
    case D3DCMP_GREATEREQUAL: return true;
    // 255 is greater than, or different from, each reference except 255 itself. With the initial
    // function "greater" and reference 0, full alpha passes.
    case D3DCMP_GREATER:
    case D3DCMP_NOTEQUAL: return reference != 255;
    // 255 is equal to, or at most, the reference only if the reference is 255 as well.
    case D3DCMP_EQUAL:
    case D3DCMP_LESSEQUAL: return reference == 255;
    // "Never" and "less" cannot pass 255, and a value not set yet lands here too; the answer false
    // leaves blending as it was asked for.
    default: return false;
    }
}

// Blending that the wanted states ask for only because the first stage's
// texture has alpha, when that texture's alpha is full everywhere and the
// blend takes the source whole at full alpha (source alpha over its
// inverse, or one and zero): the blend then gives back the source colour
// unchanged, so the draw can go without it and the renderer need not read
// the target. The diffuse alpha is full too: without vertex alpha the
// pipelines give none below 255.
bool BlendLeavesSourceAsItIs() {
    const EngineStates &e = gCache.engine;
    // Vertex alpha rules the shortcut out, as vertices may then carry alpha below 255. Texture
    // alpha must be the reason for blending, since the proof below rests on the texture.
    if (gCache.wanted[D3DRS_ALPHABLENDENABLE].value != TRUE || e.vertexAlpha || !e.textureAlpha) {
        return false;
    }
    RzDeviceRaster *raster = e.stages[0].raster;
    // The marker for an unknown texture is no real raster and must be ruled out before its
    // extension is read. The fact about the texels is kept on the top-level raster, so a
    // sub-raster is followed up to it.
    if (raster == nullptr || raster == RzD3D9Unset<RzDeviceRaster>() ||
        !RzD3D9RasterExt(RzD3D9TopRaster(raster))->opaqueTexels) {
        return false;
    }
    IDirect3DPixelShader9 *shader = RzD3D9State.pixelShaderCache;
    // A pixel shader can compute any alpha, so nothing can be concluded from the stage states
    // below.
    if (shader != nullptr) {
        return false;
    }
    const RzUInt32 source = gCache.wanted[D3DRS_SRCBLEND].value;
    const RzUInt32 destination = gCache.wanted[D3DRS_DESTBLEND].value;
    // With alpha 1 the first pair gives source × 1 + target × (1 − 1), which is the source. The
    // second pair gives source × 1 + target × 0 at any alpha.
    const bool over = source == D3DBLEND_SRCALPHA && destination == D3DBLEND_INVSRCALPHA;
    const bool replace = source == D3DBLEND_ONE && destination == D3DBLEND_ZERO;
    if (!(over || replace)) {
        return false;
    }
    // The first stage's alpha is the texture's, alone or times the diffuse
    // alpha; a second stage, when on, keeps it or multiplies in a full
    // texture factor.
    const WantedValue *stage0 = gCache.stageWanted[0];
    const RzUInt32 op0 = stage0[D3DTSS_ALPHAOP].value;
    const RzUInt32 a1 = stage0[D3DTSS_ALPHAARG1].value;
    const RzUInt32 a2 = stage0[D3DTSS_ALPHAARG2].value;
    const bool textureAlone = op0 == D3DTOP_SELECTARG1 && a1 == D3DTA_TEXTURE;
    // Multiplication works in either order, so both placings of texture and diffuse are accepted.
    // Full times full stays full: 1 × 1 = 1.
    const bool textureTimesDiffuse = op0 == D3DTOP_MODULATE && ((a1 == D3DTA_TEXTURE && a2 == D3DTA_DIFFUSE) ||
                                                                (a1 == D3DTA_DIFFUSE && a2 == D3DTA_TEXTURE));
    if (!(textureAlone || textureTimesDiffuse)) {
        return false;
    }
    const WantedValue *stage1 = gCache.stageWanted[1];
    // A disabled colour operation ends the stage chain in Direct3D, so the alpha settings of stage
    // 1 then have no effect and need no check.
    if (stage1[D3DTSS_COLOROP].value != D3DTOP_DISABLE) {
        const RzUInt32 op1 = stage1[D3DTSS_ALPHAOP].value;
        const RzUInt32 b1 = stage1[D3DTSS_ALPHAARG1].value;
        const RzUInt32 b2 = stage1[D3DTSS_ALPHAARG2].value;
        // The factor's alpha is its top byte. With 0xFF808080 it is 255 and multiplying by it
        // keeps the alpha; with 0x80FFFFFF the result would fall to about half.
        const bool fullFactor = (gCache.wanted[D3DRS_TEXTUREFACTOR].value >> 24) == 0xFF;
        const bool keeps = op1 == D3DTOP_DISABLE || (op1 == D3DTOP_SELECTARG1 && b1 == D3DTA_CURRENT) ||
                           (op1 == D3DTOP_SELECTARG2 && b2 == D3DTA_CURRENT) ||
                           (op1 == D3DTOP_MODULATE && fullFactor &&
                            ((b1 == D3DTA_CURRENT && b2 == D3DTA_TFACTOR) || (b1 == D3DTA_TFACTOR && b2 == D3DTA_CURRENT)));
        if (!keeps || stage1[D3DTSS_COLOROP].value == D3DTOP_BLENDTEXTUREALPHA) {
            return false;
        }
    }
    return FullAlphaPassesTest();
}

}  // namespace

RzBool RzD3D9RedrawRepeatsPixels(void) {
    // Uses the same decision as the flush, on wanted values, so the answer holds for the next draw
    // even before the queue is flushed. Blending and stencil are excluded because their result can
    // depend on what an earlier draw left in the target.
    const RzUInt32 blend = BlendLeavesSourceAsItIs() ? FALSE : gCache.wanted[D3DRS_ALPHABLENDENABLE].value;
    return gCache.wanted[D3DRS_CULLMODE].value == D3DCULL_NONE && blend == FALSE &&
                   gCache.wanted[D3DRS_STENCILENABLE].value == FALSE
               ? 1
               : 0;
}

void RzD3D9FlushQueuedStates(void) {
    IDirect3DDevice9 *device = RzD3D9State.device;
    for (RzUInt32 i = 0; i < gCache.queueLength; i++) {
        const RzUInt32 state = gCache.queue[i];
        WantedValue &wanted = gCache.wanted[state];
        // Cleared for each entry, sent or not, so that the next change can queue the state again.
        wanted.queued = 0;
        // Blending is left out here and handled after the loop. The other states are sent only if
        // their final value differs from the device's, so changes that cancelled out make no call.
        if (state != D3DRS_ALPHABLENDENABLE && wanted.value != gCache.device[state] && device != nullptr) {
            gCache.device[state] = wanted.value;
            device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), wanted.value);
        }
    }
    gCache.queueLength = 0;
    // Blending is decided last, from everything else the draw is made with;
    // the wanted value stays what was asked.
    const RzUInt32 blend = BlendLeavesSourceAsItIs() ? FALSE : gCache.wanted[D3DRS_ALPHABLENDENABLE].value;
    // Checked in each flush, even if nobody queued blending: a new texture, shader or stage
    // operation can change the answer while the wanted value stays TRUE. The device copy holds the
    // decided value, so it is sent again when the decision turns.
    if (blend != gCache.device[D3DRS_ALPHABLENDENABLE] && device != nullptr) {
        gCache.device[D3DRS_ALPHABLENDENABLE] = blend;
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, blend);
    }
    // Stage states go last. The blend decision above read their wanted values, so it already took
    // them into account.
    for (RzUInt32 i = 0; i < gCache.stageQueueLength; i++) {
        const StageStateRef ref = gCache.stageQueue[i];
        WantedValue &wanted = gCache.stageWanted[ref.stage][ref.type];
        wanted.queued = 0;
        if (wanted.value != gCache.stageDevice[ref.stage][ref.type] && device != nullptr) {
            gCache.stageDevice[ref.stage][ref.type] = wanted.value;
            device->SetTextureStageState(ref.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(ref.type), wanted.value);
        }
    }
    gCache.stageQueueLength = 0;
}

// ---------------------------------------------------------------------------
// Engine-level setters

RzBool RzD3D9SetDepthWrite(RzBool flag) {
    // Any nonzero flag counts as on. The shared depth switch is worked out again after the change,
    // because it depends on the write and the test flag together.
    const RzUInt32 value = flag ? 1u : 0u;
    if (gCache.engine.depthWrite == value) {
        return 1;
    }
    gCache.engine.depthWrite = value;
    RzD3D9QueueRenderState(D3DRS_ZWRITEENABLE, value);
    QueueDepthEnable();
    return 1;
}

RzBool RzD3D9SetDepthTest(RzBool flag) {
    const RzUInt32 value = flag ? 1u : 0u;
    if (gCache.engine.depthTest == value) {
        return 1;
    }
    gCache.engine.depthTest = value;
    // Switching the test off means comparing with "always", not disabling depth, so that depth
    // writing can go on without a test.
    RzD3D9QueueRenderState(D3DRS_ZFUNC, value ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
    QueueDepthEnable();
    return 1;
}

RzBool RzD3D9SetTextureFilter(RzUInt32 code) {
    if (code >= RZ_TEXTURE_FILTER_MODES) {
        return 0;
    }
    RzD3D9StageRecord &stage0 = gCache.engine.stages[0];
    // Choosing a filter for stage 0 takes an anisotropy above 1 back to 1, even if the filter code
    // itself stays the same.
    if (stage0.maxAnisotropy > 1) {
        stage0.maxAnisotropy = 1;
        RzD3D9ApplySamplerState(0, D3DSAMP_MAXANISOTROPY, 1);
    }
    if (stage0.filterMode != code) {
        SetStageFilter(0, code);
    }
    return 1;
}

// An unknown code returns 0 and leaves the blend factor as it was. Setting a factor does not
// switch blending on; that is up to the two alpha sources.
RzBool RzD3D9SetSourceBlendMode(RzUInt32 code) {
    if (!InTable(kBlendMap, code)) {
        return 0;
    }
    if (gCache.engine.sourceBlend != code) {
        gCache.engine.sourceBlend = code;
        RzD3D9QueueRenderState(D3DRS_SRCBLEND, kBlendMap[code]);
    }
    return 1;
}

RzBool RzD3D9SetDestinationBlendMode(RzUInt32 code) {
    if (!InTable(kBlendMap, code)) {
        return 0;
    }
    if (gCache.engine.destinationBlend != code) {
        gCache.engine.destinationBlend = code;
        RzD3D9QueueRenderState(D3DRS_DESTBLEND, kBlendMap[code]);
    }
    return 1;
}

RzBool RzD3D9SetShadeMode(RzUInt32 code) {
    if (!InTable(kShadeMap, code)) {
        return 0;
    }
    if (gCache.engine.shadeMode != code) {
        gCache.engine.shadeMode = code;
        RzD3D9QueueRenderState(D3DRS_SHADEMODE, kShadeMap[code]);
    }
    return 1;
}

// Records the engine code so that RzD3D9ResendStates can bring the mode back after the fixed
// defaults have set clockwise culling.
RzBool RzD3D9SetCullMode(RzUInt32 code) {
    if (!InTable(kCullMap, code)) {
        return 0;
    }
    if (gCache.engine.cullMode != code) {
        gCache.engine.cullMode = code;
        RzD3D9QueueRenderState(D3DRS_CULLMODE, kCullMap[code]);
    }
    return 1;
}

// Sets the border of stage 0 only and sends it at once. An unchanged colour returns 1 without a
// call.
RzBool RzD3D9SetBorderColour(RzUInt32 colour) {
    RzD3D9StageRecord &stage0 = gCache.engine.stages[0];
    if (stage0.borderColour == colour) {
        return 1;
    }
    stage0.borderColour = colour;
    return RzD3D9ApplySamplerState(0, D3DSAMP_BORDERCOLOR, colour);
}

// Switches the vertex-alpha source. Passing 0 does not stop blending while the texture on stage 0
// uses alpha.
RzBool RzD3D9SetAlphaBlending(RzBool flag) {
    SetAlphaSource(&gCache.engine.vertexAlpha, &gCache.engine.textureAlpha, flag);
    return 1;
}

// Tells whether vertex alpha was asked for, not whether blending is on: a texture with alpha can
// blend while this gives 0.
RzBool RzD3D9AlphaBlendingOn(void) { return gCache.engine.vertexAlpha ? 1 : 0; }

RzBool RzD3D9BindRasterToStage(RzDeviceRaster *raster, RzUInt32 stage) {
    if (stage >= RZ_D3D9_STAGES) {
        return 0;
    }
    // Done before the check for an unchanged raster, so the blend request is also brought up to
    // date when the same raster is bound again. Only stage 0 decides about texture alpha.
    if (stage == 0) {
        SetTextureAlpha(raster != nullptr && RzD3D9RasterUsesAlpha(raster));
    }
    if (raster != nullptr) {
        // Also ahead of the early return, so binding a raster that is already on the stage still
        // gives its mip levels the chance to be remade.
        RzD3D9RasterRemakeDeviceMips(raster);
    }
    RzD3D9StageRecord &record = gCache.engine.stages[stage];
    if (record.raster == raster) {
        return 1;
    }
    IDirect3DDevice9 *device = RzD3D9State.device;
    if (device == nullptr) {
        return 0;
    }
    IDirect3DBaseTexture9 *texture = raster != nullptr ? RzD3D9RasterStageTexture(raster) : nullptr;
    // The record is changed only after the device's answer. On failure it gets the marker, which
    // equals neither a real raster nor null, so any later bind goes to the device.
    if (FAILED(device->SetTexture(stage, texture))) {
        // The stage holds an unknown texture now: forget it so a retry binds.
        record.raster = RzD3D9Unset<RzDeviceRaster>();
        return 0;
    }
    record.raster = raster;
    if (raster != nullptr) {
        // A negative number means no palette to select. The current palette belongs to the whole
        // device and not to a stage, so the raster bound last with a palette decides it.
        const RzInt32 palette = RzD3D9RasterPaletteNumber(raster);
        if (palette >= 0) {
            device->SetCurrentTexturePalette(static_cast<UINT>(palette));
        }
    }
    return 1;
}

RzDeviceRaster *RzD3D9StageRaster(RzUInt32 stage) {
    if (stage >= RZ_D3D9_STAGES) {
        return nullptr;
    }
    RzDeviceRaster *raster = gCache.engine.stages[stage].raster;
    // The marker for an unknown texture is turned into null, so callers never get a pointer they
    // must not follow.
    return raster == RzD3D9Unset<RzDeviceRaster>() ? nullptr : raster;
}

void RzD3D9UnbindRasterFromStages(RzDeviceRaster *raster) {
    // Null must stop here: it would match each empty stage in the comparison below.
    if (raster == nullptr) {
        return;
    }
    // A raster can be on several stages at once, so the search does not stop at the first.
    // Unbinding goes through the normal bind, which also drops texture alpha when stage 0 is
    // cleared.
    for (RzUInt32 stage = 0; stage < RZ_D3D9_STAGES; stage++) {
        if (gCache.engine.stages[stage].raster == raster) {
            RzD3D9BindRasterToStage(nullptr, stage);
        }
    }
}

const RzD3D9StageRecord *RzD3D9StageInfo(RzUInt32 stage) {
    // Points into the cache itself, so its contents change with later calls. Unlike
    // RzD3D9StageRaster it shows the raw record, whose raster may be the unknown marker.
    return stage < RZ_D3D9_STAGES ? &gCache.engine.stages[stage] : nullptr;
}

RzBool RzD3D9BindTextureToStage(RzNamedTexture *texture, RzUInt32 stage) {
    if (stage >= RZ_D3D9_STAGES) {
        return 0;
    }
    if (texture == nullptr) {
        if (stage == 0) {
            SetTextureAlpha(0);
        }
        RzD3D9StageRecord &record = gCache.engine.stages[stage];
        // An empty stage needs no call. A stage holding the unknown marker counts as not empty and
        // is cleared on the device.
        if (record.raster != nullptr && RzD3D9State.device != nullptr) {
            if (FAILED(RzD3D9State.device->SetTexture(stage, nullptr))) {
                record.raster = RzD3D9Unset<RzDeviceRaster>();
                return 0;
            }
            record.raster = nullptr;
        }
        return 1;
    }
    RzUInt32 filterAndAddress = 0;
    RzDeviceRaster *raster = RzD3D9NamedTextureFacts(texture, &filterAndAddress);
    // The word packs the filter into bits 0 to 7 and the address modes into bits 8 to 11 and 12 to
    // 15. For example 0x3102 gives filter 2 (linear), U mode 1 (wrap) and V mode 3 (clamp).
    const RzUInt32 filter = filterAndAddress & 0xFFu;
    const RzUInt32 addressU = (filterAndAddress >> 8) & 0xFu;
    const RzUInt32 addressV = (filterAndAddress >> 12) & 0xFu;
    // A code outside the table is passed over and the stage keeps its earlier mode; the texture is
    // still bound. The filter below is treated the same way.
    if (InTable(kAddressMap, addressU)) {
        SetStageAddressU(stage, addressU);
    }
    if (InTable(kAddressMap, addressV)) {
        SetStageAddressV(stage, addressV);
    }
    if (filter < RZ_TEXTURE_FILTER_MODES && gCache.engine.stages[stage].filterMode != filter) {
        SetStageFilter(stage, filter);
    }
    RzD3D9BindRasterToStage(raster, stage);
    return 1;
}

// ---------------------------------------------------------------------------
// Engine render states

RzBool RzRenderStateApply(RzInt32 id, void *value) {
    // The full pointer-sized word serves the on/off states, and its low 32 bits serve the codes
    // and colours. Two states use the argument as a real pointer: the raster, and the fog density,
    // which is read through it.
    const RzUIntPtr word = PointerWord(value);
    const RzUInt32 code = static_cast<RzUInt32>(word);
    EngineStates &e = gCache.engine;
    switch (id) {
    case RZ_RS_TEXTURE_RASTER:
        RzD3D9BindRasterToStage(static_cast<RzDeviceRaster *>(value), 0);
        return 1;
    case RZ_RS_TEXTURE_ADDRESS:
        // One check covers both axes, so a bad code changes neither.
        if (!InTable(kAddressMap, code)) {
            return 0;
        }
        SetStageAddressU(0, code);
        SetStageAddressV(0, code);
        return 1;
    case RZ_RS_TEXTURE_ADDRESS_U:
        if (!InTable(kAddressMap, code)) {
            return 0;
        }
        SetStageAddressU(0, code);
        return 1;
    case RZ_RS_TEXTURE_ADDRESS_V:
        if (!InTable(kAddressMap, code)) {
            return 0;
        }
        SetStageAddressV(0, code);
        return 1;
    // Nothing is stored or queued: asking for perspective correction is accepted and asking to
    // switch it off is answered with 0.
    case RZ_RS_TEXTURE_PERSPECTIVE:
        return word != 0 ? 1 : 0;
    case RZ_RS_DEPTH_TEST:
        return RzD3D9SetDepthTest(word != 0);
    case RZ_RS_SHADE_MODE:
        return RzD3D9SetShadeMode(code);
    case RZ_RS_DEPTH_WRITE:
        return RzD3D9SetDepthWrite(word != 0);
    case RZ_RS_TEXTURE_FILTER:
        return RzD3D9SetTextureFilter(code);
    case RZ_RS_SOURCE_BLEND:
        return RzD3D9SetSourceBlendMode(code);
    case RZ_RS_DESTINATION_BLEND:
        return RzD3D9SetDestinationBlendMode(code);
    case RZ_RS_VERTEX_ALPHA:
        return RzD3D9SetAlphaBlending(word != 0);
    case RZ_RS_BORDER_COLOUR:
        RzD3D9SetBorderColour(code);
        return 1;
    case RZ_RS_FOG_ENABLE:
        QueueFogEnable(word != 0);
        return 1;
    case RZ_RS_FOG_COLOUR:
        if (e.fogColour != code) {
            e.fogColour = code;
            RzD3D9QueueRenderState(D3DRS_FOGCOLOR, code);
        }
        return 1;
    case RZ_RS_FOG_KIND:
        if (!InTable(kFogMap, code)) {
            return 0;
        }
        if (e.fogKind != code) {
            e.fogKind = code;
            QueueFogModes(code);
        }
        // The camera may have changed since the kind was set: refresh.
        if (code == RZ_FOG_LINEAR) {
            QueueFogRangeFromCamera();
        }
        return 1;
    case RZ_RS_FOG_DENSITY: {
        if (value == nullptr) {
            return 0;
        }
        const RzReal density = *static_cast<const RzReal *>(value);
        // Compared by bits, as the value is queued. A density that is not a number equals itself
        // this way and is not queued again and again.
        if (FloatBits(density) != FloatBits(e.fogDensity)) {
            e.fogDensity = density;
            RzD3D9QueueRenderState(D3DRS_FOGDENSITY, FloatBits(density));
        }
        return 1;
    }
    case RZ_RS_CULL_MODE:
        return RzD3D9SetCullMode(code);
    case RZ_RS_STENCIL_ENABLE:
    case RZ_RS_STENCIL_FAIL:
    case RZ_RS_STENCIL_DEPTH_FAIL:
    case RZ_RS_STENCIL_PASS:
    case RZ_RS_STENCIL_FUNCTION:
    case RZ_RS_STENCIL_REFERENCE:
    case RZ_RS_STENCIL_MASK:
    case RZ_RS_STENCIL_WRITE_MASK:
        return ApplyStencil(id, code);
    case RZ_RS_ALPHA_TEST_FUNCTION:
        if (!InTable(kCompareMap, code)) {
            return 0;
        }
        if (e.alphaTestFunction != code) {
            e.alphaTestFunction = code;
            e.alphaTestWanted = code != RZ_COMPARE_ALWAYS ? 1u : 0u;
            // While nothing blends, the test must stay off, so only the wish is stored;
            // SetAlphaSource picks it up when blending begins. The function itself is queued in
            // either case.
            if (gCache.wanted[D3DRS_ALPHABLENDENABLE].value == TRUE) {
                RzD3D9QueueRenderState(D3DRS_ALPHATESTENABLE, e.alphaTestWanted);
            }
            RzD3D9QueueRenderState(D3DRS_ALPHAFUNC, kCompareMap[code]);
        }
        return 1;
    case RZ_RS_ALPHA_REFERENCE:
        if (code > 255) {
            return 0;
        }
        // There is no engine field for the reference. The queued value is its only record, which
        // the query reads back and which RzD3D9ResendStates must save before the caches are
        // cleared.
        RzD3D9QueueRenderState(D3DRS_ALPHAREF, code);
        return 1;
    default:
        return 0;
    }
}

RzBool RzRenderStateQuery(RzInt32 id, void *out) {
    if (out == nullptr) {
        return 0;
    }
    const EngineStates &e = gCache.engine;
    RzUInt32 value = 0;
    // The type written depends on the id: a pointer for the raster, an RzReal for the fog density
    // and an RzInt32 for the rest. An id without a case returns 0 and leaves the output untouched.
    switch (id) {
    case RZ_RS_TEXTURE_RASTER:
        *static_cast<void **>(out) = RzD3D9StageRaster(0);
        return 1;
    case RZ_RS_FOG_DENSITY:
        *static_cast<RzReal *>(out) = e.fogDensity;
        return 1;
    case RZ_RS_TEXTURE_ADDRESS:
        // One number cannot describe two different modes, so the answer is then 0 with a failed
        // result. The two single-axis ids still give each mode.
        if (e.stages[0].addressU != e.stages[0].addressV) {
            *static_cast<RzInt32 *>(out) = 0;
            return 0;
        }
        value = e.stages[0].addressU;
        break;
    case RZ_RS_TEXTURE_ADDRESS_U: value = e.stages[0].addressU; break;
    case RZ_RS_TEXTURE_ADDRESS_V: value = e.stages[0].addressV; break;
    case RZ_RS_DEPTH_TEST: value = e.depthTest; break;
    case RZ_RS_SHADE_MODE: value = e.shadeMode; break;
    case RZ_RS_DEPTH_WRITE: value = e.depthWrite; break;
    case RZ_RS_TEXTURE_FILTER: value = e.stages[0].filterMode; break;
    case RZ_RS_SOURCE_BLEND: value = e.sourceBlend; break;
    case RZ_RS_DESTINATION_BLEND: value = e.destinationBlend; break;
    case RZ_RS_VERTEX_ALPHA: value = e.vertexAlpha; break;
    case RZ_RS_BORDER_COLOUR: value = e.stages[0].borderColour; break;
    case RZ_RS_FOG_ENABLE: value = e.fogEnable; break;
    case RZ_RS_FOG_COLOUR: value = e.fogColour; break;
    case RZ_RS_FOG_KIND: value = e.fogKind; break;
    case RZ_RS_CULL_MODE: value = e.cullMode; break;
    case RZ_RS_STENCIL_ENABLE: value = e.stencilEnable; break;
    case RZ_RS_STENCIL_FAIL: value = e.stencilFail; break;
    case RZ_RS_STENCIL_DEPTH_FAIL: value = e.stencilDepthFail; break;
    case RZ_RS_STENCIL_PASS: value = e.stencilPass; break;
    case RZ_RS_STENCIL_FUNCTION: value = e.stencilFunction; break;
    case RZ_RS_STENCIL_REFERENCE: value = e.stencilReference; break;
    case RZ_RS_STENCIL_MASK: value = e.stencilMask; break;
    case RZ_RS_STENCIL_WRITE_MASK: value = e.stencilWriteMask; break;
    case RZ_RS_ALPHA_TEST_FUNCTION: value = e.alphaTestFunction; break;
    case RZ_RS_ALPHA_REFERENCE: value = gCache.wanted[D3DRS_ALPHAREF].value; break;
    default:
        return 0;
    }
    *static_cast<RzInt32 *>(out) = static_cast<RzInt32>(value);
    return 1;
}

// ---------------------------------------------------------------------------
// Material

RzBool RzD3D9ApplySurfaceMaterial(const RzReal *coefficients, const RzUInt8 *colour, RzUInt32 flags) {
    // Entry 0 is the ambient and entry 2 the diffuse coefficient; entry 1 is not used. The colour
    // is read as four bytes in the order red, green, blue, alpha.
    const RzReal ambientCoefficient = coefficients[0];
    const RzReal diffuseCoefficient = coefficients[2];
    const D3DCOLORVALUE light = RzD3D9AmbientColour;

    MaterialKey key;
    std::memset(&key, 0, sizeof(key));
    key.diffuse = diffuseCoefficient;
    key.ambient = ambientCoefficient;
    std::memcpy(key.colour, colour, 4);
    // Only the two bits that change the result enter the key, so surfaces that differ in other
    // flags share one material.
    key.flags = flags & 0x48u;
    key.light[0] = light.r;
    key.light[1] = light.g;
    key.light[2] = light.b;
    // The same inputs mean the same material and the same render states, so nothing is worked out
    // or queued. The ambient light is part of the key, so a change of light alone leads to a new
    // material.
    if (std::memcmp(&key, &gCache.materialKey, sizeof(key)) == 0) {
        return 1;
    }
    gCache.materialKey = key;

    // A reference into the cache: the writes below change the stored material, which
    // RzD3D9ResendStates sends again after a reset. The copy taken next is what tells later
    // whether anything changed.
    D3DMATERIAL9 &m = gCache.material;
    const D3DMATERIAL9 previous = m;
    const RzReal k = Inverse255();
    const bool prelit = (flags & 0x08u) != 0;
    const bool opaqueWhite = colour[0] == 255 && colour[1] == 255 && colour[2] == 255 && colour[3] == 255;
    // The colour tints the material only with bit 0x40 set. Opaque white is sent to the simpler
    // branch, since multiplying by 1 would change nothing.
    if ((flags & 0x40u) != 0 && !opaqueWhite) {
        const RzReal r = colour[0], g = colour[1], b = colour[2];
        // The byte is scaled to 0 to 1 and multiplied by the coefficient: 128 with coefficient 0.5
        // gives about 0.251. The alpha below takes no coefficient.
        m.Diffuse.r = r * diffuseCoefficient * k;
        m.Diffuse.g = g * diffuseCoefficient * k;
        m.Diffuse.b = b * diffuseCoefficient * k;
        m.Diffuse.a = colour[3] * k;
        if (prelit) {
            // Here the ambient term is used to multiply the vertex colour by the material colour:
            // the global ambient carries the material colour and the ambient source is the vertex
            // colour. The real ambient light then has to move to the emissive term. A colour of
            // 255, 128, 0 with alpha 255 packs to 0xFFFF8000.
            const RzUInt32 argb = (static_cast<RzUInt32>(colour[3]) << 24) | (static_cast<RzUInt32>(colour[0]) << 16) |
                                  (static_cast<RzUInt32>(colour[1]) << 8) | colour[2];
            RzD3D9QueueRenderState(D3DRS_AMBIENT, argb);
            RzD3D9QueueRenderState(D3DRS_COLORVERTEX, TRUE);
            RzD3D9QueueRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
            RzD3D9QueueRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
            m.Ambient.r = m.Ambient.g = m.Ambient.b = 0.0f;
            m.Emissive.r = r * light.r * ambientCoefficient * k;
            m.Emissive.g = g * light.g * ambientCoefficient * k;
            m.Emissive.b = b * light.b * ambientCoefficient * k;
        } else {
            // Without vertex colours the terms keep their usual roles. White is queued again
            // because a prelit surface before this one may have left its own colour in the global
            // ambient.
            RzD3D9QueueRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
            RzD3D9QueueRenderState(D3DRS_COLORVERTEX, FALSE);
            RzD3D9QueueRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
            RzD3D9QueueRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
            m.Ambient.r = r * light.r * ambientCoefficient * k;
            m.Ambient.g = g * light.g * ambientCoefficient * k;
            m.Ambient.b = b * light.b * ambientCoefficient * k;
            m.Emissive.r = m.Emissive.g = m.Emissive.b = 0.0f;
        }
    } else {
        // Without a tint the diffuse colour is grey at the coefficient's level and fully opaque;
        // the colour bytes have no effect.
        m.Diffuse.r = m.Diffuse.g = m.Diffuse.b = diffuseCoefficient;
        m.Diffuse.a = 1.0f;
        RzD3D9QueueRenderState(D3DRS_AMBIENT, 0xFFFFFFFFu);
        RzD3D9QueueRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
        if (prelit) {
            // The vertex colour is the emissive term.
            RzD3D9QueueRenderState(D3DRS_COLORVERTEX, TRUE);
            RzD3D9QueueRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
        } else {
            RzD3D9QueueRenderState(D3DRS_COLORVERTEX, FALSE);
            RzD3D9QueueRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
            m.Emissive.r = m.Emissive.g = m.Emissive.b = 0.0f;
        }
        // With a coefficient of 1 the light is copied as it is, which gives the same result as the
        // multiplication in the other branch.
        if (ambientCoefficient == 1.0f) {
            m.Ambient.r = light.r;
            m.Ambient.g = light.g;
            m.Ambient.b = light.b;
        } else {
            m.Ambient.r = light.r * ambientCoefficient;
            m.Ambient.g = light.g * ambientCoefficient;
            m.Ambient.b = light.b * ambientCoefficient;
        }
    }
    // Different keys can lead to one material: without bit 0x40, a red and a green surface with
    // equal coefficients do. The call is skipped only if the device is known to hold the material;
    // the render states were queued in any case.
    if (gCache.materialOnDevice && std::memcmp(&previous, &m, sizeof(m)) == 0) {
        return 1;
    }
    if (RzD3D9State.device == nullptr) {
        return 0;
    }
    const RzBool set = SUCCEEDED(RzD3D9State.device->SetMaterial(&m)) ? 1 : 0;
    gCache.materialOnDevice = set;
    return set;
}

// ---------------------------------------------------------------------------
// Device lifecycle

void RzD3D9SetInitialStates(void) {
    // Must come first: the queue calls below drop a value equal to the wanted one, so leftovers
    // from an earlier device would keep states from being sent.
    ResetDeviceCaches();
    std::memset(&gCache.material, 0, sizeof(gCache.material));
    std::memset(&gCache.materialKey, 0, sizeof(gCache.materialKey));
    gCache.materialOnDevice = 0;

    EngineStates &e = gCache.engine;
    std::memset(&e, 0, sizeof(e));
    // Fog.
    QueueFogEnable(0);
    e.fogKind = RZ_FOG_LINEAR;
    e.fogDensity = 1.0f;
    e.fogColour = 0;
    // Queued directly from the kind just stored. The linear range is not set here; it comes from
    // the camera when the linear kind is applied.
    QueueFogModes(RZ_FOG_LINEAR);
    RzD3D9QueueRenderState(D3DRS_FOGCOLOR, 0);
    // Shading and depth.
    e.shadeMode = RZ_SHADE_GOURAUD;
    RzD3D9QueueRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    e.depthWrite = 1;
    e.depthTest = 1;
    RzD3D9QueueRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    RzD3D9QueueRenderState(D3DRS_ZWRITEENABLE, TRUE);
    RzD3D9QueueRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    // Stencil off, keep everything, always pass.
    e.stencilEnable = 0;
    // The engine fields must be filled before QueueStencil, which reads them to look up the
    // Direct3D values.
    e.stencilFail = e.stencilDepthFail = e.stencilPass = RZ_STENCIL_KEEP;
    e.stencilFunction = RZ_COMPARE_ALWAYS;
    e.stencilReference = 0;
    e.stencilMask = e.stencilWriteMask = 0xFFFFFFFFu;
    QueueStencil();
    // Samplers and stages.
    const RzUInt32 filter = DefaultFilter();
    for (RzUInt32 stage = 0; stage < RZ_D3D9_STAGES; stage++) {
        // Each stage starts without a texture, with wrapping on both axes, an opaque black border
        // and anisotropy 1.
        SendStageDefaults(stage, filter, RZ_TEXTURE_ADDRESS_WRAP, RZ_TEXTURE_ADDRESS_WRAP, 0xFF000000u, 1);
    }
    // Blending and alpha test.
    e.sourceBlend = RZ_BLEND_SOURCE_ALPHA;
    e.destinationBlend = RZ_BLEND_INVERSE_SOURCE_ALPHA;
    RzD3D9QueueRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    RzD3D9QueueRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    e.alphaTestFunction = RZ_COMPARE_GREATER;
    // The test is wanted but not yet enabled. When the first alpha source comes on, "greater" with
    // reference 0 drops pixels whose alpha is 0.
    e.alphaTestWanted = 1;
    RzD3D9QueueRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    RzD3D9QueueRenderState(D3DRS_ALPHAREF, 0);
    RzD3D9QueueRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    RzD3D9QueueRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    e.vertexAlpha = 0;
    e.textureAlpha = 0;
    QueueFixedDefaults();
    // The queued states reach the device here; the sampler states and the empty textures were
    // already sent in the stage loop.
    RzD3D9FlushQueuedStates();
}

void RzD3D9ResendStates(void) {
    // These three live only among the wanted values, which the reset below overwrites, so they
    // must be read first.
    const RzUInt32 fogStart = gCache.wanted[D3DRS_FOGSTART].value;
    const RzUInt32 fogEnd = gCache.wanted[D3DRS_FOGEND].value;
    const RzUInt32 alphaRef = gCache.wanted[D3DRS_ALPHAREF].value;
    ResetDeviceCaches();
    // A reset device forgets its material, while the material key still
    // says it holds the last one: send that one again, or the next lit
    // object of the same material draws black.
    gCache.materialOnDevice = 0;
    if (RzD3D9State.device != nullptr) {
        gCache.materialOnDevice = SUCCEEDED(RzD3D9State.device->SetMaterial(&gCache.material)) ? 1 : 0;
    }
    // The render states that go with the material (ambient, vertex colour
    // and the material sources) went back to the device's defaults, and the
    // fixed defaults below set two of them: no key matches any more, so the
    // next material queues its states again.
    std::memset(&gCache.materialKey, 0xFF, sizeof(gCache.materialKey));
    // The fixed defaults below set clockwise culling; the engine's cull mode
    // is what the engine asked for last, so it comes back after them.
    const RzUInt32 cullMode = gCache.engine.cullMode;

    EngineStates &e = gCache.engine;
    RzD3D9QueueRenderState(D3DRS_FOGDENSITY, FloatBits(e.fogDensity));
    const RzUInt32 fogWanted = e.fogEnable;
    // Cleared and then set through QueueFogEnable, so it returns to 1 only if the device's caps
    // allow fog.
    e.fogEnable = 0;
    QueueFogEnable(fogWanted);
    QueueFogModes(e.fogKind);
    // A range that was never set is still 0xFFFFFFFF here, equals the freshly reset wanted value
    // and is therefore not queued.
    RzD3D9QueueRenderState(D3DRS_FOGSTART, fogStart);
    RzD3D9QueueRenderState(D3DRS_FOGEND, fogEnd);
    RzD3D9QueueRenderState(D3DRS_FOGCOLOR, e.fogColour);
    RzD3D9QueueRenderState(D3DRS_SHADEMODE, kShadeMap[e.shadeMode]);
    RzD3D9QueueRenderState(D3DRS_ZWRITEENABLE, e.depthWrite);
    RzD3D9QueueRenderState(D3DRS_ZFUNC, e.depthTest ? D3DCMP_LESSEQUAL : D3DCMP_ALWAYS);
    QueueDepthEnable();
    QueueStencil();
    for (RzUInt32 stage = 0; stage < RZ_D3D9_STAGES; stage++) {
        // A copy of the old record, because SendStageDefaults rewrites the record while it sends.
        // The raster is not carried over, so textures must be bound again after this call.
        const RzD3D9StageRecord record = e.stages[stage];
        SendStageDefaults(stage, record.filterMode, record.addressU, record.addressV, record.borderColour,
                          record.maxAnisotropy);
    }
    RzD3D9QueueRenderState(D3DRS_SRCBLEND, kBlendMap[e.sourceBlend]);
    RzD3D9QueueRenderState(D3DRS_DESTBLEND, kBlendMap[e.destinationBlend]);
    RzD3D9QueueRenderState(D3DRS_ALPHAFUNC, kCompareMap[e.alphaTestFunction]);
    RzD3D9QueueRenderState(D3DRS_ALPHAREF, alphaRef);
    // The stages hold no texture any more, so only vertex alpha can blend.
    e.textureAlpha = 0;
    RzD3D9QueueRenderState(D3DRS_ALPHABLENDENABLE, e.vertexAlpha ? TRUE : FALSE);
    // Mirrors the rule in SetAlphaSource: the test runs only while something blends. When a
    // texture with alpha is bound again, SetAlphaSource switches both on if vertex alpha is off.
    RzD3D9QueueRenderState(D3DRS_ALPHATESTENABLE, e.vertexAlpha ? e.alphaTestWanted : FALSE);
    QueueFixedDefaults();
    e.cullMode = cullMode;
    // Replaces the clockwise culling queued just before. Both happen ahead of the flush, so the
    // device sees only the engine's own mode.
    RzD3D9QueueRenderState(D3DRS_CULLMODE, kCullMap[cullMode]);
    RzD3D9FlushQueuedStates();
}

void RzD3D9QueueStage0TextureModulate(RzBool textured) {
    // With a texture, colour and alpha are texture times diffuse, one of the forms that
    // BlendLeavesSourceAsItIs recognises. Without one, both are the plain diffuse value, and
    // argument 1 can stay as it was because "select argument 2" does not read it.
    if (textured) {
        RzD3D9QueueTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        RzD3D9QueueTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        RzD3D9QueueTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    } else {
        RzD3D9QueueTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        RzD3D9QueueTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    }
    // Both branches use diffuse as the second alpha argument, so it is queued once for the two.
    RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}
