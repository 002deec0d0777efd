// The core interfaces: the output device, the voice and the 3D voice. Their
// records and entry tables live in static storage; the entries are filled
// from the description tables below at each registration, so a library that
// closes and opens again resolves its types anew.
#include "rzaobject.h"

const RzaGuid rzaIID_DEVICE = {0x03C7994D, 0xF302, 0x414F, {0xB3, 0x6A, 0x74, 0xE3, 0x51, 0x43, 0x01, 0xEB}};
const RzaGuid rzaIID_VOICE = {0xFFDF7A37, 0x5CD3, 0x4871, {0x91, 0xEF, 0xB4, 0x84, 0xEA, 0x00, 0x47, 0x23}};
const RzaGuid rzaIID_VOICE3D = {0xE7EB1626, 0x52A1, 0x4A06, {0x98, 0xBB, 0xF1, 0x6E, 0x40, 0x76, 0x2C, 0xB4}};

extern const RzaAttributeDesc rzaDEVICE_SETTABLE[] = {
    {{0xD54AC4A0, 0x5D8F, 0x4D3B, {0x90, 0x1E, 0x02, 0x1E, 0x8F, 0x5D, 0x05, 0x76}}, &rzaTYPE_REAL},  // set  0  master volume
    {{0xE26C926F, 0x7D39, 0x4A83, {0x83, 0x0B, 0x74, 0x57, 0xF3, 0x11, 0x3D, 0x8B}}, &rzaTYPE_POINTER},  // set  1  the listener object
    {{0x955A46C4, 0x6D1C, 0x436D, {0xAE, 0x39, 0x24, 0xD5, 0xE3, 0x97, 0xF3, 0xD9}}, &rzaTYPE_POINTER},  // set  2  environment (reverb) settings, copied
    {{0x1E0342F6, 0x6F95, 0x438D, {0x8F, 0xCF, 0x1A, 0x80, 0xAD, 0x59, 0x56, 0xC8}}, &rzaTYPE_INT32},  // set  3  output mode
    {{0xEC1C3CF8, 0x7410, 0x4865, {0x8E, 0x3A, 0xC6, 0x1B, 0xC3, 0xB9, 0xE8, 0xA4}}, &rzaTYPE_POINTER},  // set  4  streaming producer, start or stop
    {{0xFC94F894, 0x672F, 0x4DB2, {0xA4, 0xB2, 0xBA, 0x8B, 0xE9, 0x5C, 0xAB, 0x59}}, &rzaTYPE_POINTER},  // set  5  the real-voice list {count, voice references}
};
extern const RzaAttributeDesc rzaDEVICE_READABLE[] = {
    {{0x0DA9CCD8, 0xB5A3, 0x4323, {0x91, 0x7E, 0x27, 0xA0, 0x2C, 0xD4, 0x2D, 0x07}}, &rzaTYPE_REAL},  // get  0  master volume
    {{0x84448C49, 0x55E3, 0x44D5, {0x8C, 0xE8, 0x66, 0xFE, 0xFE, 0x43, 0x29, 0xBC}}, &rzaTYPE_POINTER},  // get  1  the listener object
    {{0x64D0BEC0, 0x622C, 0x4FCA, {0x98, 0x62, 0x68, 0x2C, 0x9E, 0x38, 0x9D, 0x55}}, &rzaTYPE_POINTER},  // get  2  environment settings, copied out
    {{0x99983CAB, 0x6F41, 0x475F, {0xAD, 0x4F, 0x82, 0xF5, 0x2C, 0xD1, 0x1A, 0xF1}}, &rzaTYPE_INT32},  // get  3  output mode
    {{0x81F44747, 0xB3F3, 0x438F, {0x94, 0xE4, 0x7B, 0x90, 0x20, 0x23, 0x94, 0xD4}}, &rzaTYPE_POINTER},  // get  4  a free real voice, or null
};
extern const RzaAttributeDesc rzaVOICE3D_SETTABLE[] = {
    {{0x47C8D2BF, 0xDD68, 0x4E78, {0x9B, 0x81, 0x1A, 0x3A, 0x73, 0x43, 0x5A, 0xCF}}, &rzaTYPE_VECTOR},  // set  0  position
    {{0x75754CBF, 0x6552, 0x4FCD, {0xB5, 0x72, 0x02, 0x32, 0xE6, 0xB5, 0x5D, 0x6E}}, &rzaTYPE_VECTOR},  // set  1  velocity
    {{0x9B9C9B88, 0x5654, 0x4CFB, {0x8A, 0x0B, 0x6F, 0x9A, 0x22, 0x8D, 0x59, 0xBA}}, &rzaTYPE_REAL},  // set  2  minimum distance
    {{0xFBD72A03, 0x233C, 0x4055, {0x89, 0xE2, 0xEB, 0x81, 0x50, 0xBD, 0xD5, 0x82}}, &rzaTYPE_REAL},  // set  3  maximum distance
    {{0xFD9E290F, 0x67EA, 0x409B, {0xB7, 0xA7, 0xA5, 0xD2, 0x2D, 0x89, 0xD3, 0x59}}, &rzaTYPE_REAL},  // set  4  frequency (Hz)
    {{0x375F32EA, 0x37F7, 0x4D48, {0xB1, 0x0F, 0x40, 0x55, 0x2E, 0xE7, 0xD6, 0x0B}}, &rzaTYPE_REAL},  // set  5  volume
    {{0x693F0C0A, 0x96AE, 0x426E, {0xA2, 0x78, 0xD9, 0x7B, 0x5D, 0xAA, 0x9F, 0x4C}}, &rzaTYPE_BOOL},  // set  6  play (1 start, 0 stop)
    {{0xD84564D3, 0x1F30, 0x416B, {0x97, 0x1F, 0xBF, 0x06, 0x91, 0x32, 0x39, 0x54}}, &rzaTYPE_UINT},  // set  7  play cursor
    {{0x19301A80, 0x20D3, 0x4DD1, {0x9A, 0x23, 0xA4, 0xC5, 0x91, 0x8A, 0x1B, 0xB6}}, &rzaTYPE_BOOL},  // set  8  loop
    {{0xB3130A52, 0x9180, 0x484A, {0x86, 0xE6, 0x8B, 0x86, 0x71, 0x4B, 0x7D, 0xB8}}, &rzaTYPE_POINTER},  // set  9  wave
    {{0x13CFFA08, 0x6182, 0x49CC, {0xB0, 0xFD, 0xF1, 0xD3, 0xE4, 0x46, 0x0D, 0x82}}, &rzaTYPE_REAL},  // set  10  pan
    {{0x65AAD49A, 0x1E87, 0x4AAF, {0x90, 0x2F, 0x8A, 0xA0, 0xA3, 0x2D, 0x58, 0x0B}}, &rzaTYPE_REAL},  // set  11  reverb mix
};
extern const RzaAttributeDesc rzaVOICE3D_READABLE[] = {
    {{0x3618B7EE, 0xD269, 0x4489, {0xB0, 0xAE, 0x3F, 0xE3, 0xC3, 0xC6, 0x45, 0x14}}, &rzaTYPE_VECTOR},  // get  0  position
    {{0x539BEB39, 0x5632, 0x4814, {0x92, 0x1E, 0xB3, 0xA6, 0x04, 0x7D, 0x08, 0xF4}}, &rzaTYPE_VECTOR},  // get  1  velocity
    {{0xB5B910CD, 0x83D7, 0x40E3, {0xAC, 0x99, 0xDB, 0x7E, 0xAB, 0xCB, 0xAD, 0xE7}}, &rzaTYPE_REAL},  // get  2  minimum distance
    {{0x71B533BE, 0x54FD, 0x45D5, {0xA6, 0x73, 0xD9, 0xCE, 0xC3, 0x56, 0xB0, 0x47}}, &rzaTYPE_REAL},  // get  3  maximum distance
    {{0xCF566451, 0x45F9, 0x418C, {0xAB, 0x2C, 0x0A, 0x4D, 0xA9, 0x16, 0x15, 0x13}}, &rzaTYPE_REAL},  // get  4  frequency
    {{0xF82ECB78, 0xACAC, 0x4283, {0xA4, 0xD9, 0xEC, 0x5A, 0x1F, 0x56, 0x08, 0x94}}, &rzaTYPE_REAL},  // get  5  volume
    {{0x60D9C3A9, 0x3CAC, 0x440F, {0x8C, 0xA9, 0xDC, 0xF2, 0x0E, 0x19, 0xF3, 0x6D}}, &rzaTYPE_BOOL},  // get  6  playing
    {{0x5666BF87, 0x84E8, 0x463A, {0xB3, 0xBD, 0x23, 0x80, 0x4B, 0x5F, 0xF2, 0x84}}, &rzaTYPE_UINT},  // get  7  play cursor
    {{0xE636F986, 0x07C4, 0x4CD7, {0xA0, 0x35, 0xCB, 0x5B, 0x54, 0xFE, 0x89, 0xA2}}, &rzaTYPE_BOOL},  // get  8  loop
    {{0xA84A7F26, 0x3824, 0x4C08, {0xAC, 0x7C, 0xC8, 0x96, 0x56, 0xA4, 0x99, 0xD4}}, &rzaTYPE_POINTER},  // get  9  wave
    {{0xE496ACB6, 0xC529, 0x497E, {0x83, 0x2E, 0x24, 0x93, 0xDE, 0x54, 0xBA, 0xD2}}, &rzaTYPE_REAL},  // get  10  pan
    {{0x2017C469, 0x206B, 0x41B7, {0xAB, 0x16, 0x7B, 0x81, 0xFA, 0x45, 0x06, 0xA5}}, &rzaTYPE_BOOL},  // get  11  (the output voice's own)
    {{0xEE3BA9EA, 0xC3F0, 0x4584, {0xB8, 0xFD, 0x9F, 0xB3, 0x8E, 0xD8, 0x23, 0x35}}, &rzaTYPE_REAL},  // get  12  reverb mix
};
namespace {

// The voice interface is the non-positional part of the 3D voice.
const RzInt32 kVoiceSettableFirst = 4;
const RzInt32 kVoiceReadableFirst = 4;

const RzInt32 kDeviceSettableCount = sizeof(rzaDEVICE_SETTABLE) / sizeof(rzaDEVICE_SETTABLE[0]);
const RzInt32 kDeviceReadableCount = sizeof(rzaDEVICE_READABLE) / sizeof(rzaDEVICE_READABLE[0]);
const RzInt32 kVoice3DSettableCount = sizeof(rzaVOICE3D_SETTABLE) / sizeof(rzaVOICE3D_SETTABLE[0]);
const RzInt32 kVoice3DReadableCount = sizeof(rzaVOICE3D_READABLE) / sizeof(rzaVOICE3D_READABLE[0]);
static_assert(kDeviceSettableCount == 6 && kDeviceReadableCount == 5, "device interface: 6 settable, 5 readable");
static_assert(kVoice3DSettableCount == 12 && kVoice3DReadableCount == 13, "3D voice interface: 12 settable, 13 readable");

RzaInterface deviceInterface;
RzaInterfaceEntry deviceSettable[kDeviceSettableCount];
RzaInterfaceEntry deviceReadable[kDeviceReadableCount];
RzaInterface voiceInterface;
RzaInterfaceEntry voiceSettable[kVoice3DSettableCount - kVoiceSettableFirst];
RzaInterfaceEntry voiceReadable[kVoice3DReadableCount - kVoiceReadableFirst];
RzaInterface voice3DInterface;
RzaInterfaceEntry voice3DSettable[kVoice3DSettableCount];
RzaInterfaceEntry voice3DReadable[kVoice3DReadableCount];

}  // namespace

RzBool RzaRegisterDeviceInterface(void) {
    return RzaInterfaceRegisterStatic(&deviceInterface, &rzaIID_DEVICE, deviceSettable, rzaDEVICE_SETTABLE,
                                      kDeviceSettableCount, deviceReadable, rzaDEVICE_READABLE, kDeviceReadableCount) != nullptr;
}

void RzaUnregisterDeviceInterface(void) {
    if (RzaInterfaceFind(&rzaIID_DEVICE) == &deviceInterface) RzaInterfaceDestroy(&deviceInterface);
}

RzBool RzaVoiceInterfacesRegister(void) {
    return RzaInterfaceRegisterStatic(&voiceInterface, &rzaIID_VOICE, voiceSettable,
                                      rzaVOICE3D_SETTABLE + kVoiceSettableFirst, kVoice3DSettableCount - kVoiceSettableFirst,
                                      voiceReadable, rzaVOICE3D_READABLE + kVoiceReadableFirst,
                                      kVoice3DReadableCount - kVoiceReadableFirst) != nullptr &&
           RzaInterfaceRegisterStatic(&voice3DInterface, &rzaIID_VOICE3D, voice3DSettable, rzaVOICE3D_SETTABLE,
                                      kVoice3DSettableCount, voice3DReadable, rzaVOICE3D_READABLE,
                                      kVoice3DReadableCount) != nullptr;
}

void RzaClassEntriesFill(RzaAttributeEntry *entries, const RzaAttributeDesc *descriptions, RzInt32 count,
                         RzaAccessor accessor) {
    for (RzInt32 i = 0; i < count; ++i) {
        RzaIdentifierClear(&entries[i].id);
        entries[i].id.guid = &descriptions[i].guid;
        entries[i].type.pointer = descriptions[i].type;
        entries[i].type.unresolved = 1;
        entries[i].accessor = accessor;
    }
}

RzBool RzaObjectSetByGuid(RzaObject *object, const RzaGuid *guid, void *value) {
    const RzaAttributeTable *table = object != nullptr ? object->klass->attributes : nullptr;
    if (table == nullptr) return 0;
    for (RzInt32 i = 0; i < table->settableCount; ++i) {
        const RzaAttributeEntry &entry = table->settable[i];
        if (RzaGuidCompare(entry.id.guid, guid) != 0) continue;
        return entry.accessor == nullptr || entry.accessor(object, i, value);
    }
    return 0;
}
