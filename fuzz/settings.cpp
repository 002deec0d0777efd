// The game's reader of "settings.cfg": display, language, bindings, strings
// and GUIDs, from a file written in a private directory for each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "fwsettings.h"

namespace {

// Moves into a new directory of its own once, so "settings.cfg" names a file
// no one else uses.
void EnterPrivateDirectory() {
    static bool entered = false;
    if (entered) {
        return;
    }
    static char name[] = "/tmp/fuzz-settings-XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0) {
        std::perror("fuzz settings: private directory");
        std::abort();
    }
    entered = true;
    // The directory goes when the run ends.
    std::atexit([] {
        std::remove("settings.cfg");
        std::remove("settings.cfg.tmp");
        if (chdir("/") == 0) {
            rmdir(name);
        }
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    EnterPrivateDirectory();
    std::FILE *file = std::fopen("settings.cfg", "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::abort();
    }
    DisplaySettings display;
    ReadDisplaySettings(&display);
    std::int32_t language;
    ReadLanguageSetting(&language);
    std::int32_t bindings[BINDING_TABLE_SIZE];
    ReadInputBindings(bindings);
    SelectSettingsSection("display");
    char text[8];
    ReadSettingsString("width", text, sizeof text);
    SettingsGuid guid;
    ReadSettingsGuid("width", &guid);
    return 0;
}
