// Fuzz target: the bytes as the body of a texture dictionary chunk in the
// game's layout, read by the framework's reader on a started engine (fake
// driver, counting allocator). The dictionary is deleted; the stream must end
// at the body's end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "batexdict.h"
#include "fuzzsupport.h"
#include "gametexturedictionary.h"
#include "plcore/bastream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0xFFFFFFFFu) {
        return 0;
    }
    rzfuzz::StartEngine(nullptr);
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    RzTextureDictionary *dictionary = ReadGameTextureDictionary(stream, static_cast<std::uint32_t>(size));
    if (RzByteStreamAvailable(stream) != 0) {
        std::abort();  // the reader stopped short of the body's end
    }
    if (dictionary != nullptr) {
        RzTextureDictionaryDelete(dictionary);
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}
