// The outpost's gunner in the running demo level: the hero walks up to the
// outpost, which wakes; its gunner takes the mounted minigun and fires at
// him, the gun's rounds reaching him and his health falling. Shot by the
// hero, the gunner dies and its rifle falls as a pickup, which the hero
// takes by walking onto it. Then the level unloads and loads again.
// The outpost's other enemies, the hero put into its wake box and then its
// alarm box, each use their behaviours. And the outpost reached on foot:
// the scripted pad walks the hero from his start to the outpost
// (sample/pads/outpost.txt), where the two in front talk, signal, are
// promoted, take cover and give up.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bulletmessage.h"
#include "cover.h"
#include "cweapon.h"
#include "demoaim.h"
#include "demosuite.h"
#include "demoview.h"
#include "enemy.h"
#include "enemylog.h"
#include "fysxpickup.h"
#include "fysxstate.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "heardevents.h"
#include "hero.h"
#include "heroservices.h"
#include "padrun.h"
#include "pickuprules.h"
#include "plcore/bamatrix.h"
#include "plscriptedpad.h"
#include "sampleoutpost.h"
#include "samplelocomotion.h"
#include "sampleweapons.h"
#include "stationaryweapon.h"
#include "strategy.h"
#include "../../enemytestaccess.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;
const std::int32_t kOutpostFirstId = 6300;
const std::int32_t kMinigun = 12;

std::uint32_t IdOf(const char *name) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    return id;
}

Cenemy1 *Gunner() {
    return static_cast<Cenemy1 *>(FindEntityByInstanceId(kOutpostFirstId + sample::OUTPOST_GUNNER));
}

// The distance from the point to the segment a–b.
float SegmentDistance(const Vector3 &p, const Vector3 &a, const Vector3 &b) {
    const Vector3 ab = b - a;
    const float length2 = ab.LengthSquared();
    float t = length2 > 0.0f ? (p - a).Dot(ab) / length2 : 0.0f;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return (a + ab * t - p).Length();
}

// The minigun's rounds in flight whose step passes the hero's body (within
// 4 units of the line from his feet to his head).
class MinigunRounds : public CGameEventListener {
public:
    MinigunRounds() { SubscribeGameEventByName(this, &id_, "BulletCollision"); }
    ~MinigunRounds() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        const auto *m = static_cast<const BulletMessage *>(data);
        if (m == nullptr || m->weaponType != kMinigun || m->live == 0 || m->kind != BULLET_KIND_RAY) {
            return;
        }
        ++flying;
        const Vector3 feet = HeroModelPosition();
        for (float up = 0.0f; up <= 16.0f; up += 2.0f) {
            if (SegmentDistance(feet + Vector3{0.0f, up, 0.0f}, m->start, m->end) < 4.0f) {
                ++atHero;
                return;
            }
        }
    }
    int flying = 0;
    int atHero = 0;

private:
    std::uint32_t id_ = 0;
};

class HealthBarRecorder : public CGameEventListener {
public:
    HealthBarRecorder() { SubscribeGameEventByName(this, &id_, "setHealthBar"); }
    ~HealthBarRecorder() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        if (data != nullptr && static_cast<const float *>(data)[0] < 1.0f) {
            fell = true;
        }
    }
    bool fell = false;

private:
    std::uint32_t id_ = 0;
};

// The hero placed on the ground at x, z, facing +z.
void HeroTo(float x, float z) {
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    m.pos = {x, sample::kCourseGround, z};
    TheHero->PlaceAtStart(&m);
}

// The dropped rifle: a loose pickup holding weapon type 3.
FysxPickup *DroppedRifle() {
    for (FysxObject *o = Fysx().pickupList.First(); o != nullptr; o = Fysx().pickupList.NextObject(o, false)) {
        auto *p = static_cast<FysxPickup *>(o);
        if (!p->OwnedByEntity() && p->Kind() == PICKUP_WEAPON && p->Amount() == sample::kRifleType) {
            return p;
        }
    }
    return nullptr;
}

bool InPickupList(const FysxObject *pickup) {
    for (FysxObject *o = Fysx().pickupList.First(); o != nullptr; o = Fysx().pickupList.NextObject(o, false)) {
        if (o == pickup) {
            return true;
        }
    }
    return false;
}

// The level, started once for the cases, with the scripted pad bound: it
// stands idle (a script of one still tick) until a case hands it a script.
class EnemyGunTest : public fwtest::DemoSuite {
protected:
    static void SetUpTestSuite() {
        padBound_ = fwtest::UseScriptedPad("enemygun_pad", "1\n");
        StartShared(kWidth, kHeight, "enemygun_data");
    }
    static void TearDownTestSuite() {
        StopShared();
        if (padBound_) {
            fwtest::EndScriptedPad();
        }
    }
    static inline bool padBound_ = false;
};

TEST_F(EnemyGunTest, TheGunnerFiresFromTheMountedGunDiesAndLeavesItsRifleToTheHero) {
    ASSERT_NE(TheHero, nullptr);
    Cenemy1 *gunner = Gunner();
    auto *gun = static_cast<CStationaryWeapon *>(FindEntityByInstanceId(kOutpostFirstId + sample::OUTPOST_GUN));
    ASSERT_NE(gunner, nullptr);
    ASSERT_NE(gun, nullptr);
    // The run's first tick lasts 17 ms of game time like every other, on a
    // loaded machine as on an idle one: the later cases go on from what
    // this one leaves, the random draws among it.
    view.Run(1);
    EXPECT_EQ(TickElapsedMs, 17u);
    // The outpost sleeps while the hero stands at his start.
    view.Run(9);
    EXPECT_EQ(gunner->state, ENEMY_STATE_INACTIVE);
    // The hero walks into the outpost's wake box, facing the gun 90 units
    // ahead; his own follow camera looks past him at it.
    HeroTo(sample::kOutpostWakeCentre[0], sample::kOutpostWakeCentre[2]);
    int frames = 0;
    for (; frames < 120 && gunner->state == ENEMY_STATE_INACTIVE; ++frames) {
        view.Run(1);
    }
    ASSERT_NE(gunner->state, ENEMY_STATE_INACTIVE) << "the outpost did not wake";
    // Only the gunner may hurt the hero: the other enemies go (the boss,
    // with a body of its own, stays on its floor out of reach).
    for (Cenemy1 *e = TheEnemies.firstEnemy; e != nullptr; e = e->NextEnemy()) {
        if (e != gunner && !e->HasPrivateBody()) {
            e->Retire();
            e->Remove();
        }
    }
    // It takes the gun.
    for (frames = 0; frames < 1200 && EnemyTestAccess::weapon(*gunner) != gun; ++frames) {
        view.Run(1);
    }
    ASSERT_EQ(EnemyTestAccess::weapon(*gunner), gun) << "the gunner did not take the gun in " << frames << " ticks";
    const int manned = frames;
    // It fires at the hero, who is hurt.
    MinigunRounds rounds;
    HealthBarRecorder bar;
    HeroInvulnerable = 0;
    for (frames = 0; frames < 900 && !(rounds.atHero > 0 && bar.fell); ++frames) {
        view.Run(1);
    }
    HeroInvulnerable = 1;
    const int hurtAfter = frames;
    EXPECT_GT(rounds.atHero, 0) << "of " << rounds.flying << " minigun rounds in flight none passed the hero";
    EXPECT_TRUE(bar.fell) << "the hero's health stayed full";
    view.Shoot("enemy_gun_firing.png");
    // The hero's rifle shot at the gunner's chest from its right, past the
    // gun's mount.
    ASSERT_NE(TheHero->weapons.held, nullptr);
    int shots = 0;
    for (; shots < 20 && gunner->state == ENEMY_STATE_ACTIVE; ++shots) {
        const Vector3 chest = gunner->position + Vector3{0.0f, 12.0f, 0.0f};
        fwtest::FireHeroWeaponAt(chest + Vector3{30.0f, 0.0f, 0.0f}, chest);
        view.Run(6);
    }
    EXPECT_NE(gunner->state, ENEMY_STATE_ACTIVE) << "the gunner lived through " << shots << " rounds";
    EXPECT_NE(gun->GetUser(), gunner) << "the dead gunner holds the gun";
    // Its rifle falls as a pickup and comes to rest.
    FysxPickup *rifle = nullptr;
    for (frames = 0; frames < 300 && rifle == nullptr; ++frames) {
        view.Run(1);
        rifle = DroppedRifle();
    }
    ASSERT_NE(rifle, nullptr) << "no rifle fell";
    view.RunFor(3.0f);
    ASSERT_TRUE(InPickupList(rifle));
    const Vector3 lying = rifle->Position();
    EXPECT_LT(std::fabs(lying.x - sample::kOutpostGun[0]), 15.0f);
    EXPECT_LT(std::fabs(lying.z - sample::kOutpostGun[2]), 15.0f);
    EXPECT_GT(lying.y, sample::kCourseGround - 1.0f) << "the rifle fell through the ground";
    view.Shoot("enemy_gun_dropped.png");
    // The hero walks onto it and takes it: his rifle's reserve grows.
    const std::int32_t reserve = TheHero->weapons.slots[sample::kRifleType].reserve;
    HeroTo(lying.x, lying.z);
    for (frames = 0; frames < 180 && InPickupList(rifle); ++frames) {
        view.Run(1);
    }
    EXPECT_FALSE(InPickupList(rifle)) << "the hero did not take the rifle";
    EXPECT_GT(TheHero->weapons.slots[sample::kRifleType].reserve, reserve);
    std::printf("gun taken after %d ticks; the hero hurt after %d ticks, %d of %d minigun rounds at him; "
                "the gunner down after %d rifle rounds; the rifle at (%.1f, %.1f, %.1f); reserve %d -> %d\n",
                manned, hurtAfter, rounds.atHero, rounds.flying, shots, lying.x, lying.y, lying.z,
                static_cast<int>(reserve), static_cast<int>(TheHero->weapons.slots[sample::kRifleType].reserve));
    // The level unloads and loads again; the new outpost sleeps and runs.
    ASSERT_TRUE(view.Reload());
    Cenemy1 *again = Gunner();
    ASSERT_NE(again, nullptr);
    view.Run(30);
    EXPECT_EQ(again->state, ENEMY_STATE_INACTIVE);
}

// The outpost's other enemies in the running game, the hero walking into
// its wake box and, ten seconds later, on into its alarm box: the
// grenadier changes strategy on sighting him and throws, the basher moves
// to its new cover group and goes for the gun butt (and panics once shot
// in the leg), the vaulter goes over
// its block, one follows the hero's view, and the sleeper is switched off
// until the alarm puts it on guard (and the alarm sends the grenadier back
// to its grenades).
TEST_F(EnemyGunTest, TheOutpostsEnemiesUseTheirBehaviours) {
    ASSERT_NE(TheHero, nullptr);
    auto enemy = [](sample::OutpostEntity which) {
        return static_cast<Cenemy1 *>(FindEntityByInstanceId(kOutpostFirstId + which));
    };
    // The grenadier, the basher, the vaulter, the follower and the sleeper.
    Cenemy1 *const watched[5] = {enemy(sample::OUTPOST_GRENADIER), enemy(sample::OUTPOST_BASHER),
                                 enemy(sample::OUTPOST_VAULTER), enemy(sample::OUTPOST_PET),
                                 enemy(sample::OUTPOST_SLEEPER)};
    for (Cenemy1 *e : watched) {
        ASSERT_NE(e, nullptr);
    }
    Cenemy1 *const grenadier = watched[0];
    Cenemy1 *const vaulter = watched[2];
    // What each did while it lived (a grenade may fall among them): the
    // behaviours it had, in order, and its strategy and cover group last.
    struct Record {
        std::vector<std::uint32_t> behaviours;
        std::uint32_t strategy = 0;
        std::uint32_t coverGroup = 0;
        bool off = false;  // switched off by its behaviour
    } record[5];
    const std::int32_t grenades = EnemyTestAccess::grenadeCount(*grenadier);
    std::int32_t grenadesLeft = grenades;
    const float vaultFrom = vaulter->position.z;
    float vaultedTo = vaultFrom;
    view.Run(10);
    HeroTo(sample::kOutpostWakeCentre[0], sample::kOutpostWakeCentre[2]);
    for (int f = 0; f < 1200; ++f) {
        if (f == 600) {
            HeroTo(sample::kOutpostAlarmCentre[0], sample::kOutpostAlarmCentre[2]);
        }
        view.Run(1);
        for (int k = 0; k < 5; ++k) {
            Cenemy1 *e = watched[k];
            if (!fwtest::EnemyInList(e) || e->state == ENEMY_STATE_DYING || e->state == ENEMY_STATE_SETTLING) {
                continue;
            }
            Record &r = record[k];
            if (r.behaviours.empty() || r.behaviours.back() != e->currentBehaviourId) {
                r.behaviours.push_back(e->currentBehaviourId);
            }
            r.strategy = EnemyTestAccess::currentStrategy(*e) != nullptr
                             ? EnemyTestAccess::currentStrategy(*e)->StrategyId()
                             : 0;
            r.coverGroup = e->coverGroupId;
            r.off = r.off || (e->currentBehaviourId == IdOf("_outpostSuspend") && e->state == ENEMY_STATE_INACTIVE);
        }
        if (fwtest::EnemyInList(grenadier)) {
            grenadesLeft = EnemyTestAccess::grenadeCount(*grenadier);
        }
        if (fwtest::EnemyInList(vaulter)) {
            vaultedTo = std::fmax(vaultedTo, vaulter->position.z);
        }
    }
    // A round in the basher's legs: it panics. The round leaves from close
    // by at its side and crosses it at thigh height along its right, so
    // that it meets a leg however the basher stands, and none of the others
    // stands in its way. A round fired as it runs may still miss: another,
    // aimed again, until one hits (a hit starts its hit cooldown).
    Cenemy1 *const basher = watched[1];
    bool basherShot = false;
    for (int round = 0; round < 5 && !basherShot && fwtest::EnemyInList(basher) &&
                        basher->state == ENEMY_STATE_ACTIVE;
         ++round) {
        const Vector3 thigh = basher->position + Vector3{0.0f, 7.0f, 0.0f};
        const Vector3 right = {std::cos(basher->Heading()), 0.0f, -std::sin(basher->Heading())};
        if (fwtest::FireHeroWeaponAt(thigh + right * 8.0f, thigh) <= 0) {
            break;
        }
        for (int f = 0; f < 60 && fwtest::EnemyInList(basher); ++f) {
            view.Run(1);
            basherShot = basherShot || EnemyTestAccess::hitCooldown(*basher) > 0.0f;
            if (fwtest::EnemyInList(basher) && record[1].behaviours.back() != basher->currentBehaviourId) {
                record[1].behaviours.push_back(basher->currentBehaviourId);
            }
        }
    }
    view.Shoot("enemy_outpost.png");
    auto had = [&](int k, const char *name) {
        const std::vector<std::uint32_t> &b = record[k].behaviours;
        return std::find(b.begin(), b.end(), IdOf(name)) != b.end();
    };
    EXPECT_TRUE(had(0, "_outpostGrenade"));
    EXPECT_EQ(record[0].strategy, IdOf("_outpostFight")) << "the grenadier kept its calm";
    EXPECT_LT(grenadesLeft, grenades) << "no grenade thrown";
    EXPECT_EQ(record[1].coverGroup, IdOf(sample::kOutpostRegroupGroup));
    EXPECT_TRUE(had(1, "_outpostBash"));
    EXPECT_TRUE(basherShot) << "the basher fell before the hero's rounds hit it";
    EXPECT_TRUE(had(1, "_outpostPanic")) << "the basher, hit, did not panic";
    EXPECT_TRUE(had(2, "_enemyAlert")) << "the vaulter never finished its vault";
    EXPECT_GT(vaultedTo, vaultFrom + 30.0f) << "the vaulter stayed before its block";
    EXPECT_TRUE(had(3, "_outpostPet"));
    EXPECT_TRUE(record[4].off) << "the sleeper was never switched off";
    EXPECT_TRUE(had(4, "_enemyAlert")) << "the alarm did not raise the sleeper";
    EXPECT_EQ(record[4].strategy, IdOf("_enemyWatch"));
    EXPECT_NE(record[4].behaviours.back(), IdOf("_outpostSuspend")) << "the sleeper went off again";
}

// The animations the two in front of the outpost play.
std::vector<std::int32_t> talkerPlayed;
std::vector<std::int32_t> signallerPlayed;
void RecordTalk(const Cenemy1 *enemy, std::int32_t id) {
    if (enemy == FindEntityByInstanceId(kOutpostFirstId + sample::OUTPOST_TALKER)) {
        talkerPlayed.push_back(id);
    } else if (enemy == FindEntityByInstanceId(kOutpostFirstId + sample::OUTPOST_SIGNALLER)) {
        signallerPlayed.push_back(id);
    }
}

bool Played(const std::vector<std::int32_t> &played, std::int32_t id) {
    return std::find(played.begin(), played.end(), id) != played.end();
}

// The outpost reached on foot: the pad walks the hero from his start along
// the start's line and forwards into the outpost's wake box, with no step
// longer than a run's. The outpost wakes; in front of it the talker's
// dialog (122) ends and the animation after it sends the level's event;
// the talker is promoted and takes the cover beside it, the best of any
// group; the event makes the signaller give the attack signal (126) and go
// back to its alert, which lasts a while. The hero walks on to within 40 of
// the signaller, which gives up: it drops its weapon and holds its hands up
// (the ceasefire, 128).
TEST_F(EnemyGunTest, TheHeroWalksToTheOutpostAndMeetsItsTalkSignalAndSurrender) {
    ASSERT_TRUE(padBound_);
    ASSERT_NE(TheHero, nullptr);
    const std::string text = fwtest::ReadPadScript(QG_OUTPOST_PAD_SCRIPT);
    ASSERT_FALSE(text.empty()) << QG_OUTPOST_PAD_SCRIPT;
    const int total = fwtest::PadStepTick(text, "end");
    const int watch = fwtest::PadStepTick(text, "watch");
    const int walkUp = fwtest::PadStepTick(text, "walk-up");
    ASSERT_GT(watch, 0);
    ASSERT_GT(walkUp, watch);
    ASSERT_GT(total, walkUp);
    plPadScript script;
    plPadScriptError error = {};
    ASSERT_TRUE(plPadScriptRead(text.data(), text.size(), nullptr, &script, &error))
        << "line " << error.line << ": " << error.reason;
    const PadRawRecord *raw = GetPadRawRecord(0);
    ASSERT_TRUE(raw != nullptr && raw->controller != nullptr &&
                plGuidEqual(raw->controller->getProductGuid(), plScriptedPadGuid));
    auto enemy = [](sample::OutpostEntity which) {
        return static_cast<Cenemy1 *>(FindEntityByInstanceId(kOutpostFirstId + which));
    };
    Cenemy1 *const gunner = enemy(sample::OUTPOST_GUNNER);
    Cenemy1 *const talker = enemy(sample::OUTPOST_TALKER);
    Cenemy1 *const signaller = enemy(sample::OUTPOST_SIGNALLER);
    auto *talkCover = static_cast<cover *>(FindEntityByInstanceId(kOutpostFirstId + sample::OUTPOST_COVER));
    ASSERT_NE(gunner, nullptr);
    ASSERT_NE(talker, nullptr);
    ASSERT_NE(signaller, nullptr);
    ASSERT_NE(talkCover, nullptr);
    talkerPlayed.clear();
    signallerPlayed.clear();
    EnemyAnimationPlayed = RecordTalk;
    fwtest::EventCounter talkDone(sample::kOutpostTalkDoneEvent);
    const Vector3 start = TheHero->Position();
    EXPECT_LT((start - Vector3{sample::kHeroStart[0], sample::kHeroStart[1], sample::kHeroStart[2]}).Length(), 2.0f);
    static_cast<plScriptedPadDevice *>(raw->controller)->setScript(&script);
    // The walk and the watch, undrawn: nothing checked here follows from
    // drawing.
    view.DrawTicks(false);
    // What the tick left; an enemy gone from the list (the signaller, once
    // it has given up and stayed out of view) leaves its last values.
    struct Step {
        Vector3 hero;
        std::int32_t gunner;
        std::uint32_t talker;
        std::uint32_t signaller;  // the behaviour the signaller runs
        std::int32_t signallerWeapon;
    };
    std::vector<Step> trace;
    float longestStep = 0.0f;
    Vector3 was = start;
    int woke = -1;
    Step last = {start, ENEMY_STATE_INACTIVE, 0, 0, -1};
    std::int32_t talkerRank = -1;
    const cover *talkerCover = nullptr;
    for (int tick = 0; tick < total && TheHero != nullptr; ++tick) {
        view.Run(1);
        const Vector3 at = TheHero->Position();
        longestStep = std::fmax(longestStep, (at - was).Length());
        was = at;
        last.hero = at;
        if (fwtest::EnemyInList(gunner)) {
            last.gunner = gunner->state;
        }
        if (fwtest::EnemyInList(talker)) {
            last.talker = talker->currentBehaviourId;
            talkerRank = talker->Rank();
            talkerCover = talker->coverPoint;
        }
        if (fwtest::EnemyInList(signaller)) {
            last.signaller = signaller->currentBehaviour != nullptr ? signaller->currentBehaviour->BehaviourId() : 0u;
            last.signallerWeapon = signaller->WeaponType();
        }
        trace.push_back(last);
        if (woke < 0 && last.gunner != ENEMY_STATE_INACTIVE) {
            woke = tick;
        }
    }
    view.DrawTicks(true);
    EnemyAnimationPlayed = nullptr;
    ASSERT_EQ(static_cast<int>(trace.size()), total);
    std::string route;
    for (std::size_t i = 0; i < trace.size(); i += 30) {
        char line[160];
        std::snprintf(line, sizeof line, "tick %zu hero %.1f %.1f %.1f gunner %d talker %u signaller %u\n", i,
                      trace[i].hero.x, trace[i].hero.y, trace[i].hero.z, static_cast<int>(trace[i].gunner),
                      static_cast<unsigned>(trace[i].talker), static_cast<unsigned>(trace[i].signaller));
        route += line;
    }
    SCOPED_TRACE(route);
    // On foot all the way: no step longer than a run's.
    EXPECT_LT(longestStep, 3.0f);
    // Into the wake box, and the outpost woke on the way.
    const Vector3 &stood = trace[static_cast<std::size_t>(walkUp - 1)].hero;
    const float *box = sample::kOutpostWakeCentre;
    const float *half = sample::kOutpostWakeHalf;
    EXPECT_LT(std::fabs(stood.x - box[0]), half[0]);
    EXPECT_LT(std::fabs(stood.z - box[2]), half[2]);
    ASSERT_GE(woke, 0) << "the outpost slept on";
    EXPECT_LT(woke, watch);
    // The talk: the dialog, its event once, the promotion and the cover.
    EXPECT_TRUE(Played(talkerPlayed, 122)) << "no dialog";
    EXPECT_EQ(talkDone.count, 1);
    EXPECT_EQ(talkerRank, sample::kOutpostPromotedRank);
    EXPECT_EQ(trace.back().talker, IdOf("_enemySupercover"));
    EXPECT_EQ(talkerCover, talkCover) << "the talker did not take its cover";
    // The signal, and back to the alert.
    EXPECT_TRUE(Played(signallerPlayed, 126)) << "no signal";
    std::vector<std::uint32_t> signals;
    for (const Step &step : trace) {
        if (step.signaller != 0 && (signals.empty() || signals.back() != step.signaller)) {
            signals.push_back(step.signaller);
        }
    }
    const auto signalled = std::find(signals.begin(), signals.end(), IdOf("_outpostSignal"));
    ASSERT_NE(signalled, signals.end());
    ASSERT_NE(signalled + 1, signals.end());
    EXPECT_EQ(signalled[1], IdOf("_enemyAlert")) << "the signaller did not go back to its alert";
    // Not given up while the hero kept his distance; given up once he came
    // near.
    EXPECT_EQ(std::find(signals.begin(), signalled, IdOf("_outpostSurrender")), signalled);
    EXPECT_TRUE(Played(signallerPlayed, 128)) << "no ceasefire";
    EXPECT_EQ(trace.back().signaller, IdOf("_outpostSurrender"));
    EXPECT_EQ(trace.back().signallerWeapon, 19);
    std::printf("the outpost woke at tick %d with the hero at (%.1f, %.1f); he stood at (%.1f, %.1f), then at "
                "(%.1f, %.1f); longest step %.2f\n",
                woke, trace[static_cast<std::size_t>(woke)].hero.x, trace[static_cast<std::size_t>(woke)].hero.z,
                stood.x, stood.z, trace.back().hero.x, trace.back().hero.z, longestStep);
    view.Shoot("enemy_outpost_on_foot.png");
}

} // namespace
