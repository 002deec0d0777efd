// The level triggers on the real tick: the box from a frame, entering and
// leaving (with the crouch block), enabling twice, the box query; the chain
// reaction's timing and its text reader (golden text, out of memory); the
// behaviour triggers' counter threshold and the counter check.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plcore/bamatrix.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "frameloop.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "leveltriggers.h"

namespace {

// Drives level trigger entities with game events and direct calls, and checks the events they send
// back. The fixture subscribes one listener to five event names, puts a fake hero behind the hero
// point hook and fixes the frame time. A test then builds entities from command packets, sends
// RunTick or a trigger's own events, and compares the names heard, in order. Hero, hook and frame
// time are globals, so SetUp sets them anew. Listen must run for all names before Subscribe, which
// hands out addresses inside a vector that Listen can reallocate.
class Heard : public CGameEventListener {
public:
    void Listen(const char *name) {
        ids_.push_back({0, name});
        GameEventIdFromName(&ids_.back().first, name);
    }
    void Subscribe() {
        for (auto &id : ids_) {
            SubscribeGameEvent(this, &id.first);
        }
    }
    void Forget() {
        for (auto &id : ids_) {
            UnsubscribeGameEvent(this, &id.first);
        }
    }
    // Matches by id value and does not stop at the first match, so a name listened to twice would
    // be recorded twice.
    void OnGameEvent(const std::uint32_t *eventId, void *) override {
        for (const auto &id : ids_) {
            if (id.first == *eventId) {
                names.push_back(id.second);
            }
        }
    }
    std::vector<std::string> names;

private:
    std::vector<std::pair<std::uint32_t, std::string>> ids_;
};

struct FakeHero {
    // Starts far outside the test box, whose x range ends at 100, so the first tick finds nobody
    // inside.
    float point[3] = {1000.0f, 0.0f, 0.0f};
    int crouching = 0;
    bool exists = true;
};
FakeHero fakeHero;

// Returns 0 for a missing hero and then leaves both outputs unwritten.
int FakeHeroPoint(float point[3], int *crouching) {
    if (!fakeHero.exists) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        point[i] = fakeHero.point[i];
    }
    *crouching = fakeHero.crouching;
    return 1;
}

class LevelTriggersTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        fwtest::FrameworkTest::SetUp();
        fakeHero = FakeHero();
        BoxTriggerHeroPoint = FakeHeroPoint;
        // An eighth of a second is exact in binary, so adding it up tick by tick meets 0.5 and 2
        // without rounding; the chain test's tick numbers rely on this.
        FrameTime = 0.125f;
        for (const char *name : {"in", "out", "a", "b", "reached"}) {
            heard_.Listen(name);
        }
        heard_.Subscribe();
    }
    void TearDown() override {
        // The listener and the entities go first, while the framework they registered with is
        // still up.
        heard_.Forget();
        entities_.clear();
        FrameTime = 1.0f / 60.0f;
        fwtest::FrameworkTest::TearDown();
    }
    // Ends the packet itself, so pass a builder without End. The fixture owns the entity until
    // TearDown, and the returned pointer is only borrowed. The cast is unchecked: T must be the
    // class that className creates.
    template <class T> T *Make(const char *className, fwtest::PacketBuilder &b) {
        const auto bytes = b.End().Bytes();
        const CCommandPacket packet(bytes.data(), bytes.size());
        CCommandHandler *entity = CEntityFactory::Create(className, packet);
        EXPECT_NE(entity, nullptr) << className;
        entities_.emplace_back(entity);
        return static_cast<T *>(entity);
    }
    static void Send(const char *name, void *data = nullptr) {
        std::uint32_t id = 0;
        SendGameEvent(GameEventIdFromName(&id, name), data);
    }
    static void Tick() { Send("RunTick"); }
    static RzAffineMatrix Matrix(float rx, float uy, float az) {
        RzAffineMatrix m;
        RzAffineMatrixSetIdentity(&m);
        m.right.x = rx;
        m.up.y = uy;
        m.at.z = az;
        return m;
    }
    // Builds an enabled box trigger around the origin. The matrix diagonal 2, 1, 0.5 gives half
    // sizes of 100, 50 and 25, fifty units for each unit of scale.
    boxTrigger *Box(std::int32_t crouchBlock) {
        fwtest::PacketBuilder b;
        b.Class("boxTrigger").Text(BOX_TRIGGER_ENTER_EVENT, "in").Text(BOX_TRIGGER_LEAVE_EVENT, "out");
        b.Text(BOX_TRIGGER_ENABLE_EVENT, "box_on").Text(BOX_TRIGGER_DISABLE_EVENT, "box_off");
        b.Text(BOX_TRIGGER_QUERY_EVENT, "box_where").Int(BOX_TRIGGER_CROUCH_BLOCK, crouchBlock);
        b.Int(BOX_TRIGGER_ENABLED, 1);
        boxTrigger *box = Make<boxTrigger>("boxTrigger", b);
        box->Box().SetFromMatrix(Matrix(2.0f, 1.0f, 0.5f));
        return box;
    }

    Heard heard_;
    std::vector<std::unique_ptr<CCommandHandler>> entities_;
};

TEST_F(LevelTriggersTest, BoxComesFromTheFramesDiagonalSortedPerAxis) {
    const struct {
        // A negative diagonal entry would swap the two ends of its axis, -2 giving a minimum of
        // 100, so all three cases must come out as the same sorted box.
        float rx, uy, az;
    } cases[] = {{2.0f, 1.0f, 0.5f}, {-2.0f, 1.0f, 0.5f}, {2.0f, -1.0f, -0.5f}};
    for (const auto &c : cases) {
        TriggerBox box = {};
        box.SetFromMatrix(Matrix(c.rx, c.uy, c.az));
        EXPECT_FLOAT_EQ(box.minimum[0], -100.0f);
        EXPECT_FLOAT_EQ(box.maximum[0], 100.0f);
        EXPECT_FLOAT_EQ(box.minimum[1], -50.0f);
        EXPECT_FLOAT_EQ(box.maximum[1], 50.0f);
        EXPECT_FLOAT_EQ(box.minimum[2], -25.0f);
        EXPECT_FLOAT_EQ(box.maximum[2], 25.0f);
        // Points exactly on a face or an edge count as inside; 100.01 is already out.
        const float faces[][3] = {{100, 0, 0}, {-100, 50, -25}, {0, -50, 25}};
        for (const auto &face : faces) {
            EXPECT_TRUE(box.Contains(face));
        }
        const float outside[] = {100.01f, 0, 0};
        EXPECT_FALSE(box.Contains(outside));
    }
}

TEST_F(LevelTriggersTest, EnteringAndLeavingSendOnceEachAndTheCrouchBlockWaits) {
    Box(1);
    Tick();
    fakeHero.point[0] = 100.0f;  // on the face
    fakeHero.crouching = 1;
    Tick();
    Tick();
    EXPECT_TRUE(heard_.names.empty()) << "a crouching hero does not count";
    fakeHero.crouching = 0;
    // The block only delays entering: the hero has not moved, and standing up is enough to send
    // "in". The second tick inside must not send it again.
    Tick();
    Tick();
    EXPECT_EQ(heard_.names, std::vector<std::string>{"in"});
    // Past the y face at 50, so this tick sends "out". The hero then vanishes, which must not send
    // a second one.
    fakeHero.point[1] = 60.0f;
    Tick();
    fakeHero.exists = false;
    Tick();
    EXPECT_EQ(heard_.names, (std::vector<std::string>{"in", "out"}));
}

TEST_F(LevelTriggersTest, EnablingTwiceKeepsOneTickAndTheQueryHandsOutTheBox) {
    boxTrigger *box = Box(0);
    fwtest::PacketBuilder again;
    // The box is already enabled by its first packet; this packet and the "box_on" event enable it
    // twice more. A second subscription would run the trigger twice per tick.
    again.Class("boxTrigger").Int(BOX_TRIGGER_ENABLED, 1).End();
    box->ApplyCommands(CCommandPacket(again.Bytes().data(), again.Bytes().size()));
    Send("box_on");
    EXPECT_EQ(fwtest::CountGameEventListeners("RunTick"), 1);
    Send("box_off");
    EXPECT_FALSE(box->Enabled());
    EXPECT_EQ(fwtest::CountGameEventListeners("RunTick"), 0);
    Send("box_on");
    EXPECT_TRUE(box->Enabled());

    const TriggerBox *where = nullptr;
    // The event's data is the address of a pointer, which the trigger fills with the address of
    // its own box, not of a copy.
    Send("box_where", &where);
    ASSERT_EQ(where, &box->Box());
    EXPECT_FLOAT_EQ(where->maximum[0], 100.0f);
    EXPECT_FLOAT_EQ(where->minimum[2], -25.0f);
}

TEST_F(LevelTriggersTest, ChainSendsOnTimeStopsAfterTheLastAndRunsAgain) {
    fwtest::PacketBuilder b;
    b.Class("CChainReaction").Text(CHAIN_REACTION_START_EVENT, "go").Text(CHAIN_REACTION_TEXT, "a;0.5\nb;2");
    auto *chain = Make<CChainReaction>("CChainReaction", b);
    ASSERT_EQ(chain->List().entries, 2);
    // The second run shows that stopping leaves the chain ready to start from zero.
    for (int run = 0; run < 2; ++run) {
        heard_.names.clear();
        Send("go");
        std::vector<int> at;  // tick of each event
        int ticks = 0;
        // The limit of 100 ends the loop if the chain never stops.
        while (chain->Running() && ticks < 100) {
            const std::size_t before = heard_.names.size();
            Tick();
            ++ticks;
            if (heard_.names.size() != before) {
                at.push_back(ticks);
            }
        }
        EXPECT_EQ(heard_.names, (std::vector<std::string>{"a", "b"}));
        // 1/8 s ticks: a once the timer passes 0.5, b once it passes 2.
        EXPECT_EQ(at, (std::vector<int>{5, 17})) << run;
        EXPECT_EQ(ticks, 18) << "the tick after the timer passed 2 s stops it";
        EXPECT_EQ(chain->Timer(), 0.0f);
    }
}

TEST_F(LevelTriggersTest, ChainTextGivesOneSlotPerLineEntriesFirst) {
    ChainList list = {};
    // Newline and form feed both split lines, so three separators make four slots, the last for
    // the empty rest. Only two lines hold a semicolon; they are packed to the front and the other
    // slots keep id 0. Spaces around a name, its case and a third field make no difference.
    ASSERT_TRUE(ChainListRead(" first ;0.25\nnothing here\f second;1.5;x\n", &list));
    ASSERT_EQ(list.count, 4);
    ASSERT_EQ(list.entries, 2);
    std::uint32_t first = 0, second = 0;
    GameEventIdFromName(&first, "FIRST");
    GameEventIdFromName(&second, "second");
    EXPECT_EQ(list.ids[0], first);
    EXPECT_FLOAT_EQ(list.times[0], 0.25f);
    EXPECT_EQ(list.ids[1], second);
    EXPECT_FLOAT_EQ(list.times[1], 1.5f);
    EXPECT_EQ(list.ids[2], 0u);
    EXPECT_EQ(list.ids[3], 0u);
    EXPECT_FLOAT_EQ(list.endTime, 1.5f);
    // Empty text is a successful read with no slots, not one empty slot.
    ASSERT_TRUE(ChainListRead("", &list));
    EXPECT_EQ(list.count, 0);
    ChainListFree(&list);

    // The result tells the sweep whether the read went through. A failed read must give back what
    // it had allocated and leave a count of 0, so the caller has nothing to free.
    const int runs = fwtest::OutOfMemorySweep([] {
        const long before = MemLiveBlocks;
        ChainList swept = {};
        if (!ChainListRead("a;1\nb;2", &swept)) {
            EXPECT_EQ(swept.count, 0);
            EXPECT_EQ(MemLiveBlocks, before);
            return false;
        }
        EXPECT_EQ(swept.entries, 2);
        ChainListFree(&swept);
        EXPECT_EQ(MemLiveBlocks, before);
        return true;
    });
    EXPECT_GE(runs, 2);
}

TEST_F(LevelTriggersTest, IfTriggerFiresFromTheThirdCountAndReadsOnlyCounters) {
    fwtest::PacketBuilder counterPacket;
    counterPacket.Class("AiCounter").Text(AI_COUNTER_BEHAVIOUR_NAME, "counted");
    auto *counter = Make<AiCounter>("AiCounter", counterPacket);
    fwtest::PacketBuilder plainPacket;
    plainPacket.Class("trigger").Text(TRIGGER_BEHAVIOUR_NAME, "plain").Text(TRIGGER_EVENT, "a");
    auto *plain = Make<trigger>("trigger", plainPacket);
    auto ifOn = [this](const char *counterName) {
        fwtest::PacketBuilder b;
        b.Class("ifTrigger").Text(IF_TRIGGER_BEHAVIOUR_NAME, "check").Text(IF_TRIGGER_EVENT, "reached");
        b.Text(IF_TRIGGER_COUNTER, counterName).Int(IF_TRIGGER_THRESHOLD, 3);
        return Make<ifTrigger>("ifTrigger", b);
    };
    auto *check = ifOn("counted");
    std::vector<int> fired;
    for (int n = 1; n <= 4; ++n) {
        // The counter goes first, so the check sees n counts. With threshold 3 it is silent at 1
        // and 2 and fires at 3 and again at 4: reaching the threshold does not use it up.
        counter->Enter(nullptr);
        heard_.names.clear();
        check->Enter(nullptr);
        fired.push_back(heard_.names == std::vector<std::string>{"reached"} ? 1 : 0);
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 0, 1, 1}));

    // A name that a behaviour other than a counter answers is not read.
    auto *wrong = ifOn("plain");
    heard_.names.clear();
    fwtest::LogCapture log;
    wrong->Enter(nullptr);
    EXPECT_TRUE(heard_.names.empty());
    EXPECT_FALSE(log.Containing("no AiCounter").empty());
    // The plain trigger still works under its name, so the check refused it for its kind, not
    // because the name was unknown.
    plain->Enter(nullptr);
    EXPECT_EQ(heard_.names, std::vector<std::string>{"a"});
}

} // namespace
