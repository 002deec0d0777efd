// The level manager: the table of seven levels, the boot sequence of logos
// and sponsor pictures, the permanent-data files (read once, their resources
// locked), the loading screen of gameplay levels, level unloads and the demo
// end, after which it asks the shell to close.
#ifndef LEVELMANAGER_H
#define LEVELMANAGER_H

#include <cstddef>
#include <cstdint>

#include "gamesystem.h"
#include "messageref.h"

struct RzNamedTexture;

// The picture shown over a logo level: a sponsor picture or the demo's
// closing picture, which the level manager loads and releases here and the
// HUD's logo widget draws; null when there is none.
extern RzNamedTexture *LevelPicture;

enum : std::int32_t {
    LEVEL_COUNT = 7,   // indexes 0 to 6
    LEVEL_NONE = 7,    // the current level before the first request
    LEVEL_LOGO = 0,             // "LOGO": the first logo, shown for one pass
    LEVEL_LOGOS = 1,            // "LOGO1": the logos and the sponsor pictures
    LEVEL_ENGINE_LOGO = 2,      // "RZLOGO"
    LEVEL_ENGINE_LOGO_END = 3,  // "RZLOGO1": the last permanent data, then the shell
    LEVEL_SHELL = 4,
    LEVEL_GAME = 5,
    LEVEL_DEMO_END = 6,
};

class CLevelManager {
public:
    CLevelManager();
    CLevelManager(const CLevelManager &) = delete;
    CLevelManager &operator=(const CLevelManager &) = delete;
    // Unloads the level, releases the permanent data and the level's texture
    // dictionaries.
    virtual ~CLevelManager();

    // Asks for a level at the next update (gameplay levels after three
    // loading-screen passes). Indexes outside 0-6 are refused (false, nothing
    // changes); otherwise answers whether the level is a gameplay level.
    bool RequestLevel(std::int32_t index);
    // Asks for the part file of the current level alone at the next update.
    void RequestPart(std::int32_t part);
    // Whether the current level is a gameplay level (not 0 to 4 or 6).
    bool IsGameplayLevel() const;
    // Once per idle pass: nonzero when a level was loaded in this call.
    std::int32_t Update();
    // Loads the level (Update calls it): the loaded flag.
    std::int32_t LoadLevel(std::int32_t index, std::int32_t partRequest, std::int32_t fullLoad);
    // Reads a front-end level's ".dat" file and its part 0.
    void LoadLevelFiles(std::int32_t index);
    // Deletes every handler and entity, frees unlocked resources (unless
    // keepResources) and runs the level-unload hook.
    void UnloadLevel(std::int32_t keepResources);
    // Reads "LEVELS\" + file once and locks what it added; false when the
    // permanent data is complete, the file was read before or does not read.
    bool LoadPermanentData(const char *file, std::int32_t value);
    // Unlocks and frees every locked resource.
    void ReleasePermanentData();
    // Asks the HUD for its text style; the loading screen stays off when
    // nobody answers.
    void ShowLoadingScreen();

    std::int32_t CurrentLevel() const { return currentLevel_; }
    std::int32_t PartNumber() const { return partNumber_; }
    void SetPartNumber(std::int32_t part) { partNumber_ = part; }
    bool IsLoaded() const { return loaded_ != 0; }
    bool PermanentDataLoaded() const { return permanentDataLoaded_ != 0; }
    bool LoadingScreenActive() const { return loadingActive_ != 0; }
    std::int32_t LoadingDots() const { return loadingDots_; }

private:
    friend std::int32_t LoadingScreenProgress(void *state);

    // Shows a front-end level for 125 frames' time and unloads it.
    void ShowLevel(std::int32_t index);
    // Reads one level file with the loading-screen callback.
    bool ReadLevelFile(const char *fileName, bool withCallback);

    std::int32_t currentLevel_ = LEVEL_NONE;
    std::int32_t partNumber_ = 0;
    std::int32_t permanentDataLoaded_ = 0;
    std::int32_t loaded_ = 0;
    std::int32_t partRequest_ = 0;
    std::int32_t loadRequest_ = 0;
    std::int32_t partFailureLogged_ = 0;  // the missing part of this request was logged
    std::int32_t unloading_ = 0;
    std::int32_t freeResources_ = 0;
    std::int32_t loadingCountdown_ = 0;
    std::uint32_t getTextInfoId_ = 0;
    std::uint32_t showLoadingScreenId_ = 0;
    std::uint32_t permanentFilesRead_ = 0;  // bit per permanent-data file that read
    std::int32_t loadingActive_ = 0;
    std::int32_t loadingDots_ = 0;
    std::uint32_t loadingLastDrawMs_ = 0;
    // The HUD's text style, ready flag first, and the fonts it is drawn in.
    alignas(8) std::uint8_t textBlock_[LOADING_TEXT_BLOCK_SIZE] = {};
    RzNamedTexture *loadingFonts_[LOADING_TEXT_FONTS] = {};
    CMessageRef msgUnloadingLevel_;
};

// The one manager, made on first use; null when memory ran out.
CLevelManager *GetLevelManager();
// The manager when one was made, else null (never makes one).
CLevelManager *FindLevelManager();
// Deletes the manager (program end).
void DeleteLevelManager();
// Runs frames for n/60 seconds of the tick clock (integer milliseconds),
// handling window messages; ends early when the window closes.
void RunFramesFor(std::int32_t n);
// Per-chunk callback of level loading: at most every 500 ms advances the
// loading dots, clears the main camera to black, draws the loading text with
// the HUD's text block and presents. 0 when the loading screen is off.
std::int32_t LoadingScreenProgress(void *state);
// Title of level 5 or 6 in the current language; null for other indexes.
const char *GetLevelTitle(std::int32_t index);
// The loading screen's text in a language (LanguageIndex: "Loading",
// "Chargement", "Laden", "Caricamento", "Cargando"; another index gives the
// English one) followed by one "." per dot, into out (at least 16 bytes).
void LoadingScreenText(std::int32_t language, std::int32_t dots, char *out, std::size_t outSize);
// The index of the level being played (or asked for and loading); LEVEL_NONE
// before the first request or without a manager.
std::int32_t GetCurrentLevelIndex();
// Base file name of a level ("LEVELS\" + name + ".dat"); null outside 0-6.
const char *GetLevelName(std::int32_t index);

#endif
