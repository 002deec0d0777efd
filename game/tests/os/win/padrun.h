// The running-game tests' scripted pad: each test runs in a folder of its
// own, so the settings file that binds the scripted pad and the pad script
// stay out of the other tests' way.
#ifndef PADRUN_H
#define PADRUN_H

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "levelmanager.h"
#include "padinput.h"
#include "plinputmanager.h"
#include "plscriptedpad.h"

namespace fwtest {

// Writes the text to a new file at path; false when any step fails.
inline bool WriteText(const std::string &path, const char *text) {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = std::fputs(text, file) >= 0;
    return std::fclose(file) == 0 && written;
}

// The script's path: the input manager keeps the pointer it is given, so
// the text lives here until the next run.
inline std::string &ScriptedPadPath() {
    static std::string path;
    return path;
}

// Makes the folder (below the working one) the working folder, binds the
// scripted pad there and switches on the script; false when a step fails.
// EndScriptedPad undoes it.
inline bool UseScriptedPad(const char *folderName, const char *script) {
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof base, base);
    const std::string folder = std::string(base) + "\\" + folderName;
    std::filesystem::create_directories(folder);
    if (!SetCurrentDirectoryA(folder.c_str()) ||
        !WriteText(folder + "\\settings.cfg", "[joystick]\r\nguid=" PL_SCRIPTED_PAD_GUID_TEXT "\r\n")) {
        return false;
    }
    std::string &path = ScriptedPadPath();
    path = folder + "\\pad.txt";
    if (!WriteText(path, script)) {
        return false;
    }
    plInputManager::setPadScript(path.c_str());
    return true;
}

// The whole text of a pad script ("" when it cannot be read).
inline std::string ReadPadScript(const char *path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tick at which the script's step that starts with the comment marker
// "# @name" begins: the ticks of the steps before it added up; -1 when
// there is none. The marker must open its line, as scripts/play.sh reads
// it, so a marker a reflowed comment swallowed is missed here as well.
inline int PadStepTick(const std::string &script, const char *name) {
    std::istringstream lines(script);
    std::string line;
    int tick = 0;
    const std::string marker = std::string("# @") + name;
    while (std::getline(lines, line)) {
        if (line.compare(0, marker.size(), marker) == 0) {
            return tick;
        }
        int ticks = 0;
        if (std::sscanf(line.c_str(), "%d", &ticks) == 1 && line[0] != '#') {
            tick += ticks;
        }
    }
    return -1;
}

// The script tick the game's scripted pad stands at (17 ms of game time
// each since its first update); -1 before that, or with no scripted pad
// bound.
inline long long ScriptTick() {
    const PadRawRecord *raw = GetPadRawRecord(0);
    if (!raw || !raw->controller || !plGuidEqual(raw->controller->getProductGuid(), plScriptedPadGuid)) {
        return -1;
    }
    return static_cast<const plScriptedPadDevice *>(raw->controller)->scriptTick();
}

// The level loaded now, LEVEL_NONE while none is (between a level's unload
// and the next one's load).
inline std::int32_t LoadedLevel() {
    CLevelManager *levels = GetLevelManager();
    return levels && levels->IsLoaded() ? levels->CurrentLevel() : LEVEL_NONE;
}

// The scripted pad off and the working folder back to the one above.
inline void EndScriptedPad() {
    plInputManager::setPadScript(nullptr);
    SetCurrentDirectoryA("..");
}

} // namespace fwtest

#endif
