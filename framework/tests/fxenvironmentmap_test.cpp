// Environment-map effects: the frame follows, spins, holds or resets, and the
// materials it drives never keep a dead frame or owner.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "materiallink.h"
#include "bacamera.h"
#include "baframe.h"
#include "bamateri.h"
#include "baworld.h"
#include "plcore/batkreg.h"
#include "commandpacket.h"
#include "envmap.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "fxworld.h"
#include "fxchunk.h"
#include "fxenvironmentmap.h"
#include "levelstreamhandler.h"
#include "message.h"
#include "resourcelist.h"
#include "rzpmatfx.h"
#include "systemcommands.h"
#include "plcore/bastream.h"

namespace {

using fwtest::ChunkBuilder;
using fwtest::EmbeddedPayload;
using fwtest::PacketBuilder;

class EnvironmentMapTest : public fwtest::FrameworkStartedTest {
protected:
    // Attach decides which plug-ins the engine has. WithoutMaterialLinkTest below leaves out the
    // link plug-in, and its materials then have no owner slot.
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(AttachFrameworkExtensions());
        ASSERT_TRUE(RzpMatFxAttach());
        ASSERT_TRUE(MaterialLinkPluginAttach());
    }
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        // Registered after the base SetUp, because the message system has to be running first.
        // TearDown goes the other way round and unregisters before the base class stops it.
        doRender.Register("iMsgDoRender", "RzCamera*");
    }
    void TearDown() override {
        doRender.Unregister();
        fwtest::FrameworkStartedTest::TearDown();
    }
    void Read(const std::vector<std::uint8_t> &bytes) {
        // The memory stream's descriptor takes a non-const pointer, hence the cast; the stream is
        // opened for reading.
        RzMemoryStreamResult memory = {const_cast<std::uint8_t *>(bytes.data()),
                                       static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        // A failed assertion leaves this helper but not the test that called it, which is why the
        // tests check the pointers they look up afterwards.
        ASSERT_NE(stream, nullptr);
        ReadLevelStream(stream, nullptr, nullptr, static_cast<std::uint32_t>(bytes.size()));
        RzByteStreamClose(stream, nullptr);
    }
    // An effect read from level data under instance id 50.
    CFXEnvironmentMap *Effect(const std::vector<std::uint8_t> &packet) {
        Read(ChunkBuilder().Chunk(0x704, packet).Get());
        // The lookup relies on the packet carrying id 50, which Head writes. The result is null
        // when no such entity was created, so callers test it before use.
        return static_cast<CFXEnvironmentMap *>(FindEntityByInstanceId(50));
    }
    // The camera travels as the message's data. Leaving it out sends null, which an effect in mode
    // 1 treats as nothing to follow.
    void Render(RzCamera *camera = nullptr) { BroadcastMessage(doRender, camera); }
    CMessageRef doRender;
};

PacketBuilder Head() {
    PacketBuilder b;
    // The packet is left open: callers append their own commands and then call End.
    b.Class("CFXEnvironmentMap").Id(50);
    return b;
}

// The frame's modelling matrix against rotation about y by degrees.
void ExpectTurnedAboutY(RzFrame *frame, float degrees) {
    RzAffineMatrix want;
    const RzV3d y = {0.0f, 1.0f, 0.0f};
    RzAffineMatrixRotateDegrees(&want, &y, degrees, RZ_COMBINE_REPLACE);
    const RzAffineMatrix *got = RzFrameModellingMatrix(frame);
    // For a turn about y, the x and z parts of right and at carry the whole angle. The check on
    // up.y rules out an added tilt.
    EXPECT_NEAR(got->right.x, want.right.x, 1e-4f);
    EXPECT_NEAR(got->right.z, want.right.z, 1e-4f);
    EXPECT_NEAR(got->at.x, want.at.x, 1e-4f);
    EXPECT_NEAR(got->at.z, want.at.z, 1e-4f);
    EXPECT_NEAR(got->up.y, 1.0f, 1e-4f);
}

TEST_F(EnvironmentMapTest, SpinTurnsAQuarterPerRenderAndRenormalisesEvery129th) {
    PacketBuilder b = Head();
    b.Class("CFXEnvironmentMap").Int(0, 2);
    // Word 5 is the turn about y in degrees per render; mode 2 adds it to the frame each time.
    b.Float(5, 90.0f);
    CFXEnvironmentMap *fx = Effect(b.End().Bytes());
    ASSERT_NE(fx, nullptr);
    ASSERT_NE(fx->Frame(), nullptr);
    EXPECT_EQ(fx->Mode(), 2);
    ExpectTurnedAboutY(fx->Frame(), 0.0f);
    Render();
    ExpectTurnedAboutY(fx->Frame(), 90.0f);
    // The helper compares with a matrix from the same engine call, so this line pins the direction
    // by number: at 90 degrees right is (cos 90, 0, -sin 90) = (0, 0, -1).
    EXPECT_NEAR(RzFrameModellingMatrix(fx->Frame())->right.z, -1.0f, 1e-4f);  // x turns to -z
    Render();
    ExpectTurnedAboutY(fx->Frame(), 180.0f);
    // Two renders are done already, and i = 2 to 127 adds 126, which brings the counter to 128.
    for (int i = 2; i < 128; ++i) {
        Render();
    }
    EXPECT_EQ(fx->RenormaliseCounter(), 128);
    Render();  // the 129th
    EXPECT_EQ(fx->RenormaliseCounter(), 0);
    // The render that renormalises must still turn the frame: 129 * 90 = 11610 degrees, which is
    // 32 full turns plus 90.
    ExpectTurnedAboutY(fx->Frame(), 129.0f * 90.0f);
}

TEST_F(EnvironmentMapTest, ModeZeroResetsAtOnceModeOneWaitsForTheCamera) {
    PacketBuilder b = Head();
    b.Class("CFXEnvironmentMap").Int(0, 2);
    b.Float(4, 30.0f);
    CFXEnvironmentMap *fx = Effect(b.End().Bytes());
    ASSERT_NE(fx, nullptr);
    Render();
    // Word 4 tilts the frame away from y. One render by 30 degrees brings up.y to cos 30, about
    // 0.87.
    EXPECT_LT(RzFrameModellingMatrix(fx->Frame())->up.y, 0.99f);

    const std::vector<std::uint8_t> zero = PacketBuilder().Class("CFXEnvironmentMap").Int(0, 0).End().Bytes();
    // The packet is built from a pointer into the named vector, which outlives it. It has no id,
    // since it goes straight to the effect.
    fx->ApplyCommands(CCommandPacket(zero.data(), zero.size()));
    ExpectTurnedAboutY(fx->Frame(), 0.0f);
    Render();  // mode 0: nothing
    ExpectTurnedAboutY(fx->Frame(), 0.0f);

    RzCamera *camera = RzCameraNew();
    RzFrame *cameraFrame = RzFrameNew();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(cameraFrame, nullptr);
    RzFramedObjectAttach(&camera->object, cameraFrame);
    const RzV3d y = {0.0f, 1.0f, 0.0f};
    // The camera itself isn't turned, only its frame, and mode 1 takes its orientation from there:
    // 45 degrees about y.
    RzFrameRotateAboutAxis(cameraFrame, &y, 45.0f, RZ_COMBINE_REPLACE);
    const std::vector<std::uint8_t> one = PacketBuilder().Class("CFXEnvironmentMap").Int(0, 1).End().Bytes();
    fx->ApplyCommands(CCommandPacket(one.data(), one.size()));
    ExpectTurnedAboutY(fx->Frame(), 0.0f);  // nothing until the next render
    Render(nullptr);                        // no camera: nothing
    ExpectTurnedAboutY(fx->Frame(), 0.0f);
    Render(camera);
    ExpectTurnedAboutY(fx->Frame(), 45.0f);

    // Mode 3: the fixed rotation at once, kept through renders.
    PacketBuilder fixed;
    fixed.Class("CFXEnvironmentMap").Int(0, 3);
    // Word 2 is the fixed angle about y, as opposed to word 5, the angle added per render.
    fixed.Float(2, -60.0f);
    const std::vector<std::uint8_t> three = fixed.End().Bytes();
    fx->ApplyCommands(CCommandPacket(three.data(), three.size()));
    // The camera still stands at 45 degrees, so a frame that stays at -60 shows that mode 3 no
    // longer follows it.
    Render(camera);
    ExpectTurnedAboutY(fx->Frame(), -60.0f);

    // The camera is detached first so that it doesn't refer to a deleted frame. Both must go,
    // since the fixture accepts nothing left allocated.
    RzFramedObjectAttach(&camera->object, nullptr);
    RzFrameDelete(cameraFrame);
    RzCameraDelete(camera);
}

RzSurfaceMaterial *CollectEnvMapMaterial(RzSurfaceMaterial *material, void *data) {
    // Materials are stored in the order of the walk, and the tests depend on it: read[0] and
    // read[2] have environment maps and read[1] has no effect.
    static_cast<std::vector<RzSurfaceMaterial *> *>(data)->push_back(material);
    return material;
}

RzFrame *EnvFrame(const RzSurfaceMaterial *material) {
    // Materials with the combined bump and environment effect keep their frame in the same kind of
    // slot, so this works for read[0] and read[2] alike. A material without the slot gives null.
    const RzpMatFxEffectSlot *slot = RzpMatFxMaterialFindSlot(material, RzpMatFxSlotEnvMap);
    return slot ? slot->envMap.frame : nullptr;
}

MaterialLinkOwner *Owner(RzSurfaceMaterial *material) {
    // Null has two meanings here: the link plug-in is not attached, or the material has no owner
    // at the moment.
    MaterialLinkOwner **slot = MaterialLinkSlot(material);
    return slot ? *slot : nullptr;
}

class EnvironmentMapWorldTest : public EnvironmentMapTest {
protected:
    // A world resource "w" with materials of effects 2, 0 and 3.
    void LoadWorld() {
        // These materials only serve to write the world chunk. The tests work on the ones read
        // back from the stream, which are separate objects owned by the loaded world.
        rzfix::MaterialSet materials(3);
        ASSERT_NE(RzpMatFxMaterialSetEffectType(materials[0], RzpMatFxEffectEnvMap), nullptr);
        ASSERT_NE(RzpMatFxMaterialSetEffectType(materials[2], RzpMatFxEffectBumpEnvMap), nullptr);
        rzfix::WorldFixture fixture;
        fixture.materials = materials.array;
        Read(ChunkBuilder().Chunk(0x716, EmbeddedPayload("w", "w", "rzID_WORLD", rzfix::WorldChunk(fixture))).Get());
        RzBspWorld *world = static_cast<RzBspWorld *>(FindResourceById("w", nullptr, nullptr, nullptr));
        ASSERT_NE(world, nullptr);
        RzBspWorldEachMaterial(world, CollectEnvMapMaterial, &read);
        ASSERT_EQ(read.size(), 3u);
    }
    CFXEnvironmentMap *AttachedEffect(const char *id) {
        // The packet changes class twice: the CSystemCommands text names the resource to attach
        // to, then the second CFXEnvironmentMap entry sets mode 2.
        return Effect(Head().Class("CSystemCommands").Text(0, id).Class("CFXEnvironmentMap").Int(0, 2).End().Bytes());
    }
    std::vector<RzSurfaceMaterial *> read;
};

TEST_F(EnvironmentMapWorldTest, OnlyEnvironmentMappedMaterialsTakeTheFrameAndGetItBack) {
    LoadWorld();
    CFXEnvironmentMap *fx = AttachedEffect("nothing-here");
    ASSERT_NE(fx, nullptr);
    EXPECT_TRUE(fx->Materials().Empty());  // a missing resource attaches nothing
    // Deleted before the next effect is made, because both use instance id 50 and the lookup must
    // find the new one.
    delete fx;

    fx = AttachedEffect("w");
    ASSERT_NE(fx, nullptr);
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(EnvFrame(read[i]), fx->Frame()) << i;
        EXPECT_EQ(Owner(read[i]), fx) << i;
        EXPECT_NE(fx->Materials().Find(read[i]), nullptr) << i;
    }
    EXPECT_EQ(RzpMatFxMaterialGetEffectType(read[1]), RzpMatFxEffectNone);
    EXPECT_EQ(Owner(read[1]), nullptr);
    EXPECT_EQ(fx->Materials().Find(read[1]), nullptr);

    // A resource handler's reset takes a material away from its owner's list.
    EnvMapMaterialSetFrame(read[2], nullptr, nullptr);
    // A null frame selects the shared default frame and doesn't leave the material without one.
    // The same call clears the owner and takes the material off the effect's list.
    EXPECT_EQ(EnvFrame(read[2]), EnvMapDefaultFrame());
    EXPECT_EQ(Owner(read[2]), nullptr);
    EXPECT_EQ(fx->Materials().Find(read[2]), nullptr);

    // By now just read[0] is still listed, so it is the one the effect hands back to the default
    // frame as it is destroyed.
    delete fx;
    EXPECT_EQ(EnvFrame(read[0]), EnvMapDefaultFrame());
    EXPECT_EQ(Owner(read[0]), nullptr);
}

TEST_F(EnvironmentMapWorldTest, MaterialsDestroyedFirstLeaveTheEffect) {
    LoadWorld();
    CFXEnvironmentMap *fx = AttachedEffect("w");
    ASSERT_NE(fx, nullptr);
    EXPECT_FALSE(fx->Materials().Empty());
    // A dying material takes itself off its owner's list, so the list is empty before the effect
    // goes. Without that, the effect's own cleanup would walk freed materials.
    FreeAllResources();  // the world and its materials go first
    EXPECT_TRUE(fx->Materials().Empty());
    delete fx;  // touches no dead material
}

TEST_F(EnvironmentMapWorldTest, ACopiedMaterialIsHandedBackToo) {
    LoadWorld();
    CFXEnvironmentMap *fx = AttachedEffect("w");
    ASSERT_NE(fx, nullptr);
    RzSurfaceMaterial *copy = RzSurfaceMaterialNew();
    ASSERT_NE(copy, nullptr);
    // Copying the plug-in data copies the owner too, so the copy must also join the owner's list.
    // Otherwise it would keep pointing to the effect and its frame after both are gone.
    RzExtensionRegistryCopy(RzSurfaceMaterialRegistry(), copy, read[0]);
    EXPECT_EQ(Owner(copy), fx);
    EXPECT_NE(fx->Materials().Find(copy), nullptr);
    delete fx;
    EXPECT_EQ(Owner(copy), nullptr);
    EXPECT_EQ(EnvFrame(copy), EnvMapDefaultFrame());
    // The test made this copy and holds its reference, so it releases it itself; the world knows
    // nothing of it.
    RzSurfaceMaterialRelease(copy);
}

void CollectListed(RzSurfaceMaterial *material, void *data) {
    static_cast<std::vector<RzSurfaceMaterial *> *>(data)->push_back(material);
}

TEST_F(EnvironmentMapTest, MaterialListCountsReferencesNewestFirst) {
    rzfix::MaterialSet materials(2);
    MaterialRefList list;
    ASSERT_TRUE(list.Add(materials[0]));
    ASSERT_TRUE(list.Add(materials[1]));
    // Adding a listed material again raises its count and leaves its place alone, so the order
    // stays materials[1], materials[0].
    ASSERT_TRUE(list.Add(materials[0]));
    std::vector<RzSurfaceMaterial *> order;
    list.ForEach(CollectListed, &order);
    EXPECT_EQ(order, (std::vector<RzSurfaceMaterial *>{materials[1], materials[0]}));
    list.Remove(materials[0]);
    EXPECT_NE(list.Find(materials[0]), nullptr);  // one reference left
    list.Remove(materials[0]);
    EXPECT_EQ(list.Find(materials[0]), nullptr);
    ASSERT_TRUE(list.Add(materials[0]));
    ASSERT_TRUE(list.Add(materials[0]));
    // The count is 2 here, and unlike Remove, Erase drops the entry in one call.
    list.Erase(materials[0]);  // whatever the count
    EXPECT_EQ(list.Find(materials[0]), nullptr);
    // materials[1] is still listed from the start of the test, so Clear has an entry to drop.
    list.Clear();
    EXPECT_TRUE(list.Empty());
}

// After engines with the link plug-in, one without it has no link slot.
class WithoutMaterialLinkTest : public fwtest::FrameworkStartedTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpMatFxAttach());
    }
};

TEST_F(WithoutMaterialLinkTest, MaterialsHaveNoLinkSlot) {
    rzfix::MaterialSet materials(1);
    ASSERT_NE(RzpMatFxMaterialSetEffectType(materials[0], RzpMatFxEffectEnvMap), nullptr);
    EXPECT_EQ(MaterialLinkSlot(materials[0]), nullptr);
    // The frame can be reset without the plug-in: the missing owner slot is skipped and the
    // default frame is set as usual.
    EnvMapMaterialSetFrame(materials[0], nullptr, nullptr);
    EXPECT_EQ(EnvFrame(materials[0]), EnvMapDefaultFrame());
}

} // namespace
