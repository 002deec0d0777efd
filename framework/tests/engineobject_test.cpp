// Engine objects as resources of level streams: worlds and clumps read from
// embedded resources, kept and deleted by what was read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "baworld.h"
#include "baworobj.h"
#include "commandhandler.h"
#include "commandpacket.h"
#include "balight.h"
#include "entityclump.h"
#include "envmap.h"
#include "gameevents.h"
#include "systemcommands.h"
#include "frameloop.h"
#include "eventhandler.h"
#include "fwtouch.h"
#include "message.h"
#include "fwtestfixture.h"
#include "fxclump.h"
#include "fxworld.h"
#include "gameutilities.h"
#include "levelstreamhandler.h"
#include "resourcelist.h"
#include "rzpmatfx.h"
#include "plcore/bastream.h"

namespace {

using fwtest::ChunkBuilder;
using fwtest::EmbeddedPayload;

// Loads engine objects through the level stream reader and checks what remains in the resource
// list or becomes an entity. The fixture attaches the world module and the framework extensions,
// and tests feed bytes through Read, then look results up by id or instance id. Derived fixtures
// add material effects, or a world and a geometry for tests that build entities, atomics and
// clumps from command packets. A loaded resource stays until it is freed, while objects made from
// one are checked and destroyed separately.
class EngineObjectTest : public fwtest::FrameworkStartedTest {
protected:
    // A failed ASSERT leaves only this function, so an override that calls it still goes on to its
    // own steps.
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(AttachFrameworkExtensions());
    }
    // The result is dropped, so a failed read is not reported here. Tests must look the resource
    // or entity up afterwards to learn whether it arrived.
    void Read(const std::vector<std::uint8_t> &bytes) {
        fwtest::ReadLevelBytes(bytes);  // false: out of memory in a sweep
    }
};

// Bytes of a clump chunk for which only a single frame is set; geometries and atomics are left as
// the fixture has them.
std::vector<std::uint8_t> Clump() {
    rzfix::ClumpFixture clump;
    clump.frames = {rzfix::FrameFixture()};
    return rzfix::ClumpChunk(clump);
}

TEST_F(EngineObjectTest, ObjectsLoadByTheirChunkAndUnloadByWhatWasRead) {
    const std::vector<std::uint8_t> world = rzfix::WorldChunk(rzfix::WorldFixture());
    std::vector<std::uint8_t> cut = Clump();
    // Dropping the last four bytes leaves the clump shorter than its chunk header says, while the
    // embedding resource around it is still well formed.
    cut.resize(cut.size() - 4);
    Read(ChunkBuilder()
             .Chunk(0x716, EmbeddedPayload("clump", "c", "rzID_CLUMP", Clump()))
             .Chunk(0x716, EmbeddedPayload("w", "w", "rzID_CLUMP", world))  // a world under a clump type
             .Chunk(0x716, EmbeddedPayload("raw", "r", "rzID_2DMAESTRO",
                                           ChunkBuilder().Chunk(0x7FF, {1, 2, 3}).Get()))  // no engine object: kept raw
             .Chunk(0x716, EmbeddedPayload("cut", "x", "rzID_CLUMP", cut))
             .Chunk(0x716, EmbeddedPayload("pi", "p", "rzID_PITEXDICTIONARY", ChunkBuilder().Chunk(0x23, {}).Get()))
             .Chunk(0x716, EmbeddedPayload("bad", "b", "rzIDXCLUMP", Clump()))  // fifth character not looked at
             .Get());
    // The chunk decides what is built, not the type text: the world filed as a clump loads, and so
    // does the type with another fifth character.
    EXPECT_NE(FindResourceById("c", nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(FindResourceById("w", nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(FindResourceById("r", nullptr, nullptr, nullptr), nullptr);
    EXPECT_NE(FindResourceById("b", nullptr, nullptr, nullptr), nullptr);
    // The cut clump and the dictionary with an empty chunk must leave no entry at all, not an
    // entry without an object.
    EXPECT_EQ(FindResourceById("x", nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(FindResourceById("p", nullptr, nullptr, nullptr), nullptr);

    // The cast holds because the payload was a world chunk, although its resource type says clump.
    RzBspWorld *w = static_cast<RzBspWorld *>(FindResourceById("w", nullptr, nullptr, nullptr));
    // Both globals are pointed at the resource so that the checks below can show that deleting the
    // world clears them.
    MainWorld = w;
    CurrentWorld = w;
    FreeUnlockedResources();  // the world is deleted as a world; the counting allocator sees no leak
    EXPECT_EQ(FirstResource(), nullptr);
    EXPECT_EQ(MainWorld, nullptr);
    EXPECT_EQ(CurrentWorld, nullptr);
}

class EnvMapTest : public EngineObjectTest {
protected:
    void Attach() override {
        EngineObjectTest::Attach();
        ASSERT_TRUE(RzpMatFxAttach());
    }
};

// Appends each material to the vector passed as data, and returns the material so that the walk
// goes on to the next one.
RzSurfaceMaterial *CollectMaterial(RzSurfaceMaterial *material, void *data) {
    static_cast<std::vector<RzSurfaceMaterial *> *>(data)->push_back(material);
    return material;
}

// Material 0 has the plain environment map, material 2 the bumped one and material 1 no effect, so
// both effect types are tested beside one that must stay unchanged.
TEST_F(EnvMapTest, EnvironmentMappedMaterialsOfAReadWorldFollowTheDefaultFrame) {
    rzfix::MaterialSet materials(3);
    ASSERT_NE(RzpMatFxMaterialSetEffectType(materials[0], RzpMatFxEffectEnvMap), nullptr);
    ASSERT_NE(RzpMatFxMaterialSetEffectType(materials[2], RzpMatFxEffectBumpEnvMap), nullptr);
    rzfix::WorldFixture fixture;
    fixture.materials = materials.array;
    Read(ChunkBuilder().Chunk(0x716, EmbeddedPayload("w", "w", "rzID_WORLD", rzfix::WorldChunk(fixture))).Get());
    RzBspWorld *w = static_cast<RzBspWorld *>(FindResourceById("w", nullptr, nullptr, nullptr));
    ASSERT_NE(w, nullptr);
    std::vector<RzSurfaceMaterial *> read;
    RzBspWorldEachMaterial(w, CollectMaterial, &read);
    // The loop below indexes read[0] and read[2], so a wrong count has to stop the test here.
    ASSERT_EQ(read.size(), 3u);
    // Without this check a missing default frame would equal a slot whose frame is null, and the
    // comparisons below would pass for nothing.
    ASSERT_NE(EnvMapDefaultFrame(), nullptr);
    for (std::size_t i : {0u, 2u}) {
        const RzpMatFxEffectSlot *slot = RzpMatFxMaterialFindSlot(read[i], RzpMatFxSlotEnvMap);
        ASSERT_NE(slot, nullptr) << i;
        EXPECT_EQ(slot->envMap.frame, EnvMapDefaultFrame()) << i;
    }
    EXPECT_EQ(RzpMatFxMaterialGetEffectType(read[1]), RzpMatFxEffectNone);  // left alone
}

TEST_F(EngineObjectTest, OutOfMemoryWhileReadingAClumpLeavesNothing) {
    const std::vector<std::uint8_t> bytes =
        ChunkBuilder().Chunk(0x716, EmbeddedPayload("clump", "c", "rzID_CLUMP", Clump())).Get();
    // The callback tells the sweep whether the clump arrived. It frees the resources on success
    // and failure alike, so one round leaves nothing for the next.
    fwtest::OutOfMemorySweep([&] {
        Read(bytes);
        // Has to be asked before the resources are freed, since afterwards the id would be gone in
        // a successful round too.
        const bool ok = FindResourceById("c", nullptr, nullptr, nullptr) != nullptr;
        FreeUnlockedResources();
        return ok;
    });
}

} // namespace

namespace {

// A clump resource with `atomics` atomics on one empty geometry, loaded as
// "clump" with id "clump-id".
class EntityOverResourcesTest : public EngineObjectTest {
protected:
    // The world becomes both the main and the current one, so objects made from packets have a
    // world to be added to. The geometry is shared by the atomics of every clump LoadClump builds.
    void SetUp() override {
        EngineObjectTest::SetUp();
        geometry = RzPolyGeometryNewEmpty(1.0f);
        ASSERT_NE(geometry, nullptr);
        world = CreateDefaultWorld();
        ASSERT_NE(world, nullptr);
        MainWorld = world;
        CurrentWorld = world;
    }
    // Undoes SetUp from the users down to what they use: entities, resources, the world pointers,
    // the world, then the geometry. The framework is started again because the base TearDown
    // follows and the base fixture works with a started framework.
    void TearDown() override {
        StopFramework();  // entities go before the world and the geometry
        FreeAllResources();
        MainWorld = nullptr;
        CurrentWorld = nullptr;
        RzBspWorldDelete(world);
        RzPolyGeometryRelease(geometry);
        ASSERT_TRUE(StartFramework());
        EngineObjectTest::TearDown();
    }
    // The id also serves as the resource name. A failed ASSERT returns from this helper only, so
    // the calling test carries on.
    void LoadClump(const char *id, int atomics) {
        rzfix::ClumpFixture clump;
        clump.frames = {rzfix::FrameFixture()};
        clump.geometries = {geometry};
        for (int i = 0; i < atomics; ++i) {
            clump.atomics.push_back(rzfix::AtomicFixture());
        }
        Read(ChunkBuilder().Chunk(0x716, EmbeddedPayload(id, id, "rzID_CLUMP", rzfix::ClumpChunk(clump))).Get());
        ASSERT_NE(FindResourceById(id, nullptr, nullptr, nullptr), nullptr);
    }
    // Builds the 64 bytes of a matrix command: identity axes and the position (x, 2, 3).
    static std::vector<std::uint8_t> Matrix(float x) {
        std::vector<std::uint8_t> m(64, 0);
        const float rows[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {x, 2, 3}};
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 3; ++c) {
                // Rows are 16 bytes apart and hold three little-endian floats, so x of the
                // position goes to 16 * 3 + 0 = 48. The fourth word of each row stays zero.
                RzStoreLEReal(&m[static_cast<std::size_t>(16 * r + 4 * c)], rows[r][c]);
            }
        }
        return m;
    }
    RzPolyGeometry *geometry = nullptr;
    RzBspWorld *world = nullptr;
};

// Keeps the first atomic and returns null to end the walk there. The caller's pointer stays as it
// was if the clump has no atomics.
RzDrawableAtomic *FirstAtomic(RzDrawableAtomic *atomic, void *data) {
    *static_cast<RzDrawableAtomic **>(data) = atomic;
    return nullptr;
}

TEST_F(EntityOverResourcesTest, ClumpEntitiesArePlacedShownAndHidden) {
    LoadClump("clump-id", 2);
    const std::vector<std::uint8_t> m = Matrix(7.0f);
    // The CEntity class appears in two sections, the id following the first marker and the event
    // names the second, with the system commands between them.
    const std::vector<std::uint8_t> packet = fwtest::PacketBuilder()
                                                 .Class("CEntity")
                                                 .Id(12)
                                                 .Class("CSystemCommands")
                                                 .Text(0, "clump-id")
                                                 .Entry(1, m.data(), m.size())
                                                 .Int(2, 0)
                                                 .Int(4, 1)
                                                 .Class("CEntity")
                                                 .Text(1, "ShowIt")
                                                 .Text(2, "HideIt")
                                                 .End()
                                                 .Bytes();
    Read(ChunkBuilder().Chunk(0x704, packet).Get());
    // The packet names only CEntity; the attached resource being a clump is what makes the cast to
    // CEntityClump valid.
    CEntityClump *entity = static_cast<CEntityClump *>(FindEntityByInstanceId(12));
    ASSERT_NE(entity, nullptr);
    RzClumpModel *clump = entity->Clump();
    ASSERT_NE(clump, nullptr);
    EXPECT_NE(clump, FindResourceById("clump-id", nullptr, nullptr, nullptr));  // a copy
    EXPECT_EQ(RzClumpModelOwningWorld(clump), world);
    EXPECT_EQ(RzFrameModellingMatrix(RzClumpModelFrame(clump))->pos.x, 7.0f);
    RzDrawableAtomic *atomic = nullptr;
    RzClumpModelEachAtomic(clump, FirstAtomic, &atomic);
    ASSERT_NE(atomic, nullptr);
    EXPECT_EQ(atomic->object.object.flags & RZ_ATOMIC_RENDER, 0u);  // hidden
    EXPECT_EQ(AtomicFrameworkFlags(atomic), 0u);                     // command 2 with 0
    EXPECT_EQ(AtomicOwner(atomic), static_cast<CCommandHandler *>(entity));

    std::uint32_t hide = 0;
    std::uint32_t show = 0;
    GameEventIdFromName(&hide, "HideIt");
    GameEventIdFromName(&show, "ShowIt");
    // Hiding by event takes the clump out of its world, which is why the owning world is checked
    // here and not a render flag.
    SendGameEvent(&hide, nullptr);
    EXPECT_EQ(RzClumpModelOwningWorld(clump), nullptr);
    SendGameEvent(&hide, nullptr);  // not in a world: nothing
    SendGameEvent(&show, nullptr);
    SendGameEvent(&show, nullptr);  // once only
    EXPECT_EQ(RzClumpModelOwningWorld(clump), world);
}

// One packet attaches a texture dictionary and the other attaches nothing. Both name CEntity, so
// the class name alone is not enough to create an entity.
TEST_F(EntityOverResourcesTest, AttachmentsOfOtherKindsCreateNothing) {
    Read(ChunkBuilder()
             .Chunk(0x716, EmbeddedPayload("td", "td", "rzID_TEXDICTIONARY", ChunkBuilder().Chunk(0x16, {1}).Get()))
             .Chunk(0x704, fwtest::PacketBuilder().Class("CEntity").Id(1).Class("CSystemCommands").Text(0, "td").End().Bytes())
             .Chunk(0x704, fwtest::PacketBuilder().Class("CEntity").Id(2).End().Bytes())
             .Get());
    EXPECT_EQ(CountRegisteredEntities(), 0u);
}

TEST_F(EntityOverResourcesTest, OnlyAOneAtomicClumpGivesAnAtomic) {
    LoadClump("one", 1);
    LoadClump("two", 2);
    const std::vector<std::uint8_t> one =
        fwtest::PacketBuilder().Class("CSystemCommands").Text(0, "one").End().Bytes();
    const std::vector<std::uint8_t> two =
        fwtest::PacketBuilder().Class("CSystemCommands").Text(0, "two").End().Bytes();
    // The caller owns the atomic it gets and destroys it below; the null second argument is the
    // owner.
    RzDrawableAtomic *atomic = CreateAtomicInWorldFromPacket(CCommandPacket(one.data(), one.size()), nullptr);
    ASSERT_NE(atomic, nullptr);
    EXPECT_NE(RzDrawableAtomicFrame(atomic), nullptr);
    EXPECT_EQ(RzDrawableAtomicOwningWorld(atomic), world);
    // Without an owner: none; the framework flag as every atomic starts.
    EXPECT_EQ(AtomicOwner(atomic), nullptr);
    // This packet has no command 2, so the flag keeps its starting value 1, unlike the clump
    // entity above, whose command 2 set it to 0.
    EXPECT_EQ(AtomicFrameworkFlags(atomic), 1u);
    DestroyAtomic(atomic);
    EXPECT_EQ(CreateAtomicFromPacket(CCommandPacket(two.data(), two.size()), nullptr), nullptr);
}

TEST_F(EntityOverResourcesTest, ClumpsFromAnAttachedAtomicSurviveRunningOutOfMemory) {
    rzfix::AtomicFixture atomic;
    atomic.inlineGeometry = geometry;
    Read(ChunkBuilder().Chunk(0x716, EmbeddedPayload("atom", "atom", "rzID_ATOMIC", rzfix::AtomicChunk(atomic))).Get());
    ASSERT_NE(FindResourceById("atom", nullptr, nullptr, nullptr), nullptr);
    const std::vector<std::uint8_t> bytes =
        fwtest::PacketBuilder().Class("CSystemCommands").Text(0, "atom").End().Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    MainWorld = world;
    using Make = RzClumpModel *(*)(const CCommandPacket &);
    // The lambda supplies a null second argument to fit the one-parameter Make. The other maker is
    // taken in its one-parameter form, not the form with an owner used in the next test.
    const Make makers[] = {[](const CCommandPacket &p) { return CloneClumpFromPacket(p, nullptr); },
                           CreateClumpFromAttachedResources};
    for (Make make : makers) {
        fwtest::OutOfMemorySweep([&] {
            RzClumpModel *clump = make(packet);
            if (!clump) {
                // A failed round leaves an engine error pending; taking it keeps it from showing
                // up in a later round or check.
                rztest::TakeError();
                return false;
            }
            EXPECT_NE(RzClumpModelFrame(clump), nullptr);
            // The clump belongs to this round, so it is destroyed before success is reported.
            DestroyClumpInWorld(clump);
            return true;
        });
    }
}

TEST_F(EntityOverResourcesTest, AClumpFromTheAttachedResourcesRecordsItsOwnerOnEveryAtomic) {
    LoadClump("two", 2);
    const std::vector<std::uint8_t> bytes =
        fwtest::PacketBuilder().Class("CSystemCommands").Text(0, "two").End().Bytes();
    const CCommandPacket packet(bytes.data(), bytes.size());
    // The atomics keep a pointer to this local handler, so the clump is destroyed at the end of
    // the test, before owner goes out of scope.
    CCommandHandler owner;
    RzClumpModel *clump = CreateClumpFromAttachedResources(packet, &owner);
    ASSERT_NE(clump, nullptr);
    EXPECT_EQ(RzClumpModelOwningWorld(clump), world);
    std::vector<RzDrawableAtomic *> atomics;
    RzClumpModelEachAtomic(
        clump,
        [](RzDrawableAtomic *atomic, void *data) {
            // Returning the atomic continues the walk; null would end it after the first, as in
            // FirstAtomic.
            static_cast<std::vector<RzDrawableAtomic *> *>(data)->push_back(atomic);
            return atomic;
        },
        &atomics);
    ASSERT_EQ(atomics.size(), 2u);
    for (RzDrawableAtomic *atomic : atomics) {
        EXPECT_EQ(AtomicOwner(atomic), &owner);
    }
    DestroyClumpInWorld(clump);
}

// A handler linked to the named messages that keeps what reaches it and
// answers a query with its answer.
class TouchListener : public CEventHandler {
public:
    // Without a name nothing is registered or linked, so such a listener sees only what is sent to
    // it directly, as the walker is by TouchAt.
    explicit TouchListener(const char *name = nullptr, const char *dataType = nullptr) {
        if (name) {
            ref.Register(name, dataType);
            Link(ref, dataType, 0x8000);
        }
    }
    // Unlinks while the message is still registered, then gives up the registration.
    ~TouchListener() override {
        Unlink(ref);
        ref.Unregister();
    }
    // Records the message name, or an empty string if it has no entry. An answer is written
    // through data as a pointer, so a listener with an answer may only be linked to messages whose
    // data points to a pointer slot.
    void OnMessage(const CMessage *message) override {
        seen.push_back(message->entry ? message->entry->name : "");
        if (answer && message->data) {
            *static_cast<void **>(message->data) = answer;
        }
    }
    CMessageRef ref;
    // Names in order of arrival; they pile up until a test clears them.
    std::vector<std::string> seen;
    // Null means the listener only records and leaves the message data alone.
    void *answer = nullptr;
};

// A walker touches what its sphere reaches, and only that: each example
// behaviour with an atomic is touched through its own touch message. The
// teleporter sends the walker on, the trigger fires once, the pickup
// answers; far from them nothing is touched, and a behaviour deleted is
// touched no more.
TEST_F(EntityOverResourcesTest, AWalkerTouchesTheBehavioursItReaches) {
    LoadClump("one", 1);
    // The atomics' spheres: radius 1 about (x, 2, 3).
    const std::vector<std::uint8_t> at7 = Matrix(7.0f), at40 = Matrix(40.0f), atMinus20 = Matrix(-20.0f);
    Read(ChunkBuilder()
             .Chunk(0x704, fwtest::PacketBuilder()
                               .Class("FPSTeleporter")
                               .Id(1)
                               .Class("CSystemCommands")
                               .Text(0, "one")
                               .Entry(1, at7.data(), at7.size())
                               .Class("FPSTeleporter")
                               .Text(0, "TouchTeleporter")
                               .Text(1, "Where")
                               .End()
                               .Bytes())
             .Chunk(0x704, fwtest::PacketBuilder()
                               .Class("FPSTriggerOnce")
                               .Id(2)
                               .Class("FPSTriggerOnce")
                               .Text(1, "Open")
                               .Class("CSystemCommands")
                               .Text(0, "one")
                               .Entry(1, at40.data(), at40.size())
                               .End()
                               .Bytes())
             .Chunk(0x704, fwtest::PacketBuilder()
                               .Class("FPSExamplePickup")
                               .Id(3)
                               .Class("CSystemCommands")
                               .Text(0, "one")
                               .Entry(1, atMinus20.data(), atMinus20.size())
                               .End()
                               .Bytes())
             .Get());
    ASSERT_EQ(CountRegisteredEntities(), 3u);
    // Only the address matters, as a non-null answer to the teleporter's "Where" query; the walker
    // records the message name and does not look at the frame.
    int place = 0;
    TouchListener destination("Where", "RzFrame**");
    destination.answer = &place;
    TouchListener door("Open");
    TouchListener walker;
    // Touching needs the distance between centres to be at most the sum of the radii. Row 0 is 7
    // from the teleporter with a sum of 2 + 1 = 3, so it misses. Row 1 is 7 - 4.5 = 2.5 away with
    // a sum of 1.5 + 1 = 2.5, so exact contact counts.
    const struct {
        const char *what;
        RzV3d centre;
        float radius;
        // The number TouchAt must return. The trigger counts as touched although it tells the
        // walker nothing.
        int touched;
        const char *answer;  // what the walker is told, null for nothing
        std::size_t opened;  // the trigger's target broadcasts so far
    } rows[] = {
        {"nothing in reach", {0, 2, 3}, 2.0f, 0, nullptr, 0},
        {"just reaching the teleporter", {4.5f, 2, 3}, 1.5f, 1, "ACTN_TELEPORT", 0},
        {"the pickup", {-20, 3, 3}, 0.5f, 1, "FPS_Example_Pickup", 0},
        {"the trigger", {40, 2, 3}, 0.5f, 1, nullptr, 1},
        {"the trigger again, fired already", {40, 2, 3}, 0.5f, 0, nullptr, 1},
    };
    // The rows depend on their order: the last one expects no touch because the row before it has
    // fired the trigger.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        // Only the walker's record is cleared for each row; the door's keeps growing, which is why
        // opened is a running total.
        walker.seen.clear();
        EXPECT_EQ(TouchAt(&r.centre, r.radius, &walker), r.touched);
        // Stops before seen[0] is read from an empty vector.
        ASSERT_EQ(walker.seen.size(), r.answer ? 1u : 0u);
        if (r.answer) {
            EXPECT_EQ(walker.seen[0], r.answer);
        }
        EXPECT_EQ(door.seen.size(), r.opened);
    }
    // Gone at the tick's end, the trigger is off the list; so is a deleted
    // teleporter.
    DeleteHandlersOfMessage(MsgDeleteEntity);
    delete FindEntityByInstanceId(1);
    // The teleporter is now probed at its very centre, so distance cannot explain a result of 0.
    const RzV3d trigger = {40, 2, 3}, teleporter = {7, 2, 3};
    EXPECT_EQ(TouchAt(&trigger, 0.5f, &walker), 0);
    EXPECT_EQ(TouchAt(&teleporter, 0.5f, &walker), 0);
    // A null centre touches nothing and returns 0.
    EXPECT_EQ(TouchAt(nullptr, 0.5f, &walker), 0);
}

} // namespace
