// The hero's crosshair data for the HUD: which picture, where, and the
// highlight when the aim ray lies on an enemy's body.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "commandpacket.h"
#include "cweapon.h"
#include "entityfactory.h"
#include "eventhandler.h"
#include "../../presentation/tests/figuretestfixture.h"
#include "frameloop.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "hero.h"
#include "herotestlevel.h"
#include "herocrosshair.h"
#include "heroservices.h"
#include "herotestpad.h"
#include "message.h"
#include "messageref.h"
#include "plcore/bastream.h"
#include "samplehero.h"
#include "streamchunkhandler.h"
#include "herotargeting.h"
#include "weapondef.h"

namespace {

const std::int32_t kCrosshairHeroId = 4002;

// Hears "MSG_CROSSHAIRDATA" as the HUD's crosshair does and keeps the last.
class CrosshairRecorder final : public CEventHandler {
public:
    CrosshairRecorder() {
        data_.Register("MSG_CROSSHAIRDATA", nullptr);
        Link(data_, nullptr, 0x8000);
    }
    ~CrosshairRecorder() override {
        Unlink(data_);
        data_.Unregister();
    }
    void OnMessage(const CMessage *message) override {
        // A message without data leaves both the last record and the count alone, so the count
        // stands for records really received.
        if (message->data && message->entry == data_.GetEntry()) {
            last = *static_cast<const HeroCrosshairData *>(message->data);
            ++messages;
        }
    }

    // Starts with no picture and a plain highlight, so a test that hears nothing cannot pass by
    // accident.
    HeroCrosshairData last = {0.0f, 0.0f, 0.0f, HERO_CROSSHAIR_NONE, HERO_CROSSHAIR_PLAIN};
    int messages = 0;

private:
    CMessageRef data_;
};

// An enemy as the aim ray sees it: it answers every ray, on its body or
// only near it.
class EnemyOnTheRay : public CGameEventListener {
public:
    EnemyOnTheRay() { SubscribeGameEventByName(this, &id_, "iMsgHeroTargeting"); }
    ~EnemyOnTheRay() { UnsubscribeGameEvent(this, &id_); }
    // The answer goes back through the sender's own record: hit says that the ray met the enemy,
    // targeted that it lies on the body. The two are set apart so that a near miss, hit without
    // targeted, can be played.
    void OnGameEvent(const std::uint32_t *, void *data) override {
        HeroTargetingRecord *r = static_cast<HeroTargetingRecord *>(data);
        r->hit = aimed ? 1 : 0;
        r->targeted = onBody ? 1 : 0;
        ++rays;
    }
    bool aimed = true;
    bool onBody = true;
    int rays = 0;

private:
    std::uint32_t id_ = 0;
};

class HeroCrosshairTest : public figuretest::FigureTest {
protected:
    void SetUp() override {
        figuretest::FigureTest::SetUp();
        // The tests write a crosshair picture into the shared weapon table, so it is reset both
        // before and after each of them.
        WeaponTableReset();
        savedHard_ = GameOptions.hardDifficulty;
    }
    void TearDown() override {
        GameOptions.hardDifficulty = savedHard_;
        // The weapon is taken out of the hero before it is deleted; otherwise the hero would keep
        // a pointer to a dead object while the base TearDown runs.
        herotest::TakeWeaponFromHero(weapon_);
        delete weapon_;
        WeaponTableReset();
        figuretest::FigureTest::TearDown();
    }
    static hero *Read() {
        const float start[3] = {3.0f, -15.0f, 32.0f};
        return herotest::ReadSampleHero(kCrosshairHeroId, start);
    }
    // A model-less weapon of type 3 with crosshair picture 3 in the hand.
    CWeapon *Arm(hero *h) {
        WeaponGetDef(3)->crosshairIndex = 3;
        weapon_ = new CWeapon(3, 0.25f);
        // The slot number, the slot's entry and the held pointer must agree, as they all describe
        // the one weapon in the hand. The fixture keeps the pointer because TearDown deletes it.
        h->weapons.slot = 3;
        h->weapons.slots[3] = {weapon_, 12, 1};
        h->weapons.held = weapon_;
        return weapon_;
    }
    // Sends one aim ray along +z, which EnemyOnTheRay answers. The end point is passed by pointer
    // and so needs a variable of its own.
    static void Aim(hero *h) {
        Vector3 end = {0.0f, 0.0f, 100.0f};
        h->SendTargetingRay({0.0f, 0.0f, 0.0f}, &end);
    }
    CWeapon *weapon_ = nullptr;
    std::int32_t savedHard_ = 0;
};

TEST_F(HeroCrosshairTest, KindAnglesAndHighlightFollowTheWeaponTheRayAndTheOptions) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    CWeapon *w = Arm(h);
    ASSERT_NE(w, nullptr);
    // Two different values with different signs, so exchanged angles would show: tilt[0] is
    // expected as the direction angle, tilt[1] as the offset angle.
    h->camera.tilt[0] = 0.01f;
    h->camera.tilt[1] = -0.04f;
    // Both listeners are locals of the test body, so they are detached before TearDown runs.
    EnemyOnTheRay enemy;
    CrosshairRecorder hud;

    // The rows share one hero and depend on their order, since the highlight carries over. A
    // blocked weapon loses its picture but still gets angles and a new highlight (row 4). A
    // disabled crosshair or the scoped view sends zero angles and leaves the highlight as it was.
    const struct {
        bool aimed, onBody, hard, blocked, disabled, scoped;
        std::int32_t kind, highlight;
        bool angles;  // the tilt angles go out (else both 0)
    } rows[] = {
        {true, true, false, false, false, false, 3, HERO_CROSSHAIR_ON_TARGET, true},   // 0 on an enemy's body
        {true, false, false, false, false, false, 3, HERO_CROSSHAIR_PLAIN, true},      // 1 near it, not on it
        {false, false, false, false, false, false, 3, HERO_CROSSHAIR_PLAIN, true},     // 2 no enemy
        {true, true, true, false, false, false, 3, HERO_CROSSHAIR_PLAIN, true},        // 3 never in hard
        {true, true, false, true, false, false, HERO_CROSSHAIR_NONE, HERO_CROSSHAIR_ON_TARGET, true},  // 4 blocked
        {false, false, false, false, true, false, HERO_CROSSHAIR_NONE, HERO_CROSSHAIR_ON_TARGET, false},  // 5 off: highlight kept
        {false, false, false, false, false, true, HERO_CROSSHAIR_NONE, HERO_CROSSHAIR_ON_TARGET, false},  // 6 scoped view
    };
    int row = 0;
    for (const auto &r : rows) {
        enemy.aimed = r.aimed;
        enemy.onBody = r.onBody;
        GameOptions.hardDifficulty = r.hard ? 1 : 0;
        if (r.blocked) {
            w->AddFlags(WEAPON_FLAG_BLOCKED);
        }
        h->crosshairEnabled = r.disabled ? 0 : 1;
        h->scopeOn = r.scoped ? 1 : 0;
        // The scoped view takes both fields, scopeOn set and scopeViewOff clear, so they are
        // switched together.
        h->scopeViewOff = r.scoped ? 0 : 1;
        // The ray goes first, because the data sent next carries the highlight that its answer
        // decides.
        Aim(h);
        HeroSendCrosshairData(*h, 1.0472f);
        // Each row must send exactly one message, even when there is no picture to show, because
        // that is how the HUD learns to hide it.
        ASSERT_EQ(hud.messages, row + 1) << row;
        EXPECT_EQ(hud.last.kind, r.kind) << row;
        EXPECT_EQ(hud.last.highlight, r.highlight) << row;
        EXPECT_FLOAT_EQ(hud.last.viewAngle, 1.0472f) << row;
        EXPECT_FLOAT_EQ(hud.last.offsetAngle, r.angles ? -0.04f : 0.0f) << row;
        EXPECT_FLOAT_EQ(hud.last.directionAngle, r.angles ? 0.01f : 0.0f) << row;
        if (r.blocked) {
            w->Hide();  // clears the weapon's flags
            // Hide also put the weapon away, so it is shown again for the rows that follow.
            w->Show();
        }
        // Row 5 keeps the highlight of row 4 (which was on the body); row 6
        // that of row 5.
        ++row;
    }
}

TEST_F(HeroCrosshairTest, TheRunningHeroHighlightsTheCrosshairOnAnEnemy) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    EnemyOnTheRay enemy;
    CrosshairRecorder hud;
    CMessageRef afterLoad;
    afterLoad.Register("iMsgAfterLevelLoad", nullptr);
    // Sent before the first tick, as the level start would be. The reference serves this one
    // broadcast and is given up right after it.
    BroadcastMessage(afterLoad, nullptr);
    afterLoad.Unregister();
    herotest::FakePad pad;
    std::uint32_t tick = 0;
    GameEventIdFromName(&tick, "RunTick");
    auto run = [&tick](int count) {
        for (int i = 0; i < count; ++i) {
            // The event carries a pointer to the step, so each tick gets a fresh variable.
            // FrameTime is set to the same value to keep the global and the event in agreement.
            float step = 1.0f / 60.0f;
            FrameTime = step;
            SendGameEvent(&tick, &step);
        }
    };
    // These ticks put the weapon in the hero's hand; before them there may be no held definition
    // to change. This test leaves weapon_ null, and the table reset in TearDown removes the
    // picture set below.
    run(2);
    // The weapon the hero's packet gave it, with crosshair picture 3.
    ASSERT_NE(h->weapons.held, nullptr);
    ASSERT_NE(h->weapons.held->GetDefinition(), nullptr);
    h->weapons.held->GetDefinition()->crosshairIndex = 3;
    // Taken after the first ticks, so the comparison below counts rays from the next three alone.
    const int raysBefore = enemy.rays;
    run(3);
    EXPECT_GT(enemy.rays, raysBefore) << "the camera's aim ray went out";
    EXPECT_GT(hud.messages, 0);
    EXPECT_EQ(hud.last.kind, 3);
    // The enemy's defaults, aimed and on the body, give this highlight. It must appear both in the
    // message and in the hero's own copy, from which a later tick can keep it.
    EXPECT_EQ(hud.last.highlight, HERO_CROSSHAIR_ON_TARGET);
    EXPECT_EQ(h->crosshairData.highlight, HERO_CROSSHAIR_ON_TARGET);
}

} // namespace
