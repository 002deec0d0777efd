// The hero's weapons: aim steadiness by animation row, the grenade throw's
// speed and lift by button pressure, held fire through a clip and the
// reload from the reserve, a throw whose grenades were taken away, and the
// update's reload button, grenade kind and weapon switch over a fake pad.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "bulletfire.h"
#include "commandpacket.h"
#include "cweapon.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "../../presentation/tests/figuretestfixture.h"
#include "fwtestfixture.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "hero.h"
#include "herosoundseam.h"
#include "herotestlevel.h"
#include "heroaction.h"
#include "heroanimdef.h"
#include "heroservices.h"
#include "heroscope.h"
#include "heroweapons.h"
#include "herotestpad.h"
#include "initialload.h"
#include "message.h"
#include "messageref.h"
#include "padinput.h"
#include "plcore/bastream.h"
#include "renderextensions.h"
#include "rzphanim.h"
#include "rzplodatm.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "rztanim.h"
#include "samplehero.h"
#include "simplexclumpfixture.h"
#include "stationaryweapon.h"
#include "streamchunkhandler.h"
#include "systemcommands.h"
#include "weapondef.h"

namespace {

const std::int32_t kHeroId = 4002;
const float kStart[3] = {3.0f, -15.0f, 32.0f};

void SendToHero(const char *name, void *data = nullptr) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    SendGameEvent(&id, data);
}

// Keeps the data of one game event: a float or an int32 by the event.
class WeaponsRecorder : public CGameEventListener {
public:
    explicit WeaponsRecorder(const char *name) { SubscribeGameEventByName(this, &id_, name); }
    ~WeaponsRecorder() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        floats.push_back(data ? *static_cast<const float *>(data) : 0.0f);
        ints.push_back(data ? *static_cast<const std::int32_t *>(data) : 0);
    }
    std::vector<float> floats;
    std::vector<std::int32_t> ints;

private:
    std::uint32_t id_ = 0;
};

class HeroWeaponsTest : public figuretest::FigureTest {
protected:
    void SetUp() override {
        fwtest::FrameworkStartedTest::SetUp();
        WeaponTableReset();
        // The demo's buttons for the hero's actions.
        const std::uint16_t codes[HERO_ACTION_COUNT] = {0x0400, 0,      0x0800, 0x0010, 0x0001, 0x0002, 0x0004,
                                                        0x0008, 0x8000, 0x4000, 0x1000, 0x2000, 0x0200};
        for (int a = 0; a < HERO_ACTION_COUNT; ++a) {
            savedCodes_[a] = GameOptions.buttonCodes[a];
            GameOptions.buttonCodes[a] = codes[a];
        }
    }
    void TearDown() override {
        // The test's weapon goes here, while its model still exists: the
        // hero, which deletes the weapons of its slots, lets go of it first.
        herotest::TakeWeaponFromHero(weapon_);
        delete weapon_;
        WeaponTableReset();
        if (gun_) {
            RzClumpModelDelete(gun_);
        }
        for (int a = 0; a < HERO_ACTION_COUNT; ++a) {
            GameOptions.buttonCodes[a] = savedCodes_[a];
        }
        fwtest::FrameworkStartedTest::TearDown();
    }
    // The generated hero, read from a level stream.
    hero *Read() { return herotest::ReadSampleHero(kHeroId, kStart); }
    // A weapon of type 3 (clip 6) whose model has a muzzle one unit ahead
    // (and, when asked, a handhold three behind), in the hero's slot 3 with
    // the reserve.
    CWeapon *Arm(hero *h, std::int32_t reserve, bool handhold = false) {
        gun_ = RzClumpModelNew();
        RzFrame *root = RzFrameNew();
        RzFrame *fire = RzFrameNew();
        if (!gun_ || !root || !fire) {
            return nullptr;
        }
        RzClumpModelSetFrame(gun_, root);
        RzFrameAddChild(root, fire);
        const RzV3d ahead{0.0f, 0.0f, 1.0f};
        RzFrameTranslateBy(fire, &ahead, RZ_COMBINE_REPLACE);
        if (!physicstest::NameFrame(fire, "fire")) {
            return nullptr;
        }
        if (handhold) {
            // The butt's grip, four units behind the muzzle.
            RzFrame *grip = RzFrameNew();
            if (!grip) {
                return nullptr;
            }
            RzFrameAddChild(root, grip);
            const RzV3d behind{0.0f, 0.0f, -3.0f};
            RzFrameTranslateBy(grip, &behind, RZ_COMBINE_REPLACE);
            if (!physicstest::NameFrame(grip, "handhold")) {
                return nullptr;
            }
        }
        WeaponGetDef(3)->model = gun_;
        weapon_ = new CWeapon(3, 0.25f);
        h->weapons.slot = 3;
        h->weapons.slots[3] = {weapon_, reserve, 1};
        h->weapons.held = weapon_;
        return weapon_;
    }
    static void RunTick(float step) {
        FrameTime = step;
        SendToHero("RunTick", &step);
    }
    CWeapon *weapon_ = nullptr;
    RzClumpModel *gun_ = nullptr;
    std::uint16_t savedCodes_[HERO_ACTION_COUNT] = {};
};

TEST(HeroSteadiness, EachKindOfRowRecoversAsItShould) {
    const struct {
        int row;
        float after;     // from 0.5 over one frame step
        float accuracy;  // given to the weapon (minimum 0.3); below 0: left
    } rows[] = {
        {95, 0.58333331f, 1.0f},  // a poke's loop: full accuracy
        {99, 0.95f, 0.3f},        // blind fire holds the row's floor
        {111, 0.55f, 0.3f},       // this blind fire recovers as any row
        {0, 0.55f, 0.3f},
        {94, 1.0f, -1.0f},        // a poke's start steadies at once
    };
    for (const auto &r : rows) {
        const HeroSteadiness s = HeroSteadinessAfter(r.row, HeroAnimRow(r.row)->steadinessFloor, 0.5f, 1.0f, 0.3f);
        EXPECT_NEAR(s.steadiness, r.after, 1e-5f) << r.row;
        EXPECT_FLOAT_EQ(s.accuracy, r.accuracy) << r.row;
    }
}

TEST(HeroGrenadeThrow, PressureChoosesSpeedAndLift) {
    const struct {
        float power;
        float speed;
        float liftDegrees;
    } rows[] = {{0.9f, 250.0f, 10.0f}, {0.8f, 250.0f, 10.0f}, {0.5f, 150.0f, 15.0f}, {0.0f, 150.0f, 15.0f}};
    for (const auto &r : rows) {
        const Vector3 v = HeroGrenadeThrowVelocity({3.0f, 0.0f, 4.0f}, r.power, 1.0f, 1.0f);
        EXPECT_NEAR(v.Length(), r.speed, 1e-2f) << r.power;
        EXPECT_NEAR(std::asin(v.y / v.Length()) * 57.29578f, r.liftDegrees, 1e-3f) << r.power;
        EXPECT_NEAR(v.x * 4.0f - v.z * 3.0f, 0.0f, 1e-2f) << "no sideways error at scale 1";
    }
    // Scale 0.95 errs sideways by a twentieth.
    const Vector3 v = HeroGrenadeThrowVelocity({0.0f, 0.0f, 1.0f}, 0.9f, 0.95f, 0.0f);
    EXPECT_NEAR(std::fabs(v.x) / 250.0f, 0.05f, 0.01f);
}

TEST_F(HeroWeaponsTest, HeldFireEmptiesTheClipAndTheReloadTakesAClipFromTheReserve) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(Arm(h, 12), nullptr);
    herotest::FakePad pad;
    WeaponsRecorder rounds("setAmmoRounds");
    WeaponsRecorder reserve("setAmmoClips");
    RunTick(1.0f / 60.0f);
    pad.buttons = HeroActionMask(HERO_ACTION_FIRE);
    int emptyAt = -1;
    int reloadedAt = -1;
    for (int tick = 0; tick < 300 && reloadedAt < 0; ++tick) {
        RunTick(1.0f / 60.0f);
        if (emptyAt < 0 && weapon_->GetRounds() == 0) {
            emptyAt = tick;
        }
        if (emptyAt >= 0 && weapon_->GetRounds() == 6) {
            reloadedAt = tick;
        }
    }
    ASSERT_GE(emptyAt, 0) << "held fire empties the clip";
    ASSERT_GE(reloadedAt, 0);
    ASSERT_FALSE(rounds.floats.empty());
    EXPECT_NE(std::find(rounds.floats.begin(), rounds.floats.end(), 0.0f), rounds.floats.end());
    EXPECT_FLOAT_EQ(rounds.floats.back(), 1.0f);
    ASSERT_FALSE(reserve.ints.empty());
    EXPECT_EQ(reserve.ints.back(), 6);
    EXPECT_EQ(h->weapons.slots[3].reserve, 6);
    // The burst ends 0.2 s after the last shot, then 0.64 s of the reload's
    // 0.8 pass before the rounds move.
    EXPECT_NEAR((reloadedAt - emptyAt) / 60.0f, 0.84f, 0.1f);
    EXPECT_LT(h->aimSteadiness, 1.0f) << "each shot shakes the aim";
}

TEST_F(HeroWeaponsTest, AThrowWhoseGrenadesWereTakenAwayReleasesNothing) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    h->weapons.grenadeType = 0;
    h->weapons.grenadeCount[0] = 1;
    h->controls.padPressed = HeroActionMask(HERO_ACTION_GRENADE);
    ASSERT_EQ(HeroTryStartGrenadeThrow(*h), 1);
    EXPECT_EQ(HeroTryStartGrenadeThrow(*h), 0) << "one throw at a time";
    SendToHero("iMsgRemoveAllGrenades");
    EXPECT_FALSE(HeroReleaseGrenade(*h, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(h->weapons.grenadeCount[0], 0) << "never below 0";
    h->weapons.throwState = HERO_THROW_NONE;
    EXPECT_EQ(HeroTryStartGrenadeThrow(*h), 0) << "no grenade, no throw";
    h->weapons.grenadeCount[0] = -1;
    EXPECT_EQ(HeroTryStartGrenadeThrow(*h), 0) << "a count below 0 refuses too";
}

// The scope and weapon actions need a row that allows them: the standing
// stance.
void StandReady(hero *h) {
    HeroPlayAnim(h->Animation(), 0);
    h->Animation()->Advance(1.0f, nullptr, nullptr);
}

// Presses the buttons for one tick, then lets go and runs the ticks.
void PressThenRun(herotest::FakePad &pad, std::uint16_t buttons, int ticks) {
    const float step = 1.0f / 60.0f;
    pad.buttons = buttons;
    FrameTime = step;
    SendToHero("RunTick", const_cast<float *>(&step));
    pad.buttons = 0;
    for (int i = 0; i < ticks; ++i) {
        FrameTime = step;
        SendToHero("RunTick", const_cast<float *>(&step));
    }
}

TEST_F(HeroWeaponsTest, TheReloadButtonReloadsOnlyWhenAReloadIsPossible) {
    const struct {
        const char *name;
        std::int32_t rounds, reserve;
        std::int32_t roundsAfter, reserveAfter;
    } cases[] = {
        {"half a clip and a reserve", 3, 6, 6, 3},
        {"a full clip", 6, 6, 6, 6},
        {"no reserve", 3, 0, 3, 0},
    };
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    herotest::FakePad pad;
    PressThenRun(pad, 0, 2);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (!weapon_) {
            ASSERT_NE(Arm(h, c.reserve), nullptr);
        }
        weapon_->SetRounds(c.rounds);
        h->weapons.slots[3].reserve = c.reserve;
        WeaponsRecorder reserve("setAmmoClips");
        PressThenRun(pad, HeroActionMask(HERO_ACTION_RELOAD), 60);
        EXPECT_EQ(weapon_->GetRounds(), c.roundsAfter);
        EXPECT_EQ(h->weapons.slots[3].reserve, c.reserveAfter);
        EXPECT_EQ(h->weapons.slots[3].present, 1) << "a gun with rounds is never dropped";
        EXPECT_FLOAT_EQ(h->weapons.reloadTimer, 0.0f);
        if (c.roundsAfter != c.rounds) {
            ASSERT_FALSE(reserve.ints.empty());
            EXPECT_EQ(reserve.ints.back(), c.reserveAfter);
        }
        // The spent mark went with the reload: the weapon fires again.
        weapon_->Update(0.0f);
        EXPECT_FALSE(weapon_->IsEmpty());
    }
}

TEST_F(HeroWeaponsTest, TheGrenadeButtonsSkipKindsWithoutGrenades) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    herotest::FakePad pad;
    PressThenRun(pad, 0, 1);
    WeaponsRecorder kinds("setGrenadeType");
    h->weapons.grenadeType = 0;
    h->weapons.grenadeCount[0] = 1;
    h->weapons.grenadeCount[3] = 2;
    PressThenRun(pad, HeroActionMask(HERO_ACTION_NEXT_GRENADE), 1);
    EXPECT_EQ(h->weapons.grenadeType, 3);
    PressThenRun(pad, HeroActionMask(HERO_ACTION_NEXT_GRENADE), 1);
    EXPECT_EQ(h->weapons.grenadeType, 0) << "round the end";
    PressThenRun(pad, HeroActionMask(HERO_ACTION_PREVIOUS_GRENADE), 1);
    EXPECT_EQ(h->weapons.grenadeType, 3);
    h->weapons.grenadeCount[3] = 0;  // the kind ran out: the next with grenades by itself
    PressThenRun(pad, 0, 0);
    EXPECT_EQ(h->weapons.grenadeType, 0);
    EXPECT_EQ(kinds.ints, (std::vector<std::int32_t>{3, 0, 3, 0}));
}

// The loadout of slots 2 (the rocket: one round), 5 (an empty clip, a
// reserve) and 7 (carried but empty), holding slot 2.
void ArmTwoAndFive(hero *h) {
    InitialLoadResetCarried();
    for (const auto &c : {std::array<std::int32_t, 3>{2, 1, 0}, {5, 0, 6}, {7, 0, 0}}) {
        CarriedLoadout.CarriedSlots[c[0]] = {c[2], c[1], 1};
    }
    CarriedLoadout.CarriedWeaponSlot = 2;
    InitialLoadApply(h);
    InitialLoadResetCarried();
    for (const auto &c : {std::array<std::int32_t, 3>{2, 1, 0}, {5, 0, 6}, {7, 0, 0}}) {
        h->weapons.slots[c[0]].weapon->SetRounds(c[1]);
        h->weapons.slots[c[0]].reserve = c[2];
    }
    h->SelectWeaponSlot(2);
}

TEST_F(HeroWeaponsTest, TheNextWeaponButtonTakesTheNextUsableSlot) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    herotest::FakePad pad;
    PressThenRun(pad, 0, 1);
    ArmTwoAndFive(h);
    WeaponsRecorder type("setHudWeaponType");
    PressThenRun(pad, HeroActionMask(HERO_ACTION_NEXT_WEAPON), 0);
    EXPECT_EQ(h->weapons.slot, 2) << "the switch waits a moment";
    EXPECT_EQ(h->weapons.switchSlot, 5);
    PressThenRun(pad, 0, 1);
    EXPECT_EQ(h->weapons.slot, 5);
    EXPECT_EQ(h->weapons.held, h->weapons.slots[5].weapon);
    EXPECT_FLOAT_EQ(h->weapons.switchTimer, 0.0f);
    ASSERT_FALSE(type.ints.empty());
    EXPECT_EQ(type.ints.back(), 5);
    // Slot 5's empty clip then fills from its reserve.
    PressThenRun(pad, 0, 60);
    EXPECT_EQ(h->weapons.held->GetRounds(), h->weapons.held->GetClipSize());
    // Next again: round the end back to the rocket, slot 7 being empty.
    PressThenRun(pad, HeroActionMask(HERO_ACTION_NEXT_WEAPON), 2);
    EXPECT_EQ(h->weapons.slot, 2);
}

TEST_F(HeroWeaponsTest, AnEmptyGunWithNoReserveGivesWayToTheFirstUsable) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    herotest::FakePad pad;
    PressThenRun(pad, 0, 1);
    ArmTwoAndFive(h);
    h->weapons.slots[2].weapon->SetRounds(0);
    PressThenRun(pad, 0, 3);
    EXPECT_EQ(h->weapons.slot, 5) << "the first usable in the automatic order";
}

TEST_F(HeroWeaponsTest, TheSwayGrowsWithTheUnsteadinessAndKeepsTheDistance) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    const Vector3 origin{1.0f, 2.0f, 3.0f};
    const Vector3 target{1.0f, 2.0f, 103.0f};
    const struct {
        float steadiness;
        float leastDegrees;  // the widest swing seen reaches at least this
        float mostDegrees;   // and never passes this: 90° × the unsteadiness
    } rows[] = {{1.0f, 0.0f, 0.0f}, {0.95f, 1.0f, 4.5f}, {0.5f, 10.0f, 45.0f}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.steadiness);
        h->aimSteadiness = r.steadiness;
        float widest = 0.0f;
        for (int i = 0; i < 2000; ++i) {
            const Vector3 p = HeroSwayAimPoint(*h, target, origin);
            if (r.steadiness == 1.0f) {
                ASSERT_TRUE(p.x == target.x && p.y == target.y && p.z == target.z) << "a steady aim is exact";
            }
            const Vector3 d = p - origin;
            ASSERT_NEAR(d.Length(), 100.0f, 1e-2f);
            const float c = std::fmax(-1.0f, std::fmin(1.0f, d.z / d.Length()));
            widest = std::fmax(widest, std::acos(c) * 57.29578f);
            ASSERT_LE(std::fabs(h->weapons.swayPhase), 3.1416f);
            ASSERT_LE(std::fabs(h->weapons.swayAxisAngle), 3.1416f);
        }
        EXPECT_GE(widest, r.leastDegrees);
        EXPECT_LE(widest, r.mostDegrees + 1e-3f);
    }
    // No line to sway: the origin itself, nothing undefined.
    h->aimSteadiness = 0.5f;
    const Vector3 p = HeroSwayAimPoint(*h, origin, origin);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    EXPECT_NEAR((p - origin).Length(), 0.0f, 1e-6f);
}

// Keeps each "HeroBashing" with the animation time it came at and the
// place its sender said, and answers that the blow struck.
class BashTarget : public CGameEventListener {
public:
    explicit BashTarget(const hero *h) : hero_(h) { SubscribeGameEventByName(this, &id_, "HeroBashing"); }
    ~BashTarget() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        HeroBashRecord *blow = static_cast<HeroBashRecord *>(data);
        blows.push_back(*blow);
        times.push_back(HeroCurrentAnimTime(hero_->animController));
        blow->struck = strike ? 1 : 0;
    }
    void OnGameEventAt(const std::uint32_t *id, void *data, const RzV3d &place) override {
        places.push_back(ToVector3(place));
        OnGameEvent(id, data);
    }
    std::vector<HeroBashRecord> blows;
    std::vector<float> times;
    std::vector<Vector3> places;  // one per blow that said where it struck
    bool strike = true;

private:
    const hero *hero_;
    std::uint32_t id_ = 0;
};

TEST_F(HeroWeaponsTest, TheButtBlowSwingsThroughItsStrikeWindowAndShakesWhenItStrikes) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(Arm(h, 12, true), nullptr);
    StandReady(h);
    BashTarget target(h);
    WeaponsRecorder shakes("SetCameraShake");
    h->shakeB = {};
    h->shakeB.amplitude = 0.5f;
    h->shakeB.duration = 2.0f;
    // Asked without its button, or with the dive button, no blow starts.
    h->controls.padPressed = HeroActionMask(HERO_ACTION_BASH) | HeroActionMask(HERO_ACTION_DIVE);
    EXPECT_EQ(HeroTryStartBash(*h), 0);
    h->controls.padPressed = HeroActionMask(HERO_ACTION_BASH);
    EXPECT_EQ(h->WeaponStance(), 7) << "the blow's own stance";
    EXPECT_EQ(h->bashState, HERO_BASH_WAITING);
    EXPECT_EQ(HeroTryStartBash(*h), 0) << "one blow at a time";
    // A turn calls a waiting blow off.
    HeroPlayAnim(h->Animation(), 1);
    h->Animation()->Advance(1.0f, nullptr, nullptr);
    HeroBash(*h);
    EXPECT_EQ(h->bashState, HERO_BASH_NONE);
    // The blow's animation swings it.
    StandReady(h);
    h->bashState = HERO_BASH_WAITING;
    HeroPlayAnim(h->Animation(), 8);
    herotest::HeroSounds sounds;
    for (int frame = 0; frame < 600 && h->bashState != HERO_BASH_ENDING; ++frame) {
        h->Animation()->Advance(1.0f / 60.0f, nullptr, nullptr);
        HeroBash(*h);
    }
    EXPECT_EQ(sounds.played, std::vector<int>{sounds.Id("Gunbutt Swing")}) << "the swing's sound";
    EXPECT_EQ(h->bashState, HERO_BASH_ENDING);
    ASSERT_FALSE(target.blows.empty());
    for (float t : target.times) {
        EXPECT_GT(t, 0.2f);
        EXPECT_LT(t, 0.4f);
    }
    const HeroBashRecord &first = target.blows.front();
    EXPECT_NEAR(first.reach, 4.0f, 1e-3f) << "the handhold's distance to the muzzle";
    EXPECT_EQ(first.struck, 0);
    const Vector3 hold = ToVector3(*weapon_->GetHandholdPosition());
    EXPECT_NEAR((first.handhold - hold).Length(), 0.0f, 1e-3f);
    ASSERT_EQ(target.places.size(), target.blows.size()) << "a blow that says no place";
    for (std::size_t i = 0; i < target.blows.size(); ++i) {
        EXPECT_EQ((target.places[i] - target.blows[i].handhold).Length(), 0.0f) << "the blow's place is its handhold";
    }
    if (target.blows.size() > 1) {
        const HeroBashRecord &second = target.blows[1];
        EXPECT_NEAR((second.previous - first.handhold).Length(), 0.0f, 1e-4f) << "the frame before's handhold";
    }
    EXPECT_EQ(shakes.floats.size(), target.blows.size()) << "each blow that struck shakes the camera";
    EXPECT_EQ(h->shakeB.on, 1);
    // A blow that strikes nothing does not shake.
    target.strike = false;
    target.blows.clear();
    shakes.floats.clear();
    h->bashState = HERO_BASH_SWINGING;
    HeroPlayAnim(h->Animation(), 0);
    h->Animation()->Advance(1.0f, nullptr, nullptr);
    HeroPlayAnim(h->Animation(), 8);
    for (int frame = 0; frame < 600 && h->bashState == HERO_BASH_SWINGING; ++frame) {
        h->Animation()->Advance(1.0f / 60.0f, nullptr, nullptr);
        HeroBash(*h);
    }
    EXPECT_TRUE(shakes.floats.empty());
    // The blow ends once its animation is left.
    HeroPlayAnim(h->Animation(), 0);
    h->Animation()->Advance(1.0f, nullptr, nullptr);
    HeroBash(*h);
    EXPECT_EQ(h->bashState, HERO_BASH_NONE);
}

// Stands in for the world renderer: swaps its near plane with the value
// sent, and counts the scope's framework messages.
class Renderer : public CEventHandler {
public:
    Renderer() {
        nearPlane_.Register("Set Near Plane", "RzReal*");
        on_.Register("iMsgSniperScopeOn", nullptr);
        off_.Register("iMsgSniperScopeOff", nullptr);
        for (CMessageRef *r : {&nearPlane_, &on_, &off_}) {
            Link(*r, nullptr, 0x8000);
        }
    }
    ~Renderer() override {
        for (CMessageRef *r : {&nearPlane_, &on_, &off_}) {
            Unlink(*r);
            r->Unregister();
        }
    }
    void OnMessage(const CMessage *message) override {
        if (message->entry == nearPlane_.GetEntry() && message->data) {
            float *value = static_cast<float *>(message->data);
            const float previous = plane;
            plane = *value;
            *value = previous;
        } else if (message->entry == on_.GetEntry()) {
            ++ons;
        } else if (message->entry == off_.GetEntry()) {
            ++offs;
        }
    }
    float plane = 0.5f;
    int ons = 0;
    int offs = 0;

private:
    CMessageRef nearPlane_;
    CMessageRef on_;
    CMessageRef off_;
};

TEST_F(HeroWeaponsTest, TheScopeZoomsInStepsAndAPressAtTheMaximumLeavesIt) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(Arm(h, 12), nullptr);
    WeaponDef *d = WeaponGetDef(3);
    d->scopeZoomEntry = 2.0f;
    d->scopeZoomLimit = 6.0f;
    d->scopeZoomStep = 2.0f;
    StandReady(h);
    Renderer renderer;
    HeroToggleScope(*h, kHeroActionScope);
    EXPECT_EQ(h->scopeOn, 1);
    EXPECT_EQ(renderer.ons, 1);
    EXPECT_FLOAT_EQ(renderer.plane, 3.0f) << "the scoped view's near plane";
    EXPECT_FLOAT_EQ(h->scopeZoomTarget, 2.0f);
    HeroToggleScope(*h, kHeroActionScope);
    EXPECT_FLOAT_EQ(h->scopeZoomTarget, 4.0f);
    HeroToggleScope(*h, kHeroActionScope);
    EXPECT_FLOAT_EQ(h->scopeZoomTarget, 6.0f) << "held at the maximum";
    HeroToggleScope(*h, 0);
    EXPECT_NEAR(h->scopeZoom, 1.6f, 1e-5f) << "0.15 a frame from 1, four frames";
    renderer.plane = 0.7f;  // the renderer moved its plane meanwhile
    HeroToggleScope(*h, kHeroActionScope);
    EXPECT_EQ(h->scopeOn, 0) << "a press at the maximum leaves";
    EXPECT_EQ(renderer.offs, 1);
    EXPECT_FLOAT_EQ(renderer.plane, 0.5f) << "the renderer's own plane is back";
    EXPECT_FLOAT_EQ(h->camera.nearPlaneSwap, 3.0f) << "and the scope keeps its own for the next time";
    EXPECT_FLOAT_EQ(h->scopeZoom, 1.0f);
    // Zoom 0 from level data counts as 1: nothing divides by it.
    d->scopeZoomEntry = d->scopeZoomLimit = d->scopeZoomStep = 0.0f;
    HeroToggleScope(*h, kHeroActionScope);
    EXPECT_FLOAT_EQ(h->scopeZoomTarget, 1.0f);
    HeroToggleScope(*h, kHeroActionScope);
    EXPECT_EQ(h->scopeOn, 0) << "1 is already the maximum";
}

TEST_F(HeroWeaponsTest, AnEmptyClipSuspendsTheScopeUntilTheReload) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(Arm(h, 12), nullptr);
    StandReady(h);
    Renderer renderer;
    HeroToggleScope(*h, kHeroActionScope);
    weapon_->Update(1.0f / 60.0f);
    EXPECT_EQ(HeroUpdateScope(*h), 1);
    weapon_->SetRounds(0);
    weapon_->Update(1.0f / 60.0f);
    EXPECT_EQ(HeroUpdateScope(*h), 1) << "suspended this frame";
    EXPECT_EQ(h->scopeViewOff, 1);
    EXPECT_EQ(renderer.offs, 1);
    EXPECT_EQ(HeroUpdateScope(*h), 0) << "waits for rounds";
    EXPECT_EQ(h->scopeOn, 1);
    weapon_->SetRounds(6);
    weapon_->Update(1.0f / 60.0f);
    EXPECT_EQ(HeroUpdateScope(*h), 0) << "resumes";
    EXPECT_EQ(renderer.ons, 2);
    EXPECT_EQ(HeroUpdateScope(*h), 1);
    // With no ammunition anywhere the view stays.
    weapon_->SetRounds(0);
    h->weapons.slots[3].reserve = 0;
    weapon_->Update(1.0f / 60.0f);
    EXPECT_EQ(HeroUpdateScope(*h), 1);
    EXPECT_EQ(h->scopeViewOff, 0);
    HeroLeaveSniperScope(*h);
}

TEST_F(HeroWeaponsTest, ASwitchLeavesTheScopeAndGivesTheNearPlaneBack) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ArmTwoAndFive(h);
    StandReady(h);
    Renderer renderer;
    HeroToggleScope(*h, kHeroActionScope);
    ASSERT_EQ(h->scopeOn, 1);
    h->controls.padPressed = HeroActionMask(HERO_ACTION_NEXT_WEAPON);
    HeroWeaponSwitchStep(*h);
    EXPECT_EQ(h->weapons.switchSlot, 5);
    EXPECT_EQ(h->scopeOn, 0);
    EXPECT_EQ(renderer.offs, 1);
    EXPECT_FLOAT_EQ(renderer.plane, 0.5f) << "the renderer's own plane is back";
    EXPECT_FLOAT_EQ(h->scopeZoom, 1.0f);
}

TEST_F(HeroWeaponsTest, TheScopedCameraLooksFromTheGunAndNarrowsByTheZoom) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(Arm(h, 12), nullptr);
    StandReady(h);
    h->camera.baseViewAngle = 0.8f;
    h->weapons.kickAngle = 0.0f;
    h->camera.pitch = 0.1f;
    h->camera.yaw = 0.3f;
    const struct {
        float zoom;
        float viewAngle;
    } zooms[] = {{2.0f, 0.4f}, {1.0f, 0.8f}, {0.0f, 0.8f}, {0.5f, 0.8f}};  // below 1 counts as 1
    for (const auto &z : zooms) {
        SCOPED_TRACE(z.zoom);
        h->scopeNeedsBase = 1;
        h->camera.lookPoint = h->Position() + Vector3{0.0f, 10.0f, 200.0f};
        h->scopeZoom = z.zoom;
        HeroUpdateScopeCamera(*h);
        const SimpleCameraSetup &c = h->CameraSetup();
        EXPECT_FLOAT_EQ(c.viewAngle, z.viewAngle);
        EXPECT_EQ(h->scopeNeedsBase, 0);
        EXPECT_EQ(c.flags, SIMPLE_CAMERA_RIGHT_GIVEN | SIMPLE_CAMERA_UP_GIVEN | SIMPLE_CAMERA_AT_GIVEN);
        EXPECT_NEAR(c.at.Length(), 1.0f, 1e-4f);
        EXPECT_NEAR(c.at.Dot(c.up), 0.0f, 1e-4f);
        EXPECT_NEAR(c.right.y, 0.0f, 1e-4f) << "no roll";
        EXPECT_GT(c.at.z, 0.9f) << "toward the look point";
        // The eye stands three units behind and above the gun, the weapon
        // under it.
        const Vector3 gun = c.position + c.at * 3.0f - c.up * 3.0f;
        EXPECT_LT((gun - h->Position()).Length(), 40.0f);
        const RzV3d *held = weapon_->GetPosition();
        ASSERT_NE(held, nullptr);
        EXPECT_NEAR((ToVector3(*held) - (c.position - Vector3{0.0f, 0.4f, 0.0f})).Length(), 0.0f, 1e-3f);
    }
    // The look stick steers the scope through the camera angles.
    const Vector3 before = h->CameraSetup().at;
    h->camera.yaw += 0.2f;
    HeroUpdateScopeCamera(*h);
    const Vector3 after = h->CameraSetup().at;
    EXPECT_NEAR(std::acos(std::fmin(1.0f, before.Dot(after))), 0.2f, 0.02f);
    EXPECT_GT(after.x, before.x) << "a growing yaw turns the view toward +x, the hero's left";
    // Straight up and straight down the frame stays finite and unit.
    for (float dy : {1000.0f, -1000.0f}) {
        h->scopeNeedsBase = 1;
        h->camera.lookPoint = h->Position() + Vector3{0.0f, dy, 0.0f};
        HeroUpdateScopeCamera(*h);
        const SimpleCameraSetup &c = h->CameraSetup();
        for (const Vector3 &v : {c.right, c.up, c.at}) {
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << dy;
            EXPECT_NEAR(v.Length(), 1.0f, 1e-3f) << dy;
        }
    }
}

// Answers the hero's action query as a button would, counting the asks.
class ButtonTrigger : public CGameEventListener {
public:
    ButtonTrigger() { SubscribeGameEventByName(this, &id_, "iMsgHeroActionTrigger"); }
    ~ButtonTrigger() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        float *query = static_cast<float *>(data);
        query[0] = 0.5f;
        std::int32_t kind = 2;
        std::memcpy(&query[1], &kind, sizeof kind);
        ++asked;
    }
    int asked = 0;

private:
    std::uint32_t id_ = 0;
};

// A mounted gun of type 13 at the origin turning 30° either way of its
// base heading (0 for a gun without a model).
std::unique_ptr<CCommandHandler> MakeCannon() {
    fwtest::PacketBuilder b;
    b.Class("CStationaryWeapon").Int(1, TURRET_TYPE_CANNON).Float(8, -30.0f).Float(9, 30.0f);
    b.Float(2, 1.0f).Float(3, 5.0f);
    const std::vector<std::uint8_t> &bytes = b.End().Bytes();
    return std::unique_ptr<CCommandHandler>(
        CEntityFactory::Create("CStationaryWeapon", CCommandPacket(bytes.data(), bytes.size())));
}

TEST_F(HeroWeaponsTest, UseMountsANearbyGunAndUseAgainLetsGo) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(Arm(h, 12), nullptr);
    std::unique_ptr<CCommandHandler> made = MakeCannon();
    auto *gun = static_cast<CStationaryWeapon *>(made.get());
    ASSERT_NE(gun, nullptr);
    h->SetPosition({1.0f, 0.0f, 1.0f});
    ButtonTrigger button;
    const float d = 0.017453292f;
    // The gun tests the hero's heading against its limits.
    h->heading = 40.0f * d;
    CCommandHandler other;
    EXPECT_FALSE(gun->Grab(&other, true));
    h->heading = 10.0f * d;
    EXPECT_TRUE(gun->Grab(&other, true));
    gun->Release();
    // Facing outside the limits, use asks the triggers instead.
    h->state = h->prevState = HERO_STATE_IDLE;
    h->heading = h->camera.yaw = 90.0f * d;
    h->controls.padPressed = HeroActionMask(HERO_ACTION_USE);
    EXPECT_EQ(HeroChooseAction(*h), HERO_ACTION_CODE_NONE);
    EXPECT_EQ(button.asked, 1);
    EXPECT_EQ(h->state, HERO_STATE_BUTTON);
    EXPECT_EQ(gun->GetUser(), nullptr);
    // Facing it, use mans it.
    h->state = h->prevState = HERO_STATE_IDLE;
    h->heading = h->camera.yaw = 0.0f;
    EXPECT_EQ(HeroChooseAction(*h), HERO_ACTION_CODE_MOUNTED);
    EXPECT_EQ(button.asked, 1);
    EXPECT_EQ(h->state, HERO_STATE_STATIONARY_WEAPON);
    EXPECT_EQ(h->weapons.held, static_cast<CWeapon *>(gun));
    EXPECT_EQ(gun->GetUser(), static_cast<void *>(h));
    EXPECT_TRUE(weapon_->IsHidden()) << "the hand weapon is holstered";
    // On the gun the drawn model, not only the hero's place, stands the
    // stand-off behind the gun and faces along it.
    h->currentAction = HERO_ACTION_CODE_NONE;
    h->HeroUsingStationaryWeapon();
    ASSERT_EQ(h->state, HERO_STATE_STATIONARY_WEAPON);
    const RzAffineMatrix *placed = RzFrameModellingMatrix(RzClumpModelFrame(h->Model()));
    EXPECT_NEAR(placed->pos.x, h->Position().x, 1e-4f);
    EXPECT_NEAR(placed->pos.z, h->Position().z, 1e-4f);
    EXPECT_NEAR(placed->at.x, std::sin(h->heading), 1e-4f);
    EXPECT_NEAR(placed->at.z, std::cos(h->heading), 1e-4f);
    // Use again lets go: the hero walks on with its own weapon.
    EXPECT_EQ(HeroChooseAction(*h), HERO_ACTION_CODE_DISMOUNT);
    h->currentAction = HERO_ACTION_CODE_DISMOUNT;
    h->HeroUsingStationaryWeapon();
    EXPECT_EQ(h->state, HERO_STATE_NORMAL);
    EXPECT_EQ(gun->GetUser(), nullptr);
    EXPECT_EQ(h->weapons.held, weapon_);
}

// Every way off a manned gun frees it and gives the hero his rifle back,
// in the hand and shown: a dive, a radio call, death.
TEST_F(HeroWeaponsTest, EveryWayOffAGunGivesTheRifleBack) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(Arm(h, 12), nullptr);
    std::unique_ptr<CCommandHandler> made = MakeCannon();
    auto *gun = static_cast<CStationaryWeapon *>(made.get());
    ASSERT_NE(gun, nullptr);
    h->SetPosition({1.0f, 0.0f, 1.0f});
    enum Way { DIVE, RADIO_CALL, DEATH };
    for (Way way : {DIVE, RADIO_CALL, DEATH}) {
        h->state = h->prevState = HERO_STATE_IDLE;
        h->heading = h->camera.yaw = 0.0f;
        h->controls.padPressed = HeroActionMask(HERO_ACTION_USE);
        ASSERT_EQ(HeroChooseAction(*h), HERO_ACTION_CODE_MOUNTED) << way;
        ASSERT_TRUE(weapon_->IsHidden()) << way;
        h->controls.padPressed = 0;
        if (way == DIVE) {
            // The press window has closed: the dive starts.
            h->diveArmed = 1;
            h->diveWindowOpen = 0;
            EXPECT_EQ(h->ChooseNextState(HERO_STATE_STATIONARY_WEAPON), HERO_STATE_DIVING);
        } else {
            SendToHero(way == RADIO_CALL ? "iMsgReceiveTransmission" : "iMsgKillHero");
            EXPECT_EQ(h->state, way == RADIO_CALL ? HERO_STATE_CHAT : HERO_STATE_DYING);
        }
        EXPECT_EQ(gun->GetUser(), nullptr) << way;
        EXPECT_EQ(h->weapons.held, weapon_) << way;
        EXPECT_FALSE(weapon_->IsHidden()) << way;
        h->inChat = 0;
    }
}

// The states start a throw on a press of the grenade button: the stance of
// the throw plays the throwing row, which releases one grenade and ends.
TEST_F(HeroWeaponsTest, TheGrenadeButtonThrowsFromTheStandingState) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(Arm(h, 12), nullptr);
    herotest::FakePad pad;
    h->weapons.grenadeType = 0;
    h->weapons.grenadeCount[0] = 2;
    h->state = h->prevState = HERO_STATE_IDLE;
    StandReady(h);
    WeaponsRecorder counts("setGrenadeCount");
    PressThenRun(pad, HeroActionMask(HERO_ACTION_GRENADE), 0);
    EXPECT_NE(h->weapons.throwState, HERO_THROW_NONE) << "started by the state";
    bool threwRow = false;
    std::string states;
    for (int tick = 0; tick < 180 && h->weapons.throwState != HERO_THROW_NONE; ++tick) {
        RunTick(1.0f / 60.0f);
        threwRow = threwRow || HeroCurrentAnim(h->Animation()) == 7;
        states += std::to_string(h->state) + ":" + std::to_string(h->weapons.throwState) + " ";
    }
    EXPECT_TRUE(threwRow) << states;
    EXPECT_EQ(h->weapons.throwState, HERO_THROW_NONE);
    EXPECT_EQ(h->weapons.grenadeCount[0], 1) << states;
    ASSERT_FALSE(counts.ints.empty());
    EXPECT_EQ(counts.ints.back(), 1);
}

// While the scope shows its view the standing state looks through it (the
// scoped camera gives all three axes); once it is left, the follow camera
// is back.
TEST_F(HeroWeaponsTest, TheStatesLookThroughTheScopeWhileItIsOn) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(Arm(h, 12), nullptr);
    herotest::FakePad pad;
    Renderer renderer;
    h->state = h->prevState = HERO_STATE_IDLE;
    StandReady(h);
    const std::uint8_t scoped = SIMPLE_CAMERA_RIGHT_GIVEN | SIMPLE_CAMERA_UP_GIVEN | SIMPLE_CAMERA_AT_GIVEN;
    RunTick(1.0f / 60.0f);
    EXPECT_NE(h->CameraSetup().flags, scoped);
    HeroToggleScope(*h, kHeroActionScope);
    ASSERT_EQ(h->scopeOn, 1);
    for (int tick = 0; tick < 3; ++tick) {
        RunTick(1.0f / 60.0f);
    }
    EXPECT_EQ(h->scopeViewOff, 0) << h->state;
    EXPECT_EQ(h->CameraSetup().flags, scoped) << h->state;
    HeroLeaveSniperScope(*h);
    RunTick(1.0f / 60.0f);
    EXPECT_NE(h->CameraSetup().flags, scoped);
}

// The ground states on a throw's rows choose by the throw's step: held
// still while the arm swings (the swing past 0.42 moves on to the
// recovery), the gait of the empty hand in the recovery, the throw's own
// gait rows while it runs; a crouched or cover throw met standing up, and
// a standing throw met crouched, are dropped unless they are swinging.
TEST_F(HeroWeaponsTest, TheGroundStatesPickTheThrowRowsByTheThrowStep) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(Arm(h, 12), nullptr);
    const std::int32_t kIdle = HERO_STATE_IDLE, kWalk = HERO_STATE_NORMAL, kCrouch = HERO_STATE_CROUCHING;
    const std::int32_t kNone = HERO_THROW_NONE, kWait = HERO_THROW_WAITING, kSwing = HERO_THROW_THROWING,
                       kLet = HERO_THROW_RELEASED, kRecover = HERO_THROW_RECOVERING;
    const struct {
        std::int32_t state;
        int row;
        float played;
        std::int32_t step;
        std::int32_t dir;  // the stick: 0 still, 1 forward at a walking speed
        int next;          // the row playing or coming in after the update
        std::int32_t stepAfter;
    } rows[] = {
        // walking: the standing throw
        {kWalk, 7, 0.05f, kWait, 1, 31, kWait},     // just begun: the walking throw
        {kWalk, 7, 0.5f, kWait, 1, 7, kWait},       // begun a while ago: waits
        {kWalk, 7, 0.3f, kSwing, 1, 7, kSwing},     // swinging: still
        {kWalk, 7, 0.5f, kLet, 1, 7, kRecover},     // past the swing: recovering
        {kWalk, 7, 0.6f, kRecover, 1, 17, kRecover},  // recovering: the plain walk
        {kWalk, 7, 0.6f, kNone, 1, 17, kNone},
        // walking: the walking throw, then the walk it came from
        {kWalk, 31, 0.2f, kSwing, 1, 31, kSwing},
        {kWalk, 31, 0.8f, kRecover, 1, 17, kRecover},
        // walking onto a crouched throw
        {kWalk, 68, 0.3f, kSwing, 0, 68, kSwing},
        {kWalk, 68, 0.6f, kLet, 0, 0, kNone},
        // crouching: a standing throw
        {kCrouch, 7, 0.3f, kSwing, 0, 7, kSwing},
        {kCrouch, 7, 0.6f, kLet, 0, 66, kNone},
        // crouching: the crouched throw
        {kCrouch, 66, 0.5f, kWait, 0, 68, kWait},
        {kCrouch, 68, 0.3f, kSwing, 1, 68, kSwing},
        {kCrouch, 68, 0.5f, kLet, 0, 68, kRecover},
        {kCrouch, 68, 0.6f, kRecover, 0, 66, kRecover},
        {kCrouch, 68, 0.6f, kNone, 0, 66, kNone},
        {kCrouch, 80, 0.8f, kRecover, 1, 71, kRecover},
        // standing onto a throw out of cover
        {kIdle, 175, 0.3f, kSwing, 0, 175, kSwing},
        {kIdle, 175, 0.6f, kLet, 0, 0, kNone},
    };
    for (std::size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        const auto &r = rows[i];
        AnimController *anim = h->Animation();
        HeroPlayAnimAtFraction(anim, r.row, r.played);
        anim->Advance(1.0f, nullptr, nullptr);
        anim->SetTimeFraction(r.played);
        ASSERT_EQ(HeroCurrentAnim(anim), r.row) << i;
        h->state = h->prevState = r.state;
        h->weapons.throwState = r.step;
        h->bashState = 0;
        h->controls.padPressed = 0;
        h->controls.padHeld = 0;
        h->frameTime = 1.0f / 60.0f;
        h->frameSteps = 1.0f;
        h->heading = h->camera.yaw;
        // Forward at 5 a second: a walk, or a crouched walk.
        const Vector3 pace{0.0f, 0.0f, r.dir != 0 ? 5.0f : 0.0f};
        h->driftVelocity = pace;
        h->knockVelocity = pace;
        h->moveDir = r.dir;
        if (r.state == kWalk) {
            h->HeroNormal();
        } else if (r.state == kCrouch) {
            h->HeroCrouching();
        } else {
            h->HeroIdle();
        }
        EXPECT_EQ(HeroIncomingAnim(anim), r.next) << "case " << i;
        EXPECT_EQ(h->weapons.throwState, r.stepAfter) << "case " << i;
        if (r.step == kSwing && r.row != 31) {
            EXPECT_EQ(h->moveDir, 0) << "held still, case " << i;
        }
    }
}

} // namespace
