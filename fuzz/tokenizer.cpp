// The text tokenizer: the first byte is a script of which read comes next
// (two bits per read, cycled), the rest is the text; reads go on until the
// cursor stops moving at the end. Buffers are exactly as large as the
// tokenizer promises to fill, so a write past them is reported.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fwtext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t script = data[0];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    const char *cursor = text.c_str();
    std::unique_ptr<char[]> word(new char[TEXT_WORD_BUFFER]);
    std::unique_ptr<char[]> string(new char[TEXT_STRING_BUFFER]);
    for (int step = 0; *cursor != 0; ++step) {
        const char *before = cursor;
        float f;
        std::int32_t i;
        std::uint32_t u;
        std::uint16_t h;
        switch ((script >> (2 * (step % 4))) & 3) {
        case 0:
            TextReadWord(&cursor, word.get());
            TextReadFloat(&cursor, &f);
            break;
        case 1:
            TextReadString(&cursor, string.get());
            TextReadInt(&cursor, &i);
            break;
        case 2:
            TextReadLine(&cursor, word.get());
            TextReadUInt32(&cursor, &u);
            break;
        default:
            TextReadUInt16(&cursor, &h);
            TextSkipWord(&cursor);
            break;
        }
        if (cursor == before) {
            TextSkipWhitespace(&cursor);
            if (cursor == before) {
                TextSkipLine(&cursor);
            }
        }
    }
    // The in-place helpers over the whole text.
    std::vector<char> copy(text.c_str(), text.c_str() + text.size() + 1);
    std::vector<char> trimmed(copy.size());
    TextCopyTrimmed(copy.data(), trimmed.data());
    TextTrim(copy.data());
    TextStripLineBreaks(copy.data());
    return 0;
}
