// The hero read from a level stream of the generated content: what its
// creation publishes, its animations and the fades between them, its
// commands and start, the first tick, the messages it answers, and what its
// deletion leaves behind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "bulletmessage.h"
#include "proxyclump.h"
#include "colllasthit.h"
#include "collisionstate.h"
#include "baworld.h"
#include "charactershadow.h"
#include "cweapon.h"
#include "commandhandler.h"
#include "commandpacket.h"
#include "crc32table.h"
#include "crcname.h"
#include "enemy.h"
#include "frameloop.h"
#include "fwlog.h"
#include "../../presentation/tests/figuretestfixture.h"
#include "fwtestfixture.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameoptions.h"
#include "hero.h"
#include "herolocomotion.h"
#include "herosoundseam.h"
#include "herotestlevel.h"
#include "herotestview.h"
#include "herotestpad.h"
#include "heroanimdef.h"
#include "fwtouch.h"
#include "gamepi.h"
#include "heroservices.h"
#include "message.h"
#include "padinput.h"
#include "messageref.h"
#include "plcore/bastream.h"
#include "probecache.h"
#include "renderextensions.h"
#include "weapondef.h"
#include "rzphanim.h"
#include "rzplodatm.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "rztanim.h"
#include "samplehero.h"
#include "screenefx.h"
#include "shadowsystem.h"
#include "simplecamera.h"
#include "sampleanimation.h"
#include "streamchunkhandler.h"
#include "systemcommands.h"

namespace {

using herotest::FakePad;

const std::int32_t kHeroId = 4002;
const float kStart[3] = {3.0f, -15.0f, 32.0f};

// Records the data of one game event by name (two floats).
class EventRecorder : public CGameEventListener {
public:
    explicit EventRecorder(const char *name) { SubscribeGameEventByName(this, &id_, name); }
    ~EventRecorder() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        const float *f = static_cast<const float *>(data);
        pairs.push_back(f ? std::vector<float>{f[0], f[1]} : std::vector<float>{});
    }
    std::vector<std::vector<float>> pairs;

private:
    std::uint32_t id_ = 0;
};

// A bomb site or button that answers the hero's action query with a fixed
// progress.
class FakeActionTrigger : public CGameEventListener {
public:
    explicit FakeActionTrigger(float answer) : progress(answer) {
        SubscribeGameEventByName(this, &id_, "iMsgHeroActionTrigger");
    }
    ~FakeActionTrigger() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override {
        HeroActionQuery *query = static_cast<HeroActionQuery *>(data);
        query->progress = progress;
        if (kind != 0) {
            query->actionType = kind;
        }
        heldTime = query->holdTime;
        heldTimes.push_back(query->holdTime);
        ++asked;
    }
    float progress;
    std::int32_t kind = 0;  // written when not 0: 1 bomb site, 2 button
    std::vector<float> heldTimes;
    float heldTime = 0.0f;
    int asked = 0;

private:
    std::uint32_t id_ = 0;
};

// A framework-message receiver that counts one message.
class MessageCounter : public CEventHandler {
public:
    explicit MessageCounter(const char *name) {
        ref_.Register(name, nullptr);
        Link(ref_, nullptr, 0x8000);
    }
    ~MessageCounter() override {
        Unlink(ref_);
        ref_.Unregister();
    }
    void OnMessage(const CMessage *message) override {
        ++count;
        last = message->data ? *static_cast<const PadVibration *>(message->data) : PadVibration{};
    }
    int count = 0;
    PadVibration last = {};

private:
    CMessageRef ref_;
};

bool HasLinks(const CMessageEntry *entry) {
    return entry->sentinel.next && entry->sentinel.next != &entry->sentinel;
}

bool HasListener(const char *name) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    GameEventIterator it = {};
    return FindFirstGameEventListener(&id, &it) != nullptr;
}

void Send(const char *name, void *data = nullptr) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    SendGameEvent(&id, data);
}

class HeroTest : public figuretest::FigureTest {
protected:
    // Reads a level stream of the hero's content (without "hero_shadow"
    // when asked) and answers the hero.
    hero *Read(bool withShadowSkin = true) {
        sample::LevelWriter level;
        if (!sample::AddHero(level, kHeroId, kStart)) {
            return nullptr;
        }
        std::vector<std::uint8_t> bytes = level.Get();
        if (!withShadowSkin) {
            // Renames the shadow skin's resource so that no lookup finds it.
            const char name[] = "hero_shadow";
            for (std::size_t i = 0; i + sizeof name <= bytes.size(); ++i) {
                if (std::memcmp(&bytes[i], name, sizeof name) == 0) {
                    bytes[i] = 'X';
                }
            }
        }
        return static_cast<hero *>(herotest::ReadLevelBytes(bytes, kHeroId));
    }
    static void AfterLevelLoad() {
        CMessageRef ref;
        ref.Register("iMsgAfterLevelLoad", nullptr);
        BroadcastMessage(ref, nullptr);
        ref.Unregister();
    }
    static void RunTick(float step) {
        FrameTime = step;
        Send("RunTick", &step);
    }
};

TEST_F(HeroTest, CreationPublishesTheHeroItsBonesAndTheRelaxedIdle) {
    EventRecorder bar("setHealthBar");
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->Model(), nullptr);
    EXPECT_EQ(TheHero, h);
    for (int i = 0; i < HERO_BONE_COUNT; ++i) {
        const std::int32_t crc = static_cast<std::int32_t>(CCrc32Table::Instance().HashString(HeroBoneNames[i], 0));
        EXPECT_EQ(h->boneIds[i], crc) << HeroBoneNames[i];
        EXPECT_EQ(HeroBoneIds[i], crc) << HeroBoneNames[i];
    }
    // The generated catalogue holds every row's clip; the hero stands in the
    // relaxed idle, its gun bones emptied.
    AnimController *anim = h->Animation();
    ASSERT_NE(anim, nullptr);
    for (int i = 0; i < HERO_ANIM_COUNT; ++i) {
        ASSERT_NE(anim->slots[i].animation, nullptr) << HeroAnimDefs[i].name;
        EXPECT_EQ(anim->slots[i].loop, HeroAnimDefs[i].loop);
    }
    EXPECT_EQ(anim->slots[39].messages != nullptr, true) << "a run has its foot steps";
    EXPECT_EQ(HeroCurrentAnim(anim), HERO_ANIM_RELAX_IDLE);
    EXPECT_FLOAT_EQ(h->animRate, 1.0f);
    RzFrame *gunBone = anim->FindBoneFrame(h->boneIds[HERO_BONE_GUN_RIGHT]);
    ASSERT_NE(gunBone, nullptr);
    int objects = 0;
    RzFrameEachObject(
        gunBone, [](RzFramedObjectHeader *object, void *data) -> RzFramedObjectHeader * {
            ++*static_cast<int *>(data);
            return object;
        },
        &objects);
    EXPECT_EQ(objects, 0);
    // At its start: the placement stands, no floor under it to snap to.
    Vector3 p = {};
    GetHeroPosition(&p);
    EXPECT_FLOAT_EQ(HeroModelPosition().x, kStart[0]);
    EXPECT_FLOAT_EQ(HeroModelPosition().y, kStart[1]);
    EXPECT_FLOAT_EQ(p.z, kStart[2]);
    // Every field starts at its value, whatever the allocator left.
    EXPECT_FLOAT_EQ(h->camera.nearPlaneSwap, 3.0f);
    EXPECT_FLOAT_EQ(h->itemCharge, 2.0f);
    EXPECT_FLOAT_EQ(h->health, 6.0f);
    EXPECT_EQ(h->state, HERO_STATE_START);
    EXPECT_EQ(h->weapons.held, nullptr);
    EXPECT_EQ(h->footstepHandles[0], -1);
    // The bar: full at creation, empty after the level loaded, then the
    // real value at the next tick the pad answers.
    AfterLevelLoad();
    FakePad pad;
    RunTick(1.0f / 60.0f);
    ASSERT_EQ(bar.pairs.size(), 3u);
    EXPECT_EQ(bar.pairs[0], (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(bar.pairs[1], (std::vector<float>{0.0f, 0.0f}));
    EXPECT_EQ(bar.pairs[2], (std::vector<float>{1.0f, 0.0f}));
    RunTick(1.0f / 60.0f);
    EXPECT_EQ(bar.pairs.size(), 3u);
}

TEST_F(HeroTest, DeletionLeavesNothingLinked) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    RunTick(1.0f / 60.0f);
    for (const char *name : {"iMsgKillHero", "r_step", "l_step", "iMsgReceiveTransmission", "iMsgMissionFailed"}) {
        EXPECT_TRUE(HasListener(name)) << name;
    }
    CMessageRef pack;
    pack.Register("iMsgHealthPacAcquired", nullptr);
    ASSERT_NE(pack.GetEntry(), nullptr);
    EXPECT_TRUE(HasLinks(pack.GetEntry()));
    delete h;
    ProcessDeferredListOps();
    EXPECT_EQ(TheHero, nullptr);
    EXPECT_EQ(FindEntityByInstanceId(kHeroId), nullptr);
    for (const char *name : {"iMsgKillHero", "r_step", "l_step", "iMsgReceiveTransmission", "iMsgMissionFailed",
                             "PausedTick"}) {
        EXPECT_FALSE(HasListener(name)) << name;
    }
    EXPECT_FALSE(HasLinks(pack.GetEntry()));
    pack.Unregister();
}

TEST_F(HeroTest, APacketWithoutAModelCreatesNoHero) {
    std::vector<std::string> lines;
    LogCaptureFunc old = LogSetCapture(
        [](LogLevel, const char *line, void *data) { static_cast<std::vector<std::string> *>(data)->push_back(line); },
        &lines);
    const sample::Bytes bytes = sample::PacketWriter()
                                    .Class("hero")
                                    .Id(kHeroId)
                                    .Class("CSystemCommands")
                                    .Raw(1, sample::Placement(kStart))
                                    .Finish();
    const CCommandPacket packet(bytes.data(), bytes.size());
    EXPECT_EQ(CreateHero(packet), nullptr);
    LogSetCapture(old, nullptr);
    EXPECT_EQ(TheHero, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("hero"), std::string::npos);
    ProcessDeferredListOps();
}

// The "hero" section: fields by command, the shake shares of the amplitude
// in force, the static period redrawn by each of its commands.
TEST_F(HeroTest, CommandsSetTheirFields) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    EventRecorder shakes("SetCameraShake");
    // The level's hero comes with a landing shake and a spread of its
    // static's period: both to 0 first.
    const sample::Bytes clear = sample::PacketWriter().Class("hero").Float(47, 0.0f).Float(63, 0.0f).Finish();
    h->ApplyCommands(CCommandPacket(clear.data(), clear.size()));
    const sample::Bytes bytes = sample::PacketWriter()
                                    .Class("hero")
                                    .Float(48, 0.5f)  // before any amplitude: 0 × 0.5
                                    .Float(47, 2.0f)
                                    .Float(49, 0.25f)  // 2 − 2 × 0.25
                                    .Float(50, 0.75f)
                                    .Int(51, 7)
                                    .Int(46, 1)
                                    .Float(53, 1.0f)
                                    .Float(4, 0.3f)
                                    .Int(37, 1)
                                    .Float(40, 0.5f)
                                    .Float(58, 0.5f)
                                    .Float(62, 1.0f)
                                    .Int(99, 5)  // unknown: ignored
                                    .Finish();
    h->ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));
    EXPECT_FLOAT_EQ(h->ShakeA().rise, 0.0f);
    EXPECT_FLOAT_EQ(h->ShakeA().amplitude, 2.0f);
    EXPECT_FLOAT_EQ(h->ShakeA().fall, 1.5f);
    EXPECT_FLOAT_EQ(h->ShakeA().duration, 0.75f);
    EXPECT_EQ(h->ShakeA().finalWord, 7u);
    EXPECT_EQ(h->ShakeA().on, 1);
    EXPECT_EQ(shakes.pairs.size(), 1u);
    EXPECT_FLOAT_EQ(h->ShakeB().amplitude, 1.0f);
    EXPECT_EQ(h->ShakeB().on, 0);
    EXPECT_FLOAT_EQ(h->camera.framing[3], 0.3f);
    EXPECT_EQ(h->noDamage, 1);
    EXPECT_FLOAT_EQ(h->controls.lookScale[2], 0.5f);
    EXPECT_FLOAT_EQ(h->lowHealthLevel, 3.0f);
    // Base 1, no spread yet: 2 whatever the draw; a spread draws anew.
    EXPECT_FLOAT_EQ(h->staticPeriod, 2.0f);
    const sample::Bytes spread = sample::PacketWriter().Class("hero").Float(63, 0.5f).Finish();
    h->ApplyCommands(CCommandPacket(spread.data(), spread.size()));
    EXPECT_GE(h->staticPeriod, 1.5f);
    EXPECT_LE(h->staticPeriod, 2.5f);
    EXPECT_FLOAT_EQ(h->staticTimer, h->staticPeriod);
}

TEST_F(HeroTest, StartMatrixTurnsTheHeroAboutTheVertical) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    // Facing +x: heading π/2; the model's frame turned, at the position.
    RzAffineMatrix m;
    RzAffineMatrixSetIdentity(&m);
    m.at = {1.0f, 0.0f, 0.0f};
    m.right = {0.0f, 0.0f, -1.0f};
    m.pos = {-5.0f, 2.0f, 9.0f};
    h->PlaceAtStart(&m);
    EXPECT_NEAR(h->heading, 1.5707963f, 1e-6f);
    EXPECT_FLOAT_EQ(h->camera.yaw, h->heading);
    const RzAffineMatrix *frame = RzFrameModellingMatrix(RzClumpModelFrame(h->Model()));
    EXPECT_NEAR(frame->at.x, 1.0f, 1e-6f);
    EXPECT_NEAR(frame->at.z, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(frame->pos.y, 2.0f);
    EXPECT_FLOAT_EQ(HeroModelPosition().x, -5.0f);
    // The camera stands behind along the facing.
    EXPECT_LT(h->CameraSetup().position.x, -5.0f);
}

// The shadow comes with the first tick; its cut-down skin only when the
// level has one.
class HeroShadowTest : public HeroTest, public ::testing::WithParamInterface<bool> {};

TEST_P(HeroShadowTest, FirstTickMakesTheShadow) {
    const bool withSkin = GetParam();
    hero *h = Read(withSkin);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->shadow, nullptr);
    RunTick(1.0f / 60.0f);
    ASSERT_NE(h->shadow, nullptr);
    // The hero's own kind: his shadow is drawn whole wherever the camera
    // stands, where another character's would be left out far away.
    EXPECT_EQ(h->shadow->GetKind(), 0);
    RzCamera *far = RzCameraNew();
    RzFrame *farFrame = RzFrameNew();
    RzFramedObjectAttach(&far->object, farFrame);
    RzFrameModellingMatrix(farFrame)->pos = {kStart[0], kStart[1], kStart[2] - 900.0f};
    RzFrameMarkDirty(farFrame);
    EXPECT_EQ(ShadowClassify(h->shadow->GetKind(), h->shadow->GetTopMatrix(), h->Model(), far, nullptr),
              SHADOW_FORM_SILHOUETTE | SHADOW_FORM_PROJECTED);
    RzFramedObjectAttach(&far->object, nullptr);
    RzCameraDelete(far);
    RzFrameDelete(farFrame);
    RzDrawableAtomic *skinned = nullptr;
    RzClumpModelEachAtomic(h->Model(), AtomicFindSkinned, &skinned);
    ASSERT_NE(skinned, nullptr);
    const RzpLodAtmRecord *record = RzpLodAtmGetRecord(skinned);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->geometries[1] != nullptr, withSkin);
    RzDrawableAtomic *head = nullptr;
    const std::int32_t crc = static_cast<std::int32_t>(CCrc32Table::Instance().HashString("head", 0));
    ASSERT_TRUE(ClumpFindAtomicByCrcName(h->Model(), crc, &head));
    EXPECT_EQ(GetAtomicRenderData(head)->shadowCaster, 1);
    // The renderer knows the skinned body from the head, which has no skin.
    EXPECT_EQ(GetAtomicRenderData(skinned)->skinned, 1);
    EXPECT_EQ(GetAtomicRenderData(head)->skinned, 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutShadowSkin, HeroShadowTest, ::testing::Bool());

TEST_F(HeroTest, MessagesAnsweredSafely) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    // Before the level's loadout every slot is empty: nothing to walk.
    Send("iMsgRemoveAllWeapons");
    Send("iMsgRemoveAllGrenades");
    // A call reaches a living hero, never a dying one.
    Send("iMsgReceiveTransmission");
    EXPECT_EQ(h->state, HERO_STATE_CHAT);
    EXPECT_EQ(h->inChat, 1);
    Send("iMsgEndTransmission");
    EXPECT_EQ(h->inChat, 0);
    h->state = HERO_STATE_DYING;
    Send("iMsgReceiveTransmission");
    EXPECT_EQ(h->state, HERO_STATE_DYING);
    // The health pack's word is written whole, all its bytes: a kind of
    // pack gets 1, anything else 0.
    std::intptr_t word = static_cast<std::intptr_t>(-1);
    CMessageRef pack;
    pack.Register("iMsgHealthPacAcquired", nullptr);
    BroadcastMessage(pack, &word);
    EXPECT_EQ(word, 0);
    word = 2;
    BroadcastMessage(pack, &word);
    EXPECT_EQ(word, 1);
    pack.Unregister();
    // A failed mission takes every control away.
    Send("iMsgMissionFailed");
    EXPECT_EQ(h->controls.disabledGroups, HERO_GROUP_ALL);
    EXPECT_EQ(h->controls.enabledButtons, 0);
}

// The start waits in the relaxed idle until the pad answers.
TEST_F(HeroTest, StartLeavesForIdleOnlyOnceThePadAnswered) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    FakePad pad;
    pad.on = false;
    for (int i = 0; i < 30; ++i) {
        RunTick(1.0f / 60.0f);
    }
    EXPECT_EQ(h->state, HERO_STATE_START);
    EXPECT_EQ(HeroCurrentAnim(h->Animation()), HERO_ANIM_RELAX_IDLE);
    // The developer's trace says so, a line a tick.
    std::vector<std::string> lines;
    const LogLevel level = LogMinimumLevel();
    LogSetMinimumLevel(LOG_DEBUG);
    LogCaptureFunc old = LogSetCapture(
        [](LogLevel, const char *line, void *data) { static_cast<std::vector<std::string> *>(data)->push_back(line); },
        &lines);
    RunTick(1.0f / 60.0f);
    pad.on = true;
    RunTick(1.0f / 60.0f);
    RunTick(1.0f / 60.0f);
    LogSetCapture(old, nullptr);
    LogSetMinimumLevel(level);
    EXPECT_EQ(h->state, HERO_STATE_IDLE);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("state 0 position 3.00 -15.00 32.00"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("state 2 "), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("health 6.00"), std::string::npos) << lines[2];
}

// The probes' cached answers last one hero update: each update empties the
// caches first, so a repeated query walks the level once a frame.
TEST_F(HeroTest, EachUpdateEmptiesTheProbeCaches) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    FakePad pad;
    pad.on = false;
    RzAffineMatrix frame;
    RzAffineMatrixSetIdentity(&frame);
    ASSERT_TRUE(ProbeCacheAdd(PROBE_CACHE_FLOOR_LANES, &frame, {0, 0, 0}, {0, 0, 0}, 1, 0));
    RunTick(1.0f / 60.0f);
    EXPECT_NE(ProbeCacheFindFrame(&frame), nullptr) << "no update without a pad";
    pad.on = true;
    RunTick(1.0f / 60.0f);
    EXPECT_EQ(ProbeCacheFindFrame(&frame), nullptr);
}

// A transmission: stance, into the chat, the chat loop until it ends, out
// of it, then idle.
TEST_F(HeroTest, ChatPlaysItsRowsAndReturnsToIdle) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    FakePad pad;
    RunTick(1.0f / 60.0f);
    ASSERT_EQ(h->state, HERO_STATE_IDLE);
    Send("iMsgReceiveTransmission");
    ASSERT_EQ(h->state, HERO_STATE_CHAT);
    std::vector<int> played;
    for (int i = 0; i < 600 && h->state == HERO_STATE_CHAT; ++i) {
        if (i == 240) {
            Send("iMsgEndTransmission");
        }
        RunTick(1.0f / 60.0f);
        const int anim = HeroIncomingAnim(h->Animation());
        if (played.empty() || played.back() != anim) {
            played.push_back(anim);
        }
    }
    EXPECT_EQ(h->state, HERO_STATE_IDLE);
    EXPECT_EQ(played, (std::vector<int>{0, 245, 246, 247, 0}));
}

TEST_F(HeroTest, DeathComesOnceAndFallsHurtByHeight) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    EventRecorder dead("HeroIsDead");
    Send("iMsgKillHero");
    EXPECT_EQ(h->state, HERO_STATE_DYING);
    Send("iMsgKillHero");
    EXPECT_EQ(dead.pairs.size(), 1u);
    struct Case {
        float fallen;
        std::uint32_t surface;
        float damage;
    } cases[] = {{20.0f, 0, 0.0f}, {60.0f, 0, 1.5f}, {100.0f, 0, 6.0f}, {60.0f, 0x80u << 16, 0.0f}};
    for (const Case &c : cases) {
        h->groundSurface = c.surface;
        EXPECT_FLOAT_EQ(h->FallDamage(c.fallen), c.damage) << c.fallen;
    }
}

// Once the level has loaded, the hero's sounds come from the level's banks
// and play through the sound layer: a dive's grunt, its landing, a blow
// taken.
TEST_F(HeroTest, TheHerosSoundsPlayThroughTheSoundLayer) {
    herotest::HeroSounds sounds;
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    AfterLevelLoad();
    h->state = h->prevState = HERO_STATE_IDLE;
    h->diveArmed = 1;  // the press window has closed
    h->diveWindowOpen = 0;
    ASSERT_EQ(h->ChooseNextState(HERO_STATE_IDLE), HERO_STATE_DIVING);
    h->state = HERO_STATE_DIVING;
    h->knockVelocity = {0.0f, 0.0f, 0.0f};
    h->dropHeight = 0.0f;
    h->startHeight = h->Position().y;
    EXPECT_EQ(h->ChooseNextState(HERO_STATE_DIVING), HERO_STATE_DIVE_ROLL);
    Vector3 push = {0.0f, 0.0f, 0.0f};
    h->TakeMeleeHit(&push, 1);
    EXPECT_EQ(sounds.played, (std::vector<int>{sounds.Id("DivingGrunt"), sounds.Id("DivingLanding"),
                                               sounds.Id("Gunbutt")}));
}

// Once the death's fall has played out, every update clears the enemies'
// kill tally and switches the camera shake off.
TEST_F(HeroTest, ThePlayedOutDeathClearsTheKillTally) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    FakePad pad;
    RunTick(1.0f / 60.0f);
    EventRecorder shakeOff("CameraShakeOff");
    Send("iMsgKillHero");
    ASSERT_EQ(h->state, HERO_STATE_DYING);
    EnemyKillCounter = 4;
    RunTick(1.0f / 60.0f);
    EXPECT_EQ(EnemyKillCounter, 4) << "the fall has only begun";
    EXPECT_TRUE(shakeOff.pairs.empty());
    for (int i = 0; i < 600 && shakeOff.pairs.empty(); ++i) {
        RunTick(1.0f / 60.0f);
    }
    ASSERT_FALSE(shakeOff.pairs.empty());
    EXPECT_EQ(EnemyKillCounter, 0);
    EnemyKillCounter = 2;
    RunTick(1.0f / 60.0f);
    EXPECT_EQ(EnemyKillCounter, 0);
}

// Damage 2 at full health: 4 left, 1.5 to come back after the delay, then
// one unit a second; the bar follows and the pad's first motor rumbles.
TEST_F(HeroTest, HealthRegeneratesAfterTheDelay) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    FakePad pad;
    RunTick(1.0f / 60.0f);
    EventRecorder bar("setHealthBar");
    MessageCounter rumble("iMsgVibrationOn");
    EXPECT_EQ(h->TakeDamage(2.0f), 0);
    EXPECT_FLOAT_EQ(h->health, 4.0f);
    EXPECT_FLOAT_EQ(h->regenPending, 1.5f);
    EXPECT_FLOAT_EQ(h->regenDelay, 3.0f);
    ASSERT_EQ(rumble.count, 1);
    EXPECT_EQ(rumble.last.flags, 1u);
    EXPECT_FLOAT_EQ(rumble.last.motor[0], 218.0f);  // 2 / 6 × 55 + 200, whole part
    for (int i = 0; i < 180; ++i) {
        RunTick(1.0f / 60.0f);
    }
    EXPECT_FLOAT_EQ(h->health, 4.0f);
    ASSERT_FALSE(bar.pairs.empty());
    EXPECT_FLOAT_EQ(bar.pairs[0][0], 4.0f / 6.0f);
    EXPECT_FLOAT_EQ(bar.pairs[0][1], 1.5f / 6.0f);
    for (int i = 0; i < 90; ++i) {
        RunTick(1.0f / 60.0f);
    }
    EXPECT_NEAR(h->health, 5.5f, 1e-3f);
    EXPECT_NEAR(h->regenPending, 0.0f, 1e-3f);
    EXPECT_NEAR(bar.pairs.back()[0], 5.5f / 6.0f, 1e-3f);
    EXPECT_NEAR(bar.pairs.back()[1], 0.0f, 1e-3f);
}

// Blocked damage still rumbles; damage that empties health kills once;
// a hero already dying takes nothing more but still feels the hit.
TEST_F(HeroTest, DamageBooksOrKillsAndRumbles) {
    struct Case {
        std::int32_t noDamage;
        std::int32_t state;
        float health;
        float amount;
        float healthAfter;
        std::int32_t dying;
        std::size_t deaths;
        int rumbles;
        float strength;
    } cases[] = {
        /* 0 */ {1, HERO_STATE_IDLE, 6.0f, 2.0f, 6.0f, 0, 0, 1, 218.0f},
        /* 1 */ {0, HERO_STATE_IDLE, 1.0f, 9.0f, -8.0f, 1, 1, 1, 255.0f},  // the rumble of at most full health
        /* 2 */ {0, HERO_STATE_DYING, -2.0f, 1.0f, -2.0f, 1, 0, 1, 209.0f},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const Case &c = cases[i];
        hero h;
        h.noDamage = c.noDamage;
        h.state = c.state;
        h.health = c.health;
        EventRecorder dead("HeroIsDead");
        MessageCounter rumble("iMsgVibrationOn");
        EXPECT_EQ(h.TakeDamage(c.amount), c.dying) << i;
        EXPECT_FLOAT_EQ(h.health, c.healthAfter) << i;
        EXPECT_EQ(dead.pairs.size(), c.deaths) << i;
        EXPECT_EQ(rumble.count, c.rumbles) << i;
        EXPECT_FLOAT_EQ(rumble.last.motor[0], c.strength) << i;
    }
    ProcessDeferredListOps();
}

// The bomb and button states: a trigger that says the hero left the action
// sends it back to idle; one stuck half way holds the push.
TEST_F(HeroTest, ActionStatesFollowTheirTrigger) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    FakePad pad;
    RunTick(1.0f / 60.0f);
    for (std::int32_t actionState : {HERO_STATE_BOMB, HERO_STATE_BUTTON}) {
        FakeActionTrigger away(-1.0f);
        h->state = h->prevState = actionState;
        RunTick(1.0f / 60.0f);
        EXPECT_EQ(h->state, HERO_STATE_IDLE) << actionState;
        EXPECT_EQ(away.asked, 1);
    }
    FakeActionTrigger stuck(0.5f);
    h->state = h->prevState = HERO_STATE_BUTTON;
    for (int i = 0; i < 300; ++i) {
        RunTick(1.0f / 60.0f);
    }
    EXPECT_EQ(h->state, HERO_STATE_BUTTON);
    EXPECT_EQ(HeroCurrentAnim(h->Animation()), HERO_ANIM_PUSH_BUTTON);
    EXPECT_GT(HeroCurrentAnimTime(h->Animation()), 5.0f / 11.0f);
    EXPECT_LT(HeroCurrentAnimTime(h->Animation()), 5.0f / 11.0f + 0.02f);
    stuck.progress = 1.0f;
    for (int i = 0; i < 120 && h->state == HERO_STATE_BUTTON; ++i) {
        RunTick(1.0f / 60.0f);
    }
    EXPECT_EQ(h->state, HERO_STATE_IDLE);
}

// The query carries the time in the state while the use button (the pad
// button the options name for it) is held, else −1.
TEST_F(HeroTest, ActionQueryCarriesTheHeldTimeOfTheUseButton) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    FakePad pad;
    RunTick(1.0f / 60.0f);
    const std::uint16_t savedCode = GameOptions.buttonCodes[HERO_ACTION_USE];
    GameOptions.buttonCodes[HERO_ACTION_USE] = 0x0100;
    FakeActionTrigger bomb(0.5f);
    h->state = h->prevState = HERO_STATE_BOMB;
    h->stateTime = 0.0f;
    RunTick(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(bomb.heldTime, -1.0f);
    pad.buttons = 0x0100;
    for (int i = 0; i < 30; ++i) {
        RunTick(1.0f / 60.0f);
    }
    EXPECT_NEAR(bomb.heldTime, 30.0f / 60.0f, 1e-4f);
    // Standing still for long and then pressing use at a bomb site: the
    // chooser's query and the bomb state's first one carry 0, and the time
    // in the state counts from there, one update's time more at each query;
    // the time stood still does not count toward the hold.
    pad.buttons = 0;
    h->state = h->prevState = HERO_STATE_IDLE;
    for (int i = 0; i < 120; ++i) {
        RunTick(1.0f / 60.0f);
    }
    ASSERT_EQ(h->state, HERO_STATE_IDLE);
    ASSERT_GT(h->stateTime, 1.5f);
    FakeActionTrigger site(0.5f);
    site.kind = 1;
    pad.buttons = 0x0100;
    RunTick(1.0f / 60.0f);
    EXPECT_EQ(h->state, HERO_STATE_BOMB);
    EXPECT_EQ(site.heldTimes, (std::vector<float>{0.0f, 0.0f}));
    RunTick(1.0f / 60.0f);
    RunTick(1.0f / 60.0f);
    ASSERT_EQ(site.heldTimes.size(), 4u);
    EXPECT_NEAR(site.heldTimes[2], 1.0f / 60.0f, 1e-5f);
    EXPECT_NEAR(site.heldTimes[3], 2.0f / 60.0f, 1e-5f);
    GameOptions.buttonCodes[HERO_ACTION_USE] = savedCode;
}

// Something the hero can touch, at the hero's own body (its atomic): it
// keeps who touched it.
class TouchedThing : public CEventHandler {
public:
    TouchedThing() { ref.Register("TestTouch", "CEventHandler*"); }
    ~TouchedThing() override {
        TouchListRemove(&entry);
        ref.Unregister();
    }
    void OnMessage(const CMessage *message) override { touchers.push_back(message->data); }
    CMessageRef ref;
    TouchEntry entry = {nullptr, nullptr, nullptr, nullptr};
    std::vector<void *> touchers;
};

RzDrawableAtomic *FirstAtomicOf(RzDrawableAtomic *atomic, void *data) {
    *static_cast<RzDrawableAtomic **>(data) = atomic;
    return nullptr;
}

// The hero touches what its body reaches every update (not while dying),
// and answers what it touched: a teleporter's destination puts it there,
// facing as the destination faces, at rest; an example pickup heals a hurt
// hero by a quarter and goes, and stays while the hero is whole.
TEST_F(HeroTest, TheHeroTouchesWhatItReachesAndAnswersTeleportersAndPickups) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    FakePad pad;
    RunTick(1.0f / 60.0f);
    RzDrawableAtomic *body = nullptr;
    RzClumpModelEachAtomic(h->clump, FirstAtomicOf, &body);
    ASSERT_NE(body, nullptr);
    TouchedThing thing;
    thing.entry = {&thing, &thing.ref, body, nullptr};
    TouchListAdd(&thing.entry);
    RunTick(1.0f / 60.0f);
    ASSERT_EQ(thing.touchers.size(), 1u);
    EXPECT_EQ(thing.touchers[0], static_cast<CEventHandler *>(h));
    const std::int32_t alive = h->state;
    h->state = h->prevState = HERO_STATE_DYING;
    RunTick(1.0f / 60.0f);
    EXPECT_EQ(thing.touchers.size(), 1u);
    h->state = h->prevState = alive;
    TouchListRemove(&thing.entry);

    // A destination 40 along x, turned to face −x.
    RzFrame *destination = RzFrameNew();
    ASSERT_NE(destination, nullptr);
    RzAffineMatrix *m = RzFrameModellingMatrix(destination);
    m->right = {0.0f, 0.0f, 1.0f};
    m->up = {0.0f, 1.0f, 0.0f};
    m->at = {-1.0f, 0.0f, 0.0f};
    m->pos = {kStart[0] + 40.0f, kStart[1], kStart[2]};
    RzAffineMatrixMarkChanged(m);
    RzFrameMarkDirty(destination);
    h->knockVelocity = {30.0f, 0.0f, 0.0f};
    CMessageRef teleport;
    teleport.Register("ACTN_TELEPORT", "RzFrame*");
    DeliverMessage(CMessage{teleport.GetEntry(), destination}, h);
    teleport.Unregister();
    EXPECT_NEAR(h->Position().x, kStart[0] + 40.0f, 1e-3f);
    EXPECT_NEAR(h->Position().z, kStart[2], 1e-3f);
    EXPECT_NEAR(h->heading, -0.5f * kPi, 1e-4f);
    EXPECT_NEAR(h->camera.yaw, -0.5f * kPi, 1e-4f);
    EXPECT_FLOAT_EQ(h->knockVelocity.x, 0.0f);
    RzFrameDelete(destination);

    CMessageRef pickupAnswer;
    pickupAnswer.Register("FPS_Example_Pickup", "CEventHandler*");
    const struct {
        float health;  // share of full health before
        float after;
        bool taken;
    } rows[] = {{0.5f, 0.75f, true}, {0.9f, 1.0f, true}, {1.0f, 1.0f, false}};
    for (const auto &r : rows) {
        TouchedThing pickup;
        h->health = r.health * h->maxHealth;
        DeliverMessage(CMessage{pickupAnswer.GetEntry(), static_cast<CEventHandler *>(&pickup)}, h);
        EXPECT_FLOAT_EQ(h->health, r.after * h->maxHealth) << r.health;
        EXPECT_EQ(!pickup.IsEnabled(), r.taken) << r.health;  // going at the tick's end
        pickup.Unlink(MsgDeleteEntity);
    }
    pickupAnswer.Unregister();
}

// What the other systems call on the hero: its camera set-up every tick, the
// aim points, vibration, pickups and the test view.
TEST_F(HeroTest, OtherSystemsReachTheRealHero) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    simplecamera *camera = new simplecamera();
    RunTick(1.0f / 60.0f);
    // The standard framing: about 59 behind, looking at a point 16 above
    // the feet (the side offset is level).
    EXPECT_LT(camera->Position().z, kStart[2] - 50.0f);
    EXPECT_NEAR(camera->Target().y, kStart[1] + 16.0f, 1e-3f);
    Vector3 chest = {};
    ASSERT_EQ(HeroGetTargetPoint(0, &chest), 1);
    EXPECT_FLOAT_EQ(chest.x, kStart[0]);
    EXPECT_GT(chest.y, kStart[1]);
    MessageCounter rumble("iMsgVibrationOn");
    h->RequestVibration(0, 0, 0x1FF, 0.5f);  // only the low byte counts
    EXPECT_EQ(rumble.count, 1);
    EXPECT_EQ(rumble.last.flags, 2u);
    EXPECT_FLOAT_EQ(rumble.last.motor[1], 255.0f);
    EXPECT_FALSE(h->AddWeaponOrAmmo(3, 1));
    h->health = 1.0f;  // hurt: a health pickup is taken
    EXPECT_TRUE(h->AddHealth(0.5f));
    const HeroTestView look = {{1.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 10.0f}};
    HeroSetTestView(&look);
    ASSERT_EQ(HeroGetTargetPoint(0, &chest), 1);
    EXPECT_FLOAT_EQ(chest.z, 3.0f);
    HeroSetTestView(nullptr);
    delete camera;
}

// The current row is the one fading out until the fade ends; a clip of no
// length reads as time 0, never NaN.
TEST_F(HeroTest, FadesReadTheOutgoingRowUntilTheyEnd) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    AnimController *anim = h->Animation();
    ASSERT_EQ(HeroPlayAnim(anim, 39), 1);
    EXPECT_EQ(HeroCurrentAnim(anim), HERO_ANIM_RELAX_IDLE);
    EXPECT_EQ(HeroIncomingAnim(anim), 39);
    EXPECT_FLOAT_EQ(HeroAnimFadeRemaining(anim), 1.0f);
    // Relaxed idle's first weight is 0, the run's 1: the blend follows the fade.
    EXPECT_FLOAT_EQ(HeroBlendAimWeight(anim, HERO_AIM_WEIGHT_1, 0.0f, 1.0f), 0.0f);
    anim->Advance(anim->blendDuration * 0.25f, nullptr, nullptr);
    EXPECT_NEAR(HeroBlendAimWeight(anim, HERO_AIM_WEIGHT_1, 0.0f, 1.0f), 0.25f, 1e-4f);
    anim->Advance(anim->blendDuration, nullptr, nullptr);
    EXPECT_EQ(HeroCurrentAnim(anim), 39);
    EXPECT_FLOAT_EQ(HeroAnimFadeRemaining(anim), 0.0f);
    EXPECT_FLOAT_EQ(HeroBlendAimWeight(anim, HERO_AIM_WEIGHT_1, 0.0f, 1.0f), 1.0f);
    const float t = HeroCurrentAnimTime(anim);
    EXPECT_GT(t, 0.0f);
    EXPECT_LE(t, 1.0f);
    RztAnimClip *clip = anim->mainSkeleton->interpolator->clip;
    const float duration = clip->duration;
    clip->duration = 0.0f;
    EXPECT_FLOAT_EQ(HeroCurrentAnimTime(anim), 0.0f);
    clip->duration = duration;
}

} // namespace

namespace {

// Records the codes of "iMsgStartArrow".
class ArrowRecorder : public CGameEventListener {
public:
    ArrowRecorder() { SubscribeGameEventByName(this, &id_, "iMsgStartArrow"); }
    ~ArrowRecorder() { UnsubscribeGameEvent(this, &id_); }
    void OnGameEvent(const std::uint32_t *, void *data) override { codes.push_back(*static_cast<std::int32_t *>(data)); }
    std::vector<std::int32_t> codes;

private:
    std::uint32_t id_ = 0;
};

// A main camera at the origin looking along +z.
class MainCameraAtOrigin {
public:
    MainCameraAtOrigin() : camera_(RzCameraNew()), frame_(RzFrameNew()) {
        RzFramedObjectAttach(&camera_->object, frame_);
        RzCameraSetNearDistance(camera_, 1.0f);
        RzCameraSetFarDistance(camera_, 5000.0f);
        RzCameraFrameSync(&camera_->object);
        MainCamera = camera_;
    }
    ~MainCameraAtOrigin() {
        MainCamera = nullptr;
        RzFramedObjectAttach(&camera_->object, nullptr);
        RzCameraDelete(camera_);
        RzFrameDelete(frame_);
    }

private:
    RzCamera *camera_;
    RzFrame *frame_;
};

// The shadow takes the held weapon as its second model, and its top
// follows the head of the skeleton drawn: the blended one during a
// cross-fade.
TEST_F(HeroTest, TheShadowCarriesTheWeaponAndFollowsTheDrawnSkeleton) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    CWeapon gun(3, 0.25f);
    h->weapons.held = &gun;
    FakePad pad;
    RunTick(1.0f / 60.0f);
    ASSERT_NE(h->shadow, nullptr);
    EXPECT_EQ(h->shadow->GetSecondClump(), gun.GetModel());
    AnimController *anim = h->Animation();
    const auto drawnHead = [h, anim]() {
        RzpHAnimSkeleton *drawn = anim->activeSkeleton;
        const int node = RzpHAnimIdToIndex(drawn, h->boneIds[HERO_BONE_HEAD]);
        return &RzpHAnimSkeletonGetMatrices(drawn)[node];
    };
    int blended = 0;
    for (int i = 0; i < 40; ++i) {
        if (i == 10) {
            anim->PlaySlot(HeroCurrentAnim(anim) == 0 ? 66 : 0);
        }
        RunTick(1.0f / 60.0f);
        EXPECT_EQ(h->shadow->GetTopMatrix(), drawnHead()) << i;
        blended += anim->activeSkeleton == anim->outputSkeleton ? 1 : 0;
    }
    EXPECT_GT(blended, 0) << "no tick drew a blend";
    h->weapons.held = nullptr;
    RunTick(1.0f / 60.0f);
    EXPECT_EQ(h->shadow->GetSecondClump(), nullptr);
}

// The level's load ends with the post-animation update: the skeleton
// drawn before the first tick already holds its corrections (the free hand
// at the gun in the right hand), not the bare animation pose.
TEST_F(HeroTest, TheLevelLoadPosesTheSkeleton) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    AnimController *anim = h->Animation();
    ASSERT_NE(anim, nullptr);
    const auto drawn = [h, anim](int bone) {
        RzpHAnimSkeleton *skeleton = anim->activeSkeleton;
        const int node = RzpHAnimIdToIndex(skeleton, h->boneIds[bone]);
        return ToVector3(RzpHAnimSkeletonGetMatrices(skeleton)[node].pos);
    };
    const int leftHand = 21;  // "joint_LeftHand"
    const Vector3 bare = drawn(leftHand);
    AfterLevelLoad();
    ASSERT_NE(h->weapons.held, nullptr);
    // The gun bone does not move; the left hand comes a good way to it
    // (about 4 units off in the bare pose, under 2 posed).
    const Vector3 gun = drawn(HERO_BONE_GUN_RIGHT);
    EXPECT_LT((drawn(leftHand) - gun).Length(), (bare - gun).Length() - 1.5f);
}

// A blast is measured to the chest bone of the posed body, not to a point
// at a fixed height over the feet.
TEST_F(HeroTest, ABlastIsMeasuredToTheChestBone) {
    hero *h = Read();
    ASSERT_NE(h, nullptr);
    Vector3 chest = {};
    ASSERT_EQ(HeroGetTargetPoint(0, &chest), 1);
    const Vector3 away = chest - h->TargetPoint(0);
    ASSERT_GT(away.Length(), 0.1f) << "the bone and the fixed point must differ";
    WeaponDef *def = WeaponGetDef(14);
    const float savedOffset = def->falloffOffset;
    const float savedDamage = def->characterDamage;
    def->falloffOffset = 0.0f;
    def->characterDamage = 0.1f;
    BulletMessage message = {};
    message.start = chest + away * (5.0f / away.Length());  // 5 from the bone, further from the fixed point
    message.end.x = 10.0f;                                  // the radius
    message.weaponType = 14;
    h->TakeExplosion(&message);
    EXPECT_FLOAT_EQ(h->health, 5.25f);
    def->falloffOffset = savedOffset;
    def->characterDamage = savedDamage;
}

// A hero deleted while his low-health static runs takes it off the screen
// with him: its end would call back into the deleted hero.
TEST_F(HeroTest, DeletionEndsTheLowHealthStatic) {
    hero *h = new hero();
    h->lowHealthLevel = 3.0f;
    h->health = 2.0f;
    h->staticPeriod = 0.0f;
    h->staticTimer = 0.0f;
    h->frameTime = 1.0f / 60.0f;
    h->LowHealthStatic();
    ASSERT_EQ(h->staticRunning, 1);
    ASSERT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_TV_STATIC);
    delete h;
    EXPECT_EQ(ScreenEfxCurrentKind(), SCREEN_EFX_NONE);
    ScreenEfxReset();
    ProcessDeferredListOps();
}

} // namespace

// Lines of a pad script played at 60, 30, 25 and 20 updates a second leave
// the hero where 60 leave him, at the end of every line: a strafe from a
// standstill (the standing start's push), the stop after it (the damping),
// a reverse at once into the stop-and-turn row and a walk out of it (the
// drive off while that row rules, and back on as its cross-fades end), and
// a walk after a turn of the camera. Each line lasts a whole number of
// updates at every rate, so the pad's own steps add nothing.
TEST_F(HeroTest, PadLinesLeaveTheHeroInTheSamePlaceAtAnyFrameRate) {
    struct Line {
        int ms;
        float x, y;  // the move stick
        float aim;   // the look stick's x
    };
    struct Case {
        const char *name;
        std::vector<Line> lines;
    } const cases[] = {
        /* 0 */ {"strafe from a standstill and stop", {{600, 1, 0, 0}, {600, 0, 0, 0}, {600, -1, 0, 0}, {400, 0, 0, 0}}},
        /* 1 */ {"strafe, reverse at once, walk out", {{600, 1, 0, 0}, {600, -1, 0, 0}, {600, 1, 0, 0}, {400, 0, 0, 0}}},
        /* 2 */ {"walk, turn while walking, walk on", {{600, 0, 1, 0}, {400, 0, 1, 1}, {600, 0, 1, 0}, {400, 0, 0, 0}}},
    };
    for (std::size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
        std::vector<Vector3> reference;
        for (const int rate : {60, 30, 25, 20}) {
            hero *h = Read();
            ASSERT_NE(h, nullptr);
            FakePad pad;
            RunTick(1.0f / 60.0f);
            ASSERT_EQ(h->state, HERO_STATE_IDLE);
            const Vector3 start = h->Position();
            std::vector<Vector3> ends;
            for (const Line &line : cases[c].lines) {
                pad.leftStick[0] = line.x;
                pad.leftStick[1] = line.y;
                pad.aim[0] = line.aim;
                for (int i = 0; i < line.ms * rate / 1000; ++i) {
                    RunTick(1.0f / static_cast<float>(rate));
                }
                ends.push_back(h->Position() - start);
            }
            delete h;
            if (rate == 60) {
                reference = ends;
                EXPECT_GT(ends.front().Length(), 20.0f) << cases[c].name << ": the first line hardly moved the hero";
                continue;
            }
            for (std::size_t i = 0; i < ends.size(); ++i) {
                EXPECT_LT((ends[i] - reference[i]).Length(), 0.05f)
                    << c << " " << cases[c].name << ": line " << i << " at " << rate << " a second ends at "
                    << ends[i].x << ", " << ends[i].z << "; at 60 at " << reference[i].x << ", " << reference[i].z;
            }
        }
    }
}

// At 60 updates a second the gaits run as they were tuned, one update at a
// time: the update that starts the fade into the run paces it by the speed
// (not at the plain pace), and a fade from the run into the still
// stop-and-turn row that ends within an update keeps the run's drive
// through that update; the next one has none. The frame loop's sixtieth,
// 17 ms, runs the same way; a longer update (18 ms, 1/30 s) paces only its
// first 1/60 s by the speed and hands the drive over where the fade ends.
TEST_F(HeroTest, AtSixtyUpdatesTheGaitFadesFollowTheUpdates) {
    const struct {
        const char *what;
        float step;
        bool tuned;
    } cases[] = {
        {"1/60 s", 1.0f / 60.0f, true},
        {"the loop's 17 ms", static_cast<float>(17) * 0.001f, true},  // as the loop makes its step
        {"18 ms", static_cast<float>(18) * 0.001f, false},
        {"1/30 s", 1.0f / 30.0f, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        hero *h = Read();
        ASSERT_NE(h, nullptr);
        FakePad pad;
        RunTick(1.0f / 60.0f);
        ASSERT_EQ(h->state, HERO_STATE_IDLE);
        // Strafing from a standstill: the walk, then the fade into the run.
        pad.leftStick[0] = 1.0f;
        float runPace = -1.0f, asked = 0.0f;
        for (int i = 0; i < 40 && runPace < 0.0f; ++i) {
            const float speed =
                std::sqrt(h->driftVelocity.x * h->driftVelocity.x + h->driftVelocity.z * h->driftVelocity.z);
            const bool fading = h->Animation()->blendRemaining > 0.0f;
            RunTick(c.step);
            if (!fading && HeroIncomingAnim(h->Animation()) == HERO_ANIM_RUNLEFT &&
                h->Animation()->blendRemaining > 0.0f) {
                runPace = h->animRate;
                asked = speed / HeroDirectionValue(HERO_RUN_SPEED, h->moveDir);
            }
        }
        ASSERT_GT(runPace, 0.0f) << "no fade into the run";
        EXPECT_NE(runPace, 1.0f);
        if (c.tuned) {
            EXPECT_NEAR(runPace, asked, 1e-4f);
        } else {
            EXPECT_GT(std::fabs(runPace - asked), 1e-3f) << "the whole update paced by the speed";
        }
        for (int i = 0; i < 30; ++i) {
            RunTick(c.step);
        }
        // Reversed at once: the stop-and-turn row fades in while the run's
        // drive goes on. With less than an update of the fade left (a fade
        // paced off the 1/60 s steps), a tuned update still drives all
        // through and the one after does not; a longer one drives up to
        // where the fade ends.
        pad.leftStick[0] = -1.0f;
        RunTick(c.step);
        ASSERT_EQ(HeroCurrentAnim(h->Animation()), HERO_ANIM_RUNLEFT);
        ASSERT_EQ(HeroIncomingAnim(h->Animation()), HERO_ANIM_STOPRIGHT_TO_LEFT);
        h->Animation()->blendRemaining = 0.01f;
        RunTick(c.step);
        EXPECT_FALSE(h->Animation()->blendRemaining > 0.0f);
        if (c.tuned) {
            EXPECT_FLOAT_EQ(h->driveLeadTime, 0.0f);
            EXPECT_NE(h->driveAccel.x, 0.0f) << "the run's drive ended before the update";
            RunTick(c.step);
        } else {
            EXPECT_GT(h->driveLeadTime, 0.0f);
            EXPECT_LT(h->driveLeadTime, c.step);
        }
        EXPECT_FLOAT_EQ(h->driveAccel.x, 0.0f);
        delete h;
    }
}
