// The pickup entities with the placeholder hero: reach, refusal, respawn,
// the display text of scripted items, and who deletes an entity's pickup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "commandhandler.h"
#include "commandpacket.h"
#include "cweapon.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fysxsimplex.h"
#include "gameutilities.h"
#include "fwtestfixture.h"
#include "fysxlist.h"
#include "fysxmanager.h"
#include "fysxpickup.h"
#include "gameevents.h"
#include "hero.h"
#include "pickupdynamic.h"
#include "pickupstatic.h"
#include "plcore/bamatrix.h"
#include "renderextensions.h"
#include "resourcelist.h"
#include "rzpusrdat.h"
#include "simplexclumpfixture.h"
#include "weapondef.h"

namespace {

const Vector3 kPlace = {40.0f, 5.0f, -20.0f};

class PickupTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        FrameTime = 1.0f / 60.0f;
        GameEventIdFromName(&runTickId_, "RunTick");
    }
    // A shown, ticking "PickupStatic" of kind at kPlace (identity axes).
    // pulse >= 0 sends the pulse command after the kind.
    PickupStatic *Create(std::int32_t kind, std::int32_t amount, float respawn, const char *text = nullptr,
                         std::int32_t pulse = -1) {
        RzAffineMatrix m = {};
        m.right.x = 1.0f;
        m.up.y = 1.0f;
        m.at.z = 1.0f;
        m.pos.x = kPlace.x;
        m.pos.y = kPlace.y;
        m.pos.z = kPlace.z;
        fwtest::PacketBuilder b;
        b.Class("CSystemCommands").Entry(1, &m, sizeof m);
        b.Class("PickupStatic").Int(7, kind);
        if (kind == 5) {
            b.Text(12, "KeyTaken");
        } else {
            b.Int(kind == 1 ? 8 : 9, amount);
        }
        b.Entry(6, &respawn, sizeof respawn);
        if (text != nullptr) {
            b.Text(13, text);
        }
        if (pulse >= 0) {
            b.Int(4, pulse);
        }
        b.Int(0, 1);
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        return static_cast<PickupStatic *>(
            CEntityFactory::Create("PickupStatic", CCommandPacket(bytes.data(), bytes.size())));
    }
    void Tick(int count = 1) {
        for (int i = 0; i < count; ++i) {
            SendGameEvent(&runTickId_, nullptr);
        }
    }
    std::uint32_t runTickId_ = 0;
};

// The hero's feet are lifted by 10 before the reach test, so a hero 10 below
// the pickup stands level with it.
TEST_F(PickupTest, TakenWithinReachOnly) {
    const struct {
        Vector3 offset;
        bool taken;
    } cases[] = {
        {{12.0f, -10.0f, 0.0f}, true},
        {{0.0f, -10.0f, 12.0f}, true},
        {{12.6f, -10.0f, 0.0f}, false},
        {{0.0f, 1.0f, 0.0f}, false},    // 11 above
        {{0.0f, -21.0f, 0.0f}, false},  // 11 below
    };
    for (const auto &c : cases) {
        hero h;
        h.itemCharge = 0.0f;  // room for the charge
        h.SetPosition(kPlace + c.offset);
        PickupStatic *pickup = Create(2, 1, 0.0f);
        ASSERT_NE(pickup, nullptr);
        Tick();
        EXPECT_EQ(pickup->Hidden(), c.taken) << c.offset.x << " " << c.offset.y << " " << c.offset.z;
        delete pickup;
    }
}

TEST_F(PickupTest, RefusedHealthStays) {
    hero h;
    h.SetPosition(kPlace + Vector3{0.0f, -9.0f, 0.0f});  // refuses: full health
    PickupStatic *pickup = Create(1, 7, 0.0f);
    ASSERT_NE(pickup, nullptr);
    Tick(3);
    EXPECT_FALSE(pickup->Hidden());
    h.health = 1.0f;  // hurt: now it takes the pack
    Tick();
    EXPECT_TRUE(pickup->Hidden());
    delete pickup;
}

TEST_F(PickupTest, RespawnsAfterItsDelay) {
    hero h;
    h.itemCharge = 0.0f;  // room for two half charges
    h.SetPosition(kPlace + Vector3{0.0f, -10.0f, 0.0f});
    PickupStatic *pickup = Create(2, 0, 5.0f);
    ASSERT_NE(pickup, nullptr);
    Tick();
    ASSERT_TRUE(pickup->Hidden());
    h.SetPosition(kPlace + Vector3{100.0f, 0.0f, 0.0f});  // walks away
    Tick(294);                                            // 4.9 s
    EXPECT_TRUE(pickup->Hidden());
    Tick(12);  // 5.1 s
    EXPECT_FALSE(pickup->Hidden());
    EXPECT_TRUE(pickup->InWorld() || pickup->Clump() == nullptr);
    // Still ticking: taken again.
    h.SetPosition(kPlace + Vector3{0.0f, -10.0f, 0.0f});
    Tick();
    EXPECT_TRUE(pickup->Hidden());
    delete pickup;
}

// A pulsing kit fades in, and each finished fade turns it the other way on
// the next tick; switching the pulse off returns both states to 2 (off).
TEST_F(PickupTest, PulseFollowsItsWantedState) {
    hero h;
    h.SetPosition(kPlace + Vector3{100.0f, 0.0f, 0.0f});  // out of reach
    PickupStatic *kit = Create(1, 1, 0.0f, nullptr, 1);
    ASSERT_NE(kit, nullptr);
    EXPECT_EQ(kit->PulseWanted(), 1);
    EXPECT_EQ(kit->PulseCurrent(), 2);
    Tick();
    EXPECT_EQ(kit->PulseCurrent(), 1);
    PickupStatic::OnPulseFaded(kit);
    EXPECT_EQ(kit->PulseWanted(), 0);
    EXPECT_EQ(kit->PulseCurrent(), 1);
    Tick();
    EXPECT_EQ(kit->PulseCurrent(), 0);
    PickupStatic::OnPulseFaded(kit);
    Tick();
    EXPECT_EQ(kit->PulseCurrent(), 1);

    fwtest::PacketBuilder b;
    b.Class("PickupStatic").Int(4, 0);
    const std::vector<std::uint8_t> off = b.End().Bytes();
    kit->ApplyCommands(CCommandPacket(off.data(), off.size()));
    EXPECT_FALSE(kit->PulseEnabled());
    EXPECT_EQ(kit->PulseWanted(), 2);
    EXPECT_EQ(kit->PulseCurrent(), 2);
    PickupStatic::OnPulseFaded(kit);  // a late callback of the cancelled fade
    Tick();
    EXPECT_EQ(kit->PulseWanted(), 2);
    EXPECT_EQ(kit->PulseCurrent(), 2);
    delete kit;
}

struct DisplayProbe : CGameEventListener {
    void OnGameEvent(const std::uint32_t *eventId, void *data) override {
        if (*eventId == displayId) {
            text = static_cast<const char *>(data);
        } else if (*eventId == keyId) {
            ++keys;
        }
    }
    std::uint32_t displayId = 0;
    std::uint32_t keyId = 0;
    std::string text;
    int keys = 0;
};

// Scripted items need no hero's consent: the cut display text goes out,
// then the item's own event.
TEST_F(PickupTest, ScriptedItemShowsItsCutTextAndSendsItsEvent) {
    DisplayProbe probe;
    GameEventIdFromName(&probe.displayId, "setPickupDisplay");
    GameEventIdFromName(&probe.keyId, "KeyTaken");
    SubscribeGameEvent(&probe, &probe.displayId);
    SubscribeGameEvent(&probe, &probe.keyId);
    hero h;  // refuses everything else
    h.SetPosition(kPlace + Vector3{0.0f, -10.0f, 0.0f});
    const std::string text(50, 'k');
    PickupStatic *pickup = Create(5, 0, 0.0f, text.c_str());
    ASSERT_NE(pickup, nullptr);
    EXPECT_EQ(std::string(pickup->DisplayText()), std::string(38, 'k'));
    Tick();
    EXPECT_TRUE(pickup->Hidden());
    EXPECT_EQ(probe.text, std::string(38, 'k'));
    EXPECT_EQ(probe.keys, 1);
    UnsubscribeGameEvent(&probe, &probe.displayId);
    UnsubscribeGameEvent(&probe, &probe.keyId);
    delete pickup;
}

// The level-end sweep of the physics manager leaves an entity's pickup to
// the entity, so each pickup is deleted once whatever the order.
TEST_F(PickupTest, LevelEndSweepSkipsEntityOwnedPickups) {
    FysxPickup *owned = new FysxPickup(nullptr);
    owned->SetOwnedByEntity(true);
    FysxPickup *loose = new FysxPickup(nullptr);
    (void)loose;
    ASSERT_EQ(Fysx().pickupList.Count(), 2ul);
    FysxPickupDeleteLoose();
    EXPECT_EQ(Fysx().pickupList.Count(), 1ul);
    EXPECT_EQ(Fysx().pickupList.NextObject(nullptr, false), owned);
    delete owned;
    EXPECT_EQ(Fysx().pickupList.Count(), 0ul);
}

TEST_F(PickupTest, ContentsKeepTheirAmountOnlyForKnownKinds) {
    FysxPickup pickup(nullptr);
    EXPECT_EQ(pickup.Kind(), 0);
    pickup.SetContents(3, 14);
    EXPECT_EQ(pickup.Amount(), 14);
    pickup.SetContents(9, 2);
    EXPECT_EQ(pickup.Kind(), 9);
    EXPECT_EQ(pickup.Amount(), 14);
}

// The level data's amount commands apply only to their own kinds; weapon
// values 9-12 are the grenade types.
TEST_F(PickupTest, DynamicAmountsFollowTheirKinds) {
    const struct {
        std::int32_t kind;
        std::int32_t command;
        std::int32_t value;
        std::int32_t amount;
    } cases[] = {{1, 4, 1, 1}, {2, 4, 1, 0}, {2, 5, 1, 1}, {3, 6, 9, 14}, {4, 6, 12, 17}, {4, 6, 13, 0}, {1, 6, 2, 0}};
    for (const auto &c : cases) {
        fwtest::PacketBuilder b;
        b.Class("PickupDynamic").Int(3, c.kind).Int(c.command, c.value).Text(9, "#none");
        const std::vector<std::uint8_t> bytes = b.End().Bytes();
        PickupDynamic *pickup = static_cast<PickupDynamic *>(
            CEntityFactory::Create("PickupDynamic", CCommandPacket(bytes.data(), bytes.size())));
        ASSERT_NE(pickup, nullptr);
        EXPECT_EQ(pickup->Amount(), c.amount) << c.kind << " " << c.command << " " << c.value;
        EXPECT_TRUE(pickup->Inactive());
        EXPECT_STREQ(pickup->DisplayText(), "");
        delete pickup;
    }
}

// Pickups built on a model with simplex data, so that they have a body.
class PickupModelTest : public PickupTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpUserDataAttach());
        ASSERT_TRUE(RenderExtensionsAttach());
    }
    void TearDown() override {
        WeaponTableReset();
        PickupTest::TearDown();
    }
};

// An "EventTester" that sends the spawn event at load, without data: the
// pickup appears at (-50, 100, -180) and falls.
TEST_F(PickupModelTest, SpawnedWithoutDataFallsFromTheDefaultPoint) {
    RzClumpModel *box = physicstest::ModelWithSimplexText();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(AddResource("box", "box", "rzID_CLUMP", box, 0), nullptr);
    fwtest::PacketBuilder p;
    p.Class("CSystemCommands").Text(0, "box");
    p.Class("PickupDynamic").Text(0, "DropSupplies").Int(3, 4).Int(6, 2).Int(7, 30);
    const std::vector<std::uint8_t> pickupBytes = p.End().Bytes();
    PickupDynamic *pickup = static_cast<PickupDynamic *>(
        CEntityFactory::Create("PickupDynamic", CCommandPacket(pickupBytes.data(), pickupBytes.size())));
    ASSERT_NE(pickup, nullptr);
    ASSERT_NE(pickup->Pickup(), nullptr);
    ASSERT_NE(pickup->Pickup()->Body(), nullptr);
    EXPECT_TRUE(pickup->Inactive());

    fwtest::PacketBuilder t;
    t.Class("EventTester").Text(0, "DropSupplies").Int(1, 1);
    const std::vector<std::uint8_t> testerBytes = t.End().Bytes();
    CCommandHandler *tester =
        CEntityFactory::Create("EventTester", CCommandPacket(testerBytes.data(), testerBytes.size()));
    ASSERT_NE(tester, nullptr);
    EXPECT_FALSE(pickup->Inactive());
    EXPECT_EQ(pickup->Pickup()->Body()->state, 2);
    // The model's points are centred on its origin.
    const Vector3 spawned = pickup->Pickup()->Position();
    EXPECT_FLOAT_EQ(spawned.x, -50.0f);
    EXPECT_FLOAT_EQ(spawned.y, 100.0f);
    EXPECT_FLOAT_EQ(spawned.z, -180.0f);
    // The level's simplex tuning: at rest only after 20 quiet steps.
    Fysx().simplexRestThreshold = 0.002f;
    Fysx().simplexRestSteps = 20;
    Fysx().FysxLastStep = 1;  // each step ends a tick: the model follows its body
    for (int i = 0; i < 30; ++i) {
        pickup->Pickup()->Step();
    }
    Fysx().FysxLastStep = 0;
    Fysx().simplexRestThreshold = 0.0f;
    Fysx().simplexRestSteps = 0;
    EXPECT_LT(pickup->Pickup()->Position().y, 95.0f);
    EXPECT_NEAR(pickup->Pickup()->Position().x, -50.0f, 1e-3f);
    EXPECT_NEAR(pickup->Pickup()->GetMatrix()->pos.y, pickup->Pickup()->Position().y, 1e-3f);
    // The model's frame was the identity: written in place, it says so no
    // more, so that it is drawn where the body is.
    EXPECT_EQ(pickup->Pickup()->GetMatrix()->flags & RZ_MATRIX_TYPE_IDENTITY, 0u);
    delete tester;
    delete pickup;
    FreeAllResources();  // the entry only: the model stays the test's
    DestroyClumpInWorld(box);
}

// A weapon whose model carries simplex data drops as a weapon pickup of its
// own type, raised by 2.5 and tumbling; the pickup owns the model. A model
// without simplex data stays with the weapon.
TEST_F(PickupModelTest, DroppedWeaponBecomesAPickup) {
    const std::int32_t type = 2;
    RzClumpModel *model = physicstest::ModelWithSimplexText();
    ASSERT_NE(model, nullptr);
    WeaponGetDef(type)->model = model;
    CWeapon *weapon = new CWeapon(type, 0.25f);
    ASSERT_NE(weapon->GetModel(), nullptr);
    const float heldY = RzFrameWorldMatrix(RzClumpModelFrame(weapon->GetModel()))->pos.y;
    ASSERT_TRUE(weapon->Drop());
    EXPECT_EQ(weapon->GetModel(), nullptr);
    EXPECT_FALSE(weapon->Drop());
    ASSERT_EQ(Fysx().pickupList.Count(), 1ul);
    FysxPickup *pickup = static_cast<FysxPickup *>(Fysx().pickupList.NextObject(nullptr, false));
    EXPECT_EQ(pickup->Kind(), PICKUP_WEAPON);
    EXPECT_EQ(pickup->Amount(), type);
    ASSERT_NE(pickup->Body(), nullptr);
    EXPECT_EQ(pickup->Body()->contactSoundKind, 3);
    EXPECT_EQ(pickup->Body()->state, 2);
    EXPECT_EQ(pickup->state, 2);
    EXPECT_FLOAT_EQ(pickup->Position().y, heldY + 2.5f);
    delete weapon;
    delete pickup;  // with the model

    RzClumpModel *plain = RzClumpModelNew();
    ASSERT_NE(plain, nullptr);
    RzClumpModelSetFrame(plain, RzFrameNew());
    WeaponGetDef(type)->model = plain;
    CWeapon held(type, 0.25f);
    EXPECT_FALSE(held.Drop());
    EXPECT_NE(held.GetModel(), nullptr);
    EXPECT_EQ(Fysx().pickupList.Count(), 0ul);
    WeaponGetDef(type)->model = nullptr;
    DestroyClumpInWorld(model);
    DestroyClumpInWorld(plain);
}

} // namespace
