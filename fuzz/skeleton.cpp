// Frame lists with the plug-ins' frame data: skeletons (hierarchies of the
// hierarchical animation plug-in), user data and the rest.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzzsupport.h"
#include "babinfrm.h"
#include "baframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return rzfuzz::ReadChunkInput(data, size, [](RzByteStream *stream, RzUInt32, RzUInt32) {
        RzFrameTable table = {nullptr, 0};
        if (RzFrameTableChunkRead(stream, &table) == nullptr) {
            return;
        }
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
    });
}
