// The chain-reaction text reader: the input is the text; the filled entries
// never outnumber the slots, and everything is freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "leveltriggers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    ChainList list = {};
    if (ChainListRead(text.c_str(), &list) && (list.entries > list.count || list.entries < 0)) {
        __builtin_trap();
    }
    ChainListFree(&list);
    return 0;
}
