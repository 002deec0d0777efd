/*
 * Answers the input layer's DirectInput calls out of a FakeDirectInput that the test owns.
 * FakeInputScope points the shared pointer at that object and installs the function table; the
 * calls then take their results from its settings and queues and write back what the layer asked
 * for. Devices travel through the layer as untyped pointers to FakeDevice objects, which stay in
 * the object's list after their release. The functions use the shared pointer unchecked, so a
 * scope must be alive whenever the layer calls, and two scopes cannot overlap.
 */
#include "plfakeinput.h"

#include <algorithm>
#include <cstring>

#include "plinputmanager.h"

namespace pltest {
namespace {

FakeDirectInput *fake = nullptr;
// Only the address is used, as a non-null interface handle.
int interfaceToken = 0;

FakeDevice *Dev(void *p) { return static_cast<FakeDevice *>(p); }

std::int32_t Create(void **directInput) {
    if (fake->createAnswer != PL_OK) {
        *directInput = nullptr;
        return fake->createAnswer;
    }
    // Counted on success only, so a create that failed needs no matching Release.
    fake->interfaces += 1;
    *directInput = &interfaceToken;
    return PL_OK;
}

void Release(void *) { fake->interfaces -= 1; }

std::int32_t CreateDevice(void *, std::int32_t kind, const plGuid *instance, void **device) {
    *device = nullptr;
    const FakeKindAnswers &a = fake->answers[kind];
    if (!a.attached) {
        return PL_ERR_FAIL;
    }
    if (a.create != PL_OK) {
        return a.create;
    }
    // The list owns the device and the layer gets the bare pointer. Each device has its own
    // allocation, so that pointer stays valid when the list grows.
    std::unique_ptr<FakeDevice> d(new FakeDevice);
    d->kind = kind;
    if (instance) {
        d->instance = *instance;
    }
    *device = d.get();
    fake->devices.push_back(std::move(d));
    return PL_OK;
}

std::int32_t Enum(void *, bool (*callback)(const plDeviceInstance *, void *), void *context) {
    fake->enumerations += 1;
    for (const FakeController &c : fake->controllers) {
        if (!callback(&c.instance, context)) {
            break;
        }
    }
    return PL_OK;
}

std::int32_t DataFormat(void *, std::int32_t kind) { return fake->answers[kind].dataFormat; }

std::int32_t Coop(void *device, void *window, bool exclusive) {
    if (!device) {
        return PL_ERR_FAIL;
    }
    // Recorded before the answer is looked up, so a refused call leaves its arguments visible too.
    Dev(device)->window = window;
    Dev(device)->exclusive = exclusive;
    return fake->answers[Dev(device)->kind].coop;
}

std::int32_t AxisMode(void *device) { return fake->answers[Dev(device)->kind].axisMode; }

std::int32_t BufferSize(void *device, std::uint32_t records) {
    Dev(device)->bufferSize = records;
    return fake->answers[Dev(device)->kind].bufferSize;
}

std::int32_t Range(void *device, std::uint32_t offset, std::int32_t, std::int32_t) {
    Dev(device)->rangeOffsets.push_back(offset);
    return fake->answers[Dev(device)->kind].range;
}

const FakeController *ControllerOf(const FakeDevice *d) {
    for (const FakeController &c : fake->controllers) {
        if (std::memcmp(&c.instance.instance, &d->instance, sizeof(plGuid)) == 0) {
            return &c;
        }
    }
    return nullptr;
}

std::int32_t Caps(void *device, std::uint32_t *flags) {
    const FakeController *c = ControllerOf(Dev(device));
    *flags = c && c->polled ? static_cast<std::uint32_t>(PL_CAPS_POLLED) : 0u;
    return PL_OK;
}

std::int32_t Acquire(void *device) {
    FakeDevice *d = Dev(device);
    // A queued answer overrides the device's real state. Only a queued PL_OK marks the device
    // acquired; a queued failure leaves the flag as it was.
    if (!d->acquireAnswers.empty()) {
        const std::int32_t answer = d->acquireAnswers.front();
        d->acquireAnswers.pop_front();
        if (answer == PL_OK) {
            d->acquired = true;
        }
        return answer;
    }
    if (d->acquired) {
        return PL_FALSE;
    }
    d->acquired = true;
    return PL_OK;
}

std::int32_t Unacquire(void *device) {
    FakeDevice *d = Dev(device);
    if (!d->acquired) {
        return PL_FALSE;
    }
    d->acquired = false;
    return PL_OK;
}

std::int32_t Read(void *device, plDeviceRecord *records, std::uint32_t *count) {
    FakeDevice *d = Dev(device);
    d->lastReadRoom = *count;
    std::int32_t answer = PL_OK;
    // A queued answer also skips the acquired check, so a test can choose the result whatever
    // state the device is in.
    if (!d->readAnswers.empty()) {
        answer = d->readAnswers.front();
        d->readAnswers.pop_front();
    } else if (!d->acquired) {
        answer = PL_ERR_NOTACQUIRED;
    }
    if (answer != PL_OK && answer != PL_FALSE) {
        // Lost input drops the acquisition, so the next Acquire can answer PL_OK. The pending
        // records are kept and come with a later successful read.
        if (answer == PL_ERR_INPUTLOST) {
            d->acquired = false;
        }
        *count = 0;
        return answer;
    }
    // Delivers no more than the caller has room for: with 5 pending and room for 4, one record
    // waits for the next read.
    const std::uint32_t n = std::min<std::uint32_t>(*count, static_cast<std::uint32_t>(d->pending.size()));
    std::copy(d->pending.begin(), d->pending.begin() + n, records);
    d->pending.erase(d->pending.begin(), d->pending.begin() + n);
    *count = n;
    return answer;
}

std::int32_t Poll(void *device) {
    Dev(device)->polls += 1;
    return PL_OK;
}

std::int32_t State(void *device, plJoyState *state) {
    if (Dev(device)->stateAnswer != PL_OK) {
        return Dev(device)->stateAnswer;
    }
    *state = Dev(device)->state;
    return PL_OK;
}

std::int32_t Name(void *, std::uint32_t scan, char *name, std::uint32_t size) {
    // Here a scan code is taken as the letter's own character code; the size must hold the letter
    // and its terminator.
    if (scan >= 'A' && scan <= 'Z' && size >= 2) {
        name[0] = static_cast<char>(scan);
        name[1] = '\0';
        return PL_OK;
    }
    return PL_ERR_FAIL;
}

// Only marks the device, whose memory stays with the list; Find and LiveDevices skip it from now
// on.
void ReleaseDevice(void *device) { Dev(device)->released = true; }

void Output(const char *text) { fake->output.push_back(text); }

// The entries are matched by position, so their order must follow the members of
// plDirectInputSeam.
const plDirectInputSeam kFakeSeam = {
    Create, Release, CreateDevice, Enum, DataFormat, Coop, AxisMode, BufferSize, Range, Caps,
    Acquire, Unacquire, Read, Poll, State, Name, ReleaseDevice, Output,
};

} // namespace

FakeDevice *FakeDirectInput::Find(std::int32_t kind, int nth) const {
    for (const auto &d : devices) {
        // The countdown comes last in the condition, so only live devices of the wanted kind use
        // it up: nth = 1 passes over one match and returns the second.
        if (d->kind == kind && !d->released && nth-- == 0) {
            return d.get();
        }
    }
    return nullptr;
}

bool FakeDirectInput::Wrote(const std::string &line) const {
    return std::find(output.begin(), output.end(), line) != output.end();
}

std::int32_t FakeDirectInput::LiveDevices() const {
    return static_cast<std::int32_t>(
        std::count_if(devices.begin(), devices.end(), [](const std::unique_ptr<FakeDevice> &d) { return !d->released; }));
}

plDeviceInstance ControllerInstance(std::uint32_t n, const char *name) {
    plDeviceInstance instance = {};
    // The different first fields keep a controller's instance and product GUIDs apart, so a mix-up
    // of the two shows.
    instance.instance = {0x1000 + n, 1, 2, {3, 4, 5, 6, 7, 8, 9, static_cast<std::uint8_t>(n)}};
    instance.product = {0x2000 + n, 1, 2, {3, 4, 5, 6, 7, 8, 9, static_cast<std::uint8_t>(n)}};
    // The copy stops one short of the array, and the zeroed struct supplies the terminator for a
    // long name.
    std::strncpy(instance.productName, name, sizeof instance.productName - 1);
    std::strncpy(instance.instanceName, name, sizeof instance.instanceName - 1);
    return instance;
}

FakeInputScope::FakeInputScope(FakeDirectInput *f) {
    fake = f;
    plInputManager::setSeam(&kFakeSeam);
}

FakeInputScope::~FakeInputScope() {
    // The seam is withdrawn before the pointer its functions use is cleared.
    plInputManager::setSeam(nullptr);
    fake = nullptr;
}

} // namespace pltest
