// The objectives-text reader: the input is the text; every definition read
// must hold a name that fits its events, and everything is freed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "objectivesread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    ObjectiveList list = {};
    if (ObjectivesRead(text.c_str(), &list)) {
        for (std::int32_t i = 0; i < list.count; ++i) {
            const std::size_t length = std::strlen(list.defs[i].name);
            if (length == 0 || length > OBJECTIVE_NAME_MAX || list.defs[i].target < 1) {
                __builtin_trap();
            }
        }
    }
    ObjectivesFree(&list);
    return 0;
}
