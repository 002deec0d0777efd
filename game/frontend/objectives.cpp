/*
 * Runs a level's objectives as small state machines driven by named game events and draws their
 * texts on the HUD. The manager parses the objectives text into an array of records, and each
 * record subscribes to its own events and moves between disabled, enabled, complete and failed. A
 * record that changes state sends the manager's enabled or completed event; the manager's handler
 * answers by telling one record or all of them to show their text. Showing records age, type out
 * and fade their texts on the HUD's tick event, and Render draws whatever shows at that moment.
 * The manager owns the records, and they call back into it for timing, dependencies and the check
 * for the end of the level.
 */
#include "objectives.h"

#include <cstdio>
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
#include "gameevents.h"
#include "gamesound.h"
#include "levelmanager.h"
#include "message.h"
#include "plcore/bamemory.h"
#include "systemcommands.h"
#include "uitexture.h"

// Points to the manager built last; a destructor clears it only if it still names the one being
// destroyed.
CObjectiveManager *TheObjectiveManager = nullptr;

namespace {

const CEntityClassRegistration objectiveManagerRegistration("CObjectiveManager", CObjectiveManagerCreate);

constexpr std::int32_t kGameLevel = 5;
constexpr int kBeepCategory = 3;

void ObjectiveSendNamed(const char *name) {
    std::uint32_t id = 0;
    SendGameEvent(GameEventIdFromName(&id, name), nullptr);
}

// Counts line feeds, not lines: "a\nb" gives 1 and a null text 0, so callers add 1 where they need
// lines.
std::int32_t ObjectiveLineFeeds(const char *text) {
    std::int32_t n = 0;
    for (; text && *text; ++text) {
        n += *text == '\n';
    }
    return n;
}

} // namespace

// ---- ObjectiveRecord --------------------------------------------------------

ObjectiveRecord::~ObjectiveRecord() {
    // The start and trigger-enable ids are not in this list because Setup only looks them up to
    // send them and never subscribes to them.
    for (std::uint32_t *id : {&completeId_, &enableId_, &disableId_, &resetId_, &countId_, &failId_, &checkId_,
                              &condition1Id_, &condition2Id_}) {
        UnsubscribeGameEvent(this, id);
    }
    // Needed for a record that is destroyed while one of its texts still shows.
    UnsubscribeGameEvent(this, HudRunTickEventId());
    for (char **text : {&def_.shortText, &def_.countText, &def_.doneText, &def_.failText, &countBuffer_}) {
        MemFree(*text);
        *text = nullptr;
    }
}

// Takes over the texts of the definition, which is why it is not const. Nulling its pointers
// leaves one owner, so ObjectivesFree and this record's destructor do not free the same text
// twice.
void ObjectiveRecord::Setup(CObjectiveManager *manager, ObjectiveDef &def, std::int32_t index) {
    manager_ = manager;
    index_ = index;
    def_ = def;
    // The texts are this record's now.
    def.shortText = def.countText = def.doneText = def.failText = nullptr;
    shortLength_ = def_.shortText ? static_cast<std::int32_t>(std::strlen(def_.shortText)) : 0;
    // A cursor at the text's length means that the whole text is visible.
    cursor_ = shortLength_;
    if (def_.countText) {
        // Room for two numbers of any size, the slash and the blank.
        countBufferSize_ = static_cast<std::int32_t>(std::strlen(def_.countText)) + 26;
        // The longest number, -2147483648, has 11 characters, so 11 + 1 + 11 + 1 and the
        // terminator make 25 beyond the text, within the 26 added.
        countBuffer_ = static_cast<char *>(MemAlloc(static_cast<std::size_t>(countBufferSize_)));
        if (countBuffer_) {
            countBuffer_[0] = '\0';
        } else {
            LogPrintf(LOG_ERROR, "Objectives: no memory for the count text of \"%s\"", def_.name);
        }
    }
    // Set directly, without events or a dependency check, so an objective that begins enabled
    // announces nothing by itself.
    state_ = def_.enabled ? OBJECTIVE_ENABLED : OBJECTIVE_DISABLED;
    GameEventIdFromName(&startId_, def_.startEvent);
    GameEventIdFromName(&triggerEnableId_, def_.triggerEnableEvent);
    struct {
        std::uint32_t *id;
        const char *name;
    } const events[] = {{&completeId_, def_.completeEvent}, {&enableId_, def_.enableEvent},
                        {&disableId_, def_.disableEvent},   {&resetId_, def_.resetEvent},
                        {&countId_, def_.countEvent},       {&failId_, def_.failEvent},
                        {&checkId_, def_.checkEvent},       {&condition1Id_, def_.condition1Event},
                        {&condition2Id_, def_.condition2Event}};
    for (const auto &e : events) {
        SubscribeGameEventByName(this, e.id, e.name);
    }
}

// An id of 0 stands for an event that the definition does not name; nothing is sent then.
void ObjectiveRecord::Send(const std::uint32_t *id, void *data) {
    if (*id) {
        SendGameEvent(id, data);
    }
}

// In the enabled event the manager takes the mode as its typewriter flag. In both of its events an
// index of -1 means all objectives.
void ObjectiveRecord::SendObjectiveEvent(const std::uint32_t *id, std::int32_t mode, std::int32_t index) {
    ObjectiveEventData data = {mode, index};
    Send(id, &data);
}

void ObjectiveRecord::Subscribe(const std::uint32_t *id) { SubscribeGameEvent(this, id); }
void ObjectiveRecord::Unsubscribe(const std::uint32_t *id) { UnsubscribeGameEvent(this, id); }

// "RunTick" stays while any of the record's texts shows.
void ObjectiveRecord::LeaveTick() {
    // The hide methods clear their own flag before they call this; otherwise the subscription
    // would outlast the last text.
    if (!shortShowing_ && !countShowing_ && !doneShowing_ && !failShowing_) {
        Unsubscribe(HudRunTickEventId());
    }
}

// Cuts the short text at the cursor, or mends it when called again at the same cursor. The
// character there trades places with a spare byte behind the terminator, which is zero while the
// text is whole: with "Find" and cursor 1 the text reads "F" and the spare byte holds the "i". The
// text's buffer therefore needs two bytes more than its length.
void ObjectiveRecord::SwapCursor() {
    if (def_.shortText && cursor_ <= shortLength_) {
        char &at = def_.shortText[cursor_];
        char &spare = def_.shortText[shortLength_ + 1];
        const char held = at;
        at = spare;
        spare = held;
    }
}

// A spare byte that is not zero shows that the text is cut. Call this before changing the cursor,
// since the held character belongs at the old position.
void ObjectiveRecord::RestoreShortText() {
    if (def_.shortText && def_.shortText[shortLength_ + 1] != '\0') {
        SwapCursor();
    }
}

void ObjectiveRecord::TypewriterStep() {
    // Outside typewriter mode the first tick shows the whole text at once.
    if (!manager_->TypewriterMode()) {
        RestoreShortText();
        cursor_ = shortLength_;
        return;
    }
    if (cursor_ >= shortLength_) {
        return;
    }
    typewriterTimer_ += FrameTime;
    // The timer goes back to 0 without carrying the surplus over, so a long frame still moves the
    // text on by one step only.
    if (typewriterTimer_ > manager_->TypeInterval()) {
        typewriterTimer_ = 0.0f;
        // Mend, move, cut again. In "Go on" with cursor 1 the text reads "G"; the cursor moves to
        // 2, finds a blank and goes on to 3, and the text now reads "Go ". At the full length
        // nothing is cut and no beep plays.
        SwapCursor();
        ++cursor_;
        while (cursor_ < shortLength_ && def_.shortText[cursor_] == ' ') {
            ++cursor_;
        }
        if (cursor_ < shortLength_) {
            SwapCursor();
            PlaySoundByNameInCategory("AirstrikeSingleBeep 2", nullptr, kBeepCategory, 0.5f, 0);
        }
    }
}

// The state chooses the text: the short one while enabled, the done text when complete, nothing in
// the other states. With single set, the following objectives are not started when this text has
// been typed out.
void ObjectiveRecord::ShowText(bool single) {
    if (state_ == OBJECTIVE_ENABLED) {
        if (!shortShowing_ && def_.shortText) {
            // Hiding comes before the subscription below, because hiding the only visible text
            // ends the tick subscription.
            if (countShowing_) {
                HideCountText();
            }
            Subscribe(HudRunTickEventId());
            shortShowing_ = 1;
            manager_->ShowVisible();
            chain_ = single ? 0 : 1;
            RestoreShortText();
            // The first character shows at once and the rest waits for the ticks; an empty text
            // starts at 0, its end.
            cursor_ = shortLength_ > 0 ? 1 : 0;
            typewriterTimer_ = 0.0f;
            SwapCursor();
        }
    } else if (state_ == OBJECTIVE_COMPLETE && !doneShowing_) {
        if (shortShowing_) {
            HideShortText();
        }
        if (countShowing_) {
            HideCountText();
        }
        // Without a done text the older texts still go, and nothing takes their place.
        if (def_.doneText) {
            doneShowing_ = 1;
            manager_->ShowVisible();
            Subscribe(HudRunTickEventId());
        }
    }
}

void ObjectiveRecord::ShowCountText() {
    if (state_ != OBJECTIVE_ENABLED || !countBuffer_) {
        return;
    }
    // With a count of 3, a target of 10 and the text "crates" this gives "3/10 crates".
    std::snprintf(countBuffer_, static_cast<std::size_t>(countBufferSize_), "%d/%d %s", static_cast<int>(count_),
                  static_cast<int>(def_.target), def_.countText);
    // Each new count restarts the display time at full opacity, even when the text is already
    // showing.
    countTimer_ = 0.0f;
    alpha_ = 1.0f;
    if (!countShowing_) {
        // Set before the short text is hidden, so that LeaveTick still finds a text showing and
        // keeps the tick.
        countShowing_ = 1;
        manager_->ShowVisible();
        if (shortShowing_) {
            HideShortText();
        }
        Subscribe(HudRunTickEventId());
    }
}

// The caller sets the failed state first, or nothing shows. Tick disables the objective when the
// text's time is up; without a fail text no tick does that, and the record stays failed until
// Enable or Disable is called.
void ObjectiveRecord::ShowFailText() {
    if (state_ != OBJECTIVE_FAILED || failShowing_) {
        return;
    }
    if (shortShowing_) {
        HideShortText();
    }
    if (countShowing_) {
        HideCountText();
    }
    if (def_.failText) {
        Subscribe(HudRunTickEventId());
        failShowing_ = 1;
        manager_->ShowVisible();
    }
}

void ObjectiveRecord::HideShortText() {
    const bool wasShowing = shortShowing_ != 0;
    // Both flags are read before they are cleared, since the steps below depend on the old values.
    const bool faded = fade_ != 0;
    shortShowing_ = 0;
    shortTimer_ = 0.0f;
    typewriterTimer_ = 0.0f;
    alpha_ = 1.0f;
    fade_ = 0;
    // Hands the fade on to the next objective whose short text shows, so that a list of texts
    // fades one after another and not all together.
    if (faded) {
        for (ObjectiveRecord *r = next; r; r = r->next) {
            if (r->state_ == OBJECTIVE_ENABLED && r->def_.shortText && r->shortShowing_) {
                r->fade_ = 1;
                break;
            }
        }
    }
    chain_ = 1;
    // Must run while the cursor still marks the cut; a hidden text is always left whole.
    RestoreShortText();
    cursor_ = shortLength_;
    if (wasShowing) {
        LeaveTick();
    }
}

// The record's four texts share one alpha and one fade flag, so each hide method resets both for
// the text that comes next.
void ObjectiveRecord::HideCountText() {
    const bool wasShowing = countShowing_ != 0;
    countShowing_ = 0;
    countTimer_ = 0.0f;
    alpha_ = 1.0f;
    fade_ = 0;
    if (wasShowing) {
        LeaveTick();
    }
}

void ObjectiveRecord::HideDoneText() {
    const bool wasShowing = doneShowing_ != 0;
    doneShowing_ = 0;
    // ShowText does not reset this timer, so it must be back at 0 here for the next showing.
    doneTimer_ = 0.0f;
    alpha_ = 1.0f;
    fade_ = 0;
    if (wasShowing) {
        LeaveTick();
    }
}

void ObjectiveRecord::HideFailText() {
    const bool wasShowing = failShowing_ != 0;
    failShowing_ = 0;
    failTimer_ = 0.0f;
    alpha_ = 1.0f;
    fade_ = 0;
    if (wasShowing) {
        LeaveTick();
    }
}

// Works from every other state, complete and failed included, and drops the progress counted so
// far.
void ObjectiveRecord::Disable() {
    if (state_ == OBJECTIVE_DISABLED) {
        return;
    }
    state_ = OBJECTIVE_DISABLED;
    count_ = 0;
    HideShortText();
    HideCountText();
    HideDoneText();
    HideFailText();
}

// Returns false once the text is empty or its time is up, and the caller then hides it. With the
// fade flag set, the second half of the time fades out: with a display time of 4 seconds, alpha is
// 1 - (3 - 2) / 2 = 0.5 at 3 seconds.
bool ObjectiveRecord::AgeText(float *timer, const char *text) {
    const float t = manager_->DisplayTime();
    if (!text || !*text || *timer >= t) {
        return false;
    }
    *timer = *timer + FrameTime < t ? *timer + FrameTime : t;
    if (fade_ && *timer > t / 2.0f) {
        alpha_ = 1.0f - (*timer - t / 2.0f) / (t / 2.0f);
    }
    return true;
}

// Handles one text per tick, the short text first. Unlike the other texts, the short one does not
// age until it is typed out and has the fade flag, so it can stay on screen until the objective
// before it hands the flag on.
void ObjectiveRecord::Tick() {
    const float t = manager_->DisplayTime();
    if (shortShowing_) {
        if (!def_.shortText || shortLength_ == 0) {
            HideShortText();
            return;
        }
        TypewriterStep();
        const bool atEnd = cursor_ >= shortLength_;
        // Once this text is typed out, the next enabled objective with a short text starts typing.
        // ShowText(false) sets that record's own chain flag, so the list carries on from there;
        // clearing the flag here makes it happen once per showing.
        if (manager_->TypewriterMode() && chain_ && atEnd) {
            chain_ = 0;
            for (ObjectiveRecord *r = next; r; r = r->next) {
                if (r->state_ == OBJECTIVE_ENABLED && r->def_.shortText) {
                    r->ShowText(false);
                    break;
                }
            }
        }
        if (atEnd && fade_) {
            shortTimer_ += FrameTime;
            if (shortTimer_ > t / 2.0f) {
                alpha_ = 1.0f - (shortTimer_ - t / 2.0f) / (t / 2.0f);
            }
            if (shortTimer_ > t) {
                HideShortText();
            }
        }
    } else if (countShowing_) {
        if (!AgeText(&countTimer_, countBuffer_)) {
            HideCountText();
        }
    } else if (doneShowing_) {
        if (!AgeText(&doneTimer_, def_.doneText)) {
            HideDoneText();
        }
    } else if (failShowing_) {
        if (!AgeText(&failTimer_, def_.failText)) {
            HideFailText();
            // Failing is not final: back in the disabled state, the objective can be enabled again
            // with its count at 0.
            Disable();
        }
    }
}

// An empty list counts as met, and so does an index for which the manager gives no record.
bool ObjectiveRecord::DependenciesComplete(const std::int32_t *indices, std::int32_t count) const {
    for (std::int32_t i = 0; i < count; ++i) {
        const ObjectiveRecord *r = manager_->Record(indices[i]);
        if (r && r->state_ != OBJECTIVE_COMPLETE) {
            return false;
        }
    }
    return true;
}

void ObjectiveRecord::Enable() {
    if (state_ == OBJECTIVE_COMPLETE) {
        return;
    }
    // A failed objective is first reset to disabled and then falls through to the normal enabling
    // below.
    if (state_ == OBJECTIVE_FAILED) {
        HideFailText();
        Disable();
    }
    if (state_ == OBJECTIVE_DISABLED) {
        // The request is not remembered when a dependency is open; the enable event has to come
        // again later.
        if (!DependenciesComplete(def_.enableDependencies, def_.enableDependencyCount)) {
            return;
        }
        // The state must change before the event goes out, because the manager shows this
        // objective's text only if it is enabled.
        state_ = OBJECTIVE_ENABLED;
        SendObjectiveEvent(manager_->EnabledEventId(), 1, index_);
        Send(&startId_);
    } else if (state_ == OBJECTIVE_ENABLED && !shortShowing_) {
        SendObjectiveEvent(manager_->EnabledEventId(), 1, index_);
    }
}

// An ordinary objective must be enabled to complete. The one that ends the level may be asked in
// any state, as the check of the others decides.
void ObjectiveRecord::Complete() {
    if (state_ != OBJECTIVE_ENABLED && !def_.endLevel) {
        return;
    }
    if (!DependenciesComplete(def_.completeDependencies, def_.completeDependencyCount)) {
        return;
    }
    if (!def_.endLevel) {
        // Set before the event and the check below: ShowText picks the done text by this state,
        // and CheckAllComplete counts it.
        state_ = OBJECTIVE_COMPLETE;
        SendObjectiveEvent(manager_->CompletedEventId(), 0, index_);
        Send(&triggerEnableId_);
        manager_->CheckAllComplete(index_);
        return;
    }
    if (manager_->CheckAllComplete(index_)) {
        state_ = OBJECTIVE_COMPLETE;
        Send(manager_->EndOfLevelEventId());
    } else {
        // Other objectives are still open, so the player is shown all the enabled ones again and
        // this one keeps its state.
        SendObjectiveEvent(manager_->EnabledEventId(), 1, -1);
    }
}

void ObjectiveRecord::OnGameEvent(const std::uint32_t *eventId, void *) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // Events that the definition does not name have id 0, so without this test a zero id would
    // match one of them.
    if (id == 0 || !manager_) {
        return;
    }
    if (id == *HudRunTickEventId()) {
        Tick();
    } else if (id == enableId_) {
        Enable();
    } else if (id == completeId_ || (id == condition1Id_ && !def_.failable) || id == condition2Id_) {
        Complete();
    } else if (id == countId_) {
        if (state_ == OBJECTIVE_ENABLED) {
            ++count_;
            // Tests for equality, so the complete event goes out at exactly the target and not
            // again on later counts. Conditional objectives are judged by the check event instead.
            if (!def_.conditional && count_ == def_.target) {
                Send(&completeId_);
            } else if (countBuffer_) {
                ShowCountText();
                // Must follow ShowCountText, which may hide the short text and so clear the flag.
                // The same order holds for the fail text below.
                fade_ = 1;
            }
        }
    } else if (id == checkId_) {
        if (state_ != OBJECTIVE_ENABLED) {
            return;
        }
        if (def_.conditional) {
            // With thresholds 5 and 10, a count of 4 sends the first condition event, 7 the second
            // and 10 the complete event. The state does not change here; this record subscribes to
            // those events itself.
            if (count_ < def_.threshold1) {
                Send(&condition1Id_);
            } else if (count_ < def_.threshold2) {
                Send(&condition2Id_);
            } else {
                Send(&completeId_);
            }
        } else if (def_.failable) {
            if (def_.killable) {
                ObjectiveSendNamed("iMsgKillHero");
            } else {
                // This record listens to its own fail event as well, so the failure can be handled
                // twice; ShowFailText does nothing if the text already shows.
                Send(&failId_);
                state_ = OBJECTIVE_FAILED;
                count_ = 0;
                ShowFailText();
                fade_ = 1;
            }
        }
    } else if (id == failId_) {
        if (def_.failable && state_ == OBJECTIVE_ENABLED) {
            if (def_.killable) {
                ObjectiveSendNamed("iMsgKillHero");
            } else {
                state_ = OBJECTIVE_FAILED;
                count_ = 0;
                ShowFailText();
                fade_ = 1;
            }
        }
    } else if (id == resetId_) {
        if (state_ == OBJECTIVE_ENABLED) {
            Disable();
            // Goes through the event and not straight to Enable, so other subscribers hear it too.
            // If no enable event is named, the objective stays disabled.
            Send(&enableId_);
        }
    } else if (id == disableId_) {
        // Only an enabled objective reacts, so a completed one stays complete.
        if (state_ == OBJECTIVE_ENABLED) {
            Disable();
        }
    }
}

// ---- CObjectiveManager ------------------------------------------------------

CCommandHandler *CObjectiveManagerCreate(const CCommandPacket &packet) {
    // The game level's objectives come from its localised file, else from the
    // entity's own text.
    char *localised = GetCurrentLevelIndex() == kGameLevel ? LoadLocalizedTextFile("Desert2Objectives.txt") : nullptr;
    CObjectiveManager *manager = nullptr;
    if (localised) {
        manager = new (std::nothrow) CObjectiveManager(packet, localised);
        // The text is freed as soon as the constructor returns, so the manager and its records
        // must not keep pointers into it.
        RzEngineFree(localised);
    } else {
        bool owns = false;
        char *text = static_cast<char *>(GetAttachedResourceOfType(packet, "rzID_TEXTFILE", &owns));
        if (!text) {
            LogPrintf(LOG_WARNING, "CObjectiveManager: no objectives text");
        }
        manager = new (std::nothrow) CObjectiveManager(packet, text);
        // The attached text is freed only when the lookup handed over ownership.
        if (owns) {
            RzEngineFree(text);
        }
    }
    return manager;
}

CObjectiveManager::CObjectiveManager(const CCommandPacket &packet, const char *text)
    : Hud(packet), font_(HudFontTemplate()) {
    HudFontLoad(&font_);
    buttons_ = LoadUiTexture("pc_butn");
    pausedRef_.Register("iMsgSetPausedMode", nullptr);
    Link(pausedRef_, nullptr, 0x8000);
    runningRef_.Register("iMsgSetRunningMode", nullptr);
    Link(runningRef_, nullptr, 0x8000);
    // These are the default names; commands from the level can move the first two subscriptions to
    // other events.
    SubscribeGameEventByName(this, &completedId_, "iMsgCompletedObjectives");
    SubscribeGameEventByName(this, &enabledId_, "iMsgEnabledObjectives");
    SubscribeGameEventByName(this, &heroDeadId_, "HeroIsDead");
    GameEventIdFromName(&endOfLevelId_, "iMsgEndOfLevel");
    TheObjectiveManager = this;
    ReadObjectives(text);
}

CObjectiveManager::~CObjectiveManager() {
    UnsubscribeGameEvent(this, &completedId_);
    UnsubscribeGameEvent(this, &enabledId_);
    UnsubscribeGameEvent(this, &heroDeadId_);
    for (CMessageRef *ref : {&pausedRef_, &runningRef_}) {
        Unlink(*ref);
        ref->Unregister();
    }
    // The records unsubscribe themselves as they are destroyed.
    delete[] records_;
    records_ = nullptr;
    count_ = 0;
    for (RzNamedTexture **t : {&buttons_, &panel_, &backing_}) {
        if (*t) {
            RzNamedTextureRelease(*t);
            *t = nullptr;
        }
    }
    HudFontRelease(&font_);
    if (TheObjectiveManager == this) {
        TheObjectiveManager = nullptr;
    }
}

void CObjectiveManager::ReadObjectives(const char *text) {
    ObjectiveList list = {};
    if (!ObjectivesRead(text, &list)) {
        LogPrintf(LOG_ERROR, "CObjectiveManager: no memory for the objectives");
        return;
    }
    if (list.count == 0) {
        return;
    }
    // The array never grows, so the neighbour pointers set below stay valid and a record's index
    // is its place in the array.
    records_ = new (std::nothrow) ObjectiveRecord[static_cast<std::size_t>(list.count)];
    if (!records_) {
        LogPrintf(LOG_ERROR, "CObjectiveManager: no memory for %d objectives", static_cast<int>(list.count));
        ObjectivesFree(&list);
        return;
    }
    count_ = list.count;
    for (std::int32_t i = 0; i < count_; ++i) {
        records_[i].previous = i > 0 ? &records_[i - 1] : nullptr;
        records_[i].next = i + 1 < count_ ? &records_[i + 1] : nullptr;
        records_[i].Setup(this, list.defs[i], i);
    }
    // Setup has emptied the text pointers by now, so this frees the list but not the texts that
    // the records own.
    ObjectivesFree(&list);
}

// The comparison is exact, and among equal names the first record wins.
ObjectiveRecord *CObjectiveManager::Find(const char *name) {
    for (std::int32_t i = 0; i < count_; ++i) {
        if (std::strcmp(records_[i].Name(), name) == 0) {
            return &records_[i];
        }
    }
    return nullptr;
}

void CObjectiveManager::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "CObjectiveManager"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        float real = 0.0f;
        std::int32_t integer = 0;
        const bool hasFloat = entry.GetFloat(&real);
        const bool hasInt = entry.GetInt32(&integer);
        const char *name = entry.GetString();
        switch (entry.GetCommand()) {
        case OBJECTIVES_PANEL_TEXTURE:
        case OBJECTIVES_BACKING_TEXTURE: {
            // A reference to the member itself, so both textures share the code below. The old
            // texture is released first, and an empty name or one that starts with "#" then leaves
            // none.
            RzNamedTexture *&texture = entry.GetCommand() == OBJECTIVES_PANEL_TEXTURE ? panel_ : backing_;
            if (texture) {
                RzNamedTextureRelease(texture);
                texture = nullptr;
            }
            if (name && *name && *name != '#') {
                texture = RzNamedTextureLoad(name, nullptr);
                if (!texture) {
                    LogPrintf(LOG_WARNING, "CObjectiveManager: no texture \"%s\"", name);
                }
            }
            break;
        }
        case OBJECTIVES_UNUSED:
            if (hasInt) {
                unused_ = integer;
            }
            break;
        case OBJECTIVES_LINE_HEIGHT:
            if (hasFloat) {
                lineHeight_ = real;
            }
            break;
        case OBJECTIVES_ENTRY_SPACING:
            if (hasFloat) {
                spacing_ = real;
            }
            break;
        case OBJECTIVES_FAIL_OFFSET:
            if (hasFloat) {
                failOffset_ = real;
            }
            break;
        case OBJECTIVES_PULSE:
            if (hasInt) {
                pulse_ = integer;
            }
            break;
        case OBJECTIVES_TYPE_INTERVAL:
            if (hasFloat) {
                // Keeps the interval at 0.01 seconds or more: 0 becomes 0.01.
                typeInterval_ = real < 0.01f ? 0.01f : real;
            }
            break;
        case OBJECTIVES_DISPLAY_TIME:
            if (hasFloat) {
                displayTime_ = real;
            }
            break;
        case OBJECTIVES_ENABLED_EVENT: ResubscribeGameEventByName(this, &enabledId_, name); break;
        case OBJECTIVES_COMPLETED_EVENT: ResubscribeGameEventByName(this, &completedId_, name); break;
        default: break;
        }
    }
    // The objectives' place and look are fixed whatever the level says.
    position_.x = 62.0f;
    position_.y = 110.0f;
    renderer_.xScale = 1.0f;
    scale_ = 0.28f;
    alpha_ = 250;
    red_ = 132;
    green_ = 174;
    blue_ = 247;
}

void CObjectiveManager::OnMessage(const CMessage *message) {
    if (message && message->entry) {
        // The entry is compared only while the reference is registered, so an unregistered one
        // cannot match by chance.
        if (pausedRef_.IsRegistered() && message->entry == pausedRef_.GetEntry()) {
            paused_ = 1;
        } else if (runningRef_.IsRegistered() && message->entry == runningRef_.GetEntry()) {
            paused_ = 0;
        }
    }
    Hud::OnMessage(message);
}

// Has three results: a record; null with all set, when there is no data or the index is -1; and
// null with all cleared for an index without a record, on which the callers do nothing.
ObjectiveRecord *CObjectiveManager::RecordOf(const void *data, bool *all) {
    *all = true;
    if (!data) {
        return nullptr;
    }
    const ObjectiveEventData *event = static_cast<const ObjectiveEventData *>(data);
    if (event->index == -1) {
        return nullptr;
    }
    *all = false;
    ObjectiveRecord *record = Record(event->index);
    if (!record) {
        LogPrintf(LOG_WARNING, "CObjectiveManager: objective event for index %d of %d passed over",
                  static_cast<int>(event->index), static_cast<int>(count_));
    }
    return record;
}

void CObjectiveManager::ShowAllEnabled() {
    // Every text is hidden before the first one shows, since the loop below can stop early and
    // would leave later texts on screen.
    for (std::int32_t i = 0; i < count_; ++i) {
        records_[i].HideShortText();
    }
    for (std::int32_t i = 0; i < count_; ++i) {
        ObjectiveRecord &r = records_[i];
        if (r.State() == OBJECTIVE_ENABLED && r.HasShortText()) {
            r.ShowText(false);
            // In typewriter mode only the first text gets the fade flag here; HideShortText passes
            // it down the list as each text goes.
            r.SetFade(true);
            if (typewriterMode_) {
                break;  // the chain shows the others one after another
            }
        }
    }
}

void CObjectiveManager::OnGameEvent(const std::uint32_t *eventId, void *data) {
    Hud::OnGameEvent(eventId, data);
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id == 0) {
        return;
    }
    bool all = true;
    if (id == *HudRunTickEventId()) {
        if (pulse_) {
            pulseTimer_ += FrameTime;
            if (pulseTimer_ > 2.0f) {
                pulseTimer_ = 0.0f;
            }
            // Rises from 0 to 1 in the first second and falls back in the next: a timer of 1.5
            // gives 0.5.
            pulseValue_ = pulseTimer_ < 1.0f ? pulseTimer_ : 2.0f - pulseTimer_;
        }
    } else if (id == completedId_) {
        if (data) {
            completedMode_ = static_cast<const ObjectiveEventData *>(data)->mode;
        }
        ObjectiveRecord *record = RecordOf(data, &all);
        if (record) {
            record->ShowText(true);
            // Follows ShowText, which can clear the flag when it hides another text.
            record->SetFade(true);
        } else if (all) {
            for (std::int32_t i = 0; i < count_; ++i) {
                if (records_[i].State() == OBJECTIVE_COMPLETE) {
                    records_[i].ShowText(false);
                    records_[i].SetFade(true);
                }
            }
        }
    } else if (id == enabledId_) {
        // An event without data turns typewriter mode on.
        typewriterMode_ = data ? static_cast<const ObjectiveEventData *>(data)->mode : 1;
        ObjectiveRecord *record = RecordOf(data, &all);
        if (record) {
            if (record->State() == OBJECTIVE_ENABLED) {
                // Hidden first, because ShowText does nothing for a short text that already shows;
                // this way it is typed from its start again.
                record->HideShortText();
                record->ShowText(true);
                record->SetFade(true);
            }
        } else if (all) {
            ShowAllEnabled();
        }
    } else if (id == heroDeadId_) {
        for (std::int32_t i = 0; i < count_; ++i) {
            records_[i].Disable();
        }
    }
}

// The result is kept: once true, it stays true for this manager. The end-level objective's own
// state does not count, optional ones are passed over, and without an end-level objective the
// answer is always false.
bool CObjectiveManager::CheckAllComplete(std::int32_t askingIndex) {
    if (allComplete_) {
        return true;
    }
    ObjectiveRecord *endLevel = nullptr;
    bool rest = true;
    for (std::int32_t i = 0; i < count_; ++i) {
        ObjectiveRecord &r = records_[i];
        if (r.IsEndLevel()) {
            // If several objectives are marked, the last one is used and the others count as
            // ordinary ones.
            endLevel = &r;
        }
    }
    for (std::int32_t i = 0; i < count_; ++i) {
        ObjectiveRecord &r = records_[i];
        if (&r != endLevel && r.State() != OBJECTIVE_COMPLETE && !r.IsOptional()) {
            rest = false;
        }
    }
    if (rest && endLevel) {
        allComplete_ = 1;
        const std::int32_t endIndex = static_cast<std::int32_t>(endLevel - records_);
        // When the end-level objective itself asks, it is completing right now and needs no
        // announcement.
        if (endIndex != askingIndex) {
            if (endLevel->State() == OBJECTIVE_ENABLED) {
                ObjectiveEventData show = {1, endIndex};
                SendGameEvent(&enabledId_, &show);
            } else {
                std::uint32_t enable = 0;
                char name[OBJECTIVE_EVENT_NAME];
                // An objective named "exit" gets "exit_enable"; this reaches the record only if
                // its definition uses that name for its enable event.
                std::snprintf(name, sizeof name, "%s_enable", endLevel->Name());
                SendGameEvent(GameEventIdFromName(&enable, name), nullptr);
            }
        }
    }
    return allComplete_ != 0;
}

void CObjectiveManager::DrawBacking(RzCamera *camera, const char *text, const HudPosition &at, float fraction) {
    const RzDeviceRaster *raster = backing_ ? backing_->raster : nullptr;
    if (!raster || raster->width <= 0 || raster->height <= 0 || !text || !*text) {
        return;
    }
    // The text's widest line and its lines' height, with a margin round
    // them; the text's own fade fades the band with it.
    constexpr float kMargin = 4.0f;
    constexpr std::uint8_t kBackingAlpha = 210;
    std::int32_t count = 0;
    // A line measured at 500 units becomes 500 * 0.28 + 8 = 148 wide, with the margin on both
    // sides.
    const float width = HudRenderer::MeasureText(&count, font_, text, '\n') * scale_ + 2.0f * kMargin;
    const float height =
        static_cast<float>(1 + ObjectiveLineFeeds(text)) * font_.lineHeight * scale_ + 2.0f * kMargin;
    const float keep = renderer_.xScale;
    // The sprite's scale below fits the height, so this holds the ratio of the two stretches: a
    // band of 160 × 40 from a 32 × 32 raster has scale 1.25 and xScale 5 / 1.25 = 4.
    renderer_.xScale = width / static_cast<float>(raster->width) / (height / static_cast<float>(raster->height));
    const HudPosition corner = {at.x - kMargin, at.y - kMargin, at.depth, at.sentScale};
    renderer_.DrawSprite(camera, backing_, corner, placement_, height / static_cast<float>(raster->height), 255,
                         255, 255, static_cast<std::uint8_t>(kBackingAlpha * (fraction > 1.0f ? 1.0f : fraction)),
                         5, 6);
    // The text is drawn next with the same renderer and would be stretched without this.
    renderer_.xScale = keep;
}

void CObjectiveManager::Render(RzCamera *camera) {
    if (!visible_ || paused_) {
        return;
    }
    // Cleared here and set again for each text drawn, so after a pass without texts Render returns
    // at once until a record calls ShowVisible.
    visible_ = 0;
    // Adds up the lines of the enabled texts beforehand, because the done texts are placed below
    // all of them wherever they stand in the array.
    std::int32_t totalLines = 0;
    for (std::int32_t i = 0; i < count_; ++i) {
        const ObjectiveRecord &r = records_[i];
        if (r.State() == OBJECTIVE_ENABLED && (r.ShortShowing() || r.CountShowing())) {
            totalLines += 1 + ObjectiveLineFeeds(r.ShortShowing() ? r.ShortText() : r.CountDisplay());
        }
    }
    std::int32_t enabledFeeds = 0, enabledTexts = 0, endedFeeds = 0, endedTexts = 0;
    for (std::int32_t i = 0; i < count_; ++i) {
        const ObjectiveRecord &r = records_[i];
        const char *text = nullptr;
        float y = 0.0f;
        const float line = lineHeight_ * scale_ * placement_.scale;
        if (r.State() == OBJECTIVE_ENABLED && (r.ShortShowing() || r.CountShowing())) {
            text = r.ShortShowing() ? r.ShortText() : r.CountDisplay();
            // Only the extra lines of earlier texts add line heights, while each text itself adds
            // one spacing. After a first text of two lines, the second starts one line height and
            // one spacing below the top.
            y = line * enabledFeeds + enabledTexts * spacing_ + position_.y;
            enabledFeeds += ObjectiveLineFeeds(text);
            ++enabledTexts;
        } else if (r.State() == OBJECTIVE_COMPLETE && r.DoneShowing()) {
            text = r.DoneText();
            y = line * endedFeeds + totalLines * spacing_ + endedTexts * spacing_ + position_.y;
        } else if (r.State() == OBJECTIVE_FAILED && r.FailShowing()) {
            text = r.FailText();
            // Failed texts start from their own offset instead of the enabled lines, but share the
            // running counts with the done texts.
            y = line * endedFeeds + endedTexts * spacing_ + failOffset_ + position_.y;
        }
        if (!text) {
            continue;
        }
        if (r.State() != OBJECTIVE_ENABLED) {
            endedFeeds += ObjectiveLineFeeds(text);
            ++endedTexts;
        }
        HudPosition at = position_;
        at.y = y;
        float alpha = alpha_ * r.Alpha();
        if (pulse_) {
            if (panel_) {
                renderer_.DrawTextPanel(camera, font_, panel_, text, at, placement_, scale_, red_, green_, blue_,
                                        pulseValue_, 1.0f);
            }
            // While pulsing, the record's own fade is replaced: with an alpha of 250 the text
            // swings between 125 and 250.
            alpha = alpha_ * (0.5f + pulseValue_ * 0.5f);
        }
        // Drawn before the text so that the band lies beneath it.
        DrawBacking(camera, text, at, alpha / 255.0f);
        renderer_.DrawText(font_, buttons_, text, camera, at, placement_, scale_, red_, green_, blue_,
                           static_cast<std::uint8_t>(alpha), sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
        visible_ = 1;
    }
}
