// UV-animated materials on the host: the module-wide list, the selection by
// texture name, the shared matrix and its motion.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "../../../framework/tests/fwtestfixture.h"
#include "bamateri.h"
#include "batextur.h"
#include "baworld.h"
#include "commandpacket.h"
#include "cuvanim.h"
#include "gameevents.h"
#include "listnode.h"
#include "materiallink.h"
#include "resourcelist.h"
#include "rzpmatfx.h"
#include "uvmaterials.h"

namespace {

using fwtest::PacketBuilder;

// Each test builds materials from a texture name and an effect type, collects them into the
// module-wide list, then creates an animation from a packet of numbered commands. An animation
// picks collected materials by name and puts the address of its own matrix into their UV transform
// slot, so what the tests read through a material is the animation's live state. Collection
// therefore has to come before the animation is made, and the animation has to go before the
// materials do. The fixture owns both and takes them down in that order.
class UvAnimTest : public fwtest::FrameworkStartedTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpMatFxAttach());
    }
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        MaterialRefListOpen();
    }
    void TearDown() override {
        // The materials' slots point at matrices inside the animations, so the animations go
        // first, while the materials they must clear still exist. The deferred list work is run
        // before the list is emptied and the materials are released.
        anims.clear();
        ProcessDeferredListOps();
        UvMaterialList().Clear();
        for (RzSurfaceMaterial *m : materials) RzSurfaceMaterialRelease(m);
        MaterialRefListClose();
        fwtest::FrameworkStartedTest::TearDown();
    }
    RzSurfaceMaterial *Material(const char *texture, RzInt32 effect) {
        RzSurfaceMaterial *m = RzSurfaceMaterialNew();
        RzNamedTexture *t = RzNamedTextureNew(nullptr);
        RzNamedTextureSetName(t, texture);
        RzSurfaceMaterialSetTexture(m, t);
        // This gives up the local reference only. The texture has to live on through the material,
        // since the animation later compares its name.
        RzNamedTextureRelease(t);
        RzpMatFxMaterialSetEffectType(m, effect);
        materials.push_back(m);
        return m;
    }
    CUVAnim *Anim(PacketBuilder &b) {
        // The packet is closed here, so a test passes its builder open and does not call End
        // itself.
        b.End();
        anims.emplace_back(new CUVAnim());
        anims.back()->ApplyCommands(CCommandPacket(b.Bytes().data(), b.Bytes().size()));
        // The vector owns the animation. Growing it moves the unique_ptrs, not the objects, so
        // earlier pointers and matrix addresses stay valid until anims.clear().
        return anims.back().get();
    }
    static const RzAffineMatrix *Base(RzSurfaceMaterial *m) {
        const RzpMatFxEffectSlot *slot = RzpMatFxMaterialFindSlot(m, RzpMatFxSlotUVTransform);
        // Null means either no UV transform slot or a slot without a matrix; the tests do not tell
        // the two apart.
        return slot ? slot->uv.baseMatrix : nullptr;
    }
    static const RzAffineMatrix *Dual(RzSurfaceMaterial *m) {
        const RzpMatFxEffectSlot *slot = RzpMatFxMaterialFindSlot(m, RzpMatFxSlotUVTransform);
        return slot ? slot->uv.dualMatrix : nullptr;
    }
    std::vector<RzSurfaceMaterial *> materials;
    std::vector<std::unique_ptr<CUVAnim>> anims;
};

TEST_F(UvAnimTest, SelectsCollectedMaterialsByTextureAndSharesOneMatrix) {
    RzSurfaceMaterial *belt = Material("Belt", RzpMatFxEffectUVTransform);
    RzSurfaceMaterial *water = Material("water", RzpMatFxEffectDualUVTransform);
    // Its name would match "BELT" as well, but without a UV effect it is not collected.
    RzSurfaceMaterial *plain = Material("belt", 0);
    std::int32_t added = 0;
    for (RzSurfaceMaterial *m : {belt, water, plain}) UvMaterialCollect(m, &added);
    // Two of the three materials are taken in and the value is still 1, so it is a flag and not a
    // count. The last call, which takes nothing, does not clear it.
    EXPECT_EQ(added, 1);
    ASSERT_NE(UvMaterialList().Find(belt), nullptr);
    EXPECT_EQ(UvMaterialList().Find(plain), nullptr);

    PacketBuilder b;
    // Names match without regard to case, both ';' and ',' separate them, and one that no material
    // has is passed over.
    b.Class("CUVAnim").Text(0, "BELT;Water,missing");
    CUVAnim *anim = Anim(b);
    EXPECT_EQ(Base(belt), &anim->Matrix());
    EXPECT_EQ(Base(water), &anim->Matrix());
    EXPECT_EQ(Dual(water), &anim->Matrix());

    // A destroyed animation leaves no material pointing at its matrix.
    anims.clear();
    EXPECT_EQ(Base(belt), nullptr);
    EXPECT_EQ(Base(water), nullptr);
    EXPECT_EQ(Dual(water), nullptr);
}

// Collected twice, released twice: each release tells the animations,
// which drop the material.
TEST_F(UvAnimTest, ReleaseTellsAnimationsEveryTime) {
    RzSurfaceMaterial *belt = Material("belt", RzpMatFxEffectUVTransform);
    UvMaterialCollect(belt, nullptr);
    UvMaterialCollect(belt, nullptr);
    PacketBuilder b;
    b.Class("CUVAnim").Text(0, "belt");
    CUVAnim *anim = Anim(b);
    ASSERT_NE(anim->Materials().Find(belt), nullptr);
    UvMaterialRelease(belt, nullptr);
    // Two collects need two releases before the list lets go, while the animation has already
    // dropped the material at the first.
    EXPECT_NE(UvMaterialList().Find(belt), nullptr);
    EXPECT_EQ(anim->Materials().Find(belt), nullptr);
    UvMaterialRelease(belt, nullptr);
    EXPECT_EQ(UvMaterialList().Find(belt), nullptr);
}

TEST_F(UvAnimTest, ScrollsStopsAndTurns) {
    struct Case {
        const char *what;
        std::int32_t endMode;
        float limit;
        std::int32_t forward;
        int ticks;
        float u;
        std::int32_t running;
    };
    const Case cases[] = {
        {"endless wraps past 1", 1, 0.0f, 1, 3, 0.5f, 1},
        {"backwards", 1, 0.0f, 0, 1, -0.5f, 1},
        {"stop at limit 0 without that tick's step", 0, 0.9f, 1, 3, 1.0f, 0},
        {"ping-pong turns at once", 2, 0.9f, 1, 3, 0.5f, 1},
    };
    for (const Case &c : cases) {
        // Each case gets a new packet and a new animation, so no offset or direction carries over
        // from the case before.
        PacketBuilder b;
        b.Class("CUVAnim").Int(4, c.endMode).Int(5, c.forward);
        b.Float(6, 1.0f);
        b.Float(8, c.limit);
        b.Float(9, c.limit);
        // The direction is reduced to unit length: (2, 0) becomes (1, 0), so a tick of 0.5 at
        // speed 1 moves u by 0.5 and not by 1.
        b.Float(10, 2.0f);
        b.Float(11, 0.0f);
        b.Int(1, 1);
        CUVAnim *anim = Anim(b);
        for (int i = 0; i < c.ticks; ++i) {
            anim->Update(0.5f);
        }
        // With a limit of 0.9, two ticks bring u to 1.0. On the third, end mode 0 stops and leaves
        // 1.0, while end mode 2 turns and steps back to 0.5. Endless motion would reach 1.5 and
        // wraps to 0.5.
        EXPECT_FLOAT_EQ(anim->Matrix().pos.x, c.u) << c.what;
        EXPECT_FLOAT_EQ(anim->Matrix().pos.y, 0.0f) << c.what;
        EXPECT_EQ(anim->Running(), c.running) << c.what;
    }
}

// A zero direction has no unit vector: the command that would make it is
// refused.
TEST_F(UvAnimTest, ZeroDirectionIsRefused) {
    PacketBuilder b;
    b.Class("CUVAnim");
    b.Float(10, 3.0f);
    b.Float(11, 4.0f);
    b.Float(10, 0.0f);
    b.Float(11, 0.0f);  // would give (0, 0)
    CUVAnim *anim = Anim(b);
    EXPECT_FLOAT_EQ(anim->Direction()[0], 0.0f);
    // The third command leaves only the second component, whose unit vector is (0, 1). The refused
    // fourth command keeps that value.
    EXPECT_FLOAT_EQ(anim->Direction()[1], 1.0f);
}

// A zero or non-finite radius would make the wave's step infinite.
TEST_F(UvAnimTest, RadiusZeroIsRefused) {
    PacketBuilder b;
    b.Class("CUVAnim").Int(3, 1).Int(4, 1);
    b.Float(6, 10.0f);
    b.Float(13, 0.5f);
    b.Float(14, 2.0f);
    // The valid radius set just before must survive this command.
    b.Float(14, 0.0f);
    b.Int(1, 1);
    CUVAnim *anim = Anim(b);
    EXPECT_FLOAT_EQ(anim->Radius(), 2.0f);
    anim->Update(0.1f);
    // The angle's step is distance over radius: 10 × 0.1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(anim->Angle(), 0.5f);
    EXPECT_TRUE(std::isfinite(anim->Matrix().pos.x));
    EXPECT_TRUE(std::isfinite(anim->Matrix().pos.y));
}

} // namespace
