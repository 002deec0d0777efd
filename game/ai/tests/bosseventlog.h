// Records the events a boss sends, by name, and the health bar's last
// values: the boss's host and running-game tests read the same events.
#ifndef BOSSEVENTLOG_H
#define BOSSEVENTLOG_H

#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "gameeventlistener.h"
#include "gameevents.h"

// Subscribes to a fixed set of boss events for its whole lifetime and tallies each arrival by
// name, so a test can run the boss first and ask for the counts afterwards.
class BossEventLog : public CGameEventListener {
public:
    BossEventLog() {
        for (const char *name : {"SetArcherHealthBar", "Archer25percent", "Archer50percent", "Archer75percent",
                                 "BossWave2", "BossWave3", "BossWave4", "endCameraEffect", "iMsgDisableHud",
                                 "archerDead", "KillArcher_complete"}) {
            std::uint32_t id = 0;
            SubscribeGameEventByName(this, &id, name);
            names_[id] = name;
        }
    }
    ~BossEventLog() {
        for (const auto &entry : names_) {
            UnsubscribeGameEvent(this, &entry.first);
        }
    }
    void OnGameEvent(const std::uint32_t *eventId, void *data) override {
        const std::string &name = names_[*eventId];
        ++counts[name];
        // A bar event without data is still counted but leaves the previous values; with data, the
        // payload must hold at least two floats, since that many bytes are copied.
        if (name == "SetArcherHealthBar" && data != nullptr) {
            std::memcpy(lastBar, data, sizeof lastBar);
        }
    }
    // Indexing yields 0 for an event that never came, but inserts an entry, so this cannot be
    // const.
    int Count(const char *name) { return counts[name]; }

    std::map<std::string, int> counts;
    // Stays at -1 until a bar event with data arrives.
    float lastBar[2] = {-1.0f, -1.0f};

private:
    std::map<std::uint32_t, std::string> names_;
};

#endif
