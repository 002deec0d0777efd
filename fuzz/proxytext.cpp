// Fuzz target: ".CProxyString" hull text read proxy after proxy (line
// breaks removed first, as for a model frame), each built hull stepped and
// crossed by a line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzsupport.h"
#include "fwtext.h"
#include "fysxproxy.h"
#include "fysxqueries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    rzfuzz::InputScope scope;
    std::string text(reinterpret_cast<const char *>(data), size);
    TextStripLineBreaks(&text[0]);
    const char *cursor = text.c_str();
    for (int i = 0; i < 64; ++i) {
        FysxProxy proxy;
        if (!proxy.Build(nullptr, &cursor)) {
            break;
        }
        proxy.Step();
        Vector3 from = {-1.0f, 0.25f, 0.25f};
        Vector3 to = {1.0f, 0.25f, 0.25f};
        FysxLineQuery query;
        query.Init(&from, &to, 0, 0);
        proxy.TestLine(&query);
    }
    return 0;
}
