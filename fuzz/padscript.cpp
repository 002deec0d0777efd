// The scripted pad's script reader: the input is the script text; a script
// that reads is replayed on a scripted pad for at most a few thousand
// updates, each answer queried.
#include <cstddef>
#include <cstdint>

#include "plscriptedpad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    plPadScript script;
    plPadScriptError error;
    if (!plPadScriptRead(reinterpret_cast<const char *>(data), size, nullptr, &script, &error)) {
        return 0;
    }
    plScriptedPadDevice pad;
    pad.setScript(&script);
    if (!pad.create(0)) {
        return 0;
    }
    for (int tick = 0; tick < 4000 && !pad.isFinished(); ++tick) {
        pad.update();
        volatile std::int32_t sink = pad.getAxis(tick % 8);
        sink = pad.testButtonState(tick % 16, PL_QUERY_PRESSED) + pad.testPovDirection(tick % 4) +
               pad.testKeyState(tick % 256, PL_QUERY_DOWN);
        (void)sink;
    }
    return 0;
}
