// A recorder of game events for tests: it subscribes to the names given and
// keeps one line per event heard, in order (the name, and what a describer
// makes of its data when one is given); a counter of one event; a
// counter that also keeps the floats its event carried; and a sender of
// events by name.
#ifndef HEARDEVENTS_H
#define HEARDEVENTS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "gameevents.h"

namespace fwtest {

class HeardEvents : public CGameEventListener {
public:
    // The text added after the name for an event's data ("" for none).
    using Describe = std::string (*)(const std::string &name, const void *data);

    explicit HeardEvents(std::initializer_list<const char *> names, Describe describe = nullptr)
        : describe_(describe) {
        // Every id is in place before the first subscription keeps its address.
        for (const char *name : names) {
            ids_.push_back({0, name});
        }
        for (auto &id : ids_) {
            SubscribeGameEventByName(this, &id.first, id.second.c_str());
        }
    }
    ~HeardEvents() {
        for (auto &id : ids_) {
            UnsubscribeGameEvent(this, &id.first);
        }
    }
    HeardEvents(const HeardEvents &) = delete;
    HeardEvents &operator=(const HeardEvents &) = delete;

    void OnGameEvent(const std::uint32_t *eventId, void *data) override {
        for (const auto &id : ids_) {
            if (id.first == *eventId) {
                names.push_back(describe_ ? id.second + describe_(id.second, data) : id.second);
            }
        }
    }
    // How many lines equal `line`.
    int Count(const std::string &line) const {
        int n = 0;
        for (const auto &heard : names) {
            n += heard == line ? 1 : 0;
        }
        return n;
    }

    std::vector<std::string> names;

private:
    Describe describe_;
    std::vector<std::pair<std::uint32_t, std::string>> ids_;
};

// Counts the calls of one game event.
class EventCounter : public CGameEventListener {
public:
    explicit EventCounter(const char *name) { SubscribeGameEventByName(this, &id_, name); }
    ~EventCounter() { UnsubscribeGameEvent(this, &id_); }
    EventCounter(const EventCounter &) = delete;
    EventCounter &operator=(const EventCounter &) = delete;
    void OnGameEvent(const std::uint32_t *, void *) override { ++count; }
    int count = 0;

private:
    std::uint32_t id_ = 0;
};

// Counts the calls of one game event and keeps the first `Floats` floats
// of the data of the latest call that carried data; until one does, every
// kept float is `unset`.
template <std::size_t Floats>
class EventRecorder : public CGameEventListener {
public:
    explicit EventRecorder(const char *name, float unset = 0.0f) {
        last.fill(unset);
        SubscribeGameEventByName(this, &id_, name);
    }
    ~EventRecorder() { UnsubscribeGameEvent(this, &id_); }
    EventRecorder(const EventRecorder &) = delete;
    EventRecorder &operator=(const EventRecorder &) = delete;
    void OnGameEvent(const std::uint32_t *, void *data) override {
        ++count;
        if (data != nullptr) {
            const float *values = static_cast<const float *>(data);
            for (std::size_t k = 0; k < Floats; ++k) {
                last[k] = values[k];
            }
        }
    }
    int count = 0;
    std::array<float, Floats> last;

private:
    std::uint32_t id_ = 0;
};

// Sends the game event of the name with the data.
inline void SendEvent(const char *name, void *data = nullptr) {
    std::uint32_t id = 0;
    SendGameEvent(GameEventIdFromName(&id, name), data);
}

} // namespace fwtest

#endif
