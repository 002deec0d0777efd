/*
 * Builds small models and frame names in memory, so tests can exercise art lookups without loading
 * art. Both helpers reach the user data list of a frame, size it first and then fill its blocks by
 * index. The model helper puts its data on the child frame and not on the root, so code under test
 * has to walk the hierarchy to find it. The naming helper sets the whole block count to one.
 */
#include "simplexclumpfixture.h"

#include <cstdint>
#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "crc32table.h"
#include "plcore/bamemory.h"
#include "rzpusrdat.h"

namespace physicstest {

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
    // The second header number matches the seven points that follow, 21 coordinates in all; the
    // last three points are extras that a tetrahedron must ignore.
    const char text[] = "0 7\r\n1 0 0 0 1 0 0 0 1 -1 -1 -1 5 5 5 6 6 6 7 7 7";
    RzpUserDataElement string;
    // sizeof counts the closing zero, so the copy ends as a C string.
    string.string = static_cast<RzChar *>(RzMalloc(sizeof text, 0));
    std::memcpy(string.string, text, sizeof text);
    RzpUserDataBlockSetElement(&list->blocks[1], 0, string);
    return clump;
}

bool NameFrame(RzFrame *frame, const char *name) {
    RzpUserDataList *list = RzpUserDataFrameList(frame);
    if (!list || !RzpUserDataListSetBlockCount(list, 1)) {
        return false;
    }
    RzpUserDataBlockFill(&list->blocks[0], "gun.crc32name", RzpUserDataInteger, 1);
    RzpUserDataElement value;
    // The hash goes through a signed integer element, hence the cast.
    value.integer = static_cast<std::int32_t>(CCrc32Table::Instance().HashString(name, 0));
    RzpUserDataBlockSetElement(&list->blocks[0], 0, value);
    return true;
}

} // namespace physicstest
