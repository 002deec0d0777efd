// Light boxes and the render extensions on the host: level lights switched
// and dimmed per object, the records on copied objects, ".blend" marking.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "balight.h"
#include "bamateri.h"
#include "baworld.h"
#include "baworobj.h"
#include "clightbox.h"
#include "commandpacket.h"
#include "frameloop.h"
#include "../../../framework/tests/fwtestfixture.h"
#include "fxcolorlight.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "lightbox.h"
#include "listnode.h"
#include "plcore/bastream.h"
#include "renderextensions.h"
#include "resourcelist.h"
#include "rzpusrdat.h"
#include "systemcommands.h"

namespace {

using fwtest::PacketBuilder;

// Drives level lights and light boxes through the calls a level makes: effects and boxes are built
// from command packets, the level start collects the lights, and rendering an atomic picks and
// dims lights for that object until they are restored. The helpers build the packets' matrices and
// record light colours from inside the render callback, since that is when the dimming is in
// force. Boxes look up lights by event name as their commands are applied, so a test makes its
// lights before its boxes. Other tests cover the extra data kept on lights, atomics, clumps and
// materials.
std::vector<std::uint8_t> Matrix(const float pos[3], float scale) {
    std::vector<std::uint8_t> m(64, 0);
    const float rows[4][3] = {{scale, 0, 0}, {0, scale, 0}, {0, 0, scale}, {pos[0], pos[1], pos[2]}};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The matrix is 64 bytes, four rows of 16, holding little-endian floats, so pos[0]
            // lands at byte 48. The fourth float of each row stays zero.
            RzStoreLEReal(&m[static_cast<std::size_t>(16 * r + 4 * c)], rows[r][c]);
        }
    }
    return m;
}

// The light colours seen by the last object's render callback.
std::vector<RzLightColour> seenColours;
// The lights whose colours RecordLights copies, in this order. The pointers are borrowed, and
// SetUp clears them because the previous test's lights are gone.
std::vector<RzLightSource *> watched;

// Used as a record's render function, this runs inside LightBoxAtomicRender and so sees the scaled
// colours. It clears the list first, which leaves just the last object's values.
RzDrawableAtomic *RecordLights(RzDrawableAtomic *atomic) {
    seenColours.clear();
    for (RzLightSource *light : watched) {
        seenColours.push_back(light->colour);
    }
    return atomic;
}

// Gives each test a world of its own and keeps the lights, boxes and clumps it makes, so that
// TearDown can destroy them in a workable order.
class LightBoxTest : public fwtest::FrameworkStartedTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(AttachFrameworkExtensions());
        ASSERT_TRUE(RzpUserDataAttach());
        ASSERT_TRUE(RenderExtensionsAttach());
    }
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        world = CreateDefaultWorld();
        ASSERT_NE(world, nullptr);
        // Both world globals are set before a test makes a light, because a light effect joins the
        // world when its packet is applied.
        MainWorld = CurrentWorld = world;
        // The light-box lists live outside the fixture, so they are reset to keep one test's
        // lights out of the next.
        LightBoxReset();
        seenColours.clear();
        watched.clear();
    }
    void TearDown() override {
        // Colours are put back while the lights still exist. The boxes then go before the lights
        // they point to, and deferred list removals are flushed before the framework stops.
        LightBoxRestoreLights();
        for (CLightBox *box : boxes) delete box;
        lights.clear();
        for (RzClumpModel *clump : clumps) DestroyClump(clump);
        ProcessDeferredListOps();
        StopFramework();
        FreeAllResources();
        MainWorld = CurrentWorld = nullptr;
        RzBspWorldDelete(world);
        // The framework was stopped above to take this test's world down; it is started again so
        // that the base TearDown finds it running.
        ASSERT_TRUE(StartFramework());
        fwtest::FrameworkStartedTest::TearDown();
    }

    // Builds a light effect of kind 3 from a packet with one section per class. The event text is
    // the name by which boxes find it; radius and falloff control dimming by distance. The fixture
    // owns the effect, so the returned pointer is dead once its entry in lights is erased.
    CFXColorLight *Light(const char *event, float radius, int falloff, const float pos[3], std::uint32_t argb) {
        const std::vector<std::uint8_t> m = Matrix(pos, 1.0f);
        PacketBuilder b;
        b.Class("CSystemCommands").Entry(1, m.data(), m.size()).Class("CFXBaseLight").Int(0, 3);
        b.Float(2, radius).Text(4, event).Int(5, falloff).Class("CFXColorLight").Int(0, static_cast<std::int32_t>(argb)).End();
        const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
        lights.emplace_back(new CFXColorLight(packet));
        lights.back()->ApplyCommands(packet);
        return lights.back().get();
    }

    // Makes a box that controls the lights listed in names. The unscaled box reaches 50 units each
    // way, so a half extent of 10 becomes a matrix scale of 0.2. An exclusive box that contains
    // the object ends the search for further boxes.
    CLightBox *Box(const char *names, const float centre[3], float halfExtent, int exclusive) {
        const std::vector<std::uint8_t> m = Matrix(centre, halfExtent / 50.0f);
        PacketBuilder b;
        b.Class("CSystemCommands").Entry(1, m.data(), m.size()).Class("CLightBox").Text(0, names).Int(1, exclusive).End();
        const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
        boxes.push_back(new CLightBox(packet));
        boxes.back()->ApplyCommands(packet);
        return boxes.back();
    }

    // A clump of one atomic at pos, lit through record.
    RzDrawableAtomic *Object(const float pos[3], CharacterLightRecord *record) {
        RzClumpModel *clump = RzClumpModelNew();
        RzFrame *frame = RzFrameNew();
        RzDrawableAtomic *atomic = RzDrawableAtomicNew();
        RzClumpModelSetFrame(clump, frame);
        // Atomic and clump share one frame, so moving that frame places both at pos.
        RzDrawableAtomicAttachFrame(atomic, frame);
        RzClumpModelAddAtomic(clump, atomic);
        const RzV3d p = {pos[0], pos[1], pos[2]};
        RzFrameTranslateBy(frame, &p, 0);
        // The clump keeps a pointer to the record, so the caller's record must stay alive while
        // the clump is rendered.
        LightBoxAttachClump(clump, record);
        clumps.push_back(clump);
        return atomic;
    }

    RzBspWorld *world = nullptr;
    std::vector<std::unique_ptr<CFXColorLight>> lights;
    // TearDown deletes what is left in here, so a test that deletes a box itself must also take it
    // out.
    std::vector<CLightBox *> boxes;
    // Newest last: tests reach the object they just made through clumps.back().
    std::vector<RzClumpModel *> clumps;
};

const float kOrigin[3] = {0.0f, 0.0f, 0.0f};

TEST_F(LightBoxTest, FalloffDimsWithDistanceOnlyForFalloffOne) {
    struct Case {
        int falloff;
        float distance;
        float brightness;
    };
    // Falloff 1 gives 1 − distance / radius: 5 of 10 is 0.5, and 12 of 10 is held at 0 instead of
    // −0.2. Falloff 0 and 2 ignore the distance.
    const Case cases[] = {{1, 5.0f, 0.5f}, {1, 12.0f, 0.0f}, {1, 0.0f, 1.0f}, {0, 12.0f, 1.0f}, {2, 5.0f, 1.0f}};
    for (const Case &c : cases) {
        CFXColorLight *light = Light("BoxLamp", 10.0f, c.falloff, kOrigin, 0xFFFFFFFFu);
        CLightBox *box = Box("BoxLamp", kOrigin, 100.0f, 0);
        const float at[3] = {c.distance, 0.0f, 0.0f};
        box->SwitchLights(true, at);
        EXPECT_FLOAT_EQ(GetLightBoxLightData(light->Light())->brightness, c.brightness)
            << "falloff " << c.falloff << " at " << c.distance;
        EXPECT_EQ(GetLightBoxLightData(light->Light())->boxSwitchedOn, 1);
        box->SwitchLights(false, at);
        EXPECT_EQ(light->Light()->object.object.flags & RZ_LIGHT_LIGHTS_ATOMICS, 0u);
        // The box goes before its light because it holds a pointer to it, and the next case then
        // builds a fresh pair.
        delete box;
        boxes.pop_back();
        lights.pop_back();
    }
}

// The record's brightness multiplies red, green and blue but not alpha. Red 0x80 is 128/255, so
// the callback sees about 0.251 instead of 0.502.
TEST_F(LightBoxTest, RecordBrightnessScalesColoursForOneFrame) {
    CFXColorLight *lamp = Light("Lamp", 100.0f, 0, kOrigin, 0xFF804020u);
    watched.push_back(lamp->Light());
    const RzLightColour before = lamp->Light()->colour;
    LightBoxLevelStart(world);
    ASSERT_EQ(LightBoxCollectedCount(), 1);

    CharacterLightRecord record = {0.5f, RecordLights};
    RzDrawableAtomic *atomic = Object(kOrigin, &record);
    LightBoxAtomicRender(atomic);
    ASSERT_EQ(seenColours.size(), 1u);
    EXPECT_FLOAT_EQ(seenColours[0].red, before.red * 0.5f);
    EXPECT_FLOAT_EQ(seenColours[0].green, before.green * 0.5f);
    EXPECT_FLOAT_EQ(seenColours[0].blue, before.blue * 0.5f);
    EXPECT_FLOAT_EQ(seenColours[0].alpha, before.alpha);

    // Restoring writes the saved colours back and empties the lit list, so dimming does not pile
    // up from frame to frame.
    LightBoxRestoreLights();
    EXPECT_FLOAT_EQ(lamp->Light()->colour.red, before.red);
    EXPECT_EQ(LightBoxLitCount(), 0);
}

TEST_F(LightBoxTest, BoxSwitchesItsLightsForObjectsInsideAndExclusiveBoxesEndTheWalk) {
    CFXColorLight *first = Light("FirstLamp", 100.0f, 0, kOrigin, 0xFFFFFFFFu);
    CFXColorLight *second = Light("SecondLamp", 100.0f, 0, kOrigin, 0xFFFFFFFFu);
    watched = {first->Light(), second->Light()};
    // The newest subscription is walked first: the exclusive box is made
    // last.
    Box("SecondLamp", kOrigin, 10.0f, 0);
    Box("FirstLamp", kOrigin, 10.0f, 1);
    // The level start collects both lights and switches off those a box controls, so that from
    // here on a box has to turn them on for an object.
    LightBoxLevelStart(world);
    ASSERT_EQ(LightBoxCollectedCount(), 2);
    // Box lights are off after the level start.
    EXPECT_EQ(first->Light()->object.object.flags & RZ_LIGHT_LIGHTS_ATOMICS, 0u);

    CharacterLightRecord record = {1.0f, RecordLights};
    const float inside[3] = {1.0f, 2.0f, 3.0f};
    LightBoxAtomicRender(Object(inside, &record));
    // One light, not two: the exclusive box is met first and contains the object, so the walk
    // stops before it reaches the box with SecondLamp.
    EXPECT_EQ(LightBoxLitCount(), 1);
    EXPECT_NE(first->Light()->object.object.flags & RZ_LIGHT_LIGHTS_ATOMICS, 0u);
    EXPECT_EQ(second->Light()->object.object.flags & RZ_LIGHT_LIGHTS_ATOMICS, 0u);
    EXPECT_EQ(GetClumpLightData(clumps.back())->box, boxes[1]);

    // Outside every box: nothing is lit.
    const float outside[3] = {50.0f, 0.0f, 0.0f};
    // At x = 50 the object is outside both boxes, which reach 10. The lit list still holds the
    // previous object's light, so a count of 0 shows that the list is rebuilt per object.
    LightBoxAtomicRender(Object(outside, &record));
    EXPECT_EQ(LightBoxLitCount(), 0);
    EXPECT_EQ(GetClumpLightData(clumps.back())->box, nullptr);
}

// Listeners that are not light effects, and light effects whose light is
// off, are not lights of a box; a name given twice lists its light twice.
TEST_F(LightBoxTest, SetLightsListsOnlyLightEffectsThatAreOn) {
    // Listens under the same name as a light effect, so the lookup by event name also turns up a
    // listener that must not be treated as a light.
    struct Other : CGameEventListener {
        void OnGameEvent(const std::uint32_t *, void *) override {}
    } other;
    std::uint32_t id = 0;
    SubscribeGameEventByName(&other, &id, "Lamp");
    CFXColorLight *lamp = Light("Lamp", 10.0f, 0, kOrigin, 0xFFFFFFFFu);
    CFXColorLight *dark = Light("Dark", 10.0f, 0, kOrigin, 0xFFFFFFFFu);
    // With its flags at zero the light lights nothing, which counts as off. This has to precede
    // the box, which picks its lights while its packet is applied.
    dark->Light()->object.object.flags = 0;

    // Commas, spaces, semicolons and line breaks separate the names. Lamp counts twice, Dark is
    // off and Nobody has no listener, which leaves two.
    CLightBox *box = Box("Lamp, Lamp;Dark\nNobody", kOrigin, 10.0f, 0);
    ASSERT_EQ(box->LightCount(), 2);
    EXPECT_EQ(box->Light(0), lamp);
    EXPECT_EQ(box->Light(1), lamp);
    // Nothing found empties the list; empty text changes nothing.
    box->SetLights("");
    EXPECT_EQ(box->LightCount(), 2);
    box->SetLights("Nobody");
    EXPECT_EQ(box->LightCount(), 0);
    UnsubscribeGameEvent(&other, &id);
}

// A box deleted between frames (its subscription flushed) is never walked
// again.
TEST_F(LightBoxTest, WalkFindsTheBoxesAfreshAfterAFlush) {
    CFXColorLight *lamp = Light("Lamp", 100.0f, 0, kOrigin, 0xFFFFFFFFu);
    Box("Lamp", kOrigin, 10.0f, 0);
    LightBoxLevelStart(world);
    CharacterLightRecord record = {1.0f, RecordLights};
    LightBoxAtomicRender(Object(kOrigin, &record));
    EXPECT_EQ(LightBoxLitCount(), 1);
    LightBoxRestoreLights();

    delete boxes[0];
    // Emptied so that TearDown does not delete the same box a second time.
    boxes.clear();
    // Removal from a listener list is deferred; the box's subscription node goes at this flush,
    // before the next walk.
    ProcessDeferredListOps();
    LightBoxAtomicRender(Object(kOrigin, &record));
    EXPECT_EQ(LightBoxLitCount(), 0);
    // Losing its box does not turn the lamp into a general light: it stays off.
    EXPECT_EQ(lamp->Light()->object.object.flags & RZ_LIGHT_LIGHTS_ATOMICS, 0u);
}

// A level light deleted during the level (its entity gone) leaves the
// lists: the next object lit never touches it.
TEST_F(LightBoxTest, DeletedLightsLeaveTheLists) {
    Light("", 10.0f, 0, kOrigin, 0xFFFFFFFFu);
    CFXColorLight *second = Light("", 10.0f, 0, kOrigin, 0xFF808080u);
    LightBoxLevelStart(world);
    ASSERT_EQ(LightBoxCollectedCount(), 2);
    // This puts the first light into a third list beside the collected and the lit ones, so that
    // the deletion below has three lists to leave. The light still counts as lit here.
    LightBoxExcludeLight(lights[0]->Light());
    CharacterLightRecord record = {1.0f, RecordLights};
    LightBoxAtomicRender(Object(kOrigin, &record));
    EXPECT_EQ(LightBoxLitCount(), 2);
    // Erasing the entry destroys the effect and its light. A pointer left behind in one of the
    // lists would dangle at the next restore or render.
    lights.erase(lights.begin());
    EXPECT_EQ(LightBoxCollectedCount(), 1);
    EXPECT_EQ(LightBoxCollectedLight(0), second->Light());
    EXPECT_EQ(LightBoxLitCount(), 1);
    EXPECT_EQ(LightBoxExclusionCount(), 0);
    LightBoxRestoreLights();
    // 0x80 is 128/255. The deleted light was white, so a saved colour mixed up between the two
    // entries would show as 1.0 here.
    EXPECT_FLOAT_EQ(second->Light()->colour.red, 128.0f / 255.0f);
    LightBoxAtomicRender(Object(kOrigin, &record));
    EXPECT_EQ(LightBoxLitCount(), 1);
}

TEST_F(LightBoxTest, ListsHoldFiftyLightsAndIgnoreTheRest) {
    // Ten lights more than the lists hold; the surplus is ignored while the first ones keep
    // working.
    for (int i = 0; i < LIGHT_BOX_MAX_LIGHTS + 10; ++i) {
        Light("", 10.0f, 0, kOrigin, 0xFFFFFFFFu);
    }
    LightBoxLevelStart(world);
    EXPECT_EQ(LightBoxCollectedCount(), LIGHT_BOX_MAX_LIGHTS);
    CharacterLightRecord record = {1.0f, nullptr};
    record.render = RecordLights;
    LightBoxAtomicRender(Object(kOrigin, &record));
    EXPECT_EQ(LightBoxLitCount(), LIGHT_BOX_MAX_LIGHTS);
    LightBoxRestoreLights();

    for (const auto &light : lights) {
        LightBoxExcludeLight(light->Light());
    }
    EXPECT_EQ(LightBoxExclusionCount(), LIGHT_BOX_MAX_LIGHTS);
    // The lights were excluded in order, so lights[3] sits at index 3. Excluding it again returns
    // that index and adds no second entry.
    EXPECT_EQ(LightBoxExcludeLight(lights[3]->Light()), 3);
    EXPECT_EQ(LightBoxIncludeLight(lights[3]->Light()), 3);
    // The first call took the light out. This one no longer finds it and returns one less than the
    // limit, which is the number of entries left.
    EXPECT_EQ(LightBoxIncludeLight(lights[3]->Light()), LIGHT_BOX_MAX_LIGHTS - 1);
    LightBoxClearExclusions();
    EXPECT_EQ(LightBoxExclusionCount(), 0);
}

// A copy is its own object: no light record of the source's owner, and an
// atomic copied while its source sat in the transparency list still draws.
TEST_F(LightBoxTest, CopiesStartWithoutTheSourcesRecordAndListBits) {
    CharacterLightRecord record = {1.0f, nullptr};
    RzDrawableAtomic *atomic = Object(kOrigin, &record);
    // Set by hand to imitate an atomic waiting in the transparency list. A copy that inherited
    // these bits would be taken for queued without being in the list, and would not draw.
    GetAtomicRenderData(atomic)->flags = ATOMIC_IN_TRANS_LIST | ATOMIC_LEFT_FOR_TRANS;
    GetAtomicRenderData(atomic)->blend = 1;
    RzClumpModel *copy = RzClumpModelCopy(clumps.back());
    ASSERT_NE(copy, nullptr);
    clumps.push_back(copy);
    EXPECT_EQ(GetClumpLightData(copy)->record, nullptr);
    RzDrawableAtomic *copied = GetClumpFirstAtomic(copy);
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(GetAtomicRenderData(copied)->flags, 0u);
    // Unlike the list bits, the blend mark is carried over, because the copy needs the same
    // blending as its source.
    EXPECT_EQ(GetAtomicRenderData(copied)->blend, 1);
    EXPECT_EQ(ClumpHasBlendAtomic(copy), 1);
}

TEST_F(LightBoxTest, ExtensionDefaults) {
    // A bare light made without an effect, so the values read are the extension's own defaults.
    // The fixture does not know it, hence the delete at the end.
    RzLightSource *light = RzLightSourceNew(128);
    const LightBoxLightData *data = GetLightBoxLightData(light);
    ASSERT_NE(data, nullptr);
    EXPECT_FLOAT_EQ(data->brightness, 1.0f);
    EXPECT_EQ(data->castsShadow, 1);
    EXPECT_EQ(data->spareSetting, 95);
    EXPECT_FLOAT_EQ(data->spareFactor, 0.5f);
    EXPECT_EQ(data->blurPasses, 1);
    EXPECT_EQ(data->filter, 1);
    EXPECT_EQ(data->shade[0], 10);
    EXPECT_EQ(data->shade[3], 0);
    RzLightSourceDelete(light);
}

// The base light's kind, the colour (alpha too) and the scope, through a
// colour light made as the level stream makes it.
TEST_F(LightBoxTest, ColourLightsTakeKindColourAndScope) {
    // Unlike Light, this sends no matrix, radius or event name, so what the checks see comes from
    // kind, scope and colour. The effect is still owned by lights.
    auto make = [this](std::int32_t kind, std::int32_t scope, std::uint32_t argb) {
        PacketBuilder b;
        b.Class("CFXBaseLight").Int(0, kind).Int(3, scope).Class("CFXColorLight");
        b.Int(0, static_cast<std::int32_t>(argb)).Int(8, 0x00FFFFFF).End();
        const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
        lights.emplace_back(new CFXColorLight(packet));
        lights.back()->ApplyCommands(packet);
        return lights.back().get();
    };
    CFXColorLight *fx = make(2, 1, 0x80FF0000u);
    RzLightSource *light = fx->Light();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(RzLightSourceKind(light), 2);
    EXPECT_EQ(RzLightSourceOwningWorld(light), world);
    EXPECT_FLOAT_EQ(light->colour.red, 1.0f);
    EXPECT_FLOAT_EQ(light->colour.green, 0.0f);
    EXPECT_NEAR(light->colour.alpha, 0.502f, 0.001f);
    EXPECT_EQ(light->object.object.flags, 1u);  // scope 1: atomics only

    // Kind 0 takes it out of the world; kind 1 then makes a directional
    // light that enters the world at the end of its packet. Scope 5 is
    // ignored.
    CFXColorLight *fx2 = make(0, 0, 0xFFFFFFFFu);
    ASSERT_NE(fx2->Light(), nullptr);
    EXPECT_EQ(RzLightSourceOwningWorld(fx2->Light()), nullptr);
    PacketBuilder b;
    b.Class("CFXBaseLight").Int(0, 1).Int(3, 5).Class("CFXColorLight").Int(0, static_cast<std::int32_t>(0xFF00FF00u)).End();
    fx2->ApplyCommands(CCommandPacket(b.Bytes().data(), b.Bytes().size()));
    EXPECT_EQ(RzLightSourceKind(fx2->Light()), 1);
    EXPECT_EQ(RzLightSourceOwningWorld(fx2->Light()), world);
    // The ignored scope leaves both low flag bits set, where scope 1 above left just the first.
    EXPECT_EQ(fx2->Light()->object.object.flags, 3u);
}

TEST_F(LightBoxTest, ColourLightCommandsFillTheLightData) {
    PacketBuilder b;
    b.Class("CFXBaseLight").Int(0, 3).Class("CFXColorLight").Int(1, 0).Int(2, 7);
    b.Float(3, 0.25f).Int(4, 9);
    // The shade is stored inverted, each colour byte as 255 minus its value: FF gives 0, 80 gives
    // 127 and 00 gives 255.
    b.Float(5, 2.5f).Int(6, 3).Int(7, 0).Int(8, 0x00FF8000).End();
    const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
    CFXColorLight light(packet);
    light.ApplyCommands(packet);
    const LightBoxLightData *data = GetLightBoxLightData(light.Light());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->castsShadow, 0);
    EXPECT_EQ(data->spareSetting, 7);
    EXPECT_FLOAT_EQ(data->spareFactor, 0.25f);
    EXPECT_EQ(data->spareFlag, 9);
    EXPECT_FLOAT_EQ(data->tenfoldSetting, 2.5f);
    EXPECT_EQ(data->blurPasses, 3);
    EXPECT_EQ(data->filter, 0);
    EXPECT_EQ(data->shade[0], 0);
    EXPECT_EQ(data->shade[1], 127);
    EXPECT_EQ(data->shade[2], 255);
}

TEST_F(LightBoxTest, BlendOneMakesAnOpaqueMaterialTranslucentAndAdditive) {
    RzPolyGeometry *geometry = RzPolyGeometryNew(3, 1, 0);
    ASSERT_NE(geometry, nullptr);
    RzSurfaceMaterial *material = RzSurfaceMaterialNew();
    RzPolyTriangleSetCorners(geometry, &geometry->triangles[0], 0, 1, 2);
    RzPolyGeometryAssignTriangleMaterial(geometry, &geometry->triangles[0], material);
    // The geometry took its own reference in the assignment, so the one from creation can be
    // dropped and the pointer still used below.
    RzSurfaceMaterialRelease(material);
    ASSERT_NE(RzPolyGeometryCloseEdit(geometry), nullptr);
    RzpUserDataList *list = RzpUserDataMaterialList(material);
    ASSERT_NE(RzpUserDataListSetBlockCount(list, 2), nullptr);
    // A block with another name comes first, so the search has to look past it; the second shows
    // that text may stand before .blend.
    RzpUserDataBlockFill(&list->blocks[0], "other", RzpUserDataInteger, 1);
    RzpUserDataBlockFill(&list->blocks[1], "glass.blend", RzpUserDataInteger, 1);
    list->blocks[1].elements[0].integer = 1;

    CharacterLightRecord record = {1.0f, nullptr};
    RzDrawableAtomic *atomic = Object(kOrigin, &record);
    RzDrawableAtomicUseGeometry(atomic, geometry, 0);
    RzPolyGeometryRelease(geometry);
    // Attaching the geometry does not set the mark; ClumpMarkBlend has to run first.
    EXPECT_EQ(ClumpHasBlendAtomic(clumps.back()), 0);
    ClumpMarkBlend(clumps.back());
    EXPECT_EQ(GetAtomicRenderData(atomic)->blend, 1);
    // One step below the full 255 is enough for the material to count as translucent, with hardly
    // any visible change.
    EXPECT_EQ(material->colour.alpha, 254);
    EXPECT_EQ(ClumpHasBlendAtomic(clumps.back()), 1);

    ClumpStripMaterialUserData(clumps.back());
    // Stripping empties the block but keeps its place in the list, so index 1 can still be asked
    // for and reports the empty format.
    EXPECT_EQ(RzpUserDataMaterialGetBlock(material, 1)->format, RzpUserDataEmpty);
}

} // namespace
