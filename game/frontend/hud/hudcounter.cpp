/*
 * Keeps an integer that game events step, reset or overwrite, and draws it as textured digits.
 * ApplyCommands takes in the texture, format, limits and event names, OnGameEvent changes value_,
 * and Render has Text print it afresh for each draw. The format is handed to snprintf, so
 * HudCounterFormatValid must accept it before it is stored, and Text relies on that. The limits
 * act only on single steps; a reset or set value is taken as it comes.
 */
#include "hudcounter.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "batextur.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "fwlog.h"
#include "gameevents.h"

namespace {
const CEntityClassRegistration hudCounterRegistration("HudCounter", HudCounterCreate);
} // namespace

CCommandHandler *HudCounterCreate(const CCommandPacket &packet) { return new (std::nothrow) HudCounter(packet); }

// Walks the text and parses each conversion in printf's own order: flags, width, precision,
// letter. "x%02d" passes and "%d/%d" fails at its second conversion. "%s", "%ld" and "%*d" fail
// because s, l and * are not among the accepted letters, so no argument but the one int is ever
// read.
bool HudCounterFormatValid(const char *format) {
    int conversions = 0;
    for (const char *p = format; *p; ++p) {
        if (*p != '%') {
            continue;
        }
        ++p;
        if (*p == '%') {
            continue;
        }
        // strchr also finds the terminating zero, so without the test of *p the loop would run
        // past the end of the string. A space counts as a flag, so "50% done" holds the conversion
        // "% d".
        while (*p && std::strchr("-+ #0", *p)) {
            ++p;
        }
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            ++p;
        }
        if (*p == '.') {
            ++p;
            while (std::isdigit(static_cast<unsigned char>(*p))) {
                ++p;
            }
        }
        // A format that ends inside a conversion is refused first, again because strchr would
        // match the zero. The count goes up only for an accepted letter.
        if (!*p || !std::strchr("diuxXoc", *p) || ++conversions > 1) {
            return false;
        }
    }
    return true;
}

HudCounter::HudCounter(const CCommandPacket &packet) : Hud(packet) {}

HudCounter::~HudCounter() {
    UnsubscribeGameEvent(this, &incrementId_);
    UnsubscribeGameEvent(this, &decrementId_);
    UnsubscribeGameEvent(this, &resetId_);
    UnsubscribeGameEvent(this, &setId_);
    if (digits_) {
        RzNamedTextureRelease(digits_);
    }
}

void HudCounter::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudCounter"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        const char *name = entry.GetString();
        std::int32_t value = 0;
        const bool hasValue = entry.GetInt32(&value);
        switch (entry.GetCommand()) {
        case HUD_COUNTER_DIGITS:
            // The old texture is given back before the new name is looked at, so an empty name,
            // one starting with '#' or a failed load leaves the counter without digits.
            if (digits_) {
                RzNamedTextureRelease(digits_);
                digits_ = nullptr;
            }
            if (name && name[0] && name[0] != '#') {
                digits_ = RzNamedTextureLoad(name, nullptr);
                if (!digits_) {
                    LogPrintf(LOG_WARNING, "HudCounter: no digit texture \"%s\"", name);
                }
            }
            break;
        case HUD_COUNTER_FORMAT:
            // Cleared first, so a refused format leaves an empty one and the counter prints
            // nothing instead of keeping its earlier format.
            format_[0] = 0;
            if (name && name[0] != '#') {
                // The format is level data: only one integer conversion
                // passes. It is judged as kept, after the cut to 49
                // characters, which could leave half a conversion.
                char kept[sizeof format_];
                std::snprintf(kept, sizeof kept, "%.49s", name);
                if (HudCounterFormatValid(kept)) {
                    std::memcpy(format_, kept, sizeof format_);
                } else {
                    LogPrintf(LOG_WARNING, "HudCounter: format \"%s\" refused (one integer conversion allowed)",
                              name);
                }
            }
            break;
        case HUD_COUNTER_RESET_VALUE:
            // An entry without a number leaves the earlier setting alone. The new reset value
            // shows only at the next reset event, and new limits only at the next step.
            if (hasValue) {
                resetValue_ = value;
            }
            break;
        case HUD_COUNTER_MINIMUM:
            if (hasValue) {
                minimum_ = value;
            }
            break;
        case HUD_COUNTER_MAXIMUM:
            if (hasValue) {
                maximum_ = value;
            }
            break;
        case HUD_COUNTER_INCREMENT_EVENT: ResubscribeGameEventByName(this, &incrementId_, name); break;
        case HUD_COUNTER_DECREMENT_EVENT: ResubscribeGameEventByName(this, &decrementId_, name); break;
        case HUD_COUNTER_RESET_EVENT: ResubscribeGameEventByName(this, &resetId_, name); break;
        case HUD_COUNTER_SET_EVENT: ResubscribeGameEventByName(this, &setId_, name); break;
        default: break;
        }
    }
}

void HudCounter::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // Ids that were never subscribed are 0, so an event id of 0 must not reach the comparisons.
    if (id != 0) {
        if (id == incrementId_) {
            // The comparison comes before the addition, so the step cannot overflow. A value set
            // above the limit drops to it: 150 with a maximum of 99 becomes 99 on the next
            // increment, while a decrement gives 149.
            value_ = value_ < maximum_ ? value_ + 1 : maximum_;
        } else if (id == decrementId_) {
            value_ = value_ > minimum_ ? value_ - 1 : minimum_;
        } else if (id == resetId_) {
            value_ = resetValue_;
        } else if (id == setId_ && data) {
            // The payload is untyped, and copying its bytes makes no demand on its alignment. It
            // has to hold at least four bytes.
            std::memcpy(&value_, data, sizeof value_);
        }
    }
    Hud::OnGameEvent(eventId, data);
}

const char *HudCounter::Text() {
    if (format_[0]) {
        // Checked when it was read: at most one integer conversion.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
        // snprintf cuts the result to 39 characters and a zero, so a large width in the format
        // cannot overrun text_. A format without a conversion simply ignores the value. The
        // returned buffer belongs to the object and is overwritten by the next call.
        std::snprintf(text_, sizeof text_, format_, value_);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    } else {
        text_[0] = 0;
    }
    return text_;
}

void HudCounter::Render(RzCamera *camera) {
    if (!visible_) {
        return;
    }
    HudPosition pen = position_;
    for (const char *c = Text(); *c; ++c) {
        if (*c >= '0' && *c <= '9') {
            const std::int32_t d = *c - '0';
            // Finds the digit's cell in quarters of the texture: 7 is column 3, row 1, so the quad
            // starts at 0.75, 0.25.
            renderer_.DrawQuad(camera, digits_, pen, placement_, static_cast<float>(d % 4) * 0.25f,
                               static_cast<float>(d / 4) * 0.25f, 0.25f, 0.25f, scale_, scale_, red_, green_, blue_,
                               alpha_, false, sourceBlend_, destinationBlend_, false);
        }
        // The pen moves for other characters too, which is what leaves their gap.
        pen.x += scale_ * 32.0f;
    }
}
