// Frame lists with the plug-ins' frame data: skeletons (hierarchies of the
// hierarchical animation plug-in), user data and the rest.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzzsupport.h"
#include "babinfrm.h"
#include "baframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    rzfuzz::StartEngine(rzfuzz::AttachModelPlugins);
    rzfuzz::InputScope scope;
    RzByteStream *stream = rzfuzz::OpenInput(data, size);
    RzUInt32 type = 0;
    RzUInt32 length = 0;
    RzFrameTable table = {nullptr, 0};
    if (rzfuzz::ReadHeader(stream, &type, &length) && RzFrameTableChunkRead(stream, &table) != nullptr) {
        // The roots first: deleting a tree frees the frames under it.
        std::vector<RzFrame *> roots;
        for (RzInt32 i = 0; i < table.count; ++i) {
            if (RzFrameParent(table.frames[i]) == nullptr) {
                roots.push_back(table.frames[i]);
            }
        }
        for (RzFrame *root : roots) {
            RzFrameDeleteTree(root);
        }
        RzFrameTableFree(&table);
    }
    RzByteStreamClose(stream, nullptr);
    return 0;
}
