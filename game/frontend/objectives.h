// "CObjectiveManager": the level's mission objectives, read from the
// objectives text when the level creates the widget, one ObjectiveRecord
// each. Objectives change state only through game events ("<name>_enable",
// "<name>_complete", "<name>_count", ...); their texts are typed out, counted
// and faded in the upper part of the screen. The end-level objective sends
// "iMsgEndOfLevel" once every other objective is complete or optional.
#ifndef OBJECTIVES_H
#define OBJECTIVES_H

#include "hud.h"
#include "hudfont.h"
#include "objectivesread.h"

class CObjectiveManager;

enum ObjectiveState : std::int32_t {
    OBJECTIVE_DISABLED = 0,
    OBJECTIVE_ENABLED = 1,
    OBJECTIVE_COMPLETE = 2,
    OBJECTIVE_FAILED = 3,
};

// The {mode, index} data of "iMsgEnabledObjectives" and
// "iMsgCompletedObjectives"; index -1 means every objective.
struct ObjectiveEventData {
    std::int32_t mode;
    std::int32_t index;
};

// One objective: its definition's texts and events, its state and the
// showing of its texts.
class ObjectiveRecord final : public CGameEventListener {
public:
    ObjectiveRecord() = default;
    ~ObjectiveRecord();
    ObjectiveRecord(const ObjectiveRecord &) = delete;
    ObjectiveRecord &operator=(const ObjectiveRecord &) = delete;

    // Takes over the definition's texts, resolves its events and subscribes.
    void Setup(CObjectiveManager *manager, ObjectiveDef &def, std::int32_t index);
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    void ShowText(bool single);
    void ShowCountText();
    void ShowFailText();
    void HideShortText();
    void HideCountText();
    void HideDoneText();
    void HideFailText();
    void Disable();

    const char *Name() const { return def_.name; }
    std::int32_t State() const { return state_; }
    std::int32_t Count() const { return count_; }
    bool IsEndLevel() const { return def_.endLevel != 0; }
    bool IsOptional() const { return def_.optional != 0; }
    bool HasShortText() const { return def_.shortText != nullptr; }
    bool ShortShowing() const { return shortShowing_ != 0; }
    bool CountShowing() const { return countShowing_ != 0; }
    bool DoneShowing() const { return doneShowing_ != 0; }
    bool FailShowing() const { return failShowing_ != 0; }
    // What the short text shows now (typed so far).
    const char *ShortText() const { return def_.shortText; }
    const char *CountDisplay() const { return countBuffer_; }
    const char *DoneText() const { return def_.doneText; }
    const char *FailText() const { return def_.failText; }
    float Alpha() const { return alpha_; }
    void SetFade(bool fade) { fade_ = fade ? 1 : 0; }
    ObjectiveRecord *next = nullptr;
    ObjectiveRecord *previous = nullptr;

private:
    void Tick();
    void Enable();
    void Complete();
    bool DependenciesComplete(const std::int32_t *indices, std::int32_t count) const;
    void SwapCursor();
    void TypewriterStep();
    void RestoreShortText();
    // Advances a text's timer toward the display time with the fade; false
    // once it is done.
    bool AgeText(float *timer, const char *text);
    void Send(const std::uint32_t *id, void *data = nullptr);
    void SendObjectiveEvent(const std::uint32_t *id, std::int32_t mode, std::int32_t index);
    void Subscribe(const std::uint32_t *id);
    void Unsubscribe(const std::uint32_t *id);
    void LeaveTick();

    CObjectiveManager *manager_ = nullptr;
    ObjectiveDef def_ = {};
    std::int32_t index_ = -1;
    std::int32_t cursor_ = 0;
    std::int32_t shortLength_ = 0;
    char *countBuffer_ = nullptr;
    std::int32_t countBufferSize_ = 0;
    std::int32_t state_ = OBJECTIVE_DISABLED;
    std::uint32_t startId_ = 0, completeId_ = 0, resetId_ = 0, countId_ = 0, enableId_ = 0, disableId_ = 0,
                  triggerEnableId_ = 0, checkId_ = 0, failId_ = 0, condition1Id_ = 0, condition2Id_ = 0;
    std::int32_t count_ = 0;
    std::int32_t shortShowing_ = 0;
    float typewriterTimer_ = 0.0f;
    float shortTimer_ = 0.0f;
    float alpha_ = 1.0f;
    std::int32_t fade_ = 0;
    std::int32_t countShowing_ = 0;
    float countTimer_ = 0.0f;
    std::int32_t doneShowing_ = 0;
    float doneTimer_ = 0.0f;
    std::int32_t failShowing_ = 0;
    float failTimer_ = 0.0f;
    std::int32_t chain_ = 0;
};

enum ObjectiveManagerCommand : std::uint32_t {
    OBJECTIVES_PANEL_TEXTURE = 1,
    OBJECTIVES_UNUSED = 2,
    OBJECTIVES_LINE_HEIGHT = 3,       // 32-bit float
    OBJECTIVES_ENTRY_SPACING = 4,     // float
    OBJECTIVES_FAIL_OFFSET = 5,       // float
    OBJECTIVES_PULSE = 6,             // integer
    OBJECTIVES_TYPE_INTERVAL = 7,     // float, at least 0.01
    OBJECTIVES_DISPLAY_TIME = 8,      // float
    OBJECTIVES_ENABLED_EVENT = 9,     // name in place of "iMsgEnabledObjectives"
    OBJECTIVES_COMPLETED_EVENT = 10,  // name in place of "iMsgCompletedObjectives"
    OBJECTIVES_BACKING_TEXTURE = 11,  // name: a dark band behind each text ('#': none)
};

class CObjectiveManager : public Hud {
public:
    // Reads the objectives from text (null: the level's own, see the .cpp).
    CObjectiveManager(const CCommandPacket &packet, const char *text);
    ~CObjectiveManager() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnMessage(const CMessage *message) override;
    // The backing band behind one text at `at` (nothing without its texture).
    void DrawBacking(RzCamera *camera, const char *text, const HudPosition &at, float fraction);
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    bool CheckAllComplete(std::int32_t askingIndex);
    std::int32_t ObjectiveCount() const { return count_; }
    ObjectiveRecord *Record(std::int32_t index) { return index >= 0 && index < count_ ? &records_[index] : nullptr; }
    ObjectiveRecord *Find(const char *name);

    float TypeInterval() const { return typeInterval_; }
    float DisplayTime() const { return displayTime_; }
    std::int32_t TypewriterMode() const { return typewriterMode_; }
    float LineHeight() const { return lineHeight_; }
    void ShowVisible() { visible_ = 1; }
    const std::uint32_t *EnabledEventId() const { return &enabledId_; }
    const std::uint32_t *CompletedEventId() const { return &completedId_; }
    const std::uint32_t *EndOfLevelEventId() const { return &endOfLevelId_; }

private:
    void ReadObjectives(const char *text);
    void ShowAllEnabled();
    // The record of an event's {mode, index}: null for index -1, no data or
    // an index outside the objectives (logged).
    ObjectiveRecord *RecordOf(const void *data, bool *all);

    ObjectiveRecord *records_ = nullptr;
    std::int32_t count_ = 0;
    std::int32_t allComplete_ = 0;
    std::int32_t typewriterMode_ = 1;
    std::int32_t completedMode_ = 0;
    float typeInterval_ = 0.08f;
    std::int32_t unused_ = 0;
    float lineHeight_ = 64.0f;
    float spacing_ = 0.0f;
    float failOffset_ = 0.0f;
    float displayTime_ = 2.0f;
    std::int32_t pulse_ = 0;
    float pulseTimer_ = 0.0f;
    float pulseValue_ = 0.0f;
    HudFont font_;
    RzNamedTexture *buttons_ = nullptr;
    RzNamedTexture *panel_ = nullptr;
    RzNamedTexture *backing_ = nullptr;
    std::int32_t paused_ = 0;
    CMessageRef pausedRef_;
    CMessageRef runningRef_;
    std::uint32_t enabledId_ = 0;
    std::uint32_t completedId_ = 0;
    std::uint32_t heroDeadId_ = 0;
    std::uint32_t endOfLevelId_ = 0;
};

// The level's one manager, or null.
extern CObjectiveManager *TheObjectiveManager;

CCommandHandler *CObjectiveManagerCreate(const CCommandPacket &packet);

#endif
