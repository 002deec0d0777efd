/*
 * Four text widgets share one pattern: game events change their state, the run tick advances their
 * timers, and Render draws what that state says. Pickup notices pass through a ring buffer, action
 * prompts stay up while their events keep coming, the level title fades in and out once per
 * trigger, and the credits scroll until they run out or are skipped. The event handlers compare
 * ids only when nonzero and then pass the event on to Hud. Each widget loads its own font in the
 * constructor and releases it in the destructor.
 */
#include "hudmessages.h"

#include <cstring>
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
#include "fwtext.h"
#include "gameevents.h"
#include "hudicon.h"
#include "hudmenu.h"
#include "levelmanager.h"
#include "message.h"
#include "padinput.h"
#include "plcore/bamemory.h"
#include "systemcommands.h"
#include "uitexture.h"

namespace {

const CEntityClassRegistration pickupRegistration("HudPickup", HudPickupCreate);
const CEntityClassRegistration actionMessageRegistration("HudActionMessage", HudActionMessageCreate);
const CEntityClassRegistration titleRegistration("HudTitle", HudTitleCreate);
const CEntityClassRegistration creditsRegistration("HudCredits", HudCreditsCreate);

constexpr float kLineHeight = 64.0f;
constexpr float kNoticeLife = 4.0f;
// Render moves the notices by scrollTimer_ * 2 lines, which makes exactly one line in this half
// second; the two must change together.
constexpr float kScrollTime = 0.5f;
constexpr int kShownNotices = 3;
// A prompt ends this long after its event last came (16 ticks at 60 a second).
constexpr float kPromptLife = 0.26666668f;
// One pulse for all prompts.
float promptPulseStep = -0.025f;
// The start and fire buttons end the credits.
constexpr std::uint16_t kCreditsButtons = 0x81;
// So many ticks in a row the credits buttons must be up before a press counts.
constexpr std::int32_t kReleaseTicks = 5;
constexpr std::int32_t kTitleLevelSlot = 2;
// The counted line of "titles.txt" that holds the game level's title.
constexpr int kGameTitleLine = 5;

int Next(int index) { return (index + 1) % HudPickup::kEntries; }

// The caller owns the copy and frees it with delete[]; null means there was no memory. The text
// itself must not be null.
char *CopyText(const char *text) {
    const std::size_t n = std::strlen(text) + 1;
    char *copy = new (std::nothrow) char[n];
    if (copy) {
        std::memcpy(copy, text, n);
    }
    return copy;
}

std::int32_t LevelManagerLevel() {
    CLevelManager *levels = GetLevelManager();
    return levels ? levels->CurrentLevel() : LEVEL_NONE;
}

} // namespace

// HudTitle asks for the level through this pointer, so another source can be put in place of the
// level manager.
std::int32_t (*HudTitleCurrentLevel)() = LevelManagerLevel;

CCommandHandler *HudPickupCreate(const CCommandPacket &packet) { return new (std::nothrow) HudPickup(packet); }
CCommandHandler *HudActionMessageCreate(const CCommandPacket &packet) {
    return new (std::nothrow) HudActionMessage(packet);
}
CCommandHandler *HudTitleCreate(const CCommandPacket &packet) { return new (std::nothrow) HudTitle(packet); }
CCommandHandler *HudCreditsCreate(const CCommandPacket &packet) { return new (std::nothrow) HudCredits(packet); }

// ---- HudPickup

HudPickup::HudPickup(const CCommandPacket &packet) : Hud(packet), font_(HudFontTemplate()) {
    HudFontLoad(&font_);
    SubscribeGameEventByName(this, &pickupEventId_, "setPickupDisplay");
}

HudPickup::~HudPickup() {
    UnsubscribeGameEvent(this, &pickupEventId_);
    HudFontRelease(&font_);
}

void HudPickup::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id != 0 && id == pickupEventId_) {
        // A notice without text is dropped rather than read.
        if (data) {
            Add(static_cast<const char *>(data));
        }
    } else if (id != 0 && id == *HudRunTickEventId()) {
        Tick();
    }
    Hud::OnGameEvent(eventId, data);
}

// Queues a notice between free_ and oldest_; it stays unseen until Tick moves shownEnd_ past it.
// One slot of the ring is kept empty, because oldest_ == free_ has to mean an empty ring, and a
// notice that finds the ring full is dropped.
void HudPickup::Add(const char *text) {
    if (Next(free_) == oldest_) {
        return;
    }
    // A leading '*' marks a notice that may be queued only once at a time. Comparing kTextSize - 1
    // characters matches what is stored, so a long text still equals its own shortened copy.
    if (text[0] == '*') {
        for (int i = oldest_; i != free_; i = Next(i)) {
            if (std::strncmp(entries_[i].text, text, kTextSize - 1) == 0) {
                return;
            }
        }
    }
    Entry &e = entries_[free_];
    std::strncpy(e.text, text, kTextSize - 1);
    // strncpy writes no terminator when the text fills the buffer.
    e.text[kTextSize - 1] = '\0';
    e.timeLeft = kNoticeLife;
    e.alpha = 0.0f;
    free_ = Next(free_);
}

// The ring has two stretches: oldest_ to shownEnd_ is on show and ages, shownEnd_ to free_ waits
// with its full life. Each tick advances the scroll, ages the shown notices, then lets in at most
// one waiting notice.
void HudPickup::Tick() {
    if (scrollCount_ > 0) {
        scrollTimer_ += FrameTime;
        if (scrollTimer_ > kScrollTime) {
            --scrollCount_;
            scrollTimer_ = 0.0f;
        }
    }
    for (int i = oldest_; i != shownEnd_; i = Next(i)) {
        Entry &e = entries_[i];
        if (e.timeLeft > 0.0f) {
            // Full alpha until the last second, then a linear fade: 0.25 seconds left gives 0.25.
            e.alpha = e.timeLeft < 1.0f ? e.timeLeft : 1.0f;
            e.timeLeft -= FrameTime;
        } else {
            e.timeLeft = 0.0f;
            e.alpha = 0.0f;
            e.text[0] = '\0';
            // Notices enter in order with equal lives, so the oldest ends first. oldest_ moves
            // along with i, which lets several ended notices leave in one tick.
            if (i == oldest_) {
                oldest_ = Next(oldest_);
            }
        }
    }
    // kEntries is added because shownEnd_ may have wrapped: with oldest_ at kEntries - 1 and
    // shownEnd_ at 1, the sum is 2 rather than a negative count.
    const int shown = (shownEnd_ - oldest_ + kEntries) % kEntries;
    if (shownEnd_ != free_ && shown < kShownNotices) {
        shownEnd_ = Next(shownEnd_);
        // The first notice appears in place at once. A later one must wait for the others to move
        // up a line, so it is counted in scrollCount_ and kept out of sight until that scroll
        // ends, though its life already runs.
        if (shown > 0) {
            if (scrollCount_ < kShownNotices) {
                ++scrollCount_;
            }
            if (scrollCount_ == 1) {
                scrollTimer_ = 0.0f;
            }
        }
    }
}

// Gives the visible texts from newest to oldest, leaving out those still waiting for a scroll, and
// returns their count. The pointers lead into entries_ and keep the leading '*' that Render
// strips; slots past the count are not written.
int HudPickup::ShownTexts(const char *texts[3]) const {
    int count = 0;
    int skip = scrollCount_;
    for (int i = shownEnd_; i != oldest_ && count < kShownNotices;) {
        i = (i + kEntries - 1) % kEntries;
        if (skip > 0) {
            --skip;
            continue;
        }
        if (entries_[i].text[0]) {
            texts[count++] = entries_[i].text;
        }
    }
    return count;
}

void HudPickup::Render(RzCamera *camera) {
    // The notices age only in running ticks: while the game is paused they
    // would stand still over the menu, so they wait out of sight.
    if (!visible_ || GamePausedFlag || shownEnd_ == oldest_) {
        return;
    }
    HudPosition pen = position_;
    // Lifts the whole stack during a scroll: at scale 1 and 0.25 seconds it is 32 units up, half a
    // line. When the timer returns to 0, the new notice takes the bottom line and the others
    // already stand one line higher, so nothing jumps.
    pen.y -= scale_ * kLineHeight * scrollTimer_ * 2.0f;
    int skip = scrollCount_;
    for (int i = shownEnd_; i != oldest_;) {
        // Steps back before reading because shownEnd_ is one past the newest notice.
        i = (i + kEntries - 1) % kEntries;
        if (skip > 0) {
            --skip;
            continue;
        }
        const Entry &e = entries_[i];
        if (!e.text[0]) {
            continue;
        }
        const char *text = e.text[0] == '*' ? e.text + 1 : e.text;
        renderer_.DrawText(font_, nullptr, text, camera, pen, placement_, scale_, red_, green_, blue_,
                           static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(alpha_) * e.alpha)),
                           sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
        pen.y -= scale_ * kLineHeight;
    }
}

// ---- HudActionMessage

HudActionMessage::HudActionMessage(const CCommandPacket &packet) : Hud(packet), font_(HudFontTemplate()) {
    HudFontLoad(&font_);
    buttons_ = LoadUiTexture("pc_butn");
    bool owns = false;
    char *text = static_cast<char *>(GetAttachedResourceOfType(packet, "rzID_TEXTFILE", &owns));
    if (text) {
        ReadPrompts(text);
        if (owns) {
            RzEngineFree(text);
        }
    }
    // Without prompts there is nothing to drop at the hero's death, so the event is not
    // subscribed.
    if (promptCount_ > 0) {
        SubscribeGameEventByName(this, &deadEventId_, "HeroIsDead");
    }
}

HudActionMessage::~HudActionMessage() {
    DropPrompts();
    UnsubscribeGameEvent(this, &deadEventId_);
    if (buttons_) {
        RzNamedTextureRelease(buttons_);
    }
    HudFontRelease(&font_);
}

// Reads one prompt per line: the name of the event that raises it, then the text to show. Lines
// whose first word starts with '#' are skipped. The array is never resized, since the address of
// each eventId is used to subscribe and again in DropPrompts to unsubscribe.
void HudActionMessage::ReadPrompts(const char *text) {
    // Counted first so that the prompts take one block.
    int lines = 1;
    for (const char *p = text; *p; ++p) {
        lines += *p == '\n' ? 1 : 0;
    }
    prompts_ = new (std::nothrow) Prompt[lines];
    if (!prompts_) {
        LogPrintf(LOG_WARNING, "HudActionMessage: no memory for %d prompts", lines);
        return;
    }
    char name[TEXT_WORD_BUFFER];
    char prompt[TEXT_STRING_BUFFER];
    const char *cursor = text;
    while (*cursor && promptCount_ < lines) {
        const char *line = cursor;
        if (TextReadWord(&cursor, name) && name[0] != '#') {
            prompt[0] = '\0';
            TextReadString(&cursor, prompt);
            Prompt &p = prompts_[promptCount_];
            p = {0, CopyText(prompt), 0, 0.0f};
            if (!p.text) {
                LogPrintf(LOG_WARNING, "HudActionMessage: no memory for the prompt of \"%s\"", name);
            } else {
                SubscribeGameEventByName(this, &p.eventId, name);
                // Counted only once the text is held; after a failed copy the next line reuses the
                // slot.
                ++promptCount_;
            }
        }
        TextSkipLine(&cursor);
        // A pass that consumed nothing would repeat forever.
        if (cursor == line) {
            break;
        }
    }
}

// Unsubscribes before the array holding the event ids is freed. Pointer and count are reset, so
// the destructor can call this again after the hero's death has already done so.
void HudActionMessage::DropPrompts() {
    for (int i = 0; i < promptCount_; ++i) {
        UnsubscribeGameEvent(this, &prompts_[i].eventId);
        delete[] prompts_[i].text;
    }
    delete[] prompts_;
    prompts_ = nullptr;
    promptCount_ = 0;
}

void HudActionMessage::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudActionMessage"); !reader.AtEnd(); reader.Next()) {
        if (reader.GetEntry().GetCommand() == 0) {
            reader.GetEntry().GetInt32(&word_);
        }
    }
}

void HudActionMessage::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id != 0 && id == *HudRunTickEventId()) {
        // Visibility is worked out anew each run tick: the widget shows exactly when a prompt is
        // still alive.
        visible_ = 0;
        for (int i = 0; i < promptCount_; ++i) {
            Prompt &p = prompts_[i];
            if (!p.active) {
                continue;
            }
            if (p.timer > kPromptLife) {
                p.active = 0;
                p.timer = 0.0f;
            } else {
                visible_ = 1;
                p.timer += FrameTime;
            }
        }
        // pulse_ belongs to the widget but the step is shared, so one widget reaching a limit
        // turns the others as well. From 1.0 down to 0.2 takes about 32 ticks.
        pulse_ += promptPulseStep;
        pulse_ = pulse_ < 0.0f ? 0.0f : pulse_ > 1.0f ? 1.0f : pulse_;
        if (pulse_ >= 1.0f || pulse_ <= 0.2f) {
            // Turns toward the middle, whichever widget got there first.
            promptPulseStep = pulse_ >= 1.0f ? -0.025f : 0.025f;
        }
    } else if (id != 0 && id == deadEventId_) {
        // The prompts are gone for good after this: nothing here reads them in again.
        DropPrompts();
        UnsubscribeGameEvent(this, &deadEventId_);
    } else if (id != 0) {
        for (int i = 0; i < promptCount_; ++i) {
            // A repeat of the event restarts the timer, so a prompt stays up while its event keeps
            // coming. No break, as several prompts may share one event.
            if (prompts_[i].eventId == id) {
                prompts_[i].active = 1;
                prompts_[i].timer = 0.0f;
            }
        }
    }
    Hud::OnGameEvent(eventId, data);
}

void HudActionMessage::Render(RzCamera *camera) {
    if (!visible_) {
        return;
    }
    HudPosition pen = position_;
    pen.y += 10.0f;
    const std::uint8_t alpha = static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(alpha_) * pulse_));
    for (int i = 0; i < promptCount_; ++i) {
        if (prompts_[i].active) {
            renderer_.DrawText(font_, buttons_, prompts_[i].text, camera, pen, placement_, scale_, red_, green_,
                               blue_, alpha, sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
            // Only active prompts take a line, so those below close up when one ends.
            pen.y += scale_ * kLineHeight;
        }
    }
}

// ---- HudTitle

HudTitle::HudTitle(const CCommandPacket &packet) : Hud(packet), font_(HudFontTemplate()) {
    HudFontLoad(&font_);
    // Ticks are wanted only while a title is up: the show event subscribes to them and Hide
    // unsubscribes.
    UnsubscribeGameEvent(this, HudRunTickEventId());
    char *file = LoadLocalizedTextFile("titles.txt");
    if (!file) {
        return;
    }
    const char *cursor = file;
    int counted = 0;
    char line[TEXT_WORD_BUFFER];
    while (*cursor) {
        const char *start = cursor;
        TextSkipSpaces(&cursor);
        if (*cursor && *cursor != '#' && *cursor != '\n' && *cursor != '\r') {
            // Blank lines and '#' comments do not count, but a line starting with '*' does: it
            // holds its place in the numbering and gives no title.
            ++counted;
            if (counted == kGameTitleLine && *cursor != '*' && TextReadLine(&cursor, line)) {
                titles_[LEVEL_GAME] = CopyText(line);
            }
        }
        TextSkipLine(&cursor);
        if (cursor == start) {
            break;
        }
    }
    RzEngineFree(file);
}

HudTitle::~HudTitle() {
    UnsubscribeGameEvent(this, &showEventId_);
    for (char *&t : titles_) {
        delete[] t;
    }
    HudFontRelease(&font_);
}

void HudTitle::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudTitle"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        switch (entry.GetCommand()) {
        case 0: ResubscribeGameEventByName(this, &showEventId_, entry.GetString()); break;
        case 1: entry.GetFloat(&fadeIn_); break;
        case 2: entry.GetFloat(&hold_); break;
        case 3: entry.GetFloat(&fadeOut_); break;
        default: break;
        }
    }
}

void HudTitle::Hide() {
    UnsubscribeGameEvent(this, HudRunTickEventId());
    showing_ = 0;
    visible_ = 0;
    level_ = kNoLevel;
}

void HudTitle::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // A show event that comes while a title is up is ignored; it does not restart the fade.
    if (id != 0 && id == showEventId_ && !showing_) {
        const std::int32_t level = HudTitleCurrentLevel();
        // Also keeps titles_ from being indexed with a level outside the table; such a level shows
        // nothing.
        if (level >= 0 && level < kLevels) {
            SubscribeGameEvent(this, HudRunTickEventId());
            showing_ = 1;
            visible_ = 1;
            timer_ = 0.0f;
            alpha_ = 0;
            level_ = level;
            const float width = HudRenderer::MeasureText(nullptr, font_, titles_[level], '\n');
            // Sets the text against the right side, ending 40 units short of 640: a width of 200
            // at scale and xScale 1 starts at 400 and ends at 600.
            position_.x = 640.0f - (width * scale_ * renderer_.xScale + 40.0f);
        }
    } else if (id != 0 && id == *HudRunTickEventId() && showing_) {
        timer_ += FrameTime;
        if (timer_ <= fadeIn_) {
            // 0 / 0 (no fade-in, no time passed) is NaN: alpha 0.
            alpha_ = static_cast<std::uint8_t>(SaturatedFloatCast<int>(timer_ / fadeIn_ * 255.0f));
        } else if (timer_ <= fadeIn_ + hold_) {
            alpha_ = 255;
        } else if (timer_ <= fadeIn_ + hold_ + fadeOut_) {
            // With fadeIn_ 1, hold_ 2 and fadeOut_ 1, a timer of 3.5 gives 0.5 and alpha 127. A
            // fadeOut_ of 0 never gets to this division, because the hold branch has already taken
            // those times.
            alpha_ = static_cast<std::uint8_t>(
                static_cast<int>((1.0f - (timer_ - fadeIn_ - hold_) / fadeOut_) * 255.0f));
        } else {
            Hide();
        }
    }
    Hud::OnGameEvent(eventId, data);
}

void HudTitle::Render(RzCamera *camera) {
    // kNoLevel must be ruled out before level_ is used as an index.
    if (!visible_ || GamePausedFlag || level_ == kNoLevel || !titles_[level_]) {
        return;
    }
    renderer_.DrawText(font_, nullptr, titles_[level_], camera, position_, placement_, scale_, red_, green_, blue_,
                       alpha_, sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
}

// ---- HudCredits

HudCredits::HudCredits(const CCommandPacket &packet) : Hud(packet), font_(HudFontTemplate()) {
    HudFontLoad(&font_);
    HudLoadTexture(&bar_, "whtbar", "HudCredits");
    bool owns = false;
    char *text = static_cast<char *>(GetAttachedResourceOfType(packet, "rzID_TEXTFILE", &owns));
    if (text) {
        // The widget keeps its own copy, so the resource can be freed right here if it was handed
        // over.
        text_ = CopyText(text);
        if (owns) {
            RzEngineFree(text);
        }
    }
    if (!text_) {
        LogPrintf(LOG_WARNING, "HudCredits: no credits text");
    }
    padRef_.Register("iMsgPadRawData", nullptr);
    SubscribeGameEventByName(this, &pausedTickId_, "PausedTick");
}

HudCredits::~HudCredits() {
    UnsubscribeGameEvent(this, &pausedTickId_);
    padRef_.Unregister();
    delete[] text_;
    HudLoadTexture(&bar_, nullptr, nullptr);
    HudFontRelease(&font_);
}

void HudCredits::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudCredits"); !reader.AtEnd(); reader.Next()) {
        if (reader.GetEntry().GetCommand() == 0) {
            reader.GetEntry().GetInt32(&returnToTitle_);
        }
    }
}

void HudCredits::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id != 0 && id == *HudRunTickEventId()) {
        Tick();
    } else if (id != 0 && id == pausedTickId_) {
        // While paused the count stays at 0, so a button pressed in the pause menu cannot skip the
        // credits on return.
        releaseCount_ = 0;
    }
    Hud::OnGameEvent(eventId, data);
}

// Moves the text up one unit per run tick and decides when the credits end. It relies on Render,
// which sets drawn_ when a line was on the screen: the first such line starts the credits, and a
// later frame without one ends them.
void HudCredits::Tick() {
    // Hidden credits wait where they are: the text would otherwise scroll
    // past unseen and the credits end before anyone read them.
    if (!visible_) {
        return;
    }
    scroll_ += 1.0f;
    if (!started_) {
        started_ = drawn_;
        return;
    }
    PadRecord pad = {};
    BroadcastMessage(padRef_, &pad);
    // Only buttons that went down since the last tick count; one held from before is not a press.
    const std::uint16_t pressed = static_cast<std::uint16_t>(pad.buttons & ~previousButtons_);
    previousButtons_ = pad.buttons;
    // Must be tested before releaseCount_ is updated below, since the press itself sets the count
    // back to 0.
    const bool skip = (pressed & kCreditsButtons) && releaseCount_ >= kReleaseTicks;
    if (skip || !drawn_) {
        if (returnToTitle_) {
            MenuGoToLevelSlot(kTitleLevelSlot);
        } else if (CLevelManager *levels = GetLevelManager()) {
            levels->RequestLevel(levels->CurrentLevel() + 1);
        }
        left_ = 1;
        // With the ticks gone the level change is requested only once.
        UnsubscribeGameEvent(this, HudRunTickEventId());
    }
    if (pad.buttons & kCreditsButtons) {
        releaseCount_ = 0;
    } else if (releaseCount_ < kReleaseTicks) {
        ++releaseCount_;
    }
}

// Lays the text out afresh each frame from scroll_, starting at the bottom edge (480) and moving
// up. A first loop passes over lines wholly above the screen without measuring them, a second
// draws until the bottom edge.
void HudCredits::Render(RzCamera *camera) {
    if (!visible_ || !text_) {
        return;
    }
    drawn_ = 0;
    const float h = kLineHeight * scale_;
    float y = 480.0f - scroll_;
    const char *cursor = text_;
    char line[TEXT_WORD_BUFFER];
    while (*cursor && y < -h) {
        const bool heading = *cursor == '-';
        line[0] = '\0';
        TextReadLine(&cursor, line);
        TextSkipLine(&cursor);
        // Must match the advance in the drawing loop, where a heading takes half a line more;
        // otherwise the text would jump as a heading leaves the top.
        y += heading ? h * 1.5f : h;
    }
    while (*cursor && y < 480.0f) {
        // Cleared first, so a read that leaves the buffer alone gives an empty line and not the
        // one before.
        line[0] = '\0';
        TextReadLine(&cursor, line);
        TextSkipLine(&cursor);
        // A '+' line is a gap: it takes room but does not set drawn_, so gaps alone do not keep
        // the credits running.
        if (line[0] == '+') {
            y += h;
            continue;
        }
        const bool heading = line[0] == '-';
        const char *text = heading ? line + 1 : line;
        const float w = HudRenderer::MeasureText(nullptr, font_, text, '\n');
        // Centres the line on 320: a width of 400 at scale and xScale 1 starts at 120. Lines too
        // wide for that start at the left edge.
        float x = 320.0f - scale_ * renderer_.xScale * 0.5f * w;
        if (x < 0.0f) {
            x = 0.0f;
        }
        // Drawn twice, half a unit apart, which thickens the strokes.
        for (float dy : {0.0f, 0.5f}) {
            const HudPosition at = {x, y + dy, position_.depth, position_.sentScale};
            renderer_.DrawText(font_, nullptr, text, camera, at, placement_, scale_, red_, green_, blue_, alpha_,
                               sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
        }
        drawn_ = 1;
        if (heading) {
            if (bar_ && bar_->raster) {
                const float xScale = renderer_.xScale;
                // Stretches the bar to the heading's width; the 4 cancels the scale_ * 4.0f passed
                // below. For a width of 256 and a raster 64 wide the factor is 1. The old xScale
                // has to come back afterwards, as the following lines are centred and drawn with
                // it.
                renderer_.xScale = w / (static_cast<float>(bar_->raster->width) * 4.0f);
                renderer_.DrawSprite(camera, bar_, {x, y + 4.0f, position_.depth, position_.sentScale}, placement_,
                                     scale_ * 4.0f, red_, green_, blue_, alpha_, sourceBlend_, destinationBlend_);
                renderer_.xScale = xScale;
            }
            y += h * 0.5f;
        }
        y += h;
    }
}
