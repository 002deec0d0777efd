/*
 * Plays many virtual voices over a limited set of real 3D voices. A virtual voice stands in one of
 * two rings: the free ring while stopped, or the active ring, sorted by ascending priority, while
 * started. Starting a voice and updating its object recompute the priority from volume, listener
 * distance and a bias. The manager's update then walks the active ring from the low end: voices
 * beyond the number of real ones only have their cursors moved by the clock, the others borrow a
 * real voice. Attribute setters store the value in the virtual voice and pass it on while a real
 * voice is attached. The tick advances the clock that virtual cursors follow, so it belongs before
 * the update.
 */
#include "rzavirtualvoice.h"

#include <cmath>
#include <cstring>

#include "rzadsoundmode.h"
#include "rzalistener.h"
#include "rzamemory.h"
#include "rzanumber.h"
#include "rzatimer.h"

const RzaGuid rzaCLASS_VIRTUAL_VOICE = {0x31103D6C, 0x684A, 0x4F16, {0x98, 0xBC, 0x3D, 0x66, 0x52, 0x58, 0x78, 0xFA}};
const RzaGuid rzaIID_VIRTUAL_VOICE = {0x3E151DEA, 0xBCE1, 0x4DDA, {0xBA, 0x89, 0x11, 0x5F, 0x23, 0xE7, 0xF8, 0x4C}};

namespace {

const RzMemoryHint kVvClassHint = 0x30810;
const RzMemoryHint kVvManagerHint = 0x3080D;

// Rows of the device interface and the 3D voice interface used here.
const RzInt32 kVvDeviceGetListener = 1;
const RzInt32 kVvDeviceGetFreeVoice = 4;
const RzInt32 kVvDeviceSetVoiceList = 5;
// Row numbers in the 3D voice's settable table. The own table repeats these rows behind its two
// own ones, so row 5 here is row 7 there.
enum {
    kVvSetPosition = 0,
    kVvSetVelocity = 1,
    kVvSetMinimum = 2,
    kVvSetMaximum = 3,
    kVvSetFrequency = 4,
    kVvSetVolume = 5,
    kVvSetPlay = 6,
    kVvSetCursor = 7,
    kVvSetLoop = 8,
    kVvSetWave = 9,
    kVvSetPan = 10,
    kVvSetReverb = 11,
};
// The readable rows for playing and cursor have the same numbers as the settable ones.
const RzInt32 kVvGetPlaying = 6;
const RzInt32 kVvGetCursor = 7;

// The two rows of the own interface before the 3D voice rows.
const RzInt32 kVvOwnRows = 2;
const RzaAttributeDesc kVvOwnSettable[kVvOwnRows] = {
    {{0x47386E2D, 0x2179, 0x456C, {0x9B, 0x1C, 0xED, 0x38, 0xD4, 0x15, 0x80, 0x41}}, &rzaTYPE_REAL},  // priority bias
    {{0x7DEC584E, 0xA8EA, 0x4BF2, {0xA8, 0xD8, 0x90, 0x4F, 0x71, 0xEF, 0xEE, 0xE3}}, &rzaTYPE_REAL},  // priority weight
};
const RzaAttributeDesc kVvOwnReadable[kVvOwnRows] = {
    {{0x38356D52, 0xEB3D, 0x4FFA, {0xB1, 0x5F, 0x5F, 0x4A, 0xD2, 0x59, 0x45, 0x79}}, &rzaTYPE_REAL},
    {{0x98653ECC, 0x78FB, 0x47ED, {0x8A, 0x8C, 0xF0, 0xDC, 0x05, 0x30, 0x10, 0x18}}, &rzaTYPE_REAL},
};
const RzInt32 kVvSettableCount = kVvOwnRows + 12;
const RzInt32 kVvReadableCount = kVvOwnRows + 13;
// Rows of the 3D voice interface's readable table that the own interface
// takes in the other order.
const RzInt32 kVvReadZero3D = 11;
// Swapping the last two rows keeps the reverb send at the same place in the own readable and
// settable tables, so one index serves for both.
const RzInt32 kVvReadReverb3D = 12;

// These tables are handed to the class and the interface at registration, so they are static and
// have to outlast both.
RzaAttributeDesc vvSettableDesc[kVvSettableCount];
RzaAttributeDesc vvReadableDesc[kVvReadableCount];
RzaAttributeEntry vvClassSettable[kVvSettableCount];
RzaAttributeEntry vvClassReadable[kVvReadableCount];
RzaInterface vvOwnInterface;
RzaInterfaceEntry vvInterfaceSettable[kVvSettableCount];
RzaInterfaceEntry vvInterfaceReadable[kVvReadableCount];

// Both ring heads are complete voice records used only as end marks, which spares the link code
// any null cases. started and countedSum change only when a voice starts or stops and have to
// match the contents of the active ring.
struct VvManager {
    RzaVirtualVoice activeHead;  // ring, ascending priority from activeHead.next
    RzaVirtualVoice freeHead;
    RzaObjectRef *device;
    RzaObjectRef **real;  // the real-voice references, one block
    RzInt32 realCount;
    RzInt32 started;
    RzInt32 countedSum;
    // Milliseconds added up by the tick. The time stamps of the voices are readings of this clock.
    RzUInt32 clock;
    RzUInt32 lastTick;
    RzBool haveTick;
    RzReal listenerPosition[3];
    RzReal rolloff;
    RzBool setUp;
    RzBool open;
    RzaClass *klass;
};
VvManager vvManager;

void VvRingInit(RzaVirtualVoice *head) { head->next = head->previous = head; }
void VvUnlink(RzaVirtualVoice *v) {
    v->previous->next = v->next;
    v->next->previous = v->previous;
    // Linked to itself, the voice can be unlinked again without harm or be put into another ring.
    v->next = v->previous = v;
}
// Links v in front of at.
void VvLinkBefore(RzaVirtualVoice *v, RzaVirtualVoice *at) {
    // at->previous has to be read by the next two steps before the last one overwrites it. With a
    // ring head as at, the voice lands at the end of the ring.
    v->next = at;
    v->previous = at->previous;
    at->previous->next = v;
    at->previous = v;
}

RzaVirtualVoice *VvData(RzaObject *object) { return static_cast<RzaVirtualVoice *>(object->data); }

// Without a real voice nothing is sent. The callers have stored the value in the virtual voice
// before, so it is not lost.
void VvForward(RzaVirtualVoice *v, RzInt32 index, void *value) {
    if (v->realVoice != nullptr) RzaRefSetAttribute(v->realVoice, index, 1, value);
}

// Takes the real voice back: stopped, wave dropped, reference released.
void VvDropRealVoice(RzaVirtualVoice *v) {
    if (v->realVoice == nullptr) return;
    RzaRefSetValue(v->realVoice, kVvSetPlay, 1, 0);
    RzaRefSetPointer(v->realVoice, kVvSetWave, 1, nullptr);
    // Gives up the hold taken when the voice was lent.
    RzaRefRelease(v->realVoice, nullptr);
    v->realVoice = nullptr;
}

// At the end of the ring 2 stands in for the missing neighbour, above the usual priorities of 0 to
// 1, so the last voice need not move up.
RzReal VvPriorityOfNext(const RzaVirtualVoice *v) { return v->next == &vvManager.activeHead ? 2.0f : v->next->priority; }
RzReal VvPriorityOfPrevious(const RzaVirtualVoice *v) {
    return v->previous == &vvManager.activeHead ? -1.0f : v->previous->priority;
}

// Recomputes the priority and puts the voice in its place in the active ring. It also moves an
// inactive voice there and marks it active, so callers that must not start a voice check the
// active flag first.
void VvReprioritise(RzaVirtualVoice *v) {
    // Stays 0 for a silent voice and for one out of range, which puts it among the first to lose a
    // real voice.
    v->priority = 0.0f;
    if (v->volume > 0.0f) {
        RzReal g = 1.0f;
        bool audible = true;
        if (v->wave != nullptr && (v->wave->flags & RZA_WAVE_POSITIONAL) != 0) {
            RzReal delta[3];
            for (int i = 0; i < 3; ++i) delta[i] = vvManager.listenerPosition[i] - v->position[i];
            const RzReal d2 = delta[0] * delta[0] + delta[1] * delta[1] + delta[2] * delta[2];
            // Comparing squares settles the out-of-range case without a square root. A distance
            // equal to the maximum already counts as inaudible.
            if (d2 >= v->maximumDistance * v->maximumDistance) {
                audible = false;
            } else {
                RzReal d = 0.0f;
                RzaVectorLength(&d, delta);
                if (d < v->minimumDistance) {
                    g = 1.0f;
                } else {
                    const RzReal range = v->maximumDistance - v->minimumDistance;
                    const RzReal e = d - v->minimumDistance;
                    // Falls from the volume at the minimum distance to 0 at the maximum. With
                    // distances 1 and 101, rolloff 10, volume 1 and a listener 51 away, range is
                    // 100, e is 50, the divisor is 600 and g is 50 / 600, about 0.083.
                    const RzReal divisor = vvManager.rolloff * e + range;
                    // The check avoids dividing by zero or by a negative value, which a negative
                    // rolloff can produce.
                    g = divisor > 0.0f ? v->volume * (range - e) / divisor : 0.0f;
                    if (g <= 0.0f) audible = false;
                }
            }
        }
        // The weight blends bias and audibility: 1 leaves only the bias, 0 only g. The defaults of
        // 0.5 and 0.5 with g = 1 give 0.25 + 0.5 = 0.75.
        if (audible) v->priority = v->priorityBias * v->priorityWeight + (1.0f - v->priorityWeight) * g;
    }

    if (v->active) {
        RzaVirtualVoice *at = nullptr;  // the voice to stand in front of
        // The ring was sorted before, so comparing with the two neighbours shows whether the voice
        // must move. Equal priorities leave it where it is, which avoids needless reordering.
        if (v->priority > VvPriorityOfNext(v)) {
            at = v->next;
            while (at != &vvManager.activeHead && v->priority > at->priority) at = at->next;
        } else if (v->priority < VvPriorityOfPrevious(v)) {
            at = v->previous;
            while (at != &vvManager.activeHead && v->priority < at->priority) at = at->previous;
            // The walk down stops at the voice to stand behind, so one step forward gives the
            // voice to stand in front of. From the ring's head this step leads to the first voice.
            at = at->next;
        }
        if (at != nullptr) {
            // The voice has to leave its old place first, or its former neighbours would still
            // point to it.
            VvUnlink(v);
            VvLinkBefore(v, at);
        }
        return;
    }
    VvUnlink(v);
    // The less-or-equal test puts a newly started voice behind those of equal priority, on the
    // side served with real voices.
    RzaVirtualVoice *at = vvManager.activeHead.next;
    while (at != &vvManager.activeHead && at->priority <= v->priority) at = at->next;
    VvLinkBefore(v, at);
    v->active = 1;
}

// Moves the voice to the free ring, gives its real voice back and returns the count it had, 0 if
// it was not active. The play flag and cursor are left alone; callers that need them cleared do so
// themselves.
RzUInt32 VvStopVoice(RzaVirtualVoice *v) {
    if (!v->active) return 0;
    // Saved because the field is cleared below while the sum and the return value still need it.
    const RzUInt32 counted = v->counted;
    VvUnlink(v);
    VvDropRealVoice(v);
    VvLinkBefore(v, vvManager.freeHead.next);
    --vvManager.started;
    vvManager.countedSum -= static_cast<RzInt32>(counted);
    v->active = 0;
    v->priority = 0.0f;
    v->counted = 0;
    return counted;
}

void VvStartVoice(RzaVirtualVoice *v) {
    // A restart goes through a full stop, so the voice is not counted twice and its real voice is
    // returned. The stored cursor is not reset, so playback begins from there.
    if (v->active) VvStopVoice(v);
    VvReprioritise(v);
    v->counted = 1;
    ++vvManager.countedSum;
    ++vvManager.started;
}

// Action 0 starts, 1 stops and 2 refreshes the priority; other numbers do nothing. None of them
// changes the play flag.
void VvControl(RzaVirtualVoice *v, RzInt32 action) {
    switch (action) {
    case 0: VvStartVoice(v); break;
    case 1: VvStopVoice(v); break;
    case 2:
        // Without this test a refresh would put a stopped voice into the active ring without
        // counting it.
        if (v->active) VvReprioritise(v);
        break;
    default: break;
    }
}

void VvPlay(RzaVirtualVoice *v, RzBool flag) {
    v->play = flag != 0;
    if (flag == 0) {
        VvStopVoice(v);
        return;
    }
    VvStartVoice(v);
    // Makes virtual playing time count from now; an old stamp would make the cursor jump ahead by
    // the time spent stopped.
    v->timeStamp = vvManager.clock;
}

void VvSetWave(RzaVirtualVoice *v, RzaWave *wave) {
    // Only the pointer is kept, so the wave must live as long as the voice uses it. Its rate
    // replaces a frequency set earlier, so a different frequency has to be set after the wave; a
    // null wave keeps the old one.
    v->wave = wave;
    if (wave != nullptr) v->frequency = static_cast<RzReal>(wave->stored.rate);
    VvForward(v, kVvSetWave, wave);
}

void VvCopy3(RzReal *to, const void *from) { std::memcpy(to, from, 3 * sizeof(RzReal)); }

// Returns 0 only for an unknown row. A new volume, position or bias does not move the voice in the
// ring at once; that happens at its next priority refresh.
RzBool VvSetAttribute(RzaObject *object, RzInt32 index, void *value) {
    RzaVirtualVoice *v = VvData(object);
    // In the wave row value is the wave itself and may be null, so it must not be read as a
    // number. Position and velocity are copied as three values instead.
    const RzReal real = index == RZA_VVOICE_WAVE || index == RZA_VVOICE_POSITION || index == RZA_VVOICE_VELOCITY
                            ? 0.0f
                            : *static_cast<const RzReal *>(value);
    switch (index) {
    case RZA_VVOICE_PRIORITY_BIAS: v->priorityBias = real; return 1;
    case RZA_VVOICE_PRIORITY_WEIGHT: v->priorityWeight = real; return 1;
    case RZA_VVOICE_POSITION: VvCopy3(v->position, value); VvForward(v, kVvSetPosition, value); return 1;
    case RZA_VVOICE_VELOCITY: VvCopy3(v->velocity, value); VvForward(v, kVvSetVelocity, value); return 1;
    case RZA_VVOICE_MINIMUM_DISTANCE: v->minimumDistance = real; VvForward(v, kVvSetMinimum, value); return 1;
    case RZA_VVOICE_MAXIMUM_DISTANCE: v->maximumDistance = real; VvForward(v, kVvSetMaximum, value); return 1;
    case RZA_VVOICE_FREQUENCY: v->frequency = real; VvForward(v, kVvSetFrequency, value); return 1;
    case RZA_VVOICE_VOLUME: v->volume = real; VvForward(v, kVvSetVolume, value); return 1;
    // Not forwarded like the other rows: the real voice is started when it is lent and stopped
    // when it is taken back.
    case RZA_VVOICE_PLAY: VvPlay(v, *static_cast<const RzUInt32 *>(value) != 0); return 1;
    case RZA_VVOICE_CURSOR:
        v->cursor = *static_cast<const RzUInt32 *>(value);
        VvForward(v, kVvSetCursor, value);
        return 1;
    case RZA_VVOICE_LOOP:
        v->loop = *static_cast<const RzUInt32 *>(value) != 0;
        VvForward(v, kVvSetLoop, value);
        return 1;
    case RZA_VVOICE_WAVE: VvSetWave(v, static_cast<RzaWave *>(value)); return 1;
    case RZA_VVOICE_PAN: v->pan = real; VvForward(v, kVvSetPan, value); return 1;
    case RZA_VVOICE_REVERB: v->reverbSend = real; VvForward(v, kVvSetReverb, value); return 1;
    default: return 0;
    }
}

// Readable rows: those of the settable table, then one that always reads 0.
RzBool VvGetAttribute(RzaObject *object, RzInt32 index, void *value) {
    RzaVirtualVoice *v = VvData(object);
    RzReal *real = static_cast<RzReal *>(value);
    switch (index) {
    case RZA_VVOICE_PRIORITY_BIAS: *real = v->priorityBias; return 1;
    case RZA_VVOICE_PRIORITY_WEIGHT: *real = v->priorityWeight; return 1;
    case RZA_VVOICE_POSITION: VvCopy3(real, v->position); return 1;
    case RZA_VVOICE_VELOCITY: VvCopy3(real, v->velocity); return 1;
    case RZA_VVOICE_MINIMUM_DISTANCE: *real = v->minimumDistance; return 1;
    case RZA_VVOICE_MAXIMUM_DISTANCE: *real = v->maximumDistance; return 1;
    case RZA_VVOICE_FREQUENCY: *real = v->frequency; return 1;
    case RZA_VVOICE_VOLUME: *real = v->volume; return 1;
    case RZA_VVOICE_PLAY: *static_cast<RzUInt32 *>(value) = v->play; return 1;
    case RZA_VVOICE_CURSOR: {
        // While a real voice plays, it holds the current position, and the stored cursor is
        // refreshed from it. If that read fails, the last known value is returned.
        if (v->realVoice != nullptr && v->play) {
            RzUInt32 cursor = 0;
            if (RzaRefGetAttribute(v->realVoice, kVvGetCursor, 1, &cursor) != nullptr) v->cursor = cursor;
        }
        *static_cast<RzUInt32 *>(value) = v->cursor;
        return 1;
    }
    case RZA_VVOICE_LOOP: *static_cast<RzUInt32 *>(value) = v->loop; return 1;
    // Writes the pointer through value, whereas the setter takes the wave itself as value.
    case RZA_VVOICE_WAVE: *static_cast<RzaWave **>(value) = v->wave; return 1;
    case RZA_VVOICE_PAN: *real = v->pan; return 1;
    case RZA_VVOICE_REVERB: *real = v->reverbSend; return 1;
    case RZA_VVOICE_ALWAYS_ZERO: *static_cast<RzUInt32 *>(value) = 0; return 1;
    default: return 0;
    }
}

void *VvConstruct(RzaObject *object, RzaObject *, void *, RzaAllocFunc, void *) {
    RzaVirtualVoice *v = VvData(object);
    // Clears the links too, so the voice is linked to itself before it enters the free ring. That
    // ring must already be set up, which is why creation requires an open manager.
    std::memset(v, 0, sizeof(*v));
    v->next = v->previous = v;
    VvLinkBefore(v, vvManager.freeHead.next);
    v->frequency = 22050.0f;
    v->volume = 1.0f;
    v->minimumDistance = 1.0f;
    v->maximumDistance = 10000.0f;
    v->priorityBias = 0.5f;
    v->priorityWeight = 0.5f;
    // The way back from the ring entry to its object, needed when the manager destroys the
    // remaining voices.
    v->object = object;
    return object;
}

void *VvUpdate(RzaObject *object) {
    RzaVirtualVoice *v = VvData(object);
    // Only a real voice can report that it has finished; a virtual one is ended by its cursor in
    // VvAdvanceVirtual.
    if (v->play && v->realVoice != nullptr) {
        RzBool ok = 0;
        v->play = RzaRefGetValue(v->realVoice, kVvGetPlaying, 1, &ok) != 0;
        if (!v->play) {
            // Rewound so that the next start plays from the beginning.
            v->cursor = 0;
            VvControl(v, 1);
            return object;
        }
    }
    // The listener or the voice may have moved, so an active voice is sorted in again. The
    // listener position used is the one from the manager's last update.
    VvControl(v, 2);
    return object;
}

void VvDestruct(RzaObject *object, RzaReleaseFunc, void *) {
    RzaVirtualVoice *v = VvData(object);
    // Stopping returns the real voice and corrects the counters, but leaves the voice in the free
    // ring. The unlink must therefore come second, or the ring would point to destroyed data.
    VvStopVoice(v);
    VvUnlink(v);
}

// Runs the cursor of a voice without a real voice; a one-shot that reaches
// its end stops.
void VvAdvanceVirtual(RzaVirtualVoice *v) {
    if (v->realVoice != nullptr) {
        RzUInt32 cursor = 0;
        // The position has to be read before the real voice goes back, so that the virtual cursor
        // carries on from where the sound was.
        if (RzaRefGetAttribute(v->realVoice, kVvGetCursor, 1, &cursor) != nullptr) v->cursor = cursor;
        VvDropRealVoice(v);
        v->timeStamp = vvManager.clock;
    }
    const RzUInt32 length = RzaVirtualVoiceWaveFrames(v->wave);
    // The unsigned difference stays right when the clock wraps between the two readings.
    const RzReal elapsed = static_cast<RzReal>(vvManager.clock - v->timeStamp);
    // Milliseconds times frames per second, over 1000: 20 ms at 22050 gives 441 frames.
    v->cursor += static_cast<RzUInt32>(elapsed * v->frequency * 0.001f);
    if (v->cursor < length) {
        v->timeStamp = vvManager.clock;
        return;
    }
    if (v->loop && length != 0) {
        // Keeps the overshoot instead of going back to 0: cursor 1100 in a wave of 1000 frames
        // goes on at 100. The length test above also prevents a division by zero.
        v->cursor %= length;
        v->timeStamp = vvManager.clock;
        return;
    }
    // A one-shot at its end, or a looping voice with nothing to loop over.
    VvStopVoice(v);
    v->play = 0;
    v->cursor = 0;
}


// Borrows a free real voice and brings it to the virtual voice's state. If the device has none,
// the voice stays without one and the next update asks again.
void VvLendRealVoice(RzaVirtualVoice *v) {
    RzaObjectRef *real = nullptr;
    if (RzaRefGetAttribute(vvManager.device, kVvDeviceGetFreeVoice, 1, &real) == nullptr || real == nullptr) return;
    v->realVoice = real;
    // Balances the release in VvDropRealVoice, which would otherwise use up the hold of the list.
    ++real->extraHolds;  // the list keeps its own hold
    RzaRefSetPointer(real, kVvSetWave, 1, v->wave);
    RzaRefSetAttribute(real, kVvSetFrequency, 1, &v->frequency);
    RzaRefSetAttribute(real, kVvSetVolume, 1, &v->volume);
    RzaRefSetValue(real, kVvSetLoop, 1, v->loop);
    RzaRefSetValue(real, kVvSetCursor, 1, v->cursor);
    RzaRefSetAttribute(real, kVvSetPan, 1, &v->pan);
    RzaRefSetAttribute(real, kVvSetPosition, 1, v->position);
    RzaRefSetAttribute(real, kVvSetVelocity, 1, v->velocity);
    RzaRefSetAttribute(real, kVvSetMinimum, 1, &v->minimumDistance);
    RzaRefSetAttribute(real, kVvSetMaximum, 1, &v->maximumDistance);
    // Comes last so that the sound starts with its wave, cursor, volume and position already in
    // place.
    RzaRefSetValue(real, kVvSetPlay, 1, 1);
}

void VvFillDescriptions() {
    for (RzInt32 i = 0; i < kVvOwnRows; ++i) {
        vvSettableDesc[i] = kVvOwnSettable[i];
        vvReadableDesc[i] = kVvOwnReadable[i];
    }
    for (RzInt32 i = 0; i < 12; ++i) vvSettableDesc[kVvOwnRows + i] = rzaVOICE3D_SETTABLE[i];
    // Only the first 11 readable rows have the same order in both tables; the last two are placed
    // by name.
    for (RzInt32 i = 0; i < 11; ++i) vvReadableDesc[kVvOwnRows + i] = rzaVOICE3D_READABLE[i];
    vvReadableDesc[RZA_VVOICE_REVERB] = rzaVOICE3D_READABLE[kVvReadReverb3D];
    vvReadableDesc[RZA_VVOICE_ALWAYS_ZERO] = rzaVOICE3D_READABLE[kVvReadZero3D];
}

void VvDestroyVoicesOf(RzaVirtualVoice *head) {
    // The object's destructor takes the voice out of its ring, so head->next is a different voice
    // in every round.
    while (head->next != head) {
        RzaVirtualVoice *v = head->next;
        // The destructor stops the voice, which would otherwise use the released reference.
        v->realVoice = nullptr;  // the references went with their module
        RzaObjectDestroy(v->object, nullptr, nullptr);
    }
}

}  // namespace

const RzaVoiceManagerHooks rzaVOICE_MANAGER_HOOKS = {RzaVoiceManagerOpen, RzaVoiceManagerClose,
                                                     RzaVoiceManagerTick, RzaVoiceManagerUpdate};

RzUInt32 RzaVirtualVoiceWaveFrames(const RzaWave *wave) {
    if (wave == nullptr) return 0;
    // The handler word holds the stored data's size in bytes.
    return RzaSampleFormatBytesToFrames(&wave->stored, static_cast<RzUInt32>(wave->handlerWord));
}

RzBool RzaVoiceManagerOpen(void) {
    // The rings need their heads linked after this clearing, because an empty ring points to
    // itself and not to null.
    std::memset(&vvManager, 0, sizeof(vvManager));
    VvRingInit(&vvManager.activeHead);
    VvRingInit(&vvManager.freeHead);
    // Used until an update reads the rolloff of a listener.
    vvManager.rolloff = 10.0f;
    vvManager.open = 1;
    if (RzaVirtualVoiceRegister() == nullptr) {
        vvManager.open = 0;
        return 0;
    }
    return 1;
}

void RzaVoiceManagerClose(void) {
    if (!vvManager.open) return;
    // Any references still held were released by their own module, which
    // closes first.
    VvDestroyVoicesOf(&vvManager.activeHead);
    // The voices go before their class is unregistered below, as their destruction still runs its
    // destructor.
    VvDestroyVoicesOf(&vvManager.freeHead);
    if (vvManager.real != nullptr) RzEngineFree(vvManager.real);
    RzaVirtualVoiceUnregister();
    // Must follow the unregistering, which needs the stored class pointer. It also clears the open
    // flag, so a second close does nothing.
    std::memset(&vvManager, 0, sizeof(vvManager));
}

void RzaVoiceManagerTick(void) {
    const RzUInt32 now = RzaTimerNow();
    // The first call has no earlier tick to compare with and only sets the starting point, so the
    // clock stays at 0.
    if (!vvManager.haveTick) {
        vvManager.haveTick = 1;
        vvManager.lastTick = now;
        return;
    }
    RzUInt32 elapsed = now - vvManager.lastTick;
    if (now < vvManager.lastTick) --elapsed;
    const RzUInt32 rate = RzaTimerFrequency();
    if (rate != 0) {
        // With 10000000 ticks per second, 200000 elapsed ticks give 20 ms.
        const float ms = static_cast<float>(elapsed) / static_cast<float>(rate) * 1000.0f;
        // Converting a float too large for the integer type is undefined in C++, hence the limit.
        vvManager.clock += ms < 4294967295.0f ? static_cast<RzUInt32>(ms) : 0xFFFFFFFFu;
    }
    vvManager.lastTick = now;
}

void RzaVoiceManagerUpdate(void) {
    // Without real voices set, virtual cursors stand still as well.
    if (vvManager.device == nullptr) return;
    RzaObject *listener = nullptr;
    // When no listener can be read, the position and rolloff of the last successful update stay in
    // use.
    if (RzaRefGetAttribute(vvManager.device, kVvDeviceGetListener, 1, &listener) != nullptr && listener != nullptr) {
        const RzaListener *l = RzaListenerData(listener);
        VvCopy3(vvManager.listenerPosition, l->position);
        vvManager.rolloff = l->rolloff;
    }
    // Sums the counts of the voices already walked past, from the lowest priority upwards.
    RzInt32 passed = 0;
    RzaVirtualVoice *v = vvManager.activeHead.next;
    while (v != &vvManager.activeHead) {
        // Saved first, because advancing a voice can stop it and move it to the free ring, where
        // its next link leads elsewhere.
        RzaVirtualVoice *next = v->next;
        // With 5 counted voices and 2 real ones, the 3 lowest run virtually and the upper 2 get
        // real voices. Going upwards means real voices are taken back from low priorities before
        // higher ones ask for them.
        if (passed < vvManager.countedSum - vvManager.realCount) {
            VvAdvanceVirtual(v);
        } else if (v->realVoice == nullptr) {
            VvLendRealVoice(v);
        }
        // A voice that has just stopped has count 0 and has also left countedSum, so both sides of
        // the comparison stay in step. If the first of 5 ends, the sum is 4 and two more voices
        // run virtually.
        passed += static_cast<RzInt32>(v->counted);
        v = next;
    }
}

RzUInt32 RzaVoiceManagerClock(void) { return vvManager.clock; }
RzInt32 RzaVoiceManagerActiveCount(void) { return vvManager.started; }

RzaClass *RzaVirtualVoiceRegister(void) {
    // Repeated calls return the existing class, since the static tables can serve only one
    // registration.
    if (vvManager.klass != nullptr) return vvManager.klass;
    RzaClass *klass = RzaClassCreate(nullptr, RZA_CLASS_HAS_ATTRIBUTES, nullptr, nullptr, nullptr, kVvClassHint);
    if (klass == nullptr) return nullptr;
    RzaClassSetIdentity(klass, &rzaCLASS_VIRTUAL_VOICE, nullptr);
    klass->sizeWord = static_cast<RzUInt32>(sizeof(RzaVirtualVoice));
    klass->instancesPerBlock = 1;
    klass->construct = VvConstruct;
    klass->update = VvUpdate;
    klass->destruct = VvDestruct;
    // The entries and the interface below are built from these descriptions, so they are filled
    // first.
    VvFillDescriptions();
    RzaClassEntriesFill(vvClassSettable, vvSettableDesc, kVvSettableCount, VvSetAttribute);
    RzaClassEntriesFill(vvClassReadable, vvReadableDesc, kVvReadableCount, VvGetAttribute);
    RzaInterface *iface =
        RzaClassSetAttributes(klass, vvClassSettable, kVvSettableCount, vvClassReadable, kVvReadableCount) == nullptr
            ? nullptr
            : RzaInterfaceRegisterStatic(&vvOwnInterface, &rzaIID_VIRTUAL_VOICE, vvInterfaceSettable, vvSettableDesc,
                                         kVvSettableCount, vvInterfaceReadable, vvReadableDesc, kVvReadableCount);
    // Undoes in reverse order whatever was made. The class is stored in the manager only after
    // full success, so a failure leaves no stale pointer.
    if (iface == nullptr || RzaClassSetInterface(klass, iface) == nullptr) {
        if (iface != nullptr) RzaInterfaceDestroy(iface);
        RzaClassDestroy(klass);
        return nullptr;
    }
    vvManager.klass = klass;
    return klass;
}

void RzaVirtualVoiceUnregister(void) {
    // Both are destroyed only while the registries still find them, so a repeated call or an
    // earlier removal does no harm.
    if (RzaInterfaceFind(&rzaIID_VIRTUAL_VOICE) == &vvOwnInterface) RzaInterfaceDestroy(&vvOwnInterface);
    if (vvManager.klass != nullptr && RzaClassFind(nullptr, &rzaCLASS_VIRTUAL_VOICE, nullptr) == vvManager.klass) {
        RzaClassDestroy(vvManager.klass);
    }
    vvManager.klass = nullptr;
}

RzaObject *RzaVirtualVoiceCreate(RzaObject *parent, RzUInt32 objectFlags, RzaAllocFunc alloc, void *allocData) {
    // The constructor links the voice into the manager's free ring and therefore needs an open
    // manager.
    if (!vvManager.open || vvManager.klass == nullptr) return nullptr;
    return RzaObjectCreate(vvManager.klass, parent, objectFlags, nullptr, alloc, allocData);
}

RzaVirtualVoice *RzaVirtualVoiceData(RzaObject *voice) { return VvData(voice); }

// Replaces the set of real voices, all or nothing. A count of 0 is allowed, even without an array,
// and makes every active voice virtual.
RzBool RzaVoiceManagerSetRealVoices(RzaObject *device, RzaObject *const *voices, RzInt32 count) {
    if (!vvManager.open || device == nullptr || count < 0 || (count > 0 && voices == nullptr)) return 0;
    // The former set goes first, so a failure further down leaves the manager without real voices
    // and not with the old ones.
    RzaVoiceManagerClear();
    RzaInterface *deviceInterface = RzaInterfaceFind(&rzaIID_DEVICE);
    RzaInterface *voiceInterface = RzaInterfaceFind(&rzaIID_VOICE3D);
    if (deviceInterface == nullptr || voiceInterface == nullptr) return 0;
    // At least one element is requested, so a null result means lack of memory even for count 0.
    RzaObjectRef **real = static_cast<RzaObjectRef **>(
        RzaCalloc(static_cast<std::size_t>(count > 0 ? count : 1), sizeof(RzaObjectRef *), kVvManagerHint));
    if (real == nullptr) return 0;
    RzaObjectRef *deviceRef = RzaRefCreate(device, deviceInterface, nullptr);
    RzInt32 made = 0;
    if (deviceRef != nullptr) {
        while (made < count && (real[made] = RzaRefCreate(voices[made], voiceInterface, nullptr)) != nullptr) ++made;
    }
    // One missing reference fails the whole call. Those already made are released from the last to
    // the first, and made counts exactly the valid ones.
    if (deviceRef == nullptr || made < count) {
        while (made > 0) RzaRefRelease(real[--made], nullptr);
        RzaRefRelease(deviceRef, nullptr);
        RzEngineFree(real);
        return 0;
    }
    vvManager.device = deviceRef;
    vvManager.real = real;
    vvManager.realCount = count;
    vvManager.setUp = 1;
    RzaVoiceList list = {static_cast<RzUInt32>(count), real};
    RzaRefSetPointer(deviceRef, kVvDeviceSetVoiceList, 1, &list);
    return 1;
}

void RzaVoiceManagerClear(void) {
    if (!vvManager.open) return;
    // The virtual voices give their real voices back first.
    for (RzaVirtualVoice *v = vvManager.activeHead.next; v != &vvManager.activeHead; v = v->next) VvDropRealVoice(v);
    // The device is told to let go of the list before the references in it are released and their
    // block is freed. Its own reference is needed for this call and so goes afterwards.
    if (vvManager.device != nullptr) RzaRefSetPointer(vvManager.device, kVvDeviceSetVoiceList, 1, nullptr);
    for (RzInt32 i = vvManager.realCount; i > 0; --i) RzaRefRelease(vvManager.real[i - 1], nullptr);
    RzaRefRelease(vvManager.device, nullptr);
    if (vvManager.real != nullptr) RzEngineFree(vvManager.real);
    vvManager.real = nullptr;
    vvManager.device = nullptr;
    // The voices stay in the active ring and may get real voices again once a new set is given.
    vvManager.realCount = 0;
    vvManager.setUp = 0;
}

void RzaVirtualVoicePlay(RzaObject *voice, RzBool flag) {
    if (voice != nullptr) VvPlay(VvData(voice), flag);
}

void RzaVirtualVoiceSetWave(RzaObject *voice, RzaWave *wave) {
    if (voice != nullptr) VvSetWave(VvData(voice), wave);
}

void RzaVirtualVoiceControl(RzaObject *voice, RzInt32 action) {
    if (voice != nullptr) VvControl(VvData(voice), action);
}

// Null voices are refused with 0. For the wave row value is the wave itself; for other rows it
// points to the data.
RzBool RzaVirtualVoiceSet(RzaObject *voice, RzInt32 index, void *value) {
    return voice != nullptr && VvSetAttribute(voice, index, value);
}

RzBool RzaVirtualVoiceGet(RzaObject *voice, RzInt32 index, void *value) {
    return voice != nullptr && VvGetAttribute(voice, index, value);
}
