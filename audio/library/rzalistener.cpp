/*
 * Defines the listener class, with its attribute tables, accessors and defaults, and computes how
 * a source sounds from the listener's place. RzaListenerRegister fills the static tables and
 * publishes the class in listenerClass, which RzaListenerCreate needs before it can make an
 * object. Attribute writes go through SetAttribute into the instance data, keep the right vector
 * in step with up and at, and mark what changed in the dirty bits. RzaVoice3DCompute only reads
 * that data, so each call works from the latest values.
 */
#include "rzalistener.h"

#include <cstring>

#include "plcore/bamatrix.h"
#include "rzanumber.h"

const RzaGuid rzaCLASS_LISTENER = {0x5F84D81F, 0x02EF, 0x4B39, {0x92, 0x3D, 0x7C, 0x9D, 0x4E, 0xB2, 0x29, 0x23}};
const RzaGuid rzaIID_LISTENER = {0x09D1A6D5, 0x3810, 0x4D0D, {0xAC, 0xAC, 0x9B, 0x0A, 0x5A, 0x92, 0xA8, 0xA1}};

namespace {

// The place of a row is the index SetAttribute receives, so the order must match the
// RZA_LISTENER_SET_ values; a row moved here alone would send a value to the wrong field.
const RzaAttributeDesc kSettable[] = {
    {{0x4AF771E8, 0xD1B9, 0x4E3A, {0x95, 0xFB, 0x87, 0x26, 0x6C, 0x61, 0x50, 0xCD}}, &rzaTYPE_VECTOR},  // position
    {{0x79A9835C, 0x8D5D, 0x47A3, {0x98, 0x3C, 0xEE, 0x09, 0xDA, 0x38, 0xC2, 0x75}}, &rzaTYPE_VECTOR},  // velocity
    {{0xDD5CF3F9, 0x9DD5, 0x48E9, {0x88, 0x0D, 0x07, 0xB2, 0xC9, 0xC5, 0xD0, 0x57}}, &rzaTYPE_MATRIX},  // orientation
    {{0xD5F11407, 0x4E7E, 0x4322, {0xBB, 0x17, 0x40, 0x37, 0xFB, 0xC1, 0x74, 0x3B}}, &rzaTYPE_VECTOR},  // up
    {{0x01F7B058, 0x04A0, 0x4201, {0x9A, 0xB5, 0x1E, 0xED, 0x6D, 0x48, 0x3E, 0x3E}}, &rzaTYPE_VECTOR},  // at
    {{0x4EDAB42F, 0xCCF5, 0x4539, {0x95, 0xCD, 0x54, 0x7E, 0x13, 0x24, 0x12, 0xBE}}, &rzaTYPE_REAL},    // doppler
    {{0xFE2F807F, 0x3DAF, 0x4A90, {0x85, 0xA3, 0x36, 0x4D, 0x7D, 0x00, 0xDC, 0x4C}}, &rzaTYPE_REAL},    // distance
    {{0x57674FA8, 0x6D69, 0x4333, {0xBA, 0x2B, 0xF5, 0xCF, 0x9E, 0x5E, 0x54, 0x8F}}, &rzaTYPE_REAL},    // rolloff
};
// Same rule with the RZA_LISTENER_GET_ values and GetAttribute. The extra right row shifts the
// three factors by one: doppler is 5 when set but 6 when read.
const RzaAttributeDesc kReadable[] = {
    {{0xD407C0B4, 0x1784, 0x4F55, {0x8D, 0xBD, 0x71, 0xCC, 0x84, 0x2F, 0xDD, 0x53}}, &rzaTYPE_VECTOR},  // position
    {{0xC60F2888, 0x94B8, 0x43EC, {0xAD, 0x99, 0x46, 0x22, 0x49, 0x58, 0xA1, 0xB6}}, &rzaTYPE_VECTOR},  // velocity
    {{0x5B2E5671, 0x1DA3, 0x4E66, {0xA1, 0xF5, 0x36, 0xD9, 0x30, 0x1E, 0x60, 0x61}}, &rzaTYPE_MATRIX},  // orientation
    {{0x023AF853, 0xC395, 0x45B6, {0xB3, 0x6A, 0xC9, 0xF7, 0xBE, 0xFA, 0xAF, 0x77}}, &rzaTYPE_VECTOR},  // up
    {{0x8076E921, 0x8060, 0x45BC, {0x8D, 0xE6, 0x45, 0x48, 0xFF, 0xFB, 0x39, 0x2B}}, &rzaTYPE_VECTOR},  // at
    {{0x531112B2, 0x5F0A, 0x4D0B, {0xB6, 0xC5, 0x61, 0x12, 0xFA, 0x26, 0xAC, 0x00}}, &rzaTYPE_VECTOR},  // right
    {{0xAC3ACD41, 0xDD01, 0x4F82, {0xA9, 0xEF, 0x10, 0xA8, 0xE2, 0x32, 0x99, 0x5D}}, &rzaTYPE_REAL},    // doppler
    {{0xA2CF6B85, 0xF92C, 0x4180, {0x88, 0x64, 0xBB, 0x4B, 0x23, 0xC5, 0x0F, 0x65}}, &rzaTYPE_REAL},    // distance
    {{0xFA669EFC, 0xEFD0, 0x459F, {0x86, 0x6B, 0xEF, 0x8C, 0xAA, 0xCA, 0xD6, 0xD3}}, &rzaTYPE_REAL},    // rolloff
};
const RzInt32 kSettableCount = sizeof(kSettable) / sizeof(kSettable[0]);
const RzInt32 kReadableCount = sizeof(kReadable) / sizeof(kReadable[0]);
static_assert(kSettableCount == 8 && kReadableCount == 9, "listener interface: 8 settable, 9 readable");

RzaClass *listenerClass = nullptr;
RzaInterface listenerInterface;
// The interface and the class have separate entry tables, both filled from the same descriptions,
// so a row has the same index in each.
RzaInterfaceEntry interfaceSettable[kSettableCount];
RzaInterfaceEntry interfaceReadable[kReadableCount];
RzaAttributeEntry classSettable[kSettableCount];
RzaAttributeEntry classReadable[kReadableCount];

void Copy3(RzReal *to, const RzReal *from) { std::memcpy(to, from, 3 * sizeof(RzReal)); }
void CopyV3d(RzReal *to, const RzV3d &from) {
    to[0] = from.x;
    to[1] = from.y;
    to[2] = from.z;
}
void StoreV3d(RzV3d *to, const RzReal *from) {
    to->x = from[0];
    to->y = from[1];
    to->z = from[2];
}

// Computes u × a, so the order of the arguments decides the sign: up (0,1,0) and at (0,0,1) give
// (1,0,0), while the reverse order would give (-1,0,0). The out array must not overlap an input,
// because each component is written before the next one is computed.
void Cross(RzReal *out, const RzReal *u, const RzReal *a) {
    out[0] = u[1] * a[2] - u[2] * a[1];
    out[1] = u[2] * a[0] - u[0] * a[2];
    out[2] = u[0] * a[1] - u[1] * a[0];
}

RzReal Dot(const RzReal *a, const RzReal *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

RzReal Clamp01(RzReal v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Copies the defaults over the whole instance. The three factors stand in the order rolloff 10,
// doppler 1, distance 1, and the right vector (1,0,0) equals up × at for the default axes.
void *Construct(RzaObject *object, RzaObject *, void *, RzaAllocFunc, void *) {
    RzaListener *l = RzaListenerData(object);
    static const RzaListener kDefaults = {
        {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 10.0f, 1.0f, 1.0f,
        RZA_LISTENER_POSITION | RZA_LISTENER_VELOCITY | RZA_LISTENER_UP | RZA_LISTENER_ROLLOFF | RZA_LISTENER_DOPPLER |
            RZA_LISTENER_DISTANCE};
    *l = kDefaults;
    return object;
}

// Returns 1 when the index is known and the value was stored, otherwise 0 with nothing changed.
// The value must point to as many reals as the row's type holds: three for a vector, one for a
// factor, or a whole matrix for the orientation.
RzBool SetAttribute(RzaObject *object, RzInt32 index, void *value) {
    RzaListener *l = RzaListenerData(object);
    const RzReal *v = static_cast<const RzReal *>(value);
    switch (index) {
    case RZA_LISTENER_SET_POSITION:
        Copy3(l->position, v);
        l->dirty |= RZA_LISTENER_POSITION;
        return 1;
    case RZA_LISTENER_SET_VELOCITY:
        Copy3(l->velocity, v);
        l->dirty |= RZA_LISTENER_VELOCITY;
        return 1;
    case RZA_LISTENER_SET_ORIENTATION: {
        const RzAffineMatrix *m = static_cast<const RzAffineMatrix *>(value);
        CopyV3d(l->up, m->up);
        CopyV3d(l->at, m->at);
        // The right vector is taken from the matrix rather than derived, so a mirrored matrix
        // keeps its own right until up or at is set singly.
        CopyV3d(l->right, m->right);
        l->dirty |= RZA_LISTENER_AT | RZA_LISTENER_UP;
        return 1;
    }
    case RZA_LISTENER_SET_UP:
        Copy3(l->up, v);
        // Uses the at vector stored so far. When up and at are both replaced, right is a mix of
        // old and new after the first call and correct after the second, in either order. Nothing
        // is normalized, so vectors that are not of unit length also scale right.
        Cross(l->right, l->up, l->at);
        l->dirty |= RZA_LISTENER_UP;
        return 1;
    case RZA_LISTENER_SET_AT:
        Copy3(l->at, v);
        Cross(l->right, l->up, l->at);
        l->dirty |= RZA_LISTENER_AT;
        return 1;
    case RZA_LISTENER_SET_DOPPLER:
        l->doppler = *v;
        l->dirty |= RZA_LISTENER_DOPPLER;
        return 1;
    case RZA_LISTENER_SET_DISTANCE:
        l->distance = *v;
        l->dirty |= RZA_LISTENER_DISTANCE;
        return 1;
    case RZA_LISTENER_SET_ROLLOFF:
        l->rolloff = *v;
        l->dirty |= RZA_LISTENER_ROLLOFF;
        return 1;
    default:
        return 0;
    }
}

RzBool GetAttribute(RzaObject *object, RzInt32 index, void *value) {
    const RzaListener *l = RzaListenerData(object);
    RzReal *v = static_cast<RzReal *>(value);
    switch (index) {
    case RZA_LISTENER_GET_POSITION: Copy3(v, l->position); return 1;
    case RZA_LISTENER_GET_VELOCITY: Copy3(v, l->velocity); return 1;
    case RZA_LISTENER_GET_ORIENTATION: {
        RzAffineMatrix *m = static_cast<RzAffineMatrix *>(value);
        // Only these three vectors of the caller's matrix are written.
        StoreV3d(&m->right, l->right);
        StoreV3d(&m->up, l->up);
        StoreV3d(&m->at, l->at);
        return 1;
    }
    case RZA_LISTENER_GET_UP: Copy3(v, l->up); return 1;
    case RZA_LISTENER_GET_AT: Copy3(v, l->at); return 1;
    case RZA_LISTENER_GET_RIGHT: Copy3(v, l->right); return 1;
    case RZA_LISTENER_GET_DOPPLER: *v = l->doppler; return 1;
    case RZA_LISTENER_GET_DISTANCE: *v = l->distance; return 1;
    case RZA_LISTENER_GET_ROLLOFF: *v = l->rolloff; return 1;
    default: return 0;
    }
}

// Direction of v as a unit vector, the listener's at for the zero vector.
void Direction(RzReal *out, const RzReal *v, const RzaListener *l) {
    // Avoids dividing by a zero length. A source exactly at the listener counts as straight ahead,
    // which with unit, perpendicular axes gives front 0 and side 0.5.
    if (v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) {
        Copy3(out, l->at);
        return;
    }
    RzReal length;
    RzaVectorLength(&length, v);
    for (int i = 0; i < 3; ++i) out[i] = v[i] / length;
}

}  // namespace

RzaListener *RzaListenerData(RzaObject *listener) { return static_cast<RzaListener *>(listener->data); }

RzaClass *RzaListenerClass(void) { return listenerClass; }

RzaClass *RzaListenerRegister(void) {
    // The lookup confirms that the remembered class is still the registered one, so a repeated
    // call returns it and a stale pointer leads to a new registration.
    if (listenerClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_LISTENER, nullptr) == listenerClass) {
        return listenerClass;
    }
    RzaClass *klass = RzaClassCreate(nullptr, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr,
                                     RZA_MEMHINT_EVENT(RZA_MODULE_OBJECTS));
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, &rzaCLASS_LISTENER, nullptr);
    klass->sizeWord = static_cast<RzUInt32>(sizeof(RzaListener));
    klass->instancesPerBlock = 1;
    klass->construct = Construct;
    RzaClassEntriesFill(classSettable, kSettable, kSettableCount, SetAttribute);
    RzaClassEntriesFill(classReadable, kReadable, kReadableCount, GetAttribute);
    // The interface is registered only once the class has its attributes; a null here stands for a
    // failure of either step.
    RzaInterface *iface =
        RzaClassSetAttributes(klass, classSettable, kSettableCount, classReadable, kReadableCount) == nullptr
            ? nullptr
            : RzaInterfaceRegisterStatic(&listenerInterface, &rzaIID_LISTENER, interfaceSettable, kSettable,
                                         kSettableCount, interfaceReadable, kReadable, kReadableCount);
    if (iface == nullptr || RzaClassSetInterface(klass, iface) == nullptr) {
        // The interface can already be registered when attaching it fails, so it is destroyed
        // before the class. With listenerClass still unassigned, a failed attempt leaves the
        // remembered pointer as it was.
        if (iface != nullptr) RzaInterfaceDestroy(iface);
        RzaClassDestroy(klass);
        return nullptr;
    }
    listenerClass = klass;
    return klass;
}

void RzaListenerUnregister(void) {
    // Each part is destroyed only if the lookup still finds this very record, which makes a
    // repeated call, or one after a failed registration, harmless.
    if (RzaInterfaceFind(&rzaIID_LISTENER) == &listenerInterface) RzaInterfaceDestroy(&listenerInterface);
    if (listenerClass != nullptr && RzaClassFind(nullptr, &rzaCLASS_LISTENER, nullptr) == listenerClass) {
        RzaClassDestroy(listenerClass);
    }
    listenerClass = nullptr;
}

RzaObject *RzaListenerCreate(RzUInt32 objectFlags, RzaAllocFunc alloc, void *allocData) {
    if (listenerClass == nullptr) return nullptr;
    return RzaObjectCreate(listenerClass, nullptr, objectFlags, nullptr, alloc, allocData);
}

void RzaVoice3DCompute(RzaObject *listener, const RzaVoice3DSource *source, RzaVoice3DResult *result,
                       RzInt32 outputMode) {
    const RzaListener *l = RzaListenerData(listener);
    RzReal previous[3], current[3];
    for (int i = 0; i < 3; ++i) {
        // Steps both source and listener back by one second of their velocities to get the earlier
        // relative position. When both move with the same velocity, previous equals current and
        // there is no doppler shift.
        previous[i] = (source->position[i] - source->velocity[i]) - (l->position[i] - l->velocity[i]);
        current[i] = source->position[i] - l->position[i];
    }
    RzReal d0, d1;
    RzaVectorLength(&d0, current);
    RzaVectorLength(&d1, previous);

    // Positive when the source moves away. It is the change of distance over one second, so
    // movement around the listener at a constant distance counts as none.
    RzReal speed = d0 - d1;
    if (speed < -150.0f) speed = -150.0f;
    if (speed > 150.0f) speed = 150.0f;
    // With distance and doppler at 1, a source receding at 34 units per second gives (340 - 34) /
    // 340 = 0.9, and one approaching at that speed gives 1.1.
    const RzReal c = l->distance * 340.0f;
    result->doppler = (c - speed * l->doppler) / c;

    // Tested before the minimum, so beyond the maximum distance the source is silent whatever the
    // minimum is.
    if (d0 > source->maximumDistance) {
        result->gain = 0.0f;
    } else if (d0 < source->minimumDistance) {
        result->gain = 1.0f;
    } else {
        // Falls from 1 at the minimum distance to 0 at the maximum, faster with a larger rolloff.
        // For distances 1 to 11 and rolloff 10, a source at 2 has e = 1 and range = 10, which
        // gives 9 / 20 = 0.45; without rolloff it would be 0.9.
        const RzReal range = source->maximumDistance - source->minimumDistance;
        const RzReal e = d0 - source->minimumDistance;
        // At the minimum distance the curve starts at 1; taking that value
        // there also keeps equal minimum and maximum distances from giving
        // 0 / 0.
        result->gain = e <= 0.0f ? 1.0f : (range - e) / (e * l->rolloff + range);
    }

    RzReal now[3], before[3];
    Direction(now, current, l);
    Direction(before, previous, l);
    // Maps a dot product of 1 to 0 and of -1 to 1: a source directly to the right gives side 0,
    // one to the left gives 1. The clamp absorbs rounding and axes longer than a unit.
    result->side = Clamp01(0.5f - 0.5f * Dot(l->right, now));
    result->front = Clamp01(0.5f - 0.5f * Dot(l->at, now));
    result->previousSide = Clamp01(0.5f - 0.5f * Dot(l->right, before));
    result->previousFront = Clamp01(0.5f - 0.5f * Dot(l->at, before));
    if (outputMode == RZA_OUTPUT_MONO) {
        result->side = result->previousSide = 0.5f;
    } else if (outputMode == RZA_OUTPUT_HEADPHONES) {
        // Halves the offset from the centre, so 0 becomes 0.25 and 1 becomes 0.75. The front
        // values stay as they are.
        result->side = 0.5f + (result->side - 0.5f) * 0.5f;
        result->previousSide = 0.5f + (result->previousSide - 0.5f) * 0.5f;
    }
}
