/*
 * Stores a proxy count and a hull description as user data on the clump's own frame, in two blocks
 * that are found by name.
 */
#include "proxytestsupport.h"

#include <cstring>

#include "baclump.h"
#include "plcore/bamemory.h"
#include "rzpusrdat.h"

namespace proxytest {

bool TagWithProxy(RzClumpModel *clump) {
    static const char kTetrahedron[] = "7 4 0 0 0 1 0 0 0 1 0 0 0 1 4 3 0 2 1 3 0 1 3 3 0 3 2 3 1 2 3";
    RzpUserDataList *list = RzpUserDataFrameList(RzClumpModelFrame(clump));
    if (!RzpUserDataListSetBlockCount(list, 2) ||
        !RzpUserDataBlockFill(&list->blocks[0], "p.NumProxyStrings", RzpUserDataInteger, 1) ||
        !RzpUserDataBlockFill(&list->blocks[1], "p.CProxyString", RzpUserDataString, 1)) {
        return false;
    }
    RzpUserDataElement value;
    value.integer = 1;
    RzpUserDataBlockSetElement(&list->blocks[0], 0, value);
    // sizeof counts the closing zero, so the copy is a complete C string. It comes from the
    // engine's allocator because the block takes ownership of it.
    char *copy = static_cast<char *>(RzMalloc(sizeof kTetrahedron, 0));
    if (!copy) {
        return false;
    }
    std::memcpy(copy, kTetrahedron, sizeof kTetrahedron);
    value.string = copy;
    RzpUserDataBlockSetElement(&list->blocks[1], 0, value);
    return true;
}

} // namespace proxytest
