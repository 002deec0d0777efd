// The game's reader of "settings.cfg": display, language, bindings, strings
// and GUIDs, from a file written in a private directory for each input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzzsupport.h"
#include "fwsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::WriteSettingsInput(data, size);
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
