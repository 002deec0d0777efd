// What an enemy's strategy hears from the level's senders: each sender that
// tells where its event happened (a grenade's and a rocket's boom, a shot
// on a surface, the boom in front of the camera, an animated object, the
// breakables, the action trigger's facing event, a blast's first reach)
// gives the strategy's stimulus its point, which the behaviours read (bash's
// reach, the dive's origin); a sender of other data (a triggered sound's
// track command) gives none. The bullets' and blasts' news say the point
// their message starts with.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actiontrigger.h"
#include "animated.h"
#include "animbustable.h"
#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "bullet.h"
#include "bulletprobes.h"
#include "bustable.h"
#include "commandpacket.h"
#include "enemy.h"
#include "enginestart.h"
#include "entityfactory.h"
#include "explosionblast.h"
#include "frameloop.h"
#include "fwtestfixture.h"
#include "fysxstate.h"
#include "gameevents.h"
#include "grenade.h"
#include "hero.h"
#include "message.h"
#include "resourcelist.h"
#include "rzpusrdat.h"
#include "soundbehaviours.h"
#include "surfacelist.h"
#include "systemcommands.h"
#include "triggerposboom.h"
#include "weapondef.h"

namespace {

// Stands for "no point" in the records and in the expected values alike. A case that does expect a
// point must use another one, or the two outcomes would look the same.
constexpr Vector3 kNoPoint = {-1.0f, -1.0f, -1.0f};

// Keeps the points of the stimuli that reach the enemy's behaviour.
class StimulusProbe : public AiBehaviour {
public:
    // Strategies built by StrategyNaming name a first event only, so other stimuli are ignored. A
    // null point is still recorded, as kNoPoint: an empty list means that the stimulus never came,
    // while kNoPoint means that it came without a place.
    void OnStimulus(Cenemy1 *, std::int32_t stimulus, const Vector3 *point) override {
        if (stimulus == ENEMY_STIMULUS_STRATEGY_EVENT_1) {
            points.push_back(point != nullptr ? *point : kNoPoint);
        }
    }
    std::vector<Vector3> points;
};

// Keeps where each of one event's sends said it happened (kNoPoint: a send
// that said no place) and the point its data starts with.
class PlaceLog : public CGameEventListener {
public:
    // The body runs after id_ has been set to 0, although id_ is declared last. The destructor
    // needs the same id_ to take the subscription back.
    explicit PlaceLog(const char *name) { SubscribeGameEventByName(this, &id_, name); }
    // A log lives for one pass of a loop; without this the event would keep a listener that is
    // gone.
    ~PlaceLog() { UnsubscribeGameEvent(this, &id_); }
    // A send without a place arrives here and one with a place arrives in OnGameEventAt, so the
    // pair tells the two kinds apart.
    void OnGameEvent(const std::uint32_t *, void *data) override { Keep(kNoPoint, data); }
    void OnGameEventAt(const std::uint32_t *, void *data, const RzV3d &place) override {
        Keep(ToVector3(place), data);
    }
    std::vector<Vector3> places;
    std::vector<Vector3> leading;

private:
    // Both lists grow in the same call, so entry i of each belongs to the same send. The cast
    // holds only for events whose data begins with a Vector3; log no other event with this class.
    void Keep(const Vector3 &place, void *data) {
        places.push_back(place);
        leading.push_back(data != nullptr ? *static_cast<const Vector3 *>(data) : kNoPoint);
    }
    std::uint32_t id_ = 0;
};

// One sender: the event a strategy names, what makes the sender send it,
// and the point it must bring (kNoPoint: none).
struct SenderCase {
    const char *name;
    const char *event;
    // A std::function lets one table hold senders that need the fixture (they capture this) beside
    // those that need nothing.
    std::function<void()> send;
    Vector3 point;
};

// Gives each test a small running level: a world, a camera, the weapon table, a marker model and a
// tick that the test drives by hand. Objects made through Create belong to the fixture, and the
// strategy and the sender under test reach each other only through game events.
class StrategyEventTest : public fwtest::FrameworkTest {
protected:
    void Attach() override {
        ASSERT_TRUE(RzBspWorldModuleAttach());
        ASSERT_TRUE(RzpUserDataAttach());
    }
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        // The larger corner comes first. The box spans 200 units on each axis about the origin, so
        // the points used by the cases lie inside it.
        const RzBoundBox box = {{100, 100, 100}, {-100, -100, -100}};
        // Both globals name one world, which is why TearDown deletes it once and then clears both.
        MainWorld = CurrentWorld = RzBspWorldNew(&box);
        Fysx().quadRoot.SetBounds(0, 0, 0, 0);
        MainCamera = CreateCamera(64, 48, 24);
        ASSERT_NE(MainCamera, nullptr);
        WeaponTableReset();
        LookUpGrenadeMessageIds();
        // Tick leaves this value alone, so each step that it runs is a sixtieth.
        FrameTime = 1.0f / 60.0f;
        GameEventIdFromName(&runTick_, "RunTick");
        RzClumpModel *c = RzClumpModelNew();
        RzClumpModelSetFrame(c, RzFrameNew());
        // The resource list frees its entry but not the clump, so the fixture keeps the pointer to
        // delete it in TearDown.
        sources_.push_back(c);
        AddResource("marker", "marker", "rzID_CLUMP", c, 0);
    }
    // Takes the level down from its users to what they use. The objects go while world, camera and
    // resources still exist, then the pending deletions and list changes are settled, and after
    // that the entries, clumps, camera and world go. Deleting the world first would leave live
    // objects pointing at it.
    void TearDown() override {
        objects_.clear();
        DeleteHandlersOfMessage(MsgDeleteEntity);
        ProcessDeferredListOps();
        FreeAllResources();
        for (RzClumpModel *c : sources_) {
            RzClumpModelDelete(c);
        }
        DestroyCamera(MainCamera);
        MainCamera = nullptr;
        RzBspWorldDelete(MainWorld);
        MainWorld = CurrentWorld = nullptr;
        WeaponTableReset();
        fwtest::FrameworkTest::TearDown();
    }
    // The level data's start of an object with the marker model placed at
    // (x, y, z), unturned.
    static fwtest::PacketBuilder Placed(float x, float y, float z) {
        // Four rows of four floats: three unit axes, then the position in elements 12 to 14. The
        // identity axes leave the object unturned.
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 0};
        fwtest::PacketBuilder b;
        b.Class("CSystemCommands").Text(SYSTEM_ATTACH_RESOURCE, "marker").Entry(SYSTEM_MATRIX, rows, sizeof rows);
        return b;
    }
    // Closes the packet, so the builder must be complete when it is passed in. The new object
    // belongs to objects_ until that is cleared. A failed ASSERT leaves this method only, and the
    // caller's next statement still runs.
    void Create(const char *className, fwtest::PacketBuilder &b) {
        const std::vector<std::uint8_t> &bytes = b.End().Bytes();
        objects_.emplace_back(CEntityFactory::Create(className, CCommandPacket(bytes.data(), bytes.size())));
        ASSERT_NE(objects_.back(), nullptr) << className;
    }
    // One pass is one frame. Deletions asked for during the tick are carried out after the send
    // has returned, so no object vanishes while the event is still being handed round.
    void Tick(int count) {
        for (int i = 0; i < count; ++i) {
            ++FrameCounter;
            SendGameEvent(&runTick_, nullptr);
            DeleteHandlersOfMessage(MsgDeleteEntity);
        }
    }
    static void Send(const char *name) {
        std::uint32_t id = 0;
        SendGameEvent(GameEventIdFromName(&id, name), nullptr);
    }
    // A blast at the centre that sends its first step's news, then is
    // cleared away with the level.
    void Blast(Vector3 centre) {
        // The ASSERT also leaves Blast early, so no tick runs without a blast.
        ASSERT_NE(ExplosionBlastCreate(&centre, 30.0f, 14, 0.5f), nullptr);
        Tick(1);
        Send("CleanUpLevel");
    }
    // A level strategy that names `event` as its first event; its id.
    std::uint32_t StrategyNaming(const char *event) {
        // The strategy's name is made from the event, for example "planForRPG_Boom" for
        // "RPG_Boom", which keeps the strategies of different cases apart.
        const std::string name = std::string("planFor") + event;
        fwtest::PacketBuilder b;
        // 0: its name; 35: its first event; 36: the behaviour it asks for then.
        b.Class("strategy").Text(0, name.c_str()).Text(35, event).Text(36, "answer");
        Create("strategy", b);
        std::uint32_t id = 0;
        // The id is found from the same text that the packet carries as the strategy's name; that
        // match lets ResetStrategy point the enemy at this object.
        return *GameEventIdFromName(&id, name.c_str());
    }

    std::vector<std::unique_ptr<CCommandHandler>> objects_;
    std::vector<RzClumpModel *> sources_;
    std::uint32_t runTick_ = 0;
};

// Each pass builds a strategy that names the case's event, gives it to the enemy, makes the sender
// send, and compares the point that reached the behaviour with the one the enemy kept. The
// strategy has to exist before the send, or nobody would turn the event into a stimulus.
TEST_F(StrategyEventTest, EachSenderThatSaysWhereGivesTheStrategyItsPoint) {
    hero h;
    // Heading 0 at the origin looks along +z. The action trigger case relies on this when it
    // places its object at z = 20.
    h.heading = 0.0f;
    SetPublishedHeroPosition({0.0f, 0.0f, 0.0f});
    const SenderCase cases[] = {
        {"grenade", "Grenade_Boom",
         [this] {
             // The grenade starts with a zero vector for its motion, so the boom is expected
             // exactly at its starting point even though two ticks pass.
             const Vector3 at = {3.0f, 4.0f, 5.0f}, still = {0.0f, 0.0f, 0.0f};
             ASSERT_NE(GrenadeCreate(14, &at, &still, 0.0f), nullptr);
             Tick(2);
         },
         {3.0f, 4.0f, 5.0f}},
        {"rocket", "RPG_Boom",
         [] {
             // End is called directly, with no flight beforehand, so the point passed in is the
             // very one that the event must bring.
             Bullet rocket;
             rocket.weaponType = 2;
             const Vector3 at = {-6.0f, 1.0f, 2.0f}, normal = {0.0f, 1.0f, 0.0f};
             rocket.End(&normal, &at);
         },
         {-6.0f, 1.0f, 2.0f}},
        {"shot on a surface", "wallStruck",
         [] {
             // The surface table is shared, so type 3 gets its event for this case alone and is
             // set back to 0 below. The 3 passed to Impact selects the same entry.
             GameEventIdFromName(&Surfaces().types[3].eventId, "wallStruck");
             Bullet shot;
             const Vector3 at = {8.0f, 2.0f, -3.0f}, normal = {0.0f, 0.0f, 1.0f};
             shot.Impact(nullptr, &at, &normal, 3, nullptr);
             Surfaces().types[3].eventId = 0;
         },
         {8.0f, 2.0f, -3.0f}},
        {"boom before the camera", "posBoom",
         [this] {
             // The camera is moved by (1, 2, 3) and not turned. The distance entry of 3.0 is
             // expected to put the boom 30 units further along z, hence 3 + 30 = 33 while x and y
             // stay as they were.
             const RzV3d eye = {1.0f, 2.0f, 3.0f};
             RzFrameTranslateBy(RzCameraFrame(MainCamera), &eye, 0);
             fwtest::PacketBuilder b;
             b.Class("TriggerPosBoom").Text(TRIGGER_POS_BOOM_TRIGGER_EVENT, "blowUp");
             b.Text(TRIGGER_POS_BOOM_BOOM_EVENT, "posBoom").Float(TRIGGER_POS_BOOM_DISTANCE, 3.0f);
             Create("TriggerPosBoom", b);
             Send("blowUp");
         },
         {1.0f, 2.0f, 33.0f}},
        {"animated object", "doorOpened",
         [this] {
             fwtest::PacketBuilder b = Placed(-4.0f, 1.0f, 6.0f);
             b.Class("Animated").Int(ANIMATED_VISIBLE, 1);
             // Both entries belong to the same state: the first names the event that asks for it,
             // the second the event sent once it is entered. The tick after the send gives the
             // object a frame in which to get there.
             b.Text(ANIMATED_STATE_BLOCK + ANIMATED_STATE_EVENT, "openDoor");
             b.Text(ANIMATED_STATE_BLOCK + ANIMATED_STATE_ENTERED_EVENT, "doorOpened");
             Create("Animated", b);
             Send("openDoor");
             Tick(1);
         },
         {-4.0f, 1.0f, 6.0f}},
        {"breakable", "crateBroken",
         [this] {
             fwtest::PacketBuilder b = Placed(5.0f, 0.0f, -7.0f);
             b.Class("Bustable").Int(BUSTABLE_DAMAGEABLE, 1).Int(BUSTABLE_DESTROY_AT_MAXIMUM, 1);
             // This object has to be switched on by "crateOn" before "smashCrate" can count. The
             // animated breakable below starts active instead and needs one event only.
             b.Text(BUSTABLE_ACTIVATE_EVENT, "crateOn").Text(BUSTABLE_DESTROY_EVENT, "smashCrate");
             b.Text(BUSTABLE_DESTROYED_EVENT, "crateBroken");
             Create("Bustable", b);
             Send("crateOn");
             Send("smashCrate");
         },
         {5.0f, 0.0f, -7.0f}},
        {"animated breakable", "towerDown",
         [this] {
             fwtest::PacketBuilder b = Placed(2.0f, 9.0f, 4.0f);
             b.Class("AnimBustable").Int(ANIM_BUSTABLE_DAMAGEABLE, 1).Int(ANIM_BUSTABLE_DESTROY_AT_MAXIMUM, 1);
             b.Float(ANIM_BUSTABLE_MAXIMUM_DAMAGE, 10.0f).Text(ANIM_BUSTABLE_DESTROY_EVENT, "smashTower");
             b.Text(ANIM_BUSTABLE_DESTROYED_EVENT, "towerDown").Int(ANIM_BUSTABLE_ACTIVE, 1);
             Create("AnimBustable", b);
             Send("smashTower");
         },
         {2.0f, 9.0f, 4.0f}},
        {"action trigger facing the hero", "facingBomb",
         [this] {
             // 20 units ahead of the hero, who faces it.
             fwtest::PacketBuilder b = Placed(0.0f, 0.0f, 20.0f);
             b.Class("CActionTrigger").Text(ACTION_TRIGGER_FACING_EVENT, "facingBomb");
             b.Float(ACTION_TRIGGER_RANGE, 3.0f).Float(ACTION_TRIGGER_ANGLE, 45.0f);
             b.Float(ACTION_TRIGGER_HOLD_TIME, 2.0f).Int(ACTION_TRIGGER_ACTION_TYPE, 1);
             b.Int(ACTION_TRIGGER_ARMED, 1).Int(ACTION_TRIGGER_ACTIVE, 1);
             Create("CActionTrigger", b);
             // Nothing is sent by hand here: the event must come out of the ticks alone.
             Tick(8);
         },
         {0.0f, 0.0f, 20.0f}},
        {"blast's first reach", "BulletExplosionFirst",
         [this] { Blast({-2.0f, 3.0f, 7.0f}); },
         {-2.0f, 3.0f, 7.0f}},
        {"triggered sound's track command", "trackCue",
         [this] {
             fwtest::PacketBuilder b;
             b.Class("TriggeredSound").Text(TRIGGERED_START_EVENT, "playCue").Text(TRIGGERED_TRACK_EVENT, "trackCue");
             Create("TriggeredSound", b);
             Send("playCue");
         },
         kNoPoint},
    };
    // Declared before the enemy that points to it, so it is destroyed after it.
    StimulusProbe probe;
    Cenemy1 enemy;
    enemy.currentBehaviour = &probe;
    for (const SenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Both records are wiped for each case; otherwise a point left by the case before could
        // pass for this one's.
        probe.points.clear();
        enemy.stimulusPoint = kNoPoint;
        enemy.ResetStrategy(StrategyNaming(c.event));
        c.send();
        // This must stop the test, because front() on an empty vector is undefined. Only the first
        // stimulus of a case is compared.
        ASSERT_FALSE(probe.points.empty()) << "the strategy's event never came";
        const Vector3 &heard = probe.points.front();
        EXPECT_EQ(heard.x, c.point.x);
        EXPECT_EQ(heard.y, c.point.y);
        EXPECT_EQ(heard.z, c.point.z);
        // The enemy's own copy is checked as well as the argument, since behaviours may read the
        // point from the enemy later.
        EXPECT_EQ(enemy.stimulusPoint.x, c.point.x);
        EXPECT_EQ(enemy.stimulusPoint.y, c.point.y);
        EXPECT_EQ(enemy.stimulusPoint.z, c.point.z);
        // The enemy lets go of the strategy before objects_ destroys it. The deferred list changes
        // are then settled so that the next case starts without the old objects.
        enemy.ResetStrategy(0);
        objects_.clear();
        ProcessDeferredListOps();
    }
}

// No enemy or strategy takes part: the log listens to the event itself. The place given with the
// send and the Vector3 at the start of its data must both equal the expected point.
TEST_F(StrategyEventTest, BulletAndBlastNewsSayThePointTheirMessageStartsWith) {
    const SenderCase cases[] = {
        {"a bullet's path", "BulletCollision",
         [] {
             Bullet shot;
             // The bullet's path runs from z = -9 to z = -3, and the news must carry its end, not
             // its start.
             shot.SetHead({4.0f, 1.0f, -9.0f});
             shot.TestPath({4.0f, 1.0f, -3.0f});
         },
         {4.0f, 1.0f, -3.0f}},
        {"a blast", "BulletExplosion",
         [this] { Blast({6.0f, -2.0f, 1.0f}); },
         {6.0f, -2.0f, 1.0f}},
        {"a blast's first reach", "BulletExplosionFirst",
         [this] { Blast({-5.0f, 8.0f, 2.0f}); },
         {-5.0f, 8.0f, 2.0f}},
        {"a thrower's probe", "BulletExplosion",
         [] {
             const Vector3 landing = {3.0f, 0.0f, 12.0f};
             // No blast object is made here: the call sends the news and nothing more, so no tick
             // or clean-up is needed.
             BroadcastExplosion(&landing, 12.0f);
         },
         {3.0f, 0.0f, 12.0f}},
    };
    for (const SenderCase &c : cases) {
        SCOPED_TRACE(c.name);
        PlaceLog log(c.event);
        c.send();
        // Exactly one send is required, and the check also guards the reads of entry 0 below.
        ASSERT_EQ(log.places.size(), 1u);
        EXPECT_EQ(log.places[0].x, c.point.x);
        EXPECT_EQ(log.places[0].y, c.point.y);
        EXPECT_EQ(log.places[0].z, c.point.z);
        EXPECT_EQ(log.leading[0].x, c.point.x);
        EXPECT_EQ(log.leading[0].y, c.point.y);
        EXPECT_EQ(log.leading[0].z, c.point.z);
        ProcessDeferredListOps();
    }
}

} // namespace
