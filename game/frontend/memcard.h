// "memCard", the save screen: a HUD widget with a dark full-screen panel
// that runs the save flow (choose a slot or a new one, confirm an
// overwrite, write, report a failure, or confirm going on without saving),
// then fades the panel to opaque and hides the HUD. A game's first pause
// passes through the ask state on the way to the pause menu; loading from
// the title menu lists the saves, and the one chosen starts its level with
// the hero's loadout as saved (with no save it says so); and a
// save point in play (an event named by the level) pauses the game for a
// save run and then plays on. Texts are
// gathered into a buffer with the HUD text escapes during the tick and
// drawn once in the HUD pass. At most one exists; the entry points act on
// it and do nothing without one.
#ifndef MEMCARD_H
#define MEMCARD_H

#include <cstdint>

#include "hud.h"
#include "hudfont.h"
#include "messageref.h"
#include "padinput.h"

struct RzNamedTexture;

// The widget's states.
enum MemCardState : std::int32_t {
    MEMCARD_ASK_START = 0,
    MEMCARD_ASK = 1,
    MEMCARD_SAVE_START = 2,
    MEMCARD_SAVE = 3,
    MEMCARD_LOAD_START = 4,
    MEMCARD_LOAD = 5,
    MEMCARD_LIST_START = 6,
    MEMCARD_LIST = 7,
    MEMCARD_IDLE = 8,
    MEMCARD_FADE = 9,
};

// The states of the save flow inside MEMCARD_SAVE.
enum SaveFlowStep : std::int32_t {
    SAVE_FLOW_LIST = 0,
    SAVE_FLOW_CHOOSE = 1,
    SAVE_FLOW_OVERWRITE = 2,
    SAVE_FLOW_WRITE = 3,
    SAVE_FLOW_LEAVE = 4,
    SAVE_FLOW_FAILURE = 5,
    SAVE_FLOW_DONE = 6,
    SAVE_FLOW_NO_SAVES = 7,  // loading with no save: says so until a key
};

// The answer of the flow's last question.
enum SaveAnswer : std::int32_t { SAVE_ANSWER_NO = 0, SAVE_ANSWER_YES = 1, SAVE_ANSWER_BACK = 2 };

// The packet's section "memCard" (each value is the entry's first word).
enum MemCardCommand : std::uint32_t {
    MEMCARD_ACTIVE = 0,  // non-zero also starts the ask state
    MEMCARD_LOAD_FLAG = 1,
    MEMCARD_SAVE_FLAG = 2,
    MEMCARD_LIST_FLAG = 3,
    MEMCARD_SAVE_EVENT = 4,  // text: the game event of a save point in play
};

enum : std::int32_t { MEMCARD_TEXT_SIZE = 1024 };

class memCard : public Hud {
public:
    explicit memCard(const CCommandPacket &packet);
    ~memCard() override;
    // "memCard", then "Hud".
    void ApplyCommands(const CCommandPacket &packet) override;
    void Render(RzCamera *camera) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Text operations of the flow, appending to the text buffer.
    void StyleReset();
    void SetCentre(std::int32_t mode) { centring_ = mode; }
    // Colour escape; colour bytes of 0 (the alpha too, which would end the
    // text) become 1.
    void AddColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha);
    void AddTextScale(float scale);
    // x and y as fractions of the screen; nothing for an empty text.
    void Print(float x, float y, const char *text);
    void SetPrompt(std::int32_t mode, float y) {
        promptMode_ = mode;
        promptY_ = y;
    }
    // Empties the text buffer, as each drawing does at its end.
    void FlushText() {
        text_[0] = '\0';
        textScale_ = scale_;
    }
    void Activate(std::int32_t state) {
        active_ = 1;
        state_ = state;
    }
    void SubscribePausedTick();
    // A save run in play: the game paused under the save screen, and
    // running again once the run's fade is over (the HUD and the background
    // left as they are). Nothing while the screen is active or pausing is
    // not allowed.
    void StartPlaySave();

    std::int32_t State() const { return state_; }
    bool Active() const { return active_ != 0; }
    bool PlaySave() const { return playSave_; }
    const char *Text() const { return text_; }
    std::int32_t PanelAlpha() const { return panelAlpha_; }
    std::int32_t PromptMode() const { return promptMode_; }
    float TextScale() const { return textScale_; }

private:
    void Step(std::uint16_t buttons);
    void UnsubscribePausedTick();

    std::int32_t active_ = 0;
    std::int32_t loadFlag_ = 0;
    std::int32_t saveFlag_ = 0;
    std::int32_t listFlag_ = 0;
    HudFont font_;
    RzNamedTexture *buttons_ = nullptr;
    RzNamedTexture *panel_ = nullptr;
    RzNamedTexture *glow_ = nullptr;
    HudPlacement pen_ = {0.0f, 0.0f, 0.0f, 0.0f};
    HudPlacement textPlacement_ = {0.0f, 0.0f, 0.0f, 1.0f};
    std::int32_t centring_ = 0;
    float pulsePhase_ = 0.0f;
    float pulse_ = 0.0f;
    char text_[MEMCARD_TEXT_SIZE] = {};
    CMessageRef padRef_;
    PadRecord pad_ = {};
    std::int32_t state_ = MEMCARD_IDLE;
    std::uint16_t buttonsNow_ = 0;
    std::uint16_t buttonsBefore_ = 0;
    std::uint16_t presses_ = 0;
    std::int32_t panelAlpha_ = 175;
    float fadeTime_ = 0.0f;
    std::int32_t promptMode_ = 0;  // 0 none, 1 NO lit, 2 YES lit
    float promptY_ = 0.0f;
    float textScale_ = 1.0f;
    std::uint32_t pausedTickId_ = 0;
    std::uint32_t runTickId_ = 0;
    bool pausedTickSubscribed_ = false;
    std::uint32_t saveEventId_ = 0;
    bool playSave_ = false;
};

// 1 until the save screen's first ask (the first pause of a game) ran: while
// it is 1 the pause button opens the save screen's ask state, not the menu.
extern std::int32_t MemCardAskOnPause;
// The menu stays hidden and deaf for this many paused frames.
extern std::int32_t MenuInputLockFrames;

// The save flow's globals.
struct SaveFlowState {
    std::int32_t step;     // SaveFlowStep
    std::int32_t cursor;   // the slot chosen, the new-slot entry last
    std::uint16_t buttons;
    std::uint16_t previousButtons;
    std::int32_t canAdd;   // fewer than 10 saves are listed
    std::int32_t answer;   // SaveAnswer
    float blinkPhase;
};
extern SaveFlowState SaveFlow;

// The one instance, or null.
memCard *MemCardInstance();
// The ask state (the first pause of a game), active.
void MemCardOpen();
// The load state: the saves listed to choose one, which is read back and
// its level requested (SaveGameLoad); with no save it says so until select
// or back, and on back it returns to the menu. Pausing is disallowed and
// the other HUD widgets are hidden meanwhile.
void MemCardOpenLoad();
bool MemCardIsActive();

// The texts in the game language (LanguageIndex; others give English).
enum MemCardTextId : std::int32_t {
    MEMCARD_TEXT_TITLE_SLOT,
    MEMCARD_TEXT_TITLE_OVERWRITE,
    MEMCARD_TEXT_TITLE_LEAVE,
    MEMCARD_TEXT_TITLE_FAILURE,
    MEMCARD_TEXT_TITLE_LOAD_FAILURE,
    MEMCARD_TEXT_TITLE_NO_SAVES,
    MEMCARD_TEXT_NEW_SLOT,
    MEMCARD_TEXT_YES,
    MEMCARD_TEXT_NO,
};
const char *MemCardText(MemCardTextId id);

CCommandHandler *MemCardCreate(const CCommandPacket &packet);

#endif
