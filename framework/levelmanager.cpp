/*
 * Runs the level sequence from requests. RequestLevel and RequestPart just note what is wanted;
 * Update later turns it into a LoadLevel call. The logo cases play whole levels inside that call
 * and then request their successor, while other levels are read as a base file followed by a
 * numbered part file. UnloadLevel tears the old level down and frees its resources, except those
 * LoadPermanentData has locked. During a general load the stream reader calls
 * LoadingScreenProgress, which redraws from the manager's loading fields.
 */
#include "levelmanager.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "appshell.h"
#include "bacamera.h"
#include "batextur.h"
#include "commandhandler.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gamesystem.h"
#include "levelstreamhandler.h"
#include "leveltexturedictionaries.h"
#include "message.h"
#include "resourcelist.h"
#include "streamchunkhandler.h"
#include "uitexture.h"

namespace {

// Indexed by the level constants, so the order must follow them. A name may recur: LOGO stands at
// 0 and at 6.
const char *const kLevelNames[LEVEL_COUNT] = {
    "LOGO", "LOGO1", "RZLOGO", "RZLOGO1", "SHELL", "DESERT\\DESERT2", "LOGO",
};

// The position here is also the bit number in permanentFilesRead_: the first file is bit 0, the
// third bit 2 (value 4). Reordering the names changes what a set bit means.
const char *const kPermanentFiles[3] = {"PERMDATA.DAT", "PERMDAT2.DAT", "PERMDAT3.DAT"};

// Texts of the level titles in the five languages (Windows-1252); the
// quotation marks belong to them.
const char *const kTitles[2][5] = {
    {"\"What's In The Box?\"", "\"Contenu de la bo\xEE" "te\"", "\"Was ist in der Kiste?\"",
     "\"Cosa c'\xE8 nella scatola?\"", "\"\xBFQu\xE9 hay en la caja?\""},
    {"\"Something You Should Know\"", "\"Une chose importante \xE0 savoir\"", "\"Etwas, das Sie wissen sollten\"",
     "\"Qualcosa che dovresti sapere\"", "\"Algo que deber\xED" "as saber\""},
};

const std::uint32_t kDotIntervalMs = 500;
const char *const kLoadingTexts[] = {"Loading", "Chargement", "Laden", "Caricamento", "Cargando"};

CLevelManager *manager = nullptr;

// "LEVELS\" + name + suffix into buffer; false when it does not fit.
bool LevelPath(char *buffer, std::size_t capacity, const char *name, const char *suffix) {
    const int n = std::snprintf(buffer, capacity, "LEVELS\\%s%s", name, suffix);
    // snprintf returns the length the whole text needs, so a result equal to the capacity is
    // already cut short: a buffer of 256 takes 255 characters.
    return n > 0 && static_cast<std::size_t>(n) < capacity;
}

// Shows a sponsor picture in the HUD's picture slot.
void ShowPicture(const char *name) {
    // The slot holds a reference of its own, released before it is overwritten. A failed load
    // leaves the slot null and the sequence goes on without a picture.
    if (LevelPicture) {
        RzNamedTextureRelease(LevelPicture);
    }
    LevelPicture = LoadUiTexture(name);
    if (!LevelPicture) {
        LogPrintf(LOG_WARNING, "level manager: no picture \"%s\"", name);
    }
}

// The loading screen's font textures that are not loaded yet: the letters
// and the punctuation from the texture dictionaries, the accented letters
// from the interface pictures.
void LoadMissingFonts(RzNamedTexture *fonts[LOADING_TEXT_FONTS]) {
    static const char *const names[LOADING_TEXT_FONTS] = {"falpha", "fpunc", "pc_euro"};
    for (std::size_t i = 0; i < LOADING_TEXT_FONTS; ++i) {
        // A font that failed to load is tried again at the next call, so one that becomes
        // available while level files are read is picked up then.
        if (!fonts[i]) {
            fonts[i] = i == 2 ? LoadUiTexture(names[i]) : RzNamedTextureLoad(names[i], nullptr);
        }
    }
}

void ReleasePicture() {
    if (LevelPicture) {
        RzNamedTextureRelease(LevelPicture);
        // ShowPicture releases whatever the slot holds, so a pointer left here would be released
        // twice.
        LevelPicture = nullptr;
    }
}

} // namespace

RzNamedTexture *LevelPicture = nullptr;

CLevelManager *GetLevelManager() {
    if (!manager) {
        // When memory runs out the result is null, and the next call tries again.
        manager = new (std::nothrow) CLevelManager();
    }
    return manager;
}

CLevelManager *FindLevelManager() { return manager; }

void DeleteLevelManager() {
    // The destructor may unload a level. The pointer is cleared after it, so code called during
    // that unload still finds the manager.
    delete manager;
    manager = nullptr;
}

const char *GetLevelName(std::int32_t index) {
    return index >= 0 && index < LEVEL_COUNT ? kLevelNames[index] : nullptr;
}

const char *GetLevelTitle(std::int32_t index) {
    if (index != LEVEL_GAME && index != LEVEL_DEMO_END) {
        return nullptr;
    }
    const std::int32_t language = LanguageIndex >= 0 && LanguageIndex < 5 ? LanguageIndex : 0;
    // LEVEL_GAME takes row 0 and LEVEL_DEMO_END row 1, so the two constants must stay adjacent. A
    // language outside 0 to 4 falls back to column 0.
    return kTitles[index - LEVEL_GAME][language];
}

std::int32_t GetCurrentLevelIndex() { return manager ? manager->CurrentLevel() : LEVEL_NONE; }

CLevelManager::CLevelManager() {
    msgUnloadingLevel_.Register("Unloading Level", nullptr);
    GameEventIdFromName(&getTextInfoId_, "iMsgGetTextInfo");
    GameEventIdFromName(&showLoadingScreenId_, "iMsgShowLoadingScreen");
    LoadMissingFonts(loadingFonts_);
}

CLevelManager::~CLevelManager() {
    // UnloadLevel broadcasts msgUnloadingLevel_, so it has to run before the message is
    // unregistered. The permanent data goes afterwards and so outlives the level's entities.
    if (loaded_) {
        UnloadLevel(0);
    }
    msgUnloadingLevel_.Unregister();
    ReleasePermanentData();
    for (RzNamedTexture *&font : loadingFonts_) {
        if (font) {
            RzNamedTextureRelease(font);
            font = nullptr;
        }
    }
    DeleteLevelTextureDictionaries();
}

bool CLevelManager::RequestLevel(std::int32_t index) {
    if (index < 0 || index >= LEVEL_COUNT) {
        return false;
    }
    loadRequest_ = 1;
    partFailureLogged_ = 0;
    // Changes at once, before anything is loaded, so GetCurrentLevelIndex already reports the
    // requested level. A later request simply replaces this one.
    currentLevel_ = index;
    const bool gameplay = IsGameplayLevel();
    if (gameplay) {
        loadingCountdown_ = 3;
    }
    return gameplay;
}

void CLevelManager::RequestPart(std::int32_t part) {
    // The number outlasts the request: a later full load also takes its part file from it.
    partNumber_ = part;
    partRequest_ = 1;
}

bool CLevelManager::IsGameplayLevel() const {
    // A negative index, meaning no level yet, counts as gameplay. From 0 to LEVEL_DEMO_END only
    // LEVEL_GAME does.
    return currentLevel_ < 0 || currentLevel_ == LEVEL_GAME || currentLevel_ > LEVEL_DEMO_END;
}

std::int32_t CLevelManager::Update() {
    // Holds the load back so that the loading-screen event goes out first. After a request for
    // LEVEL_GAME the countdown is 3: three calls send the event and return 0, and the fourth
    // loads. The shell does not wait.
    if (loadingCountdown_ > 0 && currentLevel_ != LEVEL_SHELL) {
        SendGameEvent(&showLoadingScreenId_, nullptr);
        loadingCountdown_ -= 1;
        loadingActive_ = 1;
        return 0;
    }
    if (loadingActive_) {
        ShowLoadingScreen();
    }
    std::int32_t result;
    // A part request is looked at before a level request. On LoadLevel's general path it skips the
    // base file and reads the part file alone.
    if (partRequest_) {
        result = LoadLevel(currentLevel_, partRequest_, 0);
    } else if (loadRequest_) {
        result = LoadLevel(currentLevel_, 0, 1);
    } else {
        return 0;
    }
    loadingActive_ = 0;
    return result;
}

bool CLevelManager::ReadLevelFile(const char *fileName, bool withCallback) {
    // The lambda captures nothing, so it converts to a plain function pointer; it also drops the
    // integer result that the reader's callback type has no place for. The manager travels as the
    // state.
    void (*callback)(void *) = [](void *state) { LoadingScreenProgress(state); };
    return ReadStreamFile(fileName, withCallback ? callback : nullptr, this);
}

// Both read results are ignored and the level counts as loaded regardless, so a missing logo file
// cannot stall the sequence.
void CLevelManager::LoadLevelFiles(std::int32_t index) {
    const char *name = GetLevelName(index);
    char path[256];
    if (name) {
        if (LevelPath(path, sizeof path, name, ".dat")) {
            ReadLevelFile(path, false);
        }
        if (LevelPath(path, sizeof path, name, ".0")) {
            ReadLevelFile(path, false);
        }
    }
    loadRequest_ = 0;
    loaded_ = 1;
}

void CLevelManager::ShowLevel(std::int32_t index) {
    LoadLevelFiles(index);
    // Blocks for 125 sixtieths of a second, about 2083 ms, while frames run.
    RunFramesFor(125);
    UnloadLevel(0);
}

std::int32_t CLevelManager::LoadLevel(std::int32_t index, std::int32_t partRequest, std::int32_t fullLoad) {
    // Both requests are dropped, or Update would come back with the same bad index.
    if (index < 0 || index >= LEVEL_COUNT) {
        loadRequest_ = 0;
        partRequest_ = 0;
        return loaded_;
    }
    switch (index) {
    case LEVEL_LOGO:
        ShowLevel(LEVEL_LOGO);
        // Has to follow ShowLevel, which clears loadRequest_ on its way; made earlier, the request
        // would be lost and the chain would end here. The other logo cases keep the same order.
        RequestLevel(LEVEL_LOGOS);
        return loaded_;
    case LEVEL_LOGOS:
        // The value 0 leaves permanentDataLoaded_ unset, so the third file is still accepted
        // later. That one passes 1, which turns away further permanent loads.
        if (!permanentDataLoaded_) {
            LoadPermanentData(kPermanentFiles[0], 0);
            LoadPermanentData(kPermanentFiles[1], 0);
        }
        ShowLevel(LEVEL_LOGOS);
        ShowPicture("ovr.png");
        ShowLevel(LEVEL_ENGINE_LOGO);
        ShowLevel(LEVEL_ENGINE_LOGO_END);
        ReleasePicture();
        ShowPicture("corvane.png");
        ShowLevel(LEVEL_ENGINE_LOGO);
        ShowLevel(LEVEL_ENGINE_LOGO_END);
        ReleasePicture();
        ShowLevel(LEVEL_ENGINE_LOGO);
        RequestLevel(LEVEL_ENGINE_LOGO_END);
        return loaded_;
    case LEVEL_ENGINE_LOGO_END:
        if (!permanentDataLoaded_) {
            LoadPermanentData(kPermanentFiles[2], 1);
        }
        ShowLevel(LEVEL_ENGINE_LOGO_END);
        // Returns at once when the read before the logo succeeded; after a failure it is a second
        // try.
        LoadPermanentData(kPermanentFiles[2], 1);
        RequestLevel(LEVEL_SHELL);
        return loaded_;
    case LEVEL_DEMO_END:
        UnloadLevel(0);
        ShowPicture("demoend.png");
        LoadLevelFiles(LEVEL_ENGINE_LOGO);
        // Up to ten seconds (600 / 60) with the picture, then the application is asked to close.
        RunFramesFor(600);
        ReleasePicture();
        UnloadLevel(0);
        loadRequest_ = 0;
        AppCloseRequested = 1;
        return loaded_;
    default:
        break;
    }
    // The old level goes before anything is read, since its teardown frees unlocked resources and
    // would take the new level's with it.
    if (loaded_) {
        UnloadLevel(0);
        loaded_ = 0;
    }
    char path[256];
    if (fullLoad) {
        RunGameHook(GAME_HOOK_LEVEL_LOAD);
        bool read = false;
        // Falls forward through the table until a base file reads: if index 5 fails, 6 is tried.
        // currentLevel_ moves along so that the part file below comes from the same level.
        for (std::int32_t i = index; i < LEVEL_COUNT && !read; ++i) {
            currentLevel_ = i;
            read = LevelPath(path, sizeof path, kLevelNames[i], ".dat") && ReadLevelFile(path, true);
            if (!read) {
                LogPrintf(LOG_INFO, "level manager: level file \"%s\" did not read", path);
            }
        }
        if (!read) {
            // No base file of the table reads: nothing to load, the request
            // is dropped instead of being retried on every pass.
            LogPrintf(LOG_ERROR, "level manager: no level from %d on could be read", static_cast<int>(index));
            // The loop left the last index of the table here, so the requested one is put back.
            currentLevel_ = index;
            loadRequest_ = 0;
            return loaded_;
        }
    } else {
        // A part request is used up before its file is read, whereas loadRequest_ is cleared only
        // after the part file has been read.
        partRequest = 0;
        partRequest_ = 0;
    }
    char suffix[16];
    // With currentLevel_ 5 and partNumber_ 3 the path becomes LEVELS\DESERT\DESERT2.3.
    std::snprintf(suffix, sizeof suffix, ".%d", static_cast<int>(partNumber_));
    // When the part file cannot be read the level stays unloaded and the
    // request stays pending (said once per request).
    if (!LevelPath(path, sizeof path, kLevelNames[currentLevel_], suffix) || !ReadLevelFile(path, true)) {
        if (!partFailureLogged_) {
            LogPrintf(LOG_WARNING, "level manager: part file \"%s\" did not read: the level is not loaded", path);
            partFailureLogged_ = 1;
        }
        return loaded_;
    }
    (void)partRequest;
    loadRequest_ = 0;
    loaded_ = 1;
    return 1;
}

// The broadcast and the hook go out while the entities still exist, so receivers can let go of
// them. Handlers and entities are deleted next, and resources are freed after the entities that
// may use them. LevelTeardown stays set throughout, so code run by the deletions can tell a
// teardown from a single removal.
void CLevelManager::UnloadLevel(std::int32_t keepResources) {
    unloading_ = 1;
    LevelTeardown = 1;
    freeResources_ = keepResources ? 0 : 1;
    BroadcastIfRegistered(msgUnloadingLevel_, nullptr);
    RunGameHook(GAME_HOOK_LEVEL_UNLOADING);
    DeleteHandlersOfMessage(MsgFindEventHandler);
    DeleteAllEntities();
    if (freeResources_) {
        FreeUnlockedResources();
    }
    OnLevelUnload();
    loaded_ = 0;
    unloading_ = 0;
    freeResources_ = 0;
    LevelTeardown = 0;
}

bool CLevelManager::LoadPermanentData(const char *file, std::int32_t value) {
    if (permanentDataLoaded_ || !file) {
        return false;
    }
    // A name outside the table keeps -1: its file is read and locked but not remembered, so a
    // second call can read it again.
    std::int32_t which = -1;
    for (std::int32_t i = 0; i < 3; ++i) {
        if (std::strcmp(file, kPermanentFiles[i]) == 0) {
            which = i;
        }
    }
    if (which >= 0 && (permanentFilesRead_ & (1u << which))) {
        return false;  // read before: its resources are loaded and locked
    }
    char path[256];
    if (!LevelPath(path, sizeof path, file, "")) {
        return false;
    }
    // Marks where the additions end. If the list is A, B and the file adds C and then D, it
    // becomes D, C, A, B; the loop locks D and C and stops at A.
    CResourceEntry *oldHead = FirstResource();
    if (!ReadStreamFile(path, nullptr, nullptr)) {
        LogPrintf(LOG_WARNING, "level manager: permanent data \"%s\" did not read", path);
        return false;
    }
    // Lock exactly what the file added (new entries stand at the head).
    for (CResourceEntry *e = FirstResource(); e && e != oldHead; e = e->next) {
        LockResourceEntry(e);
    }
    if (which >= 0) {
        permanentFilesRead_ |= 1u << which;
    }
    permanentDataLoaded_ = value;
    return true;
}

void CLevelManager::ReleasePermanentData() {
    // Covers the whole list and not just the entries locked by LoadPermanentData. Unlocking comes
    // first because the freeing passes over locked entries; clearing both fields lets the files be
    // read again.
    for (CResourceEntry *e = FirstResource(); e; e = e->next) {
        UnlockResourceEntry(e);
    }
    FreeUnlockedResources();
    permanentDataLoaded_ = 0;
    permanentFilesRead_ = 0;
}

void CLevelManager::ShowLoadingScreen() {
    loadingDots_ = 0;
    // The first four bytes serve as the answer: zeroed before the event, they stay zero if no
    // receiver fills the block. loadingActive_ then becomes 0 and LoadingScreenProgress draws
    // nothing during the load.
    std::memset(textBlock_, 0, 4);
    SendGameEvent(&getTextInfoId_, textBlock_);
    loadingLastDrawMs_ = TickClock();
    std::uint32_t ready;
    std::memcpy(&ready, textBlock_, sizeof ready);
    loadingActive_ = ready ? 1 : 0;
}

void RunFramesFor(std::int32_t n) {
    const std::uint32_t start = TickClock();
    // n counts sixtieths of a second of clock time and not frames drawn, so a slow machine shows
    // fewer frames in the same time. A negative n gives a span of 0.
    const std::uint32_t span = static_cast<std::uint32_t>(n > 0 ? n : 0) * 1000u / 60u;
    while (TickClock() - start < span) {
        // Ends the wait early, however much of the span is left.
        if (!AppPumpMessages()) {
            break;
        }
        FramesSinceLevelLoad += 1;
        RunFrame();
    }
}

std::int32_t LoadingScreenProgress(void *state) {
    CLevelManager *m = static_cast<CLevelManager *>(state);
    if (!m || !MainCamera || !m->loadingActive_) {
        return 0;
    }
    LoadMissingFonts(m->loadingFonts_);
    const std::uint32_t now = TickClock();
    // The reader may call far more often than the screen needs, so a redraw waits until 500 ms
    // have passed since the last.
    if (now - m->loadingLastDrawMs_ < kDotIntervalMs) {
        return 1;
    }
    // Cycles through 0, 1, 2, 3. ShowLoadingScreen starts it at 0, so the first text drawn has one
    // dot.
    m->loadingDots_ = (m->loadingDots_ + 1) % 4;
    m->loadingLastDrawMs_ = now;
    const RzRGBA black = {0, 0, 0, 255};
    RzCameraClearBuffers(MainCamera, &black, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH | RZ_CAMERA_CLEAR_STENCIL);
    if (RzCameraStartRender(MainCamera)) {
        char text[32];
        LoadingScreenText(LanguageIndex, m->loadingDots_, text, sizeof text);
        LoadingTextDraw draw = {m->textBlock_, text, m->loadingFonts_};
        RunGameHook(GAME_HOOK_LOADING_TEXT, &draw);
        RzCameraFinishRender(MainCamera);
    }
    if (MainWindow) {
        RzCameraPresent(MainCamera, MainWindow, 1);
    }
    return 1;
}

void LoadingScreenText(std::int32_t language, std::int32_t dots, char *out, std::size_t outSize) {
    const char *text = language >= 0 && language < 5 ? kLoadingTexts[language] : kLoadingTexts[0];
    // The precision of %.*s sets how many dots are copied: 2 gives "Loading..". A negative
    // precision would count as none given and print all three, hence the lower clamp.
    dots = dots < 0 ? 0 : (dots > 3 ? 3 : dots);
    std::snprintf(out, outSize, "%s%.*s", text, static_cast<int>(dots), "...");
}
