// The launcher's settings: the audio setting, keys read and written through
// the profile functions (a write rebuilds the whole file) on a
// "settings.cfg" written in a private directory for each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "fwsettings.h"
#include "lsprofile.h"
#include "lssettings.h"

namespace {

void EnterPrivateDirectory() {
    static bool entered = false;
    if (entered) {
        return;
    }
    static char name[] = "/tmp/fuzz-launcher-XXXXXX";
    if (mkdtemp(name) == nullptr || chdir(name) != 0) {
        std::perror("fuzz launcher settings: private directory");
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
    const char *path = GetSettingsFilePath();
    std::int32_t eax;
    launcher::SettingsReadAudio(&eax);
    char value[16];
    ProfileReadString(path, "display", "width", "640", value, sizeof value);
    ProfileReadInt(path, "keyboard", "k0", 0);
    ProfileWriteString(path, "display", "width", "800");
    ProfileWriteString(path, "new section", "key", "value");
    ProfileReadString(path, "display", "width", nullptr, value, sizeof value);
    return 0;
}
