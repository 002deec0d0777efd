/*
 * Runs HUD gauges and hit arrows that are set up by command packets and driven by game events. For
 * the bar, events set target values, and each run tick steps the shown values toward them and
 * moves the horizontal slide, so Render only reads what was left there. The bar's state_ goes from
 * 0, hidden and waiting, through 1, sliding in, to 2, in place. The arrows keep one countdown per
 * side, filled by an event, run down by the tick and turned into alpha when drawn. Classes that
 * subscribe to events do so under their own address and undo it in their destructors.
 */
#include "hudbar.h"

#include <initializer_list>
#include <new>

#include "baraster.h"
#include "batextur.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gameevents.h"
#include "hudicon.h"

namespace {

const CEntityClassRegistration barRegistration("HudBar", HudBarCreate);
const CEntityClassRegistration arrowRegistration("HudArrow", HudArrowCreate);
const CEntityClassRegistration slideBarRegistration("HudSlideBar", HudSlideBarCreate);

// Where the bar waits before it slides in.
constexpr float kOffScreenX = -400.0f;
// The dim colour of the second value's segments.
constexpr std::uint8_t kSecondColour[3] = {45, 45, 81};

float Clamp(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

float Toward(float shown, float target, float most) {
    if (shown < target) {
        return shown + most < target ? shown + most : target;
    }
    return shown - most > target ? shown - most : target;
}

} // namespace

// The nothrow form gives a null pointer when memory runs out, so a caller has to expect null from
// these three. The constructors pass the packet only to Hud; the bar's own commands are read in
// ApplyCommands.
CCommandHandler *HudBarCreate(const CCommandPacket &packet) { return new (std::nothrow) HudBar(packet); }
CCommandHandler *HudArrowCreate(const CCommandPacket &packet) { return new (std::nothrow) HudArrow(packet); }
CCommandHandler *HudSlideBarCreate(const CCommandPacket &packet) { return new (std::nothrow) HudSlideBar(packet); }

HudBar::HudBar(const CCommandPacket &packet) : Hud(packet) {}

// Both subscriptions were made with this object's address, so they must end before the object
// does.
HudBar::~HudBar() {
    UnsubscribeGameEvent(this, &valueEventId_);
    UnsubscribeGameEvent(this, &startEventId_);
    HudLoadTexture(&texture_, nullptr, nullptr);
}

void HudBar::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudBar"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        std::int32_t word = 0;
        const bool hasWord = entry.GetInt32(&word);
        float real = 0.0f;
        entry.GetFloat(&real);
        // Textures and event names are read as strings and may pass without an integer. Any other
        // entry without one is skipped, so it cannot overwrite a setting with the zero that word
        // starts from.
        if (!hasWord && entry.GetCommand() != HUD_BAR_TEXTURE && entry.GetCommand() != HUD_BAR_VALUE_EVENT) {
            continue;
        }
        switch (entry.GetCommand()) {
        case HUD_BAR_TEXTURE: HudLoadTexture(&texture_, entry.GetString(), "HudBar"); break;
        // Target and shown value are set together, so a value from a packet appears at once
        // instead of being animated from the old one.
        case HUD_BAR_VALUE: value_ = shown_ = real; break;
        case HUD_BAR_SECOND_VALUE: secondValue_ = shownSecond_ = real; break;
        case HUD_BAR_VALUE_EVENT: ResubscribeGameEventByName(this, &valueEventId_, entry.GetString()); break;
        case HUD_BAR_SEGMENTS:
            // The count sizes the drawing loop: a huge one from level data
            // would draw for ever.
            if (word < 0 || word > kMaxSegments) {
                LogPrintf(LOG_WARNING, "HudBar: %d segments, taken as %d", static_cast<int>(word),
                          static_cast<int>(word < 0 ? 0 : kMaxSegments));
                word = word < 0 ? 0 : kMaxSegments;
            }
            segments_ = word;
            break;
        case HUD_BAR_START: start_ = word; break;
        case HUD_BAR_VERTICAL: vertical_ = word; break;
        case HUD_BAR_INSTANT: instant_ = word; break;
        case HUD_BAR_KNOCK: knock_ = word; break;
        case HUD_BAR_COLOUR_MODE: colourMode_ = word; break;
        case HUD_BAR_GRADIENT: gradient_ = word; break;
        case HUD_BAR_COLOUR_1:
        case HUD_BAR_COLOUR_2:
        case HUD_BAR_COLOUR_3: {
            // The three colour commands are consecutive, so the subtraction gives the row: 11
            // gives 0 and 13 gives 2. Renumbering them apart would index outside the table.
            std::uint8_t *c = colours_[entry.GetCommand() - HUD_BAR_COLOUR_1];
            // Unsigned, so that the shifts bring in zeros. 0x2DDE2C splits into 45, 222 and 44.
            const std::uint32_t rgb = static_cast<std::uint32_t>(word);
            c[0] = static_cast<std::uint8_t>(rgb >> 16);
            c[1] = static_cast<std::uint8_t>(rgb >> 8);
            c[2] = static_cast<std::uint8_t>(rgb);
            break;
        }
        default: break;
        }
    }
    // Decided after the loop, so the order of the entries does not matter and position_ has
    // already been through the base class. It runs for every packet, so a bar with start_ set goes
    // back to hidden until the start event comes.
    if (start_) {
        state_ = 0;
        visible_ = 0;
        SubscribeGameEventByName(this, &startEventId_, "iMsgStartHud");
    } else {
        state_ = 2;
        slideX_ = position_.x;
    }
}

void HudBar::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // An event id of 0 stands for "not subscribed" in the id members. Without this return a zero
    // id would match an unset valueEventId_ or startEventId_.
    if (id == 0) {
        return;
    }
    if (id == *HudRunTickEventId()) {
        Tick();
        if (segments_ > 0) {
            const float x = position_.x;
            // The base class handles the tick with the slid x in place of the resting one. The
            // resting x is put back afterwards because Tick uses it as the goal of the slide.
            position_.x = slideX_;
            Hud::OnGameEvent(eventId, data);
            position_.x = x;
            return;
        }
    } else if (id == valueEventId_ && data) {
        const float *pair = static_cast<const float *>(data);
        const float before = value_;
        // The first value must be clamped before the second, whose upper limit is what the first
        // leaves free: {0.7, 0.5} is stored as 0.7 and 0.3, so the two together never fill more
        // than the whole bar.
        value_ = Clamp(pair[0], 0.0f, 1.0f);
        secondValue_ = Clamp(pair[1], 0.0f, 1.0f - value_);
        // Only a single drop of more than a tenth jolts a bar that is already in place: 0.9 to
        // 0.75 does, 0.9 to 0.85 does not. The bar is set 4 units to the left and Tick pulls it
        // back.
        if (state_ == 2 && knock_ && segments_ > 0 && before - value_ > 0.1f) {
            slideX_ = position_.x - 4.0f;
        } else if (value_ >= 1.0f) {
            slideVelocity_ = 0.0f;
        }
        if (instant_) {
            shown_ = value_;
            shownSecond_ = secondValue_;
        }
    } else if (id == startEventId_) {
        // Starts the entry from the left edge position. Tick does the moving and changes to state
        // 2 when it is done.
        state_ = 1;
        slideX_ = kOffScreenX;
        timer_ = 0.0f;
        visible_ = 1;
    }
    Hud::OnGameEvent(eventId, data);
}

// Advances the animation by one tick. The fill is worked out first and the slide second, because
// the entry in state 1 overrides the fill.
void HudBar::Tick() {
    if (instant_) {
        shown_ = value_;
        shownSecond_ = secondValue_;
    } else {
        shown_ = Toward(shown_, value_, 1.4f * FrameTime);
        shownSecond_ = Toward(shownSecond_, secondValue_, 1.4f * FrameTime);
    }
    if (state_ == 1) {
        // While the bar slides in, the main value is held at 0 and the second shows the full
        // value, so the bar arrives in the dim colour. In state 2 the main value then climbs over
        // it, unless instant_ sets both directly.
        shown_ = 0.0f;
        shownSecond_ = value_;
        timer_ += FrameTime;
        // The entry lasts until timer_ passes 0.2. With a resting x of 40 and timer_ at 0.1 the
        // bar is halfway: 0.5 * 440 - 400 = -180. At the end x is set exactly, so no rounding
        // error is left for the spring below.
        if (timer_ * 5.0f > 1.0f) {
            slideX_ = position_.x;
            state_ = 2;
        } else {
            slideX_ = timer_ * 5.0f * (position_.x - kOffScreenX) + kOffScreenX;
        }
    } else if (state_ == 2 && segments_ > 0) {
        if (slideX_ != position_.x) {
            // A damped spring: the distance to the resting place adds speed and the factor 0.9
            // takes some away on each tick. After a knock of 4 units from rest the first speed is
            // (4 * 5 + 0) * 0.9 = 18.
            slideVelocity_ = ((position_.x - slideX_) * 5.0f + slideVelocity_) * 0.9f;
            slideX_ += slideVelocity_ * FrameTime;
        } else {
            slideVelocity_ = 0.0f;
        }
    }
}

void HudBar::DrawPass(RzCamera *camera, float amount, float *pen, float *segmentDone, std::uint8_t r,
                      std::uint8_t g, std::uint8_t b) {
    // Needs segments_ above 0 and a texture with a raster; Render checks both before it calls. One
    // share is the part of the value that a whole segment stands for, 0.25 with four segments.
    const float share = 1.0f / static_cast<float>(segments_);
    const float length = static_cast<float>(texture_->raster->width) * renderer_.xScale * scale_;
    // Draws the slice of the segment picture that starts at `from` and is `part` wide, then moves
    // the pen by the same fraction of a segment. A vertical bar grows upward, so its pen goes down
    // in y.
    auto quad = [&](float from, float part) {
        HudPosition at = position_;
        at.x = slideX_;
        if (vertical_) {
            at.y = *pen;
        } else {
            at.x = *pen;
        }
        renderer_.DrawQuad(camera, texture_, at, placement_, from, 0.0f, part, 1.0f, scale_, scale_, r, g, b, alpha_,
                           false, sourceBlend_, destinationBlend_, vertical_ != 0);
        *pen += vertical_ ? -length * part : length * part;
    };
    // Finishes the segment that the previous pass left open. With four segments and values 0.6 and
    // 0.3, the first pass draws two whole segments and 0.4 of a third. The second pass fills the
    // other 0.6, which uses 0.15, and draws its last 0.15 as 0.6 of the fourth.
    if (*segmentDone > 0.0f && amount > 0.0f) {
        const float part = amount < (1.0f - *segmentDone) * share ? amount / share : 1.0f - *segmentDone;
        quad(*segmentDone, part);
        amount -= part * share;
        *segmentDone += part;
        // A full segment is recorded as 0, so the next piece begins a new one.
        if (*segmentDone >= 1.0f) {
            *segmentDone = 0.0f;
        }
    }
    // Each whole segment takes one share; N + 1 quads at most.
    while (amount > share) {
        quad(0.0f, 1.0f);
        amount -= share;
    }
    // The loop above stops at exactly one share, so this last piece can also be a whole segment.
    if (amount > 0.0f) {
        quad(0.0f, amount / share);
        *segmentDone = amount / share;
        if (*segmentDone >= 1.0f) {
            *segmentDone = 0.0f;
        }
    }
}

void HudBar::Render(RzCamera *camera) {
    if (!visible_ || !texture_ || !texture_->raster) {
        return;
    }
    // Without segments neither the slide nor the colour table is used, and both quads start at
    // position_. Returning here also keeps DrawPass from dividing by zero.
    if (segments_ == 0) {
        for (float amount : {shown_, shownSecond_}) {
            renderer_.DrawQuad(camera, texture_, position_, placement_, 0.0f, 0.0f, amount, 1.0f, scale_, scale_, red_,
                               green_, blue_, alpha_, false, sourceBlend_, destinationBlend_, vertical_ != 0);
        }
        return;
    }
    std::uint8_t c[3] = {red_, green_, blue_};
    if (colourMode_) {
        // The colour follows the shown value, so it changes along with the moving fill and not at
        // the moment of the event.
        const float v = shown_;
        for (int i = 0; i < 3; ++i) {
            if (gradient_) {
                // Two blends meet at 0.5: the first colour to the second below it, the second to
                // the third above. A value of 0.25 gives t = 0.5, and with the default colours the
                // first channel is 45 + 177 * 0.5 = 133.5 before the cast.
                const float low = colours_[v <= 0.5f ? 0 : 1][i];
                const float high = colours_[v <= 0.5f ? 1 : 2][i];
                const float t = v <= 0.5f ? v / 0.5f : (v - 0.5f) / 0.5f;
                // The value comes from level data: beyond 0 … 1 the blend
                // leaves the byte's range and is clamped, not cast.
                c[i] = SaturatedFloatCast<std::uint8_t>(low + (high - low) * t);
            } else {
                c[i] = colours_[v > 0.8f ? 2 : v > 0.5f ? 1 : 0][i];
            }
        }
    }
    // Pen and open segment are shared by both passes, so the main value must be drawn first for
    // the second to continue where it ends.
    float pen = vertical_ ? position_.y : slideX_;
    float segmentDone = 0.0f;
    DrawPass(camera, shown_, &pen, &segmentDone, c[0], c[1], c[2]);
    DrawPass(camera, shownSecond_, &pen, &segmentDone, kSecondColour[0], kSecondColour[1], kSecondColour[2]);
}

HudArrow::HudArrow(const CCommandPacket &packet) : Hud(packet) {
    SubscribeGameEventByName(this, &startEventId_, "iMsgStartArrow");
}

HudArrow::~HudArrow() {
    UnsubscribeGameEvent(this, &startEventId_);
    HudLoadTexture(&texture_, nullptr, nullptr);
}

void HudArrow::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudArrow"); !reader.AtEnd(); reader.Next()) {
        if (reader.GetEntry().GetCommand() == 0) {
            HudLoadTexture(&texture_, reader.GetEntry().GetString(), "HudArrow");
        }
    }
}

void HudArrow::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id != 0 && id == startEventId_ && data) {
        const std::uint32_t mask = *static_cast<const std::uint32_t *>(data);
        // Bit i of the mask belongs to the side numbered i, so a mask of 5 lights LEFT and BOTTOM.
        // A repeated hit starts the countdown again at 0.5 instead of adding to it.
        for (int i = 0; i < 4; ++i) {
            if (mask & (1u << i)) {
                timers_[i] = 0.5f;
            }
        }
    } else if (id != 0 && id == *HudRunTickEventId()) {
        for (float &t : timers_) {
            // A countdown may end slightly below zero; Render treats that as finished.
            if (t > 0.0f) {
                t -= FrameTime;
            }
        }
    }
    Hud::OnGameEvent(eventId, data);
}

void HudArrow::Render(RzCamera *camera) {
    if (!visible_) {
        return;
    }
    const float xScale = renderer_.xScale;
    for (int side = LEFT; side <= TOP; ++side) {
        const float t = timers_[side];
        if (!(t > 0.0f)) {
            continue;
        }
        // Fades evenly with the time left: 0.5 gives the full alpha_ and 0.25 half of it. As no
        // timer starts above 0.5, the product stays within alpha_.
        const std::uint8_t a = static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(alpha_) * 2.0f * t));
        HudPosition at = position_;
        switch (side) {
        case LEFT:
            renderer_.DrawSprite(camera, texture_, at, placement_, scale_, red_, green_, blue_, a, sourceBlend_,
                                 destinationBlend_);
            break;
        case RIGHT:
            // Mirrors the left arrow on a screen 640 units wide, so x = 40 becomes 600. The start
            // of 1 with a width of -1 reads the picture backwards.
            at.x = 640.0f - position_.x;
            renderer_.DrawQuad(camera, texture_, at, placement_, 1.0f, 0.0f, -1.0f, 1.0f, scale_, scale_, red_, green_,
                               blue_, a, false, sourceBlend_, destinationBlend_, false);
            break;
        case BOTTOM:
            at.x = 320.0f;
            at.y = 420.0f;
            // The picture is drawn on its side here, so the horizontal correction moves to the
            // other axis. With xScale 0.8 and scale_ 1 the renderer gets 1.25 and 0.8, whose
            // product is scale_ again. The renderer's xScale must be put back, as the other sides
            // and later draws use it.
            renderer_.xScale = 1.0f / xScale;
            renderer_.DrawQuad(camera, texture_, at, placement_, 0.005f, 1.0f, 0.995f, -1.0f, xScale * scale_,
                               xScale * scale_, red_, green_, blue_, a, false, sourceBlend_, destinationBlend_, true);
            renderer_.xScale = xScale;
            break;
        default:
            at.x = 320.0f;
            at.y = 60.0f;
            // Works like the bottom arrow, but with half the factor along the picture's width.
            renderer_.xScale = 0.5f / xScale;
            renderer_.DrawQuad(camera, texture_, at, placement_, 1.0f, 0.0f, -1.0f, 1.0f, xScale * scale_,
                               xScale * scale_, red_, green_, blue_, a, false, sourceBlend_, destinationBlend_, true);
            renderer_.xScale = xScale;
            break;
        }
    }
}

HudSlideBar::HudSlideBar(const CCommandPacket &packet) : Hud(packet) {}

HudSlideBar::~HudSlideBar() {
    // The loop variable is a reference, so HudLoadTexture gets the address of the array's own slot
    // and not that of a copy.
    for (RzNamedTexture *&t : textures_) {
        HudLoadTexture(&t, nullptr, nullptr);
    }
}

void HudSlideBar::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudSlideBar"); !reader.AtEnd(); reader.Next()) {
        const std::uint32_t command = reader.GetEntry().GetCommand();
        // The command number is used directly as the array index, so this test is also the bounds
        // check.
        if (command < 2) {
            HudLoadTexture(&textures_[command], reader.GetEntry().GetString(), "HudSlideBar");
        }
    }
}
