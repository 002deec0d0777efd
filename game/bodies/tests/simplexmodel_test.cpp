// The art's simplex data found below a clump's frame, and a spent-case
// model made from it: copied, given a body, placed, activated and destroyed.
#include <gtest/gtest.h>

#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "fwtestfixture.h"
#include "fysxstate.h"
#include "fysxsimplex.h"
#include "plcore/bamatrix.h"
#include "plcore/bamemory.h"
#include "renderextensions.h"
#include "rzpusrdat.h"
#include "simplexclumpfixture.h"
#include "simplexmodel.h"

namespace {


// Attaches the world, user data and render extension modules before a test makes its clump,
// because the fixture model carries its simplex data as user data on a frame. ASSERT stops at the
// first module that fails.
class SimplexModelTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpUserDataAttach());
        ASSERT_TRUE(RenderExtensionsAttach());
    }
};

TEST_F(SimplexModelTest, ACountOfSevenBuildsATetrahedronOfTheFirstFourPoints) {
    RzClumpModel *model = physicstest::ModelWithSimplexText();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(CountSimplexStrings(model), 1);
    SimplexModel spent;
    ASSERT_TRUE(spent.Create(model));
    EXPECT_EQ(spent.body->ParticleCount(), 4);
    EXPECT_EQ(spent.body->state, 0);
    // The new body is expected at the head of the shared simplex list, and gone from it after
    // Destroy.
    EXPECT_EQ(Fysx().simplexList.First(), spent.body);
    RzAffineMatrix at = {};
    at.right = {1, 0, 0};
    at.up = {0, 1, 0};
    at.at = {0, 0, 1};
    at.pos = {10, 20, 30};
    spent.PlaceAt(&at);
    // Point 2 is (0, 0, 1), so under an unrotated placement at z = 30 it lands at 31.
    EXPECT_FLOAT_EQ(spent.body->Current(2)->z, 31.0f);
    // Point 3 is (-1, -1, -1), which gives x = 10 - 1 = 9.
    EXPECT_FLOAT_EQ(spent.body->Current(3)->x, 9.0f);
    spent.Activate();
    EXPECT_EQ(spent.body->state, 2);
    // Destroyed while the clump still exists; the clump is deleted separately afterwards.
    spent.Destroy();
    EXPECT_EQ(Fysx().simplexList.First(), nullptr);
    RzClumpModelDelete(model);
}

} // namespace
