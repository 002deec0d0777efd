/*
 * Builds a clump whose root frame has one child, and hangs two user-data blocks on that child: an
 * integer count and the simplex text. The caller receives the clump and has to check it for null.
 */
#include "simplextestsupport.h"

#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "plcore/bamemory.h"
#include "rzpusrdat.h"

namespace fwtest {

RzClumpModel *ModelWithSimplexText() {
    RzClumpModel *clump = RzClumpModelNew();
    RzFrame *root = RzFrameNew();
    RzFrame *child = RzFrameNew();
    if (!clump || !root || !child) {
        return nullptr;
    }
    RzClumpModelSetFrame(clump, root);
    RzFrameAddChild(root, child);
    RzpUserDataList *list = RzpUserDataFrameList(child);
    RzpUserDataListSetBlockCount(list, 2);
    RzpUserDataBlockFill(&list->blocks[0], "case.NumSimplexStrings", RzpUserDataInteger, 1);
    RzpUserDataElement count;
    count.integer = 1;
    RzpUserDataBlockSetElement(&list->blocks[0], 0, count);
    RzpUserDataBlockFill(&list->blocks[1], "case.CSimplexString", RzpUserDataString, 1);
    const char text[] = "0 7\r\n1 0 0 0 1 0 0 0 1 -1 -1 -1 5 5 5 6 6 6 7 7 7";
    RzpUserDataElement string;
    // The text is copied to the library's heap, closing zero included, so the element does not
    // point into this function's stack.
    string.string = static_cast<RzChar *>(RzMalloc(sizeof text, 0));
    std::memcpy(string.string, text, sizeof text);
    RzpUserDataBlockSetElement(&list->blocks[1], 0, string);
    return clump;
}

} // namespace fwtest
