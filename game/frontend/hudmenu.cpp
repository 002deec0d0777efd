/*
 * Runs the title and pause menus: it builds pages of items from a script, lets the pad move a
 * cursor and change values, and turns the results into option settings, game events and level
 * requests. The constructor reads the pages, the message sent after a level load pushes the stored
 * options out, and paused ticks animate the cursor. Render polls the pad and passes a chosen or
 * changed item to ActivateItem, which acts according to the page's menu id. Opened pages are kept
 * on a stack for Back, and the first running tick after a pause returns to the first page.
 */
#include "hudmenu.h"
#include "hudmenutext.h"
#include "menulanguage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "appshell.h"
#include "baraster.h"
#include "batextur.h"
#include "initialload.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gamesound.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "heroservices.h"
#include "hudicon.h"
#include "levelmanager.h"
#include "memcard.h"
#include "menupad.h"
#include "menusound.h"
#include "message.h"
#include "optionsfile.h"
#include "pausemenu.h"
#include "plcore/bamemory.h"
#include "systemcommands.h"
#include "uitexture.h"

// Indexed by menu slot. Items on the level page carry a slot as their tag, so the order here must
// agree with the slot constants; the assertion below only checks that the demo's end is the last
// one.
const std::int32_t MenuLevelSlots[MENU_LEVEL_SLOTS] = {LEVEL_LOGO, LEVEL_ENGINE_LOGO, LEVEL_SHELL, LEVEL_GAME,
                                                      LEVEL_DEMO_END};
static_assert(MENU_SLOT_DEMO_END + 1 == MENU_LEVEL_SLOTS, "one level per slot");
// Set when an option that should reach the options file changes, and cleared by
// SaveOptionsIfDirty. Several options, such as the framing, the cover camera and the GPS display,
// change without setting it.
std::int32_t OptionsDirty = 0;
std::int32_t MovieIdleReturnAllowed = 1;
// Set to 1 when the first of the two hidden button sequences is completed.
std::int32_t HiddenSequenceFlag = 0;
// May stay null; brightness changes are then stored but no ramp is set.
void (*MenuSetGammaRamp)(float gamma) = nullptr;

namespace {

const CEntityClassRegistration hudMenuRegistration("HudMenu", HudMenuCreate);

// The tags with a meaning of their own on the option pages.
enum OptionTag : std::uint16_t {
    TAG_OPEN_QUIT_CONFIRM = 0,
    TAG_RESUME = 1,
    TAG_FRAMING = 2,
    TAG_LOOK_FIRST = 3,
    TAG_LOOK_SECOND = 4,
    TAG_COVER = 5,
    TAG_HERO_FLAG = 6,
    TAG_EFFECTS_VOLUME = 7,
    TAG_MUSIC_VOLUME = 8,
    TAG_MUSIC_TRACK = 9,
    TAG_BRIGHTNESS = 10,
    TAG_VIBRATION = 11,
    TAG_SENSITIVITY = 12,
    TAG_WEAPON_FLAG = 13,
    TAG_GPS = 14,
    TAG_FRAME_RATE = 15,
    TAG_HARD = 16,
    TAG_FLAG_17 = 17,
    TAG_FLAG_18 = 18,
    TAG_OPEN_CONTROLS = 19,
    TAG_OPEN_VIDEO = 20,
    TAG_OPEN_AUDIO = 21,
    TAG_TO_SHELL_SLOT = 22,
    TAG_SAVE_AND_BACK = 25,
    TAG_QUIT_TO_TITLE = 26,
    TAG_OPEN_DEBUG = 27,
    TAG_CROSSHAIR = 29,
    TAG_FLAG_30 = 30,
    TAG_HARD_DIFFICULTY_ITEM = 32,  // on the difficulty page
    // Items of no effect that the menus leave out.
    TAG_UNUSED_23 = 23,
    TAG_UNUSED_24 = 24,
};

// A held slider runs on after this many seconds, this many steps a second.
constexpr float kSliderRepeatDelay = 0.4f;
constexpr float kSliderRepeatSteps = 30.0f;

// The test relies on the ids from MENU_ID_CONTROLS to MENU_ID_SINGLE being one unbroken run. An id
// added inside that run becomes an option page, and ActivateItem sends its items to ActOnOption.
bool IsOptionPage(std::uint32_t id) {
    return id == MENU_ID_PAUSE || id == MENU_ID_OPTIONS || (id >= MENU_ID_CONTROLS && id <= MENU_ID_SINGLE);
}

// The single-page menu acts on options but shows none.
bool LoadsOptions(std::uint32_t id) { return IsOptionPage(id) && id != MENU_ID_SINGLE; }

// Any nonzero word must come out as exactly 1, because Render flips a choice item only when its
// value equals 0 or 1.
float Flag(std::int32_t on) { return on ? 1.0f : 0.0f; }

void SendEvent(const char *name, void *data) {
    std::uint32_t id = 0;
    SendGameEvent(GameEventIdFromName(&id, name), data);
}

// The mark is cleared even when saving fails, so a failed save is not tried again until another
// option changes.
void SaveOptionsIfDirty() {
    if (OptionsDirty) {
        if (!GameOptionsSave()) {
            LogPrintf(LOG_WARNING, "menu: the options could not be saved");
        }
        OptionsDirty = 0;
    }
}

// Maps brightness 0 to 1 onto -1 to 1: 0.5 gives 0 and 0.75 gives 0.5.
void ApplyGamma() {
    if (MenuSetGammaRamp) {
        MenuSetGammaRamp(GameOptions.brightness * 2.0f - 1.0f);
    }
}

// The hidden sequences: six pressed buttons each.
const std::uint16_t kSequences[2][6] = {
    {PAD_ACTION, PAD_ACTION, PAD_RELOAD, PAD_RELOAD, PAD_GRENADE, PAD_DIVE},
    {PAD_RELOAD, PAD_GRENADE, PAD_ACTION, PAD_DIVE, PAD_ACTION, PAD_GRENADE},
};
// active is the row of kSequences being entered, or -1 for none. matched counts the buttons
// already right and so also indexes the next one expected.
struct HiddenSequence {
    std::int32_t active = -1;
    std::int32_t matched = 0;
};
HiddenSequence hidden;

// The value an option item shows for its tag; false for other tags.
bool OptionValue(std::uint16_t tag, float *value) {
    // Items hold menu units rather than stored ones: a volume of 0.7 shows as 70 and a sensitivity
    // of 0.7 as 7. ActOnOption holds the reverse conversions, so a change to a factor here needs
    // the matching change there.
    const GameOptionsBlock &o = GameOptions;
    switch (tag) {
    case TAG_FRAMING: *value = static_cast<float>(o.cameraFraming); return true;
    case TAG_LOOK_FIRST: *value = Flag(o.lookInvertVertical); return true;
    case TAG_LOOK_SECOND: *value = Flag(o.lookInvertHorizontal); return true;
    case TAG_COVER: *value = Flag(o.coverCamera); return true;
    case TAG_HERO_FLAG: *value = Flag(o.heroPresent); return true;
    case TAG_EFFECTS_VOLUME: *value = o.effectsVolume * 100.0f; return true;
    case TAG_MUSIC_VOLUME: *value = o.musicVolume * 100.0f; return true;
    case TAG_MUSIC_TRACK: *value = static_cast<float>(o.musicTrack); return true;
    case TAG_BRIGHTNESS: *value = o.brightness * 100.0f; return true;
    case TAG_VIBRATION: *value = Flag(o.vibration); return true;
    case TAG_SENSITIVITY: *value = o.stickSensitivity * 10.0f; return true;
    case TAG_WEAPON_FLAG: *value = Flag(o.weaponDefinitionFlag); return true;
    case TAG_GPS: *value = Flag(o.showGps); return true;
    case TAG_FRAME_RATE: *value = Flag(o.showFrameRate); return true;
    case TAG_HARD:
        // Only a setting of 1 writes the value; otherwise the item keeps the number it already
        // had, and the tag still counts as known.
        if (o.hardDifficulty == 1) {
            *value = 1.0f;
        }
        return true;
    case TAG_FLAG_17: *value = Flag(o.menuFlag44); return true;
    case TAG_FLAG_18: *value = Flag(o.menuFlag48); return true;
    // Stored the other way round: a word of 0 means the crosshair item shows as on. ActOnOption
    // turns it back when storing.
    case TAG_CROSSHAIR: *value = Flag(!o.crosshairOption); return true;
    case TAG_FLAG_30: *value = Flag(!o.menuFlag60); return true;
    default: return false;
    }
}

} // namespace

CCommandHandler *HudMenuCreate(const CCommandPacket &packet) { return new (std::nothrow) HudMenu(packet); }

// Returns 1 in every case, so the result does not tell whether a level was requested.
std::int32_t MenuGoToLevelSlot(std::int32_t slot) {
    // A slot outside the table names no level: nothing is requested.
    if (slot < 0 || slot >= MENU_LEVEL_SLOTS) {
        LogPrintf(LOG_WARNING, "menu: level slot %d is not a level", slot);
        return 1;
    }
    if (CLevelManager *levels = GetLevelManager()) {
        levels->RequestLevel(MenuLevelSlots[slot]);
    }
    return 1;
}

// Copies the stored options into the items of the option pages, so the menu opens on the current
// settings. Items whose tag has no option keep the value they had.
void MenuItemsLoadOptions(MenuPage *pages, std::int32_t count) {
    for (std::int32_t p = 0; p < count; ++p) {
        if (!LoadsOptions(pages[p].menuId)) {
            continue;
        }
        for (std::int32_t i = 0; i < pages[p].count && pages[p].items; ++i) {
            MenuItem &item = pages[p].items[i];
            OptionValue(item.tag, &item.value);
            if (item.tag == TAG_BRIGHTNESS) {
                ApplyGamma();
            }
        }
    }
}

void MenuButtonSequenceReset() { hidden = HiddenSequence(); }

// Advances a hidden sequence by at most one button a call. Frames without a press change nothing,
// so there is no time limit. A wrong press drops the whole attempt and does not itself begin a new
// one. Only the expected bit is tested, so further buttons pressed in the same frame do no harm.
void MenuButtonSequenceCheck() {
    const std::uint16_t presses = GetPadButtonsPressed();
    if (!presses) {
        return;
    }
    if (hidden.active < 0) {
        // The two sequences begin with different buttons, so the first press settles which one is
        // followed. If both buttons arrive together, the first sequence wins.
        for (std::int32_t s = 0; s < 2; ++s) {
            if (presses & kSequences[s][0]) {
                hidden.active = s;
                hidden.matched = 1;
                return;
            }
        }
        return;
    }
    if (!(presses & kSequences[hidden.active][hidden.matched])) {
        MenuButtonSequenceReset();
        return;
    }
    if (++hidden.matched < 6) {
        return;
    }
    if (hidden.active == 0) {
        HiddenSequenceFlag = 1;
    } else {
        HeroInvulnerable = 1;
    }
    MenuButtonSequenceReset();
    if (CLevelManager *levels = GetLevelManager()) {
        levels->RequestLevel(LEVEL_SHELL);
    }
}

// The font has to be loaded before the script is read, because each page is laid out with it as it
// is read. inGame_ is settled last, since it depends on the first page that the script produced.
HudMenu::HudMenu(const CCommandPacket &packet) : Hud(packet) {
    font_ = HudFontTemplate();
    HudFontLoad(&font_);
    buttonTexture_ = LoadUiTexture("pc_butn");
    for (MenuPage &page : pages_) {
        page.menuType = MENU_PAGE_ROLLING;
    }
    GameEventIdFromName(&savingGameId_, "iMsgSavingGame");
    padRef_.Register("iMsgPadRawData", nullptr);
    vibrationEnableRef_.Register("iMsgVibrationEnable", nullptr);
    vibrationDisableRef_.Register("iMsgVibrationDisable", nullptr);
    vibrationOnRef_.Register("iMsgVibrationOn", nullptr);
    SubscribeGameEventByName(this, &pausedTickId_, "PausedTick");
    SubscribeGameEventByName(this, &loadingScreenId_, "iMsgShowLoadingScreen");
    SubscribeGameEvent(this, &savingGameId_);
    bool owns = false;
    char *script = static_cast<char *>(GetAttachedResourceOfType(packet, "rzID_TEXTFILE", &owns));
    if (script) {
        ReadScript(script);
        // The script text may be borrowed or handed over. It is freed only when handed over, and
        // only after the pages have been read from it.
        if (owns) {
            RzEngineFree(script);
        }
    } else {
        LogPrintf(LOG_WARNING, "HudMenu: no menu script");
    }
    afterLevelLoadRef_.Register("iMsgAfterLevelLoad", nullptr);
    Link(afterLevelLoadRef_, nullptr, 0x8001);
    setPausedModeRef_.Register("iMsgSetPausedMode", nullptr);
    Link(setPausedModeRef_, nullptr, 0x8000);
    // True for the pause and single-page menus. It decides whether paused ticks set or clear the
    // menu-open flag, and whether closing the menu resets the controller pad.
    inGame_ = pageCount_ > 0 && (pages_[0].menuId == MENU_ID_PAUSE || pages_[0].menuId == MENU_ID_SINGLE);
}

HudMenu::~HudMenu() {
    Unlink(afterLevelLoadRef_);
    Unlink(setPausedModeRef_);
    for (CMessageRef *ref : {&padRef_, &vibrationDisableRef_, &vibrationEnableRef_, &vibrationOnRef_,
                             &afterLevelLoadRef_, &setPausedModeRef_}) {
        ref->Unregister();
    }
    UnsubscribeGameEvent(this, &loadingScreenId_);
    UnsubscribeGameEvent(this, &savingGameId_);
    UnsubscribeGameEvent(this, &pausedTickId_);
    for (MenuPage &page : pages_) {
        MenuPageFreeItems(&page);
    }
    HudFontRelease(&font_);
    for (RzNamedTexture *texture : {background_, spare_, rowPanel_, buttonTexture_}) {
        if (texture) {
            RzNamedTextureRelease(texture);
        }
    }
}

// Reads one script section into a slot and lays it out. Apart from slot 0, the slot number hardly
// matters later, because OpenPage finds pages by their menu id.
void HudMenu::ReadPage(const char *script, const char *section, std::int32_t index) {
    MenuScriptReadSection(script, section, &pages_[index]);
    MenuPageLayout(&pages_[index], font_);
}

// The menu id of the section AE_MENU1DEV decides which menu this object becomes. A title fills
// eight slots, a pause menu six and the single-page menu one.
void HudMenu::ReadScript(const char *script) {
    ReadPage(script, "AE_MENU1DEV", 0);
    switch (pages_[0].menuId) {
    case MENU_ID_TITLE: {
        // A game started from the title begins with the level's own loadout.
        CarriedLoadout.CarriedLoadoutValid = 0;
        // The page just read moves to slot 1 and slot 0 is emptied. Without that both slots would
        // hold the same item array, and the destructor frees the items of each page.
        pages_[1] = pages_[0];
        pages_[0] = MenuPage{};
        pages_[0].menuType = MENU_PAGE_LIST;
        ReadPage(script, "AE_MAIN", 0);
        for (std::uint16_t tag : {TITLE_TAG_LEVEL_LIST, TITLE_TAG_CHEATS, TITLE_TAG_OPTIONS}) {
            MenuPageDeleteItem(&pages_[0], tag);
        }
        // The title always ends in an exit item.
        MenuPage &main = pages_[0];
        const std::int32_t count = main.count;
        // The array stands behind its element count, as the script reader
        // allocates it and MenuPageFreeItems frees it.
        void *block = MemAlloc(sizeof(std::int64_t) + sizeof(MenuItem) * static_cast<std::size_t>(count + 1));
        if (block) {
            // The count in front of the array includes the added exit item: four items from the
            // script give a header of 5.
            const std::int64_t header = count + 1;
            std::memcpy(block, &header, sizeof header);
            MenuItem *items = reinterpret_cast<MenuItem *>(static_cast<std::uint8_t *>(block) + sizeof header);
            if (count > 0) {
                std::memcpy(items, main.items, sizeof(MenuItem) * static_cast<std::size_t>(count));
            }
            MenuItem &exit = items[count];
            exit = MenuItem{};
            exit.type = MENU_ITEM_EXIT;
            std::snprintf(exit.label, sizeof exit.label, "%s", InLanguage(MenuExitLabel));
            exit.tag = TITLE_TAG_EXIT;
            // The old array may go only now that its items have been copied. The new pointer and
            // count follow at once, so the page does not keep pointing at freed memory. When the
            // allocation fails, this is skipped and the title keeps its old items without an exit.
            MenuPageFreeItems(&main);
            main.items = items;
            main.count = count + 1;
        } else {
            LogPrintf(LOG_WARNING, "HudMenu: no memory for the title's exit item");
        }
        MenuPageLayout(&main, font_);
        ReadPage(script, "AE_OPTION", 2);
        MenuPageDeleteItem(&pages_[2], TAG_UNUSED_23);
        MenuPageDeleteItem(&pages_[2], TAG_TO_SHELL_SLOT);
        const char *const rest[] = {"AE_CONTROL", "AE_VIDEO", "AE_AUDIO", "AE_MENUDEBUG", "AE_DIFF"};
        for (std::int32_t i = 0; i < 5; ++i) {
            ReadPage(script, rest[i], 3 + i);
        }
        pageCount_ = 8;
        break;
    }
    case MENU_ID_PAUSE: {
        MenuPageDeleteItem(&pages_[0], TAG_OPEN_DEBUG);
        ReadPage(script, "AE_CONTROL", 1);
        // Checked once, while the menu is built: a pause menu created during a hard game has no
        // crosshair item on its controls page.
        if (GameOptions.hardDifficulty == 1) {
            MenuPageDeleteItem(&pages_[1], TAG_CROSSHAIR);
        }
        // Read step by step instead of through ReadPage, so that the layout is made after the item
        // has been removed.
        MenuScriptReadSection(script, "AE_VIDEO", &pages_[2]);
        MenuPageDeleteItem(&pages_[2], TAG_UNUSED_24);
        MenuPageLayout(&pages_[2], font_);
        const char *const rest[] = {"AE_AUDIO", "AE_PAUSEDB", "AE_SURE"};
        for (std::int32_t i = 0; i < 3; ++i) {
            ReadPage(script, rest[i], 3 + i);
        }
        pageCount_ = 6;
        break;
    }
    case MENU_ID_SINGLE: pageCount_ = 1; break;
    default:
        LogPrintf(LOG_WARNING, "HudMenu: the first page's menu id %u starts no menu", pages_[0].menuId);
        // With no pages, Render returns before it touches the page array or the pad.
        pageCount_ = 0;
        break;
    }
}

void HudMenu::ApplyCommands(const CCommandPacket &packet) {
    Hud::ApplyCommands(packet);
    for (CCommandPacketReader reader(packet, "HudMenu"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        switch (entry.GetCommand()) {
        case HUD_MENU_SPARE_TEXTURE: HudLoadTexture(&spare_, entry.GetString(), "HudMenu"); break;
        case HUD_MENU_ROW_PANEL: HudLoadTexture(&rowPanel_, entry.GetString(), "HudMenu"); break;
        case HUD_MENU_BACKGROUND: HudLoadTexture(&background_, entry.GetString(), "HudMenu"); break;
        case HUD_MENU_PANEL_ALPHA: {
            std::int32_t value = 0;
            entry.GetInt32(&value);
            // Only the low eight bits are kept, so 300 would become 44.
            panelAlpha_ = static_cast<std::uint8_t>(value);
            break;
        }
        default: break;
        }
    }
}

void HudMenu::OnMessage(const CMessage *message) {
    if (message->entry == afterLevelLoadRef_.GetEntry()) {
        // Needed once: the menu stops listening after the first level load, then sends the stored
        // volumes, gamma and vibration setting to the systems that use them.
        Unlink(afterLevelLoadRef_);
        MirrorOptions();
    } else if (message->entry == setPausedModeRef_.GetEntry()) {
        // Music is kept audible while the cursor rests on the music volume item. Render, OpenPage
        // and Back follow the same rule when the cursor or the page changes; this case covers a
        // pause that begins with the cursor already there.
        const MenuPage &page = pages_[current_];
        if (page.menuId == MENU_ID_PAUSE && page.items && page.cursor < page.count &&
            page.items[page.cursor].tag == TAG_MUSIC_VOLUME && SoundIsEnabled()) {
            SendEvent("iMsgMusicResume", nullptr);
        }
    }
    Hud::OnMessage(message);
}

void HudMenu::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (id != 0 && id == pausedTickId_) {
        if (!saving_) {
            // Remembers that the menu was up, so that the first running tick afterwards can reset
            // it.
            entered_ = 1;
            if (inGame_) {
                MenuOpenFlagSet();
            } else {
                MenuOpenFlagClear();
            }
            const MenuPage &page = pages_[current_];
            if (page.menuType == MENU_PAGE_LIST) {
                shownCursor_ = static_cast<float>(page.cursor);
            } else {
                // A rolling page glides at 11.2 rows a second at most, about 0.19 of a row at 60
                // frames a second. Once the gap is no larger than one step, the cursor lands
                // exactly on the target and cannot swing around it.
                const float step = 11.2f * FrameTime;
                const float gap = targetCursor_ - shownCursor_;
                shownCursor_ = std::fabs(gap) <= step ? targetCursor_ : shownCursor_ + (gap > 0.0f ? step : -step);
            }
            // A triangle wave with a period of one second: the phase runs from 0 to 2, and the
            // pulse is 0.5 at phase 0.5, 1 at phase 1 and back to 0 at phase 2.
            pulsePhase_ += 2.0f * FrameTime;
            if (pulsePhase_ > 2.0f) {
                pulsePhase_ = 0.0f;
            }
            pulse_ = 1.0f - std::fabs(1.0f - pulsePhase_);
        }
        return;  // the base knows nothing of paused frames
    }
    if (id != 0 && id == *HudRunTickEventId()) {
        // Runs once after each pause: the page stack is emptied and the first page stands at its
        // first item for the next opening.
        if (entered_) {
            entered_ = 0;
            stackDepth_ = 0;
            current_ = 0;
            pages_[0].cursor = 0;
            targetCursor_ = 0.0f;
            shownCursor_ = 0.0f;
        }
        if (IsControllerLostPause() && IsPauseMenuAllowed()) {
            SetPausedMode();
        }
    } else if (id != 0 && id == savingGameId_) {
        visible_ = 0;
        // While this is set, paused ticks do no work and Render returns before it polls the pad.
        saving_ = 1;
    } else if (id != 0 && id == loadingScreenId_) {
        // Deletion is deferred because the object is still inside its own handler and the base
        // class is called right after.
        DeleteLater();
    }
    Hud::OnGameEvent(eventId, data);
}

void HudMenu::OpenPage(std::uint32_t menuId) {
    // The idle movie may take over on the main pages and on ids no page has.
    MovieIdleReturnAllowed = (menuId == MENU_ID_TITLE_MAIN || menuId == MENU_ID_DEBUG || menuId == MENU_ID_SINGLE ||
                              menuId == MENU_ID_PAUSE || menuId > MENU_ID_DIFFICULTY)
                                 ? 1
                                 : 0;
    // The sequences are read only on the difficulty page, so a half-entered one from an earlier
    // visit is dropped.
    if (menuId == MENU_ID_DIFFICULTY) {
        MenuButtonSequenceReset();
    }
    // A full stack or an unknown id leaves the current page showing, although the idle-movie
    // permission above has already been changed for the requested id.
    if (stackDepth_ >= HUD_MENU_PAGES) {
        return;
    }
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < pageCount_ && found < 0; ++i) {
        if (pages_[i].menuId == menuId) {
            found = i;
        }
    }
    if (found < 0) {
        return;
    }
    MenuPage &page = pages_[found];
    if (menuId == MENU_ID_AUDIO && page.items && page.cursor < page.count &&
        page.items[page.cursor].tag == TAG_MUSIC_VOLUME && SoundIsEnabled()) {
        SendEvent("iMsgMusicResume", nullptr);
    }
    // The page being left is pushed so that Back can return to it. List pages start again at their
    // first item, rolling pages keep their cursor, and the shown cursor jumps to its place so that
    // the opened page does not scroll in.
    stack_[stackDepth_++] = current_;
    current_ = found;
    if (page.menuType == MENU_PAGE_LIST) {
        page.cursor = 0;
    }
    targetCursor_ = shownCursor_ = static_cast<float>(page.cursor);
}

// Returns 1 only when there is no page to go back to; Render takes that as the signal to close the
// menu. In every other case the result is 0.
std::int32_t HudMenu::Back() {
    if (stackDepth_ == 0) {
        return 1;
    }
    const std::int32_t index = stack_[--stackDepth_];
    if (index >= pageCount_) {
        return 0;
    }
    const MenuPage &leaving = pages_[current_];
    if (leaving.menuId == MENU_ID_AUDIO && leaving.items && leaving.cursor < leaving.count &&
        leaving.items[leaving.cursor].tag == TAG_MUSIC_VOLUME && SoundIsEnabled()) {
        // Read from the page being left, so this has to come before current_ changes.
        SendEvent("iMsgMusicPause", nullptr);
    }
    current_ = index;
    targetCursor_ = shownCursor_ = static_cast<float>(pages_[index].cursor);
    return 0;
}

// Returns to the first page, announces the end of the pause and then switches the game to running
// mode. Changed options are not saved here, so callers that want that call SaveOptionsIfDirty
// first.
void HudMenu::Close() {
    stackDepth_ = 0;
    current_ = 0;
    SendEvent("GameUnpaused", nullptr);
    SetRunningMode();
}

// Fills the items from the options, then passes the settings on to sound, gamma and vibration.
// Only options that have an item on one of this menu's pages are passed on.
void HudMenu::MirrorOptions() {
    MenuItemsLoadOptions(pages_, pageCount_);
    for (std::int32_t p = 0; p < pageCount_; ++p) {
        if (!LoadsOptions(pages_[p].menuId)) {
            continue;
        }
        for (std::int32_t i = 0; i < pages_[p].count && pages_[p].items; ++i) {
            switch (pages_[p].items[i].tag) {
            case TAG_EFFECTS_VOLUME:
                MenuSetEffectsGain(GameOptions.effectsVolume);
                SendEvent("iMsgStreamSetSFXGain", &GameOptions.effectsVolume);
                break;
            case TAG_MUSIC_VOLUME: SendEvent("iMsgMusicSetGain", &GameOptions.musicVolume); break;
            case TAG_BRIGHTNESS: ApplyGamma(); break;
            case TAG_VIBRATION:
                BroadcastIfRegistered(GameOptions.vibration ? vibrationEnableRef_ : vibrationDisableRef_, nullptr);
                break;
            default: break;
            }
        }
    }
}

// Applies an item whose value Render has already changed, or carries out the action of a chosen
// one. Items in menu units are converted back to stored units, so 70 becomes a volume of 0.7.
// Options that belong in the saved file also set OptionsDirty.
void HudMenu::ActOnOption(MenuItem &item, float) {
    GameOptionsBlock &o = GameOptions;
    const float v = item.value;
    const std::int32_t on = v > 0.0f ? 1 : 0;
    switch (item.tag) {
    case TAG_OPEN_QUIT_CONFIRM: OpenPage(MENU_ID_QUIT_CONFIRM); break;
    case TAG_RESUME:
        SaveOptionsIfDirty();
        Close();
        break;
    case TAG_FRAMING: {
        // The framing indexes a three-column table: keep it inside.
        const std::int32_t word = static_cast<std::int32_t>(v);
        o.cameraFraming = word < 0 ? 0 : word > 2 ? 2 : word;
        break;
    }
    case TAG_LOOK_FIRST: o.lookInvertVertical = on; OptionsDirty = 1; break;
    case TAG_LOOK_SECOND: o.lookInvertHorizontal = on; OptionsDirty = 1; break;
    case TAG_COVER: o.coverCamera = on; break;
    case TAG_HERO_FLAG:
        // The setting is changed only while a hero exists; otherwise the item moves but the option
        // stays.
        if (HeroPresent()) {
            o.heroPresent = on;
        }
        break;
    case TAG_EFFECTS_VOLUME:
        o.effectsVolume = v * 0.01f;
        MenuSetEffectsGain(o.effectsVolume);
        SendEvent("iMsgStreamSetSFXGain", &o.effectsVolume);
        OptionsDirty = 1;
        break;
    case TAG_MUSIC_VOLUME:
        o.musicVolume = v * 0.01f;
        SendEvent("iMsgMusicSetGain", &o.musicVolume);
        OptionsDirty = 1;
        break;
    case TAG_MUSIC_TRACK:
        // The direction comes from comparing the new number with the stored track, so the event
        // has to be chosen before the stored track is overwritten.
        SendEvent(v > static_cast<float>(o.musicTrack) ? "iMsgMusicNext" : "iMsgMusicPrev", nullptr);
        o.musicTrack = static_cast<std::int32_t>(v);
        break;
    case TAG_BRIGHTNESS:
        o.brightness = v * 0.01f;
        ApplyGamma();
        OptionsDirty = 1;
        break;
    case TAG_VIBRATION:
        if (on) {
            // Vibration is enabled before the short rumble is requested, which lets the player
            // feel the new setting at once.
            o.vibration = 1;
            BroadcastIfRegistered(vibrationEnableRef_, nullptr);
            PadVibration rumble = {1u, {0.2f, 0.0f}};
            BroadcastIfRegistered(vibrationOnRef_, &rumble);
        } else {
            o.vibration = 0;
            BroadcastIfRegistered(vibrationDisableRef_, nullptr);
        }
        OptionsDirty = 1;
        break;
    case TAG_SENSITIVITY:
        // Rounds to a whole menu step before scaling: 7.6 becomes 8 and is stored as 0.8, while
        // 7.3 becomes 7 and is stored as 0.7.
        o.stickSensitivity = static_cast<float>(static_cast<std::int32_t>(v + 0.5f)) * 0.1f;
        OptionsDirty = 1;
        break;
    case TAG_WEAPON_FLAG: o.weaponDefinitionFlag = on; break;
    case TAG_GPS: o.showGps = on; break;
    case TAG_FRAME_RATE: o.showFrameRate = on; break;
    case TAG_HARD: o.hardDifficulty = on; break;
    case TAG_FLAG_17: o.menuFlag44 = on; break;
    case TAG_FLAG_18: o.menuFlag48 = on; break;
    case TAG_OPEN_CONTROLS: OpenPage(MENU_ID_CONTROLS); break;
    case TAG_OPEN_VIDEO: OpenPage(MENU_ID_VIDEO); break;
    case TAG_OPEN_AUDIO: OpenPage(MENU_ID_AUDIO); break;
    case TAG_TO_SHELL_SLOT: MenuGoToLevelSlot(MENU_SLOT_SHELL); break;
    case TAG_SAVE_AND_BACK:
        // Leaving a sub-page does not write the file. The dirty mark stays until the options page
        // is left this way, the menu is closed or the player quits to the title.
        if (pages_[current_].menuId == MENU_ID_OPTIONS) {
            SaveOptionsIfDirty();
        }
        Back();
        break;
    case TAG_QUIT_TO_TITLE:
        // The item's value is the answer: above 0 means yes, which stops the sounds, saves the
        // options and requests the shell level. No goes back to the page that asked.
        if (v > 0.0f) {
            MenuStopAllSounds();
            SaveOptionsIfDirty();
            if (CLevelManager *levels = GetLevelManager()) {
                levels->RequestLevel(LEVEL_SHELL);
            }
        } else {
            Back();
        }
        break;
    case TAG_OPEN_DEBUG: OpenPage(MENU_ID_DEBUG); break;
    case TAG_CROSSHAIR: o.crosshairOption = on ? 0 : 1; OptionsDirty = 1; break;
    case TAG_FLAG_30: o.menuFlag60 = on ? 0 : 1; break;
    default: break;
    }
}

// Acts on one item of the current page, with the meaning of its tag set by the page's menu id: an
// option, a title entry, a level slot or a difficulty. The same tag number can therefore mean
// different things on different pages.
void HudMenu::ActivateItem(std::int32_t index, float previousValue) {
    MenuPage &page = pages_[current_];
    if (!page.items || index < 0 || index >= page.count) {
        return;
    }
    MenuItem &item = page.items[index];
    const std::uint32_t id = page.menuId;
    if (IsOptionPage(id)) {
        ActOnOption(item, previousValue);
    } else if (id == MENU_ID_TITLE_MAIN) {
        switch (item.tag) {
        case TITLE_TAG_NEW_GAME:
            // The choice is parked here while the difficulty page asks its question. Choosing a
            // level from the list parks a slot in the same way but clears the new-game mark.
            newGamePending_ = 1;
            levelSlot_ = MENU_SLOT_GAME;
            OpenPage(MENU_ID_DIFFICULTY);
            break;
        case TITLE_TAG_LOAD_GAME: MemCardOpenLoad(); break;
        case TITLE_TAG_LEVEL_LIST: OpenPage(MENU_ID_TITLE); break;
        case TITLE_TAG_OPTIONS: OpenPage(MENU_ID_OPTIONS); break;
        case TITLE_TAG_DEMO_END: MenuGoToLevelSlot(MENU_SLOT_DEMO_END); break;
        case TITLE_TAG_EXIT: OpenPage(MENU_ID_LEVEL_LIST); break;
        default: break;
        }
    } else if (id == MENU_ID_TITLE || id == MENU_ID_LEVEL_LIST) {
        if (item.type == MENU_ITEM_CONFIRM && item.value <= 0.0f) {
            // A question answered NO: back to the page that asked.
            Back();
        } else if (item.tag == MENU_SLOT_DEMO_END) {
            // Leaving the demo needs no difficulty.
            MenuGoToLevelSlot(MENU_SLOT_DEMO_END);
        } else {
            levelSlot_ = item.tag;
            newGamePending_ = 0;
            OpenPage(MENU_ID_DIFFICULTY);
        }
    } else if (id == MENU_ID_DIFFICULTY) {
        // The difficulty is stored before the level is requested. Play time and the carried
        // loadout are reset only for a new game, not for a level picked from the list.
        GameOptions.hardDifficulty = item.tag == TAG_HARD_DIFFICULTY_ITEM ? 1 : 0;
        MenuGoToLevelSlot(levelSlot_);
        if (newGamePending_) {
            newGamePending_ = 0;
            PlayTimeMs = 0;
            // A new game starts from the level's own loadout, not one kept
            // from a save or a game played before.
            InitialLoadResetCarried();
        }
    }
}

// Handles one frame of input and then draws. While the input lock counts down, or while the
// controller-lost text or another game mode is up, it returns before any item can react.
void HudMenu::Render(RzCamera *camera) {
    if (MenuInputLockFrames > 0) {
        // The pad is still polled during the lock. Buttons held now count as already down, so they
        // give no press when the lock ends, and heldThroughLock_ keeps their later release from
        // counting.
        --MenuInputLockFrames;
        pad_ = PadRecord{};
        BroadcastIfRegistered(padRef_, &pad_);
        buttons_ = previousButtons_ = pad_.buttons;
        heldThroughLock_ = pad_.buttons;
        return;
    }
    if (IsControllerLostPause()) {
        const HudPosition at = {position_.x, position_.y + 70.0f, position_.depth, position_.sentScale};
        renderer_.DrawText(font_, buttonTexture_, "PLEASE RECONNECT THE CONTROLLER\nAND PRESS START TO CONTINUE.",
                           camera, at, placement_, scale_, red_, green_, blue_, alpha_, sourceBlend_,
                           destinationBlend_, 0xFFFFFFFFu);
        return;
    }
    if (saving_ || GameMode != GAME_MODE_PAUSED || pageCount_ == 0) {
        return;
    }
    if (pages_[current_].menuId == MENU_ID_DIFFICULTY) {
        MenuButtonSequenceCheck();
    }
    pad_ = PadRecord{};
    BroadcastIfRegistered(padRef_, &pad_);
    buttons_ = pad_.buttons;
    // A press is a bit that is set now and was clear last frame, and a release is the reverse.
    // Going from 0011 to 0110 gives the press 0100 and the release 0001.
    const std::uint16_t presses = static_cast<std::uint16_t>(buttons_ & ~previousButtons_);
    // A button pressed while the menu was deaf (under the save screen, say)
    // does nothing when it is let go afterwards.
    const std::uint16_t releases = static_cast<std::uint16_t>(previousButtons_ & ~buttons_ & ~heldThroughLock_);
    // Done after the releases are worked out: a button leaves the mask in the frame it is let go,
    // so exactly that one release is swallowed and the next counts.
    heldThroughLock_ &= buttons_;
    previousButtons_ = buttons_;
    // Packs the four directions into bits: 1 up, 2 down, 4 left, 8 right. The masks 3 and 12 below
    // pick the vertical and horizontal pairs.
    auto flags = [](std::uint16_t word) {
        return static_cast<std::uint32_t>((word & MENU_BUTTON_UP ? 1 : 0) | (word & MENU_BUTTON_DOWN ? 2 : 0) |
                                          (word & MENU_BUTTON_LEFT ? 4 : 0) | (word & MENU_BUTTON_RIGHT ? 8 : 0));
    };
    const std::uint32_t pressFlags = flags(presses);
    const std::uint32_t heldFlags = flags(buttons_);
    float v = 0.0f;
    float h = 0.0f;
    MenuPadSticks(pad_, &v, &h);

    MenuPage &page = pages_[current_];
    if (page.count < 2) {
        targetCursor_ = static_cast<float>(page.cursor);
    } else if (std::fabs(h) < 0.3f || ((pressFlags & 3) && !(heldFlags & 12))) {
        // Reached when the stick is not pushed sideways past 0.3, so adjusting a slider does not
        // also move the cursor. A fresh up or down press gets through anyway, unless left or right
        // is held. The upper limit stays just under the count: five items give 4.9, which
        // truncates to index 4, the last one.
        const std::int32_t before = static_cast<std::int32_t>(targetCursor_);
        page.cursor = MenuCursorStep(v, &previousStick_, &targetCursor_, &shownCursor_, 0.0f,
                                     static_cast<float>(page.count) - 0.1f, pressFlags & 3, 0.3f);
        if (before != page.cursor) {
            MenuPlaySound("MenuScroll");
            // A new item starts with its short deaf time. Clearing the slider direction makes a
            // direction that is still held count as a new push there.
            selectDelay_ = 0.0f;
            sliderDirection_ = 0;
            if (SoundIsEnabled() && page.items && before >= 0 && before < page.count) {
                const bool wasMusic = page.items[before].tag == TAG_MUSIC_VOLUME;
                const bool isMusic = page.items[page.cursor].tag == TAG_MUSIC_VOLUME;
                if (isMusic && !wasMusic) {
                    SendEvent("iMsgMusicResume", nullptr);
                } else if (wasMusic && !isMusic) {
                    SendEvent("iMsgMusicPause", nullptr);
                }
            }
        }
    }
    // The cursor has arrived: a list page shows its item at once, a rolling
    // page once the shown cursor reached the target.
    const float arriving = page.menuType == MENU_PAGE_LIST ? static_cast<float>(page.cursor) : targetCursor_;
    if (page.items && page.count > 0 && std::fabs(v) < 0.3f && std::fabs(arriving - shownCursor_) < 0.01f) {
        // Items react only once the stick is at rest vertically and the shown cursor has arrived.
        // The index is clamped so that it stays inside the array.
        const std::int32_t index = page.cursor < 0 ? 0 : page.cursor >= page.count ? page.count - 1 : page.cursor;
        MenuItem &item = page.items[index];
        const float previous = item.value;
        bool selected = false;
        bool changed = false;
        // The item ignores select and value changes until 0.1 s has passed on it. At 0.03 s a
        // frame that takes four frames and the fifth one listens. The back button below works
        // during this time.
        if (selectDelay_ < 0.1f) {
            selectDelay_ += FrameTime;
        } else {
            const bool select = (presses & MENU_BUTTON_SELECT) != 0;
            switch (item.type) {
            case MENU_ITEM_SLIDER: {
                // A push (of the stick past its threshold or of a button)
                // moves one whole step; held, the value runs on after a
                // moment at a pace measured in game time, so a slow frame
                // rate does not slow it down.
                const std::int32_t direction = h > 0.3f || (heldFlags & 8)    ? 1
                                               : h < -0.3f || (heldFlags & 4) ? -1
                                                                              : 0;
                // The value moves by whole steps; the pace's fractions wait
                // in the carry.
                if (direction == 0) {
                    sliderHeld_ = 0.0f;
                } else if (direction != sliderDirection_) {
                    // A new direction moves the value one step at once, from 50 to 51, and
                    // restarts both the hold timer and the carry.
                    item.value = static_cast<float>(Rounded(item.value) + direction);
                    sliderHeld_ = 0.0f;
                    sliderCarry_ = 0.0f;
                } else {
                    sliderHeld_ += FrameTime;
                    if (sliderHeld_ > kSliderRepeatDelay) {
                        // At 60 frames a second each frame adds 0.5, so the value moves every
                        // second frame. At 20 frames a second each adds 1.5, giving one step, then
                        // two.
                        sliderCarry_ += kSliderRepeatSteps * FrameTime;
                        const float steps = std::floor(sliderCarry_);
                        sliderCarry_ -= steps;
                        item.value += static_cast<float>(direction) * steps;
                    }
                }
                sliderDirection_ = direction;
                item.value = item.value < item.minimum ? item.minimum : item.value > item.maximum ? item.maximum
                                                                                                  : item.value;
                break;
            }
            case MENU_ITEM_CHOICE:
            case MENU_ITEM_CONFIRM:
                // Right sets 1 and left sets 0, so holding a direction has no further effect. For
                // a confirm item this only moves between the answers; the select button is what
                // acts on it.
                if (item.value == 0.0f && (h > 0.3f || (pressFlags & 8))) {
                    item.value = 1.0f;
                } else if (item.value == 1.0f && (h < -0.3f || (pressFlags & 4))) {
                    item.value = 0.0f;
                }
                selected = item.type == MENU_ITEM_CONFIRM && select;
                break;
            case MENU_ITEM_EXIT: selected = select; break;
            default: break;
            }
            // Compared as rounded numbers, so a slider held against its limit neither acts nor
            // sounds. Confirm items are left out because their answer counts only when selected.
            changed = Rounded(item.value) != Rounded(previous) && item.type != MENU_ITEM_CONFIRM;
        }
        if (selected) {
            ActivateItem(index, previous);
            MenuPlaySound("MenuSelect");
        } else if (changed) {
            ActivateItem(index, previous);
            // Sliders and choices take effect as soon as they change, without the select button.
            MenuPlaySound("MenuScroll");
        } else if (pages_[current_].menuId != MENU_ID_PAUSE) {
            // A code of 0 means no back button is assigned and is skipped. The pause button counts
            // on release, so one held through the input lock does not close the page. The pause
            // page itself is left out; its resume item closes it.
            const std::uint16_t backButton = GameOptions.buttonCodes[5];
            if ((backButton && (presses & backButton)) || (releases & PAD_PAUSE)) {
                // There was no page left to return to, so the whole menu closes, with changed
                // options saved first.
                if (Back()) {
                    SaveOptionsIfDirty();
                    Close();
                    if (!inGame_) {
                        ResetControllerPad();
                    }
                }
            }
        }
    }
    // Asked again because the input above may have closed the menu and set the game running; the
    // page is then not drawn for this frame.
    if (GameMode == GAME_MODE_PAUSED) {
        DrawPage(camera);
    }
}
