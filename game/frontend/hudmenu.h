// "HudMenu": the HUD widget that runs the menus its attached script
// describes: the title menu at the shell, the pause menu during play, and
// single in-game pages. It works only in paused mode: each paused frame it
// reads the pad, moves the cursor, changes values and acts on an item
// according to its page's id and its own tag; option items write the
// options block and apply it at once, and leaving the options saves them
// when one changed.
#ifndef HUDMENU_H
#define HUDMENU_H

#include <cstdint>

#include "hud.h"
#include "hudfont.h"
#include "menuscript.h"
#include "messageref.h"
#include "padinput.h"

struct RzNamedTexture;

enum : std::int32_t { HUD_MENU_PAGES = 8 };

// The menu ids a script gives its pages; the widget acts on an item by its
// page's id and its own tag.
enum MenuId : std::uint32_t {
    MENU_ID_PAUSE = 0,         // the pause menu's main page
    MENU_ID_OPTIONS = 1,
    MENU_ID_TITLE = 2,         // the title script's first page: a level list
    MENU_ID_TITLE_MAIN = 3,
    MENU_ID_LEVEL_LIST = 4,
    MENU_ID_CONTROLS = 5,
    MENU_ID_VIDEO = 6,
    MENU_ID_AUDIO = 7,
    MENU_ID_DEBUG = 8,
    MENU_ID_QUIT_CONFIRM = 9,  // "really leave the level?"
    MENU_ID_SINGLE = 10,       // a single-page in-game menu
    MENU_ID_DIFFICULTY = 11,
};

// The tags of the title's main page.
enum TitleMainTag : std::uint16_t {
    TITLE_TAG_NEW_GAME = 0,
    TITLE_TAG_LOAD_GAME = 1,
    TITLE_TAG_LEVEL_LIST = 2,  // dropped from the title
    TITLE_TAG_OPTIONS = 3,     // dropped from the title
    TITLE_TAG_DEMO_END = 4,
    TITLE_TAG_EXIT = 5,        // the exit item the title adds
    TITLE_TAG_CHEATS = 28,     // dropped from the title
};

// The section "HudMenu" of the packet.
enum HudMenuCommand : std::uint32_t {
    HUD_MENU_SPARE_TEXTURE = 0,  // loaded, never drawn
    HUD_MENU_ROW_PANEL = 1,      // behind the selected row
    HUD_MENU_BACKGROUND = 2,     // the in-game menus' panel
    HUD_MENU_PANEL_ALPHA = 3,    // byte
};

// Level slots of the menu: logo, engine logo, shell, game level, demo end.
enum MenuLevelSlot : std::int32_t {
    MENU_SLOT_LOGO = 0,
    MENU_SLOT_ENGINE_LOGO = 1,
    MENU_SLOT_SHELL = 2,
    MENU_SLOT_GAME = 3,
    MENU_SLOT_DEMO_END = 4,
    MENU_LEVEL_SLOTS = 5,
};
extern const std::int32_t MenuLevelSlots[MENU_LEVEL_SLOTS];

// A stored option changed and is not saved yet.
extern std::int32_t OptionsDirty;
extern std::int32_t MovieIdleReturnAllowed;
extern std::int32_t HiddenSequenceFlag;

class HudMenu : public Hud {
public:
    explicit HudMenu(const CCommandPacket &packet);
    ~HudMenu() override;
    // "Hud", then "HudMenu".
    void ApplyCommands(const CCommandPacket &packet) override;
    // Input, navigation, activation and drawing of one paused frame.
    void Render(RzCamera *camera) override;
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    void OpenPage(std::uint32_t menuId);
    // 1 when the stack was empty (the caller closes the menu), else 0.
    std::int32_t Back();
    void Close();
    // The option items' values from the options block, and the options that
    // act outside it (sound gains, music gain, gamma ramp, vibration)
    // applied again.
    void MirrorOptions();
    void ActivateItem(std::int32_t index, float previousValue);

    std::int32_t PageCount() const { return pageCount_; }
    const MenuPage &Page(std::int32_t i) const { return pages_[i]; }
    const MenuPage &CurrentPage() const { return pages_[current_]; }
    std::int32_t StackDepth() const { return stackDepth_; }
    bool InGame() const { return inGame_ != 0; }

private:
    void ReadScript(const char *script);
    void ReadPage(const char *script, const char *section, std::int32_t index);
    void DrawPage(RzCamera *camera);
    // One row's text at `pen`; the x where it ends, in the units of `pen`,
    // so that a row's values follow its label.
    float DrawRowText(const char *text, const HudPosition &pen, RzCamera *camera, std::int32_t fade, bool debug);
    void FitPanel(MenuPage *page);
    // The background panel from y (units) down, the renderer's x-scale and
    // the sprite's size given; the renderer's x-scale is put back.
    void DrawPanel(RzCamera *camera, float y, float xScale, float yScale);
    void ActOnOption(MenuItem &item, float previousValue);
    // A value as the rows show it and as a change is judged: to the nearest
    // whole number.
    static std::int32_t Rounded(float v) { return static_cast<std::int32_t>(v + 0.5f); }

    HudFont font_;
    RzNamedTexture *background_ = nullptr;
    RzNamedTexture *spare_ = nullptr;
    RzNamedTexture *rowPanel_ = nullptr;
    RzNamedTexture *buttonTexture_ = nullptr;
    CMessageRef padRef_;
    CMessageRef vibrationDisableRef_;
    CMessageRef vibrationEnableRef_;
    CMessageRef vibrationOnRef_;
    CMessageRef afterLevelLoadRef_;
    CMessageRef setPausedModeRef_;
    std::int32_t levelSlot_ = 0;
    std::int32_t newGamePending_ = 0;
    std::uint8_t panelAlpha_ = 0;
    PadRecord pad_ = {};
    float pulsePhase_ = 0.0f;
    float pulse_ = 0.0f;
    std::uint16_t buttons_ = 0;
    std::uint16_t previousButtons_ = 0;
    std::uint16_t heldThroughLock_ = 0;  // held since the menu was locked
    float selectDelay_ = 0.0f;
    // The direction a slider is pushed (−1, 0, 1) and for how long.
    std::int32_t sliderDirection_ = 0;
    float sliderHeld_ = 0.0f;
    float sliderCarry_ = 0.0f;
    std::int32_t inGame_ = 0;
    std::int32_t pageCount_ = 0;
    std::int32_t stackDepth_ = 0;
    std::int32_t stack_[HUD_MENU_PAGES] = {};
    std::int32_t entered_ = 0;
    MenuPage pages_[HUD_MENU_PAGES] = {};
    std::int32_t current_ = 0;
    float targetCursor_ = 0.0f;
    float shownCursor_ = 0.0f;
    float previousStick_ = 0.0f;
    std::int32_t saving_ = 0;
    std::uint32_t savingGameId_ = 0;
    std::uint32_t pausedTickId_ = 0;
    std::uint32_t loadingScreenId_ = 0;
};

// Requests the level of the slot (slots outside 0-4 request nothing);
// always 1.
std::int32_t MenuGoToLevelSlot(std::int32_t slot);
// The option items of the pages get their values from the options block.
void MenuItemsLoadOptions(MenuPage *pages, std::int32_t count);
// The hidden button sequences of the difficulty page.
void MenuButtonSequenceCheck();
void MenuButtonSequenceReset();
// Where the brightness goes as a gamma setting (−1 to 1): the engine start's
// SetGammaRamp lives in a library the game's systems do not link, so the
// program points this at it; null (at start) sets nothing.
extern void (*MenuSetGammaRamp)(float gamma);

CCommandHandler *HudMenuCreate(const CCommandPacket &packet);

#endif
