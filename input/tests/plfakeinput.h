// Fake DirectInput for tests: an interface with a keyboard, a mouse and any
// number of game controllers, installed as the input layer's seam. Records
// are queued per device and delivered by the next reads; answers can be
// queued to make a read or an acquire fail; every debugger line is kept.
#ifndef PLFAKEINPUT_H
#define PLFAKEINPUT_H

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "plinputseam.h"

namespace pltest {

struct FakeDevice {
    FakeDevice() {
        for (std::uint32_t &pov : state.pov) {
            pov = 0xFFFFFFFFu;  // centred
        }
    }

    std::int32_t kind = 0;
    plGuid instance = {};
    bool acquired = false;
    bool released = false;
    std::uint32_t bufferSize = 0;
    bool exclusive = false;
    void *window = nullptr;
    std::deque<std::int32_t> acquireAnswers;   // answers of the next Acquire calls
    std::deque<std::int32_t> readAnswers;      // answers of the next reads (records still delivered for PL_FALSE)
    std::vector<plDeviceRecord> pending;       // records the next reads deliver
    std::uint32_t lastReadRoom = 0;            // the count the last read was given
    plJoyState state = {};                     // polled controllers
    std::int32_t stateAnswer = PL_OK;
    std::int32_t polls = 0;
    std::vector<std::uint32_t> rangeOffsets;   // axes given a range, in order

    void Key(std::uint32_t scan, bool down) { pending.push_back({scan, down ? 0x80u : 0u, 0, 0}); }
    void Record(std::uint32_t offset, std::uint32_t data) { pending.push_back({offset, data, 0, 0}); }
};

// Answers of one kind's creation steps.
struct FakeKindAnswers {
    bool attached = true;
    std::int32_t create = PL_OK;
    std::int32_t dataFormat = PL_OK;
    std::int32_t coop = PL_OK;
    std::int32_t axisMode = PL_OK;
    std::int32_t bufferSize = PL_OK;
    std::int32_t range = PL_OK;
};

struct FakeController {
    plDeviceInstance instance;
    bool polled = false;
};

struct FakeDirectInput {
    std::int32_t createAnswer = PL_OK;
    FakeKindAnswers answers[3];                // keyboard, mouse, controllers
    std::vector<FakeController> controllers;   // attached, in enumeration order
    std::vector<std::unique_ptr<FakeDevice>> devices;  // every device created
    std::vector<std::string> output;           // debugger lines
    std::int32_t interfaces = 0;               // live DirectInput interfaces
    std::int32_t enumerations = 0;

    // The live device of a kind (controllers by their creation order), or null.
    FakeDevice *Find(std::int32_t kind, int nth = 0) const;
    bool Wrote(const std::string &line) const;
    std::int32_t LiveDevices() const;
};

// A controller instance whose GUIDs carry the number n.
plDeviceInstance ControllerInstance(std::uint32_t n, const char *name);

// Installs the fake as the layer's seam for the scope's life.
class FakeInputScope {
public:
    explicit FakeInputScope(FakeDirectInput *fake);
    ~FakeInputScope();
    FakeInputScope(const FakeInputScope &) = delete;
    FakeInputScope &operator=(const FakeInputScope &) = delete;
};

} // namespace pltest

#endif
