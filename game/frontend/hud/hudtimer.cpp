#include "hudtimer.h"

#include <cstdio>
#include <new>

#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gameevents.h"

namespace {
const CEntityClassRegistration hudTimerRegistration("HudTimer", HudTimerCreate);
} // namespace

CCommandHandler *HudTimerCreate(const CCommandPacket &packet) { return new (std::nothrow) HudTimer(packet); }

HudTimer::HudTimer(const CCommandPacket &packet) : HudText(packet) {
    // The timer ticks only while it runs.
    UnsubscribeGameEvent(this, HudRunTickEventId());
}

HudTimer::~HudTimer() {
    UnsubscribeGameEvent(this, &startId_);
    UnsubscribeGameEvent(this, &stopId_);
    UnsubscribeGameEvent(this, &otherId_);
}

void HudTimer::ApplyCommands(const CCommandPacket &packet) {
    HudText::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudTimer"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        switch (entry.GetCommand()) {
        case HUD_TIMER_START_EVENT: ResubscribeGameEventByName(this, &startId_, entry.GetString()); break;
        case HUD_TIMER_STOP_EVENT: ResubscribeGameEventByName(this, &stopId_, entry.GetString()); break;
        case HUD_TIMER_OTHER_EVENT: ResubscribeGameEventByName(this, &otherId_, entry.GetString()); break;
        case HUD_TIMER_LENGTH: {
            // Each start counts down from here; a negative length (or none
            // readable) counts nothing.
            float seconds = 0.0f;
            configured_ = entry.GetFloat(&seconds) && seconds > 0.0f ? seconds : 0.0f;
            break;
        }
        default: break;
        }
    }
}

void HudTimer::Stop() {
    if (running_) {
        running_ = 0;
        remaining_ = 0.0f;
        UnsubscribeGameEvent(this, HudRunTickEventId());
    }
}

void HudTimer::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id != 0) {
        if (id == *HudRunTickEventId()) {
            if (remaining_ > FrameTime) {
                remaining_ -= FrameTime;
            } else {
                Stop();
            }
        } else if (id == startId_) {
            // A start while running only restarts the count.
            remaining_ = configured_;
            if (!running_) {
                running_ = 1;
                SubscribeGameEvent(this, HudRunTickEventId());
            }
        } else if (id == stopId_) {
            Stop();
        }
    }
    // Past the text widget: a timer has no panel pulse and gives no style.
    Hud::OnGameEvent(eventId, data);
}

void HudTimer::Render(RzCamera *camera) {
    // The time comes from level data: one past the counters' range shows
    // their largest value rather than being cast.
    const std::int32_t minutes = SaturatedFloatCast<std::int32_t>(remaining_ * 0.016666668f);
    const std::int32_t seconds = SaturatedFloatCast<std::int32_t>(remaining_);
    const std::int32_t hundredths = SaturatedFloatCast<std::int32_t>((remaining_ - static_cast<float>(seconds)) * 100.0f);
    if (minutes <= 0 && (hundredths / 25) % 2 != 0) {
        return;
    }
    std::snprintf(text_, sizeof text_, "%02d:%02d.%02d", static_cast<int>(minutes), static_cast<int>(seconds % 60),
                  static_cast<int>(hundredths));
    HudText::Render(camera);
}
