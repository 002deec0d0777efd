// The menu-script reader: the input is the script text; its first word, and
// a fixed section name, are read as sections, then laid out, an item
// deleted and the page freed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "hudfont.h"
#include "menuscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    char first[128] = {};
    std::sscanf(text.c_str(), "%127s", first);
    const HudFont font = HudFontTemplate();
    for (const char *name : {static_cast<const char *>(first), "AE_MAIN"}) {
        MenuPage page = {};
        MenuScriptReadSection(text.c_str(), name, &page);
        if (page.count > 0 && !page.items) {
            __builtin_trap();
        }
        MenuPageLayout(&page, font);
        MenuPageDeleteItem(&page, 1);
        MenuPageFreeItems(&page);
    }
    return 0;
}
