// The launcher's settings: the audio setting, keys read and written through
// the profile functions (a write rebuilds the whole file) on a
// "settings.cfg" written in a private directory for each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzzsupport.h"
#include "fwsettings.h"
#include "lsprofile.h"
#include "lssettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::WriteSettingsInput(data, size);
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
