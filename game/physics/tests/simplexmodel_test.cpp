// The art's simplex data found below a clump's frame, and a spent-case
// model made from it: copied, given a body, placed, activated and destroyed.
#include <gtest/gtest.h>

#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "fwtestfixture.h"
#include "fysxlist.h"
#include "fysxsimplex.h"
#include "plcore/bamatrix.h"
#include "plcore/bamemory.h"
#include "renderextensions.h"
#include "rzpusrdat.h"
#include "simplexmodel.h"

namespace {

// Builds a clump in memory with simplex data in its child frame's user data, then takes a
// SimplexModel made from it through its whole life. The body is on FysxSimplexList from Create
// until Destroy, and its state goes from 0 to 2 on Activate. The source clump stays the test's own
// and is deleted last.
class SimplexModelTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        // ModelWithSimplexText fills a frame's user-data list, which needs this plug-in attached
        // beforehand.
        ASSERT_TRUE(RzpUserDataAttach());
        ASSERT_TRUE(RenderExtensionsAttach());
    }
};

// A clump whose child frame carries a count of 1 and a text of seven points.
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
    // One block holds the number of texts, the other the text itself.
    RzpUserDataListSetBlockCount(list, 2);
    RzpUserDataBlockFill(&list->blocks[0], "case.NumSimplexStrings", RzpUserDataInteger, 1);
    RzpUserDataElement count;
    count.integer = 1;
    RzpUserDataBlockSetElement(&list->blocks[0], 0, count);
    RzpUserDataBlockFill(&list->blocks[1], "case.CSimplexString", RzpUserDataString, 1);
    // The second number, 7, is the point count, and 21 coordinates follow. The last three points
    // lie well away from the first four, so using them would show.
    const char text[] = "0 7\r\n1 0 0 0 1 0 0 0 1 -1 -1 -1 5 5 5 6 6 6 7 7 7";
    RzpUserDataElement string;
    string.string = static_cast<RzChar *>(RzMalloc(sizeof text, 0));
    // The size includes the closing zero, so the copy is a complete string.
    std::memcpy(string.string, text, sizeof text);
    RzpUserDataBlockSetElement(&list->blocks[1], 0, string);
    return clump;
}

TEST_F(SimplexModelTest, ACountOfSevenBuildsATetrahedronOfTheFirstFourPoints) {
    RzClumpModel *model = ModelWithSimplexText();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(CountSimplexStrings(model), 1);
    SimplexModel spent;
    ASSERT_TRUE(spent.Create(model));
    EXPECT_EQ(spent.body->ParticleCount(), 4);
    EXPECT_EQ(spent.body->state, 0);
    EXPECT_EQ(FysxSimplexList.First(), spent.body);
    RzAffineMatrix at = {};
    at.right = {1, 0, 0};
    at.up = {0, 1, 0};
    at.at = {0, 0, 1};
    at.pos = {10, 20, 30};
    spent.PlaceAt(&at);
    // Point 2 is (0, 0, 1), so z becomes 1 + 30 = 31; point 3 is (-1, -1, -1), so x becomes -1 +
    // 10 = 9.
    EXPECT_FLOAT_EQ(spent.body->Current(2)->z, 31.0f);
    EXPECT_FLOAT_EQ(spent.body->Current(3)->x, 9.0f);
    spent.Activate();
    EXPECT_EQ(spent.body->state, 2);
    spent.Destroy();
    EXPECT_EQ(FysxSimplexList.First(), nullptr);
    RzClumpModelDelete(model);
}

} // namespace
