// Fakes of the output side for tests of what drives it: a real-voice class
// serving the 3D voice interface (it keeps what was set and plays until
// told to stop) and a device class serving the device interface (it keeps
// the real-voice list and the listener it was given, and hands out its
// free voices).
#ifndef RZAFAKEDEVICE_H
#define RZAFAKEDEVICE_H

#include <cstring>

#include "rzadsoundmode.h"
#include "rzaobject.h"
#include "rzawave.h"

namespace rzafake {

// A real voice: what the manager set on it, and whether it plays.
struct FakeVoice {
    RzUInt32 playing;
    RzUInt32 cursor;
    RzUInt32 loop;
    RzReal frequency, volume;
    RzaWave *wave;
    RzUInt32 failReads;  // every read of the voice fails
};

inline FakeVoice *Fake(RzaObject *object) { return static_cast<FakeVoice *>(object->data); }

inline RzBool FakeVoiceSet(RzaObject *object, RzInt32 index, void *value) {
    FakeVoice *v = Fake(object);
    switch (index) {
    case 4: v->frequency = *static_cast<RzReal *>(value); break;
    case 5: v->volume = *static_cast<RzReal *>(value); break;
    case 6: v->playing = *static_cast<RzUInt32 *>(value); break;
    case 7: v->cursor = *static_cast<RzUInt32 *>(value); break;
    case 8: v->loop = *static_cast<RzUInt32 *>(value); break;
    case 9: v->wave = static_cast<RzaWave *>(value); break;
    default: break;
    }
    return 1;
}

inline RzBool FakeVoiceGet(RzaObject *object, RzInt32 index, void *value) {
    FakeVoice *v = Fake(object);
    if (v->failReads) return 0;
    if (index == 6) *static_cast<RzUInt32 *>(value) = v->playing;
    if (index == 7) *static_cast<RzUInt32 *>(value) = v->cursor;
    return 1;
}

// The device serves the voice list and hands out its free voices.
inline RzaObject *deviceListener = nullptr;

inline RzBool FakeDeviceSet(RzaObject *object, RzInt32 index, void *value) {
    if (index == 1) deviceListener = static_cast<RzaObject *>(value);
    if (index == 5) RzaDeviceSetVoiceList(object, static_cast<const RzaVoiceList *>(value));
    return 1;
}

inline RzBool FakeDeviceGet(RzaObject *object, RzInt32 index, void *value) {
    if (index == 1) *static_cast<RzaObject **>(value) = deviceListener;
    if (index == 4) *static_cast<RzaObjectRef **>(value) = RzaDeviceFreeVoice(object);
    return 1;
}

inline void *ZeroConstruct(RzaObject *object, RzaObject *, void *, RzaAllocFunc, void *) {
    std::memset(object->data, 0, RZA_CLASS_SIZE(object->klass));
    return object;
}

inline RzaAttributeEntry voiceSettable[12], voiceReadable[13], deviceSettable[6], deviceReadable[5];

inline RzaClass *FakeClass(const RzaGuid *guid, RzUInt32 size, RzaAttributeEntry *settable,
                           const RzaAttributeDesc *setDesc, RzInt32 setCount, RzaAccessor set,
                           RzaAttributeEntry *readable, const RzaAttributeDesc *getDesc, RzInt32 getCount,
                           RzaAccessor get) {
    RzaClass *klass = RzaClassCreate(nullptr, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, 0);
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, guid, nullptr);
    klass->sizeWord = size;
    klass->instancesPerBlock = 1;
    klass->construct = ZeroConstruct;
    RzaClassEntriesFill(settable, setDesc, setCount, set);
    RzaClassEntriesFill(readable, getDesc, getCount, get);
    return RzaClassSetAttributes(klass, settable, setCount, readable, getCount);
}

inline const RzaGuid kFakeVoiceClass = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
inline const RzaGuid kFakeDeviceClass = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 9}};

// The classes under the root class; null when they cannot be made.
inline RzaClass *VoiceClass() {
    return FakeClass(&kFakeVoiceClass, sizeof(FakeVoice), voiceSettable, rzaVOICE3D_SETTABLE, 12, FakeVoiceSet,
                     voiceReadable, rzaVOICE3D_READABLE, 13, FakeVoiceGet);
}
inline RzaClass *DeviceClass() {
    return FakeClass(&kFakeDeviceClass, 16, deviceSettable, rzaDEVICE_SETTABLE, 6, FakeDeviceSet, deviceReadable,
                     rzaDEVICE_READABLE, 5, FakeDeviceGet);
}

}  // namespace rzafake

#endif
