/*
 * Runs the save and load screens as one HUD widget that the game's ticks drive. A tick reaches
 * memCard::OnGameEvent, which polls the pad and calls Step; Step walks state_ and, in its save and
 * load states, hands the buttons to SaveScreenStep or LoadScreenStep, which walk SaveFlow.step.
 * These append colour, scale and cursor codes with their texts to text_, and Render draws that
 * buffer and empties it, so a text stays visible only while a tick adds it again. SaveFlow,
 * SaveCurrentName and the save list are shared by both flows, so only one can run at a time.
 */
#include "memcard.h"
#include "menulanguage.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "appshell.h"
#include "batextur.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "levelmanager.h"
#include "menupad.h"
#include "message.h"
#include "pausemenu.h"
#include "savegame.h"
#include "uitexture.h"

// Nonzero from the start; SaveMenuReset clears it when the MEMCARD_ASK_START state is stepped.
std::int32_t MemCardAskOnPause = 1;
// Step writes 300 here on each unfinished tick of a save or load flow, and 2 when the flow ends,
// so that the long lock does not outlast the screen.
std::int32_t MenuInputLockFrames = 0;
// The progress of the flow being run. It lies outside memCard, so SaveMenuStart or SaveMenuReset
// has to put it back to the list step before a flow begins.
SaveFlowState SaveFlow = {};

namespace {

// Constructed during static initialisation, which ties the class name "memCard" to MemCardCreate.
// ApplyCommands reads its packet section under the same name.
const CEntityClassRegistration memCardRegistration("memCard", MemCardCreate);

// The card made last. The constructor sets it and the destructor clears it only if it still points
// to the dying card, so a newer card is not lost when an older one goes.
memCard *instance = nullptr;

// The rows of these language tables run English, French, German, Italian, Spanish, and InLanguage
// picks one, so a new text must keep that order. Accented letters are single Latin-1 bytes written
// as octal escapes, which end after three digits. A hexadecimal escape would not do: in
// "\334BERSCHREIBEN" it would take the following B and E as further digits.
const char *const kTitleSlot[kMenuLanguages] = {
    "CHOOSE A SLOT",
    "CHOISIR UNE FENTE",
    "EINEN PLATZ W\304HLEN",
    "SCEGLI UNO SPAZIO",
    "ELIGE UNA RANURA",
};
const char *const kTitleOverwrite[kMenuLanguages] = {
    "ARE YOU SURE YOU WANT TO\nOVERWRITE THIS SAVE GAME?",
    "VOULEZ-VOUS VRAIMENT ECRASER\nCETTE PARTIE SAUVEGARDEE?",
    "DIESE SPEICHERDATEI\nWIRKLICH \334BERSCHREIBEN?",
    "SEI SICURO DI VOLER SOVRASCRIVERE\nQUESTO SALVATAGGIO?",
    "\277SEGURO QUE DESEAS\nSOBRESCRIBIR ESTA PARTIDA GUARDADA?",
};
const char *const kTitleLeave[kMenuLanguages] = {
    "ARE YOU SURE YOU WANT TO\nCONTINUE WITHOUT SAVING?",
    "VOULEZ-VOUS VRAIMENT CONTINUER\nSANS SAUVEGARDER?",
    "WIRKLICH OHNE SPEICHERN\nFORTFAHREN?",
    "SEI SICURO DI VOLER CONTINUARE\nSENZA SALVARE?",
    "\277SEGURO QUE DESEAS\nCONTINUAR SIN GUARDAR?",
};
const char *const kTitleFailure[kMenuLanguages] = {
    "UNABLE TO SAVE GAME.",
    "SAUVEGARDE DE LA PARTIE IMPOSSIBLE.",
    "SPIEL KANN NICHT GESPEICHERT WERDEN.",
    "UIMPOSSIBILE SALVARE LA PARTITA.",
    "IMPOSIBLE GUARDAR PARTIDA.",
};
const char *const kTitleLoadFailure[kMenuLanguages] = {
    "UNABLE TO LOAD GAME.",
    "CHARGEMENT DE LA PARTIE IMPOSSIBLE.",
    "SPIEL KANN NICHT GELADEN WERDEN.",
    "IMPOSSIBILE CARICARE LA PARTITA.",
    "IMPOSIBLE CARGAR PARTIDA.",
};
const char *const kTitleNoSaves[kMenuLanguages] = {
    "NO SAVED GAMES.",
    "AUCUNE PARTIE SAUVEGARDEE.",
    "KEINE SPIELST\304NDE GESPEICHERT.",
    "NESSUNA PARTITA SALVATA.",
    "NO HAY PARTIDAS GUARDADAS.",
};
// These rows are format strings for Printf: each must keep two %d, first the position counted from
// 1, then the number of entries.
const char *const kSlotCounter[kMenuLanguages] = {
    "GAME %d OF %d",
    "PARTIE %d SUR %d",
    "SPIEL %d VON %d",
    "PARTITA %d DI %d",
    "PARTIDA %d DE %d",
};
const char *const kWarning[kMenuLanguages] = {
    "WARNING",
    "ATTENTION",
    "ACHTUNG",
    "ATTENZIONE",
    "ATENCI\323N",
};
const char *const kWarningText[kMenuLanguages] = {
    "THIS WILL OVERWRITE YOUR\n PREVIOUS SAVE!",
    "CECI VA ECRASER VOS\nPRECEDENTES SAUVEGARDES!",
    "DAMIT WIRD DIE VORIGE\n SPEICHERDATEI \334BERSCHRIEBEN!",
    "COS\314 SOVRASCRIVERAI IL\n SALVATAGGIO PRECEDENTE!",
    "\241AS\315 SE SOBRESCRIBIR\301 TU\n PARTIDA GUARDADA ANTERIOR!",
};
const char *const kNewSlot[kMenuLanguages] = {
    "NEW GAME",
    "NOUVELLE PARTIE",
    "NEUES SPIEL",
    "NUOVA PARTITA",
    "NUEVA PARTIDA",
};
const char *const kNormal[kMenuLanguages] = {
    "DIFFICULTY: NORMAL",
    "DIFFICULTE : NORMALE",
    "SCHWIERIGKEIT: NORMAL",
    "DIFFICOLT\300: NORMALE",
    "DIFICULTAD: NORMAL",
};
const char *const kHard[kMenuLanguages] = {
    "DIFFICULTY: HARD",
    "DIFFICULTE : DIFFICILE",
    "SCHWIERIGKEIT: SCHWER",
    "DIFFICOLT\300: ELEVATA",
    "DIFICULTAD: ALTA",
};
const char *const kTotalTime[kMenuLanguages] = {
    "TOTAL TIME",
    "TEMPS TOTAL",
    "GESAMTZEIT",
    "TEMPO TOTALE",
    "TIEMPO TOTAL",
};
const char *const kSlotHintSave[kMenuLanguages] = {
    "PRESS *D TO SAVE.",
    "APPUYER SUR *D POUR SAUVEGARDER.",
    "SPEICHERN MIT *D.",
    "PREMI *D PER SALVARE.",
    "PULSA *D PARA GUARDAR.",
};
const char *const kSlotHintLeave[kMenuLanguages] = {
    "PRESS *Q TO CONTINUE WITHOUT SAVING.",
    "APPUYER SUR *Q POUR CONTINUER SANS SAUVEGARDER.",
    "OHNE SPEICHERN FORTFAHREN MIT *Q.",
    "PREMI *Q PER CONTINUARE SENZA SALVARE.",
    "PULSA *Q PARA CONTINUAR SIN GUARDAR.",
};
const char *const kLoadHint[kMenuLanguages] = {
    "PRESS *D TO LOAD.",
    "APPUYER SUR *D POUR CHARGER.",
    "LADEN MIT *D.",
    "PREMI *D PER CARICARE.",
    "PULSA *D PARA CARGAR.",
};
const char *const kLoadBackHint[kMenuLanguages] = {
    "PRESS *Q TO GO BACK.",
    "APPUYER SUR *Q POUR REVENIR.",
    "ZUR\334CK MIT *Q.",
    "PREMI *Q PER TORNARE INDIETRO.",
    "PULSA *Q PARA VOLVER.",
};
const char *const kPromptHint[kMenuLanguages] = {
    "PRESS *D TO ACCEPT.",
    "APPUYER SUR *D POUR ACCEPTER.",
    "AKZEPTIEREN MIT *D.",
    "PREMI *D PER ACCETTARE.",
    "PULSA *D PARA ACEPTAR.",
};
const char *const kYes[kMenuLanguages] = {
    "YES",
    "OUI",
    "JA",
    "S\314",
    "S\315",
};
const char *const kNo[kMenuLanguages] = {
    "NO",
    "NON",
    "NEIN",
    "NO",
    "NO",
};

// One text for all languages, printed without a table lookup.
const char *const kPressToContinue = "PRESS *D TO CONTINUE.";

// Colours of the flow's texts.
constexpr std::uint8_t kBlue[3] = {132, 174, 247};
constexpr std::uint8_t kYellow[3] = {251, 251, 1};

// Clamps before the cast, since a float outside 0 to 255 does not convert to a byte in a defined
// way. A fraction of 0.3 gives 76.5, cut to 76.
std::uint8_t AlphaOf(float fraction) {
    const float a = fraction * 255.0f;
    return static_cast<std::uint8_t>(a < 0.0f ? 0.0f : a > 255.0f ? 255.0f : a);
}

void Colour(memCard *card, const std::uint8_t rgb[3], float alphaFraction) {
    card->AddColour(rgb[0], rgb[1], rgb[2], AlphaOf(alphaFraction));
}

// Longer lines are cut to 255 characters before Print adds the cursor code. A save name of 250
// characters in brackets comes to 252, so it still fits.
void Printf(memCard *card, float x, float y, const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    card->Print(x, y, line);
}

// The name with characters outside 32 to 127 shown as '!'.
void Printable(const char *name, char *out, std::size_t outSize, std::size_t limit) {
    std::size_t n = 0;
    // Stops at the name's end, at the limit, or one short of the buffer so that the terminator
    // fits. A name "A", byte 5, "b" comes out as "A!b".
    for (; name[n] && n < limit && n + 1 < outSize; ++n) {
        const unsigned char c = static_cast<unsigned char>(name[n]);
        out[n] = c < 32 || c > 127 ? '!' : static_cast<char>(c);
    }
    out[n] = '\0';
}

// Buttons that are down now and were up on the flow's last tick, so holding one acts once. With
// previous 0x10 and current 0x30 the result is 0x20.
std::uint16_t Pressed(std::uint16_t buttons) {
    return static_cast<std::uint16_t>(buttons & ~SaveFlow.previousButtons);
}

// Goes further than SaveMenuStart: it also forgets the current save's name and clears
// MemCardAskOnPause.
void SaveMenuReset() {
    SaveFlow.step = SAVE_FLOW_LIST;
    SaveFlow.buttons = 0;
    SaveFlow.previousButtons = 0;
    MemCardAskOnPause = 0;
    SaveCurrentName[0] = '\0';
}

// Keeps SaveCurrentName, so that the list step can put the cursor back on the save used last.
void SaveMenuStart() {
    SaveFlow.step = SAVE_FLOW_LIST;
    SaveFlow.buttons = 0;
    SaveFlow.previousButtons = 0;
}

// The first pause: one call to start, the next one done.
bool SaveAskStep(std::uint16_t) {
    // SaveMenuReset left the step at the list, so the first call comes in here and the second
    // passes by. The overwrite step serves only as a mark that the first call has happened; no
    // question is drawn.
    if (SaveFlow.step != SAVE_FLOW_OVERWRITE) {
        SaveFlow.step = SAVE_FLOW_OVERWRITE;
        SaveFlow.answer = SAVE_ANSWER_NO;
        return false;
    }
    SaveFlow.answer = SAVE_ANSWER_YES;
    return true;
}

// The new slot, when there is one, comes after the last save. With 3 saves and canAdd set there
// are 4 entries, and cursor 3, equal to SaveListCount, means the new one.
std::int32_t SlotEntries() { return SaveListCount + (SaveFlow.canAdd ? 1 : 0); }

void SaveSlotDraw(memCard *card, std::int32_t cursor, std::int32_t entries, bool warnOverwrite) {
    // The phase runs from 0 to 1 and wraps by subtraction, which keeps the remainder. The warning
    // below is dimmed while it is above 0.7, the last 30 percent of each round.
    SaveFlow.blinkPhase += 1.5f * FrameTime;
    if (SaveFlow.blinkPhase > 1.0f) {
        SaveFlow.blinkPhase -= 1.0f;
    }
    card->StyleReset();
    card->SetCentre(1);
    card->AddTextScale(1.0f);
    Colour(card, kBlue, 1.0f);
    Printf(card, 0.5f, 0.16f, InLanguage(kSlotCounter), cursor + 1, entries);
    // The new slot has no record in SaveList, so this test must come before the entry is read;
    // that branch draws its caption and returns.
    const bool newSlot = cursor >= SaveListCount;
    if (!newSlot && warnOverwrite) {
        Colour(card, kBlue, SaveFlow.blinkPhase > 0.7f ? 0.3f : 1.0f);
        card->Print(0.5f, 0.23f, InLanguage(kWarning));
        card->Print(0.5f, 0.28f, InLanguage(kWarningText));
    }
    Colour(card, kYellow, 1.0f);
    if (newSlot) {
        card->Print(0.5f, 0.55f, InLanguage(kNewSlot));
        return;
    }
    const SaveGameListEntry &entry = SaveList[cursor];
    // The stored level number is the level's index + 1: the title is that of
    // the level the save was made on.
    if (const char *title = GetLevelTitle(entry.levelNumber - 1)) {
        card->Print(0.5f, 0.45f, title);
    }
    card->Print(0.5f, 0.63f, InLanguage(entry.hardFlag >= 1 ? kHard : kNormal));
    char time[16];
    FormatPlayTime(entry.playTimeMs, time, sizeof time);
    Printf(card, 0.5f, 0.57f, "%s %s", InLanguage(kTotalTime), time);
    card->AddTextScale(0.9f);
    char name[SAVE_GAME_NAME_SIZE];
    // The name comes from the save record, so its unprintable bytes are replaced before they get
    // into text_, where control bytes steer the drawing.
    Printable(entry.name, name, sizeof name, 250);
    Printf(card, 0.5f, 0.51f, "(%s)", name);
    // The 0.9 was for the name alone. Without this the hints printed next would shrink too.
    card->AddTextScale(1.0f);
}

// Moves through the slots; true when a choice was made (answer 1, the
// cursor) or back was pressed (answer 2).
// Loading, the page warns of no overwrite and its hints say load and back.
bool SaveSlotListStep(memCard *card, std::uint16_t buttons, bool loading = false) {
    const std::uint16_t presses = Pressed(buttons);
    const std::int32_t entries = SlotEntries();
    if (presses & MENU_BUTTON_RIGHT) {
        // The cursor wraps at both ends: with 4 entries, right from 3 goes to 0 and left from 0
        // goes to 3.
        SaveFlow.cursor = SaveFlow.cursor + 1 >= entries ? 0 : SaveFlow.cursor + 1;
    }
    if (presses & MENU_BUTTON_LEFT) {
        SaveFlow.cursor = SaveFlow.cursor - 1 < 0 ? entries - 1 : SaveFlow.cursor - 1;
    }
    // Choosing and going back return before the page is drawn, so on that tick the caller's title
    // is the only text added. The caller reads the outcome from SaveFlow.answer and
    // SaveFlow.cursor.
    if (presses & MENU_BUTTON_SELECT) {
        SaveFlow.answer = SAVE_ANSWER_YES;
        return true;
    }
    if (presses & MENU_BUTTON_BACK) {
        SaveFlow.answer = SAVE_ANSWER_BACK;
        return true;
    }
    SaveSlotDraw(card, SaveFlow.cursor, entries, !loading);
    Colour(card, kBlue, 1.0f);
    card->Print(0.5f, 0.85f, InLanguage(loading ? kLoadHint : kSlotHintSave));
    card->Print(0.5f, 0.95f, InLanguage(loading ? kLoadBackHint : kSlotHintLeave));
    return false;
}

// Up means YES, down NO; select confirms.
bool SaveYesNoStep(memCard *card, std::uint16_t buttons) {
    const std::uint16_t presses = Pressed(buttons);
    // Select is tested first and confirms the answer set on earlier ticks; an up or down pressed
    // on the same tick is ignored. The caller sets the answer before the first call, which decides
    // the word lit at the start.
    if (presses & MENU_BUTTON_SELECT) {
        return true;
    }
    if (presses & MENU_BUTTON_UP) {
        SaveFlow.answer = SAVE_ANSWER_YES;
    }
    if (presses & MENU_BUTTON_DOWN) {
        SaveFlow.answer = SAVE_ANSWER_NO;
    }
    card->StyleReset();
    card->AddTextScale(1.0f);
    card->SetCentre(1);
    card->Print(0.5f, 0.85f, InLanguage(kPromptHint));
    // Mode 2 makes Render light YES and 1 makes it light NO. Render clears the mode after drawing,
    // so it is set again on each tick.
    card->SetPrompt(SaveFlow.answer == SAVE_ANSWER_YES ? 2 : 1, 200.0f);
    return false;
}

// The other HUD widgets hidden (the flag false) or back as they were while
// the save screen's panel and texts stand over them: the widgets made
// before the screen would draw on top of it. The scene stays drawn under
// the see-through panel.
void OtherWidgetsShown(bool shown) {
    SendGameEvent(shown ? HudShowEventId() : HudHideEventId(), nullptr);
}

// The load screen's opaque panel stands in for the title: the scene behind
// it is not drawn either while it is up.
void SceneAndWidgetsShown(bool shown) {
    std::uint32_t id = 0;
    SendGameEvent(GameEventIdFromName(&id, shown ? "iMsgScreenEfxRenderOn" : "iMsgScreenEfxRenderOff"), nullptr);
}

// Prints in the style the flow has just set for its title. Only select goes on from here; back
// does nothing.
bool SavePressToContinue(memCard *card, std::uint16_t buttons) {
    card->Print(0.5f, 0.7f, kPressToContinue);
    if (Pressed(buttons) & MENU_BUTTON_SELECT) {
        SaveFlow.answer = SAVE_ANSWER_YES;
        return true;
    }
    return false;
}

// The list, write and done steps get an empty title, which Print skips.
const char *FlowTitle(std::int32_t step) {
    switch (step) {
    case SAVE_FLOW_CHOOSE: return InLanguage(kTitleSlot);
    case SAVE_FLOW_OVERWRITE: return InLanguage(kTitleOverwrite);
    case SAVE_FLOW_LEAVE: return InLanguage(kTitleLeave);
    case SAVE_FLOW_FAILURE: return InLanguage(kTitleFailure);
    default: return "";
    }
}

// One tick of the save flow; true once it is done.
bool SaveScreenStep(memCard *card, std::uint16_t buttons) {
    card->StyleReset();
    card->SetCentre(2);
    card->AddTextScale(1.0f);
    // The title is drawn for the step the tick begins with; a step change made below shows on the
    // next tick.
    card->Print(0.5f, 0.1f, FlowTitle(SaveFlow.step));
    switch (SaveFlow.step) {
    // Takes one tick and ignores the buttons, but they are still stored at the end. A button held
    // while the screen opens is therefore not taken as a press by the slot choice.
    case SAVE_FLOW_LIST: {
        SaveGameListBuild();
        SaveFlow.canAdd = SaveListCount < static_cast<std::int32_t>(SAVE_GAME_MAX_NUMBER);
        const std::int32_t at = SaveGameFindByName(SaveCurrentName);
        // Opens on the save used last, or on the first entry when its name is not in the list.
        SaveFlow.cursor = at < 0 ? 0 : at;
        SaveFlow.step = SAVE_FLOW_CHOOSE;
        break;
    }
    case SAVE_FLOW_CHOOSE:
        if (SaveSlotListStep(card, buttons)) {
            if (SaveFlow.answer == SAVE_ANSWER_BACK) {
                // Leaving starts with YES lit and overwriting with NO, so a second quick select
                // leaves without saving but does not overwrite a save.
                SaveFlow.answer = SAVE_ANSWER_YES;
                SaveFlow.step = SAVE_FLOW_LEAVE;
            } else if (SaveFlow.cursor >= SaveListCount) {
                // Both ways to the write step put the target's name in SaveCurrentName first: a
                // free one here, the chosen slot's name below.
                if (SaveGameFindFreeName(SaveCurrentName, "qg")) {
                    SaveFlow.step = SAVE_FLOW_WRITE;
                } else {
                    SaveFlow.answer = SAVE_ANSWER_YES;
                    SaveFlow.step = SAVE_FLOW_FAILURE;
                }
            } else {
                std::snprintf(SaveCurrentName, sizeof SaveCurrentName, "%s", SaveList[SaveFlow.cursor].name);
                SaveFlow.answer = SAVE_ANSWER_NO;
                SaveFlow.step = SAVE_FLOW_OVERWRITE;
            }
        }
        break;
    case SAVE_FLOW_OVERWRITE:
        if (SaveYesNoStep(card, buttons)) {
            // NO goes back to the slots with the cursor where it was, because only the list step
            // and the failure step set it anew.
            SaveFlow.step = SaveFlow.answer == SAVE_ANSWER_YES ? SAVE_FLOW_WRITE : SAVE_FLOW_CHOOSE;
        }
        break;
    case SAVE_FLOW_WRITE:
        if (SaveGameWriteCurrent()) {
            SaveFlow.step = SAVE_FLOW_DONE;
        } else {
            SaveFlow.answer = SAVE_ANSWER_YES;
            SaveFlow.step = SAVE_FLOW_FAILURE;
        }
        break;
    case SAVE_FLOW_LEAVE:
        if (SaveYesNoStep(card, buttons)) {
            SaveFlow.step = SaveFlow.answer == SAVE_ANSWER_YES ? SAVE_FLOW_DONE : SAVE_FLOW_CHOOSE;
        }
        break;
    case SAVE_FLOW_FAILURE:
        if (SavePressToContinue(card, buttons)) {
            // With at most one save listed the flow ends here; with more, the player may pick
            // another slot, starting from the first.
            if (SaveListCount <= 1) {
                SaveFlow.step = SAVE_FLOW_DONE;
            } else {
                SaveFlow.cursor = 0;
                SaveFlow.step = SAVE_FLOW_CHOOSE;
            }
        }
        break;
    // The done step ends up here, so the flow reports its end one tick after the step was set.
    default:
        return true;
    }
    // Stored only after the step has used the buttons. The select that chose a slot is then an old
    // press on the next tick and cannot also answer the question that follows.
    SaveFlow.previousButtons = buttons;
    return false;
}

// One tick of the load flow; true once it is done: a save was read back and
// its level requested, back was pressed, or there is no save to choose.
// It walks the save flow's steps: the list, the slot choice (no new slot)
// and, when a save cannot be read back, the failure screen, after which the
// choice comes again.
bool LoadScreenStep(memCard *card, std::uint16_t buttons) {
    card->StyleReset();
    card->SetCentre(2);
    card->AddTextScale(1.0f);
    card->Print(0.5f, 0.1f,
                SaveFlow.step == SAVE_FLOW_FAILURE    ? InLanguage(kTitleLoadFailure)
                : SaveFlow.step == SAVE_FLOW_NO_SAVES ? InLanguage(kTitleNoSaves)
                                                      : FlowTitle(SaveFlow.step));
    switch (SaveFlow.step) {
    case SAVE_FLOW_LIST: {
        SaveGameListBuild();
        // Without a new slot the cursor stays below SaveListCount, so it can index SaveList
        // directly in the choice step.
        SaveFlow.canAdd = 0;
        // The choice step needs at least one entry, so an empty list goes to a page of its own.
        if (SaveListCount == 0) {
            SaveFlow.step = SAVE_FLOW_NO_SAVES;
            break;
        }
        const std::int32_t at = SaveGameFindByName(SaveCurrentName);
        SaveFlow.cursor = at < 0 ? 0 : at;
        SaveFlow.step = SAVE_FLOW_CHOOSE;
        break;
    }
    case SAVE_FLOW_CHOOSE:
        if (SaveSlotListStep(card, buttons, true)) {
            if (SaveFlow.answer == SAVE_ANSWER_BACK) {
                return true;
            }
            std::int32_t level = LEVEL_GAME;
            const char *name = SaveList[SaveFlow.cursor].name;
            // The name becomes the current one only after a successful load; a save that fails to
            // load leaves SaveCurrentName as it was.
            if (SaveGameLoad(name, &level)) {
                std::snprintf(SaveCurrentName, sizeof SaveCurrentName, "%s", name);
                if (CLevelManager *levels = GetLevelManager()) {
                    levels->RequestLevel(level);
                }
                return true;
            }
            SaveFlow.step = SAVE_FLOW_FAILURE;
        }
        break;
    case SAVE_FLOW_FAILURE:
        if (SavePressToContinue(card, buttons)) {
            // The list is not built again, so the cursor still stands on the save that failed.
            SaveFlow.step = SAVE_FLOW_CHOOSE;
        }
        break;
    case SAVE_FLOW_NO_SAVES:
        card->Print(0.5f, 0.7f, kPressToContinue);
        if (Pressed(buttons) & (MENU_BUTTON_SELECT | MENU_BUTTON_BACK)) {
            return true;
        }
        break;
    default: return true;
    }
    SaveFlow.previousButtons = buttons;
    return false;
}

} // namespace

// Gives null when memory runs out, as the allocation does not throw.
CCommandHandler *MemCardCreate(const CCommandPacket &packet) { return new (std::nothrow) memCard(packet); }

memCard *MemCardInstance() { return instance; }

void MemCardOpen() {
    if (instance) {
        instance->Activate(MEMCARD_ASK_START);
    }
}

// Does nothing without a card. The pause menu is taken away and the paused tick subscribed here;
// Step's load state undoes both when the flow ends.
void MemCardOpenLoad() {
    if (!instance) {
        return;
    }
    instance->Activate(MEMCARD_LOAD_START);
    PauseMenuDisallow();
    MenuOpenFlagClear();
    instance->SubscribePausedTick();
}

bool MemCardIsActive() { return instance && instance->Active(); }

const char *MemCardText(MemCardTextId id) {
    switch (id) {
    case MEMCARD_TEXT_TITLE_SLOT: return InLanguage(kTitleSlot);
    case MEMCARD_TEXT_TITLE_OVERWRITE: return InLanguage(kTitleOverwrite);
    case MEMCARD_TEXT_TITLE_LEAVE: return InLanguage(kTitleLeave);
    case MEMCARD_TEXT_TITLE_FAILURE: return InLanguage(kTitleFailure);
    case MEMCARD_TEXT_TITLE_LOAD_FAILURE: return InLanguage(kTitleLoadFailure);
    case MEMCARD_TEXT_TITLE_NO_SAVES: return InLanguage(kTitleNoSaves);
    case MEMCARD_TEXT_NEW_SLOT: return InLanguage(kNewSlot);
    case MEMCARD_TEXT_YES: return InLanguage(kYes);
    case MEMCARD_TEXT_NO: return InLanguage(kNo);
    }
    // Reached for an id without a case, so callers get an empty text and not null.
    return "";
}

memCard::memCard(const CCommandPacket &packet) : Hud(packet) {
    padRef_.Register("iMsgPadRawData", nullptr);
    font_ = HudFontTemplate();
    HudFontLoad(&font_);
    buttons_ = LoadUiTexture("pc_butn");
    glow_ = RzNamedTextureLoad("sglowwd", nullptr);
    panel_ = RzNamedTextureLoad("HBarBlkBkg", nullptr);
    renderer_.xScale = 1.0f;
    scale_ = 0.3f;
    // Only looks the id up, for the comparison in OnGameEvent; nothing is subscribed here.
    GameEventIdFromName(&runTickId_, "RunTick");
    instance = this;
}

memCard::~memCard() {
    padRef_.Unregister();
    UnsubscribePausedTick();
    UnsubscribeGameEvent(this, &saveEventId_);
    HudFontRelease(&font_);
    // A texture that was not loaded is null and is skipped.
    for (RzNamedTexture *texture : {buttons_, panel_, glow_}) {
        if (texture) {
            RzNamedTextureRelease(texture);
        }
    }
    if (instance == this) {
        instance = nullptr;
    }
}

// The flag keeps the subscription single: a packet's save flag, StartPlaySave and MemCardOpenLoad
// can each ask for it, and one UnsubscribePausedTick has to end it.
void memCard::SubscribePausedTick() {
    if (!pausedTickSubscribed_) {
        SubscribeGameEventByName(this, &pausedTickId_, "PausedTick");
        pausedTickSubscribed_ = true;
    }
}

void memCard::StartPlaySave() {
    // Not over another screen, nor while play may not pause (the level's
    // opening and end, a dying hero).
    if (active_ || !IsPauseMenuAllowed()) {
        return;
    }
    // Remembered until the fade ends, where it decides between going back to play and ending on
    // black.
    playSave_ = true;
    // The value the fade starts from. It is set again because an earlier fade or load screen
    // leaves the panel at 255.
    panelAlpha_ = 175;
    Activate(MEMCARD_SAVE_START);
    PauseMenuDisallow();
    MenuOpenFlagClear();
    SubscribePausedTick();
    // Comes after the paused tick is subscribed, so that OnGameEvent keeps stepping the screen
    // once play is paused.
    SetPausedMode();
}

void memCard::UnsubscribePausedTick() {
    if (pausedTickSubscribed_) {
        UnsubscribeGameEvent(this, &pausedTickId_);
        pausedTickSubscribed_ = false;
    }
}

// Entries apply in packet order, and several of them set state_, so the last one with a nonzero
// value wins. MEMCARD_ACTIVE followed by MEMCARD_SAVE_FLAG starts a save; the other way round the
// card starts with the ask state. The flags alone do not set active_, without which OnGameEvent
// does not call Step.
void memCard::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader reader(packet, "memCard"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        std::int32_t value = 0;
        entry.GetInt32(&value);
        switch (entry.GetCommand()) {
        case MEMCARD_ACTIVE:
            active_ = value;
            if (value) {
                state_ = MEMCARD_ASK_START;
            }
            break;
        case MEMCARD_LOAD_FLAG:
            loadFlag_ = value;
            if (value) {
                state_ = MEMCARD_LOAD_START;
            }
            break;
        case MEMCARD_SAVE_FLAG:
            saveFlag_ = value;
            if (value) {
                state_ = MEMCARD_SAVE_START;
                SubscribePausedTick();
            }
            break;
        case MEMCARD_LIST_FLAG:
            listFlag_ = value;
            if (value) {
                state_ = MEMCARD_LIST_START;
            }
            break;
        case MEMCARD_SAVE_EVENT: {
            const char *name = entry.GetString();
            ResubscribeGameEventByName(this, &saveEventId_, name);
            break;
        }
        default: break;
        }
    }
    Hud::ApplyCommands(packet);
}

// Leaves textScale_ and the scale code already in the text alone and turns centring off, so the
// flows follow it with AddTextScale and SetCentre.
void memCard::StyleReset() {
    AddColour(kBlue[0], kBlue[1], kBlue[2], 255);
    renderer_.xScale = 1.0f;
    scale_ = 0.3f;
    centring_ = 0;
}

void memCard::AddColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    const std::size_t length = std::strlen(text_);
    // The code takes five bytes and a terminator. When they do not fit, the colour is dropped
    // whole, so that the buffer never ends in half a code.
    if (length + 6 >= MEMCARD_TEXT_SIZE) {
        return;
    }
    char *at = text_ + length;
    at[0] = static_cast<char>(HUD_TEXT_COLOUR);
    at[1] = static_cast<char>(red ? red : 1);
    at[2] = static_cast<char>(green ? green : 1);
    at[3] = static_cast<char>(blue ? blue : 1);
    // A zero alpha byte would end the text here.
    at[4] = static_cast<char>(alpha ? alpha : 1);
    at[5] = '\0';
}

// Scales are relative to scale_: 0.9 with a scale_ of 0.3 gives a textScale_ of 0.27, which Print
// uses to measure the text it centres.
void memCard::AddTextScale(float scale) {
    const std::size_t length = std::strlen(text_);
    if (length + 4 >= MEMCARD_TEXT_SIZE) {
        return;
    }
    textScale_ = scale * scale_;
    // Packs the scale into one byte, 128 times the scale less 1: 1.0 gives -128, whose complement
    // is 127, and 0.9 gives -115.2, cut to -115, so 114. A code of 0 is not written because it
    // would end the text.
    const std::uint8_t code = static_cast<std::uint8_t>(~static_cast<std::int32_t>(-128.0f * scale));
    if (code != 0) {
        text_[length] = static_cast<char>(HUD_TEXT_SCALE);
        text_[length + 1] = static_cast<char>(code);
        text_[length + 2] = '\0';
    }
}

void memCard::Print(float x, float y, const char *text) {
    if (!text || !text[0]) {
        return;
    }
    // Any nonzero centring puts the text around the middle of the screen and ignores the x passed
    // in, unless the text measures 0 wide.
    if (centring_) {
        std::int32_t count = 0;
        const float width = HudRenderer::MeasureText(&count, font_, text, '\n');
        if (width != 0.0f) {
            // Dividing by 1280 takes half the width as a fraction of a 640 wide screen. A width of
            // 400 at scale 0.3 gives 0.5 - 0.09375 = 0.40625, which becomes cursor x 260, that is
            // 60 left of 320.
            x = 0.5f - width * textScale_ * renderer_.xScale / 1280.0f;
            if (x < 0.0f) {
                x = 0.0f;
            }
        }
    }
    char piece[300];
    // Turns fractions into screen units, with y moved down by 20: x 0.5 becomes 320 and y 0.1
    // becomes 56.
    const int n = std::snprintf(piece, sizeof piece, "%c%d %d:%s", HUD_TEXT_CURSOR,
                                static_cast<int>(x * 639.0f + 0.5f), static_cast<int>(y * 359.25f + 20.5f), text);
    const std::size_t length = std::strlen(text_);
    // A piece that was cut, or that does not fit with its terminator, is left out whole; the text
    // before it stays intact.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof piece && length + static_cast<std::size_t>(n) < MEMCARD_TEXT_SIZE) {
        std::memcpy(text_ + length, piece, static_cast<std::size_t>(n) + 1);
    }
}

// One state per tick. The start states prepare and move on, so the flow itself first runs on the
// next tick.
void memCard::Step(std::uint16_t buttons) {
    switch (state_) {
    case MEMCARD_ASK_START:
        SaveMenuReset();
        PauseMenuDisallow();
        MenuOpenFlagClear();
        state_ = MEMCARD_ASK;
        break;
    case MEMCARD_ASK:
        if (SaveAskStep(buttons)) {
            active_ = 0;
            PauseMenuAllow();
            MenuOpenFlagSet();
            SetPausedMode();
            state_ = MEMCARD_IDLE;
        }
        break;
    case MEMCARD_SAVE_START:
        SaveMenuStart();
        OtherWidgetsShown(false);
        state_ = MEMCARD_SAVE;
        break;
    case MEMCARD_SAVE:
        if (SaveScreenStep(this, buttons)) {
            fadeTime_ = 0.0f;
            // Replaces the 300 of the running flow; the fade renews the 2 on each of its ticks.
            MenuInputLockFrames = 2;
            state_ = MEMCARD_FADE;
        } else {
            MenuInputLockFrames = 300;
        }
        break;
    case MEMCARD_LOAD_START:
        // The load screen stands in for the title: its panel hides the
        // scene behind it whole.
        panelAlpha_ = 255;
        // Starts the flow at its list step but keeps the current save's name for the cursor.
        SaveMenuStart();
        SceneAndWidgetsShown(false);
        state_ = MEMCARD_LOAD;
        break;
    case MEMCARD_LOAD:
        if (LoadScreenStep(this, buttons)) {
            SceneAndWidgetsShown(true);
            // From here on OnGameEvent no longer calls Step, and Render draws nothing and drops
            // what is left of the text.
            active_ = 0;
            PauseMenuAllow();
            MenuOpenFlagSet();
            MenuInputLockFrames = 2;
            UnsubscribePausedTick();
            state_ = MEMCARD_IDLE;
        } else {
            MenuInputLockFrames = 300;  // the menu stays hidden under the list
        }
        break;
    case MEMCARD_LIST_START: state_ = MEMCARD_LIST; break;
    case MEMCARD_LIST:
        for (std::int32_t i = 0; i < SaveListCount && SaveList; ++i) {
            char name[256];
            Printable(SaveList[i].name, name, sizeof name, 255);
            // One row per save, a tenth of the screen apart: the first at 0.1, the third at 0.3.
            Print(0.1f, 0.1f * static_cast<float>(i + 1), name);
        }
        break;
    case MEMCARD_FADE:
        if (fadeTime_ < 2.0f) {
            // Rises from 175 by 40 per unit of time: 215 at 1.0 and just under 255 before 2.0. The
            // flow adds no texts now, so the panel fades alone.
            panelAlpha_ = static_cast<std::int32_t>(fadeTime_ * 40.0f + 175.0f);
            fadeTime_ += FrameTime;
            MenuInputLockFrames = 2;
        } else {
            // The steps stop just short of 255; the faded panel ends opaque.
            panelAlpha_ = 255;
            active_ = 0;
            PauseMenuAllow();
            MenuOpenFlagSet();
            UnsubscribePausedTick();
            state_ = MEMCARD_IDLE;
            // The widgets come back as they were before the screen.
            OtherWidgetsShown(true);
            if (playSave_) {
                // Play goes on where the save point stopped it.
                playSave_ = false;
                SetRunningMode();
                // Leaves the switch, so the black background and the scene switch-off below are
                // skipped.
                break;
            }
            // A save the level data asked for ends on black: the scene and
            // the HUD stay off until the screen effects' "on" (the next
            // level's start) brings both back as they were.
            std::uint32_t id = 0;
            SendGameEvent(GameEventIdFromName(&id, "ClearBackgroundBlack"), nullptr);
            SendGameEvent(GameEventIdFromName(&id, "iMsgScreenEfxRenderOff"), nullptr);
        }
        break;
    default: break;
    }
}

void memCard::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // Handled before the active test, because this event is what opens an idle card. It is not
    // passed on to the base class.
    if (id != 0 && id == saveEventId_) {
        StartPlaySave();
        return;
    }
    // Either tick drives the card, so it works both while play runs and while it is paused. An id
    // of 0 counts as no event.
    if (active_ && id != 0 && (id == runTickId_ || (pausedTickSubscribed_ && id == pausedTickId_))) {
        pulsePhase_ += FrameTime;
        if (pulsePhase_ > 2.0f) {
            pulsePhase_ = 0.0f;
        }
        // A triangle wave for the glow behind the lit answer: it climbs to 1 and falls back to 0,
        // so a phase of 1.5 gives 0.5.
        pulse_ = pulsePhase_ < 1.0f ? pulsePhase_ : 2.0f - pulsePhase_;
        pad_.owner[0] = 0;
        pad_.owner[1] = 0;
        // Cleared before the broadcast, so when none is sent, or nobody fills the message in, no
        // button from the last tick remains.
        pad_.buttons = 0;
        if (!IsControllerLostPause() && padRef_.IsRegistered()) {
            BroadcastMessage(padRef_, &pad_);
        }
        const std::uint16_t buttons = MenuPadButtons(pad_);
        presses_ = static_cast<std::uint16_t>(buttons & ~buttonsBefore_);
        buttonsBefore_ = buttons;
        buttonsNow_ = buttons;
        Step(buttons);
    }
    if (id == pausedTickId_ && pausedTickSubscribed_) {
        return;  // the base class knows only the running tick
    }
    Hud::OnGameEvent(eventId, data);
}

void memCard::Render(RzCamera *camera) {
    // Text and prompt are dropped while the card is idle, so nothing old appears when it opens
    // again.
    if (!active_) {
        text_[0] = '\0';
        promptMode_ = 0;
        return;
    }
    if (panel_) {
        const float xScale = renderer_.xScale;
        // Stretches the sprite sideways for the panel only. The old value is put back below
        // because the texts are drawn with the same renderer. The panel goes first so that they
        // lie on top of it.
        renderer_.xScale = 12.0f;
        const HudPosition origin = {0.0f, 0.0f, position_.depth, position_.sentScale};
        renderer_.DrawSprite(camera, panel_, origin, placement_, 15.0f, red_, green_, blue_,
                             static_cast<std::uint8_t>(panelAlpha_ > 255 ? 255 : panelAlpha_), sourceBlend_,
                             destinationBlend_);
        renderer_.xScale = xScale;
    }
    const HudPosition pen = {pen_.x, pen_.y, pen_.depth, pen_.scale};
    renderer_.DrawText(font_, buttons_, text_, camera, pen, textPlacement_, scale_, red_, green_, blue_, alpha_, 5, 6,
                       0xFFFFFFFFu);
    // Emptied after drawing, since Print and the style codes only append: the next tick starts a
    // new page.
    text_[0] = '\0';
    textScale_ = scale_;
    if (promptMode_) {
        const float scale = 1.4f * scale_;
        const char *words[2] = {MemCardText(MEMCARD_TEXT_YES), MemCardText(MEMCARD_TEXT_NO)};
        for (int i = 0; i < 2; ++i) {
            // True for YES with mode 2 and for NO with any other mode, so exactly one of the two
            // words is lit.
            const bool lit = (i == 0) == (promptMode_ == 2);
            std::int32_t count = 0;
            const float width = HudRenderer::MeasureText(&count, font_, words[i], '\n') * scale * renderer_.xScale;
            // Centres the word on x 320 and puts NO two line heights below YES. With a scale_ of
            // 0.3 the words are drawn at 0.42, so a line height of 20 would set them 16.8 apart.
            const HudPosition at = {320.0f - width / 2.0f, promptY_ + 2.0f * i * font_.lineHeight * scale,
                                    position_.depth, position_.sentScale};
            // The word not chosen keeps 30 percent of the alpha: 255 becomes 76.
            const std::uint8_t alpha = lit ? alpha_ : static_cast<std::uint8_t>(alpha_ * 0.3f);
            if (lit && glow_) {
                renderer_.DrawTextPanel(camera, font_, glow_, words[i], at, placement_, scale, red_, green_, blue_,
                                        pulse_, 1.0f);
            }
            renderer_.DrawText(font_, buttons_, words[i], camera, at, placement_, scale, red_, green_, blue_, alpha,
                               5, 6, 0xFFFFFFFFu);
        }
        promptMode_ = 0;
    }
}
