// The objectives: the text read into definitions (a golden text, names too
// long, nameless blocks, out of memory), and the manager on the real game
// events: counts, conditions, failure, the end-level objective, the count
// text and the typewriter.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commandpacket.h"
#include "frameloop.h"
#include "fwmath.h"
#include "fwtestfixture.h"
#include "gameevents.h"
#include "hud.h"
#include "objectives.h"
#include "objectivesread.h"

namespace {

// Every event heard, by name, among those asked for.
class ObjectiveHeard : public CGameEventListener {
public:
    // Looks the name up as an event id and keeps the pair, so that OnGameEvent can turn an id back
    // into its name. Call it before the event is sent; what came earlier is not recorded.
    void Listen(const std::string &name) {
        std::uint32_t id = 0;
        GameEventIdFromName(&id, name.c_str());
        ids_.push_back({id, name});
        SubscribeGameEvent(this, &ids_.back().first);
    }
    // The listener lives on a test's stack, so each subscription has to end before its memory goes
    // away.
    ~ObjectiveHeard() {
        for (auto &id : ids_) {
            UnsubscribeGameEvent(this, &id.first);
        }
    }
    // Appends one line per event heard, in the order of arrival, so a test can compare the whole
    // sequence at once. An objective message with mode 1 and index -1 becomes
    // "iMsgEnabledObjectives 1,-1"; without data the bare name is recorded.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override {
        for (const auto &id : ids_) {
            if (id.first == *eventId) {
                std::string line = id.second;
                // The data pointer is untyped. Only these two messages are read as
                // ObjectiveEventData here, so add a name only if its sender passes that struct.
                if (data && (id.second == "iMsgEnabledObjectives" || id.second == "iMsgCompletedObjectives")) {
                    const auto *d = static_cast<const ObjectiveEventData *>(data);
                    line += " " + std::to_string(d->mode) + "," + std::to_string(d->index);
                }
                names.push_back(line);
            }
        }
    }
    std::vector<std::string> names;

private:
    std::vector<std::pair<std::uint32_t, std::string>> ids_;
};

// The tests check the manager's state straight after this call, so they count on the listeners
// having run by the time it returns.
void Send(const std::string &name, void *data = nullptr) {
    std::uint32_t id = 0;
    SendGameEvent(GameEventIdFromName(&id, name.c_str()), data);
}

class ObjectivesTest : public fwtest::FrameworkTest {
protected:
    // Builds the manager from an empty "Hud" packet, so its objectives come from the text alone.
    // The same packet is then applied as commands. The packet's bytes live only until this
    // returns.
    std::unique_ptr<CObjectiveManager> Manager(const char *text) {
        fwtest::PacketBuilder b;
        const auto bytes = b.Class("Hud").End().Bytes();
        std::unique_ptr<CObjectiveManager> m(
            new CObjectiveManager(CCommandPacket(bytes.data(), bytes.size()), text));
        m->ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));
        return m;
    }
    // One tick is the HUD's run event followed by the deferred list operations, so list changes
    // put off during a tick are carried out before the next one begins.
    static void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) {
            SendGameEvent(HudRunTickEventId(), nullptr);
            ProcessDeferredListOps();
        }
    }
};

TEST_F(ObjectivesTest, GoldenTextReadsIntoItsDefinitions) {
    const char *text =
        "# level objectives\n"
        "-objective reach -shorttext \"Reach the gate\" -enabled\n"
        "  -donetext Done -trigger bridge -optional\n"
        "-objective targets -count 5 -counttext TARGETS\n"
        "  -cDependent reach -eDependent nobody -overrideC allDown\n"
        "-objective guard -conditional 3 6 -failable -failtext \"Too late\"\n"
        "-objective exit -endlevel -count 0 -overrideF lost -failable\n";
    ObjectiveList list = {};
    ASSERT_TRUE(ObjectivesRead(text, &list));
    ASSERT_EQ(list.count, 4);
    const ObjectiveDef &reach = list.defs[0];
    EXPECT_STREQ(reach.name, "reach");
    EXPECT_STREQ(reach.shortText, "Reach the gate");
    EXPECT_EQ(reach.shortText[std::strlen(reach.shortText) + 1], '\0');  // the typewriter's spare byte
    EXPECT_STREQ(reach.doneText, "Done");
    EXPECT_EQ(reach.enabled, 1);
    EXPECT_EQ(reach.optional, 1);
    // The trigger's name gets the suffix "_enable": "bridge" becomes "bridge_enable".
    EXPECT_STREQ(reach.triggerEnableEvent, "bridge_enable");
    // With no override, the event is the objective's own name plus a suffix.
    EXPECT_STREQ(reach.completeEvent, "reach_complete");
    const ObjectiveDef &targets = list.defs[1];
    EXPECT_EQ(targets.target, 5);
    EXPECT_STREQ(targets.countText, "TARGETS");
    // The -overrideC name replaces the default, which would have been "targets_complete".
    EXPECT_STREQ(targets.completeEvent, "allDown");
    ASSERT_EQ(targets.completeDependencyCount, 1);
    // Dependencies are kept as indices into the list, not as names: 0 is "reach".
    EXPECT_EQ(targets.completeDependencies[0], 0);
    EXPECT_EQ(targets.enableDependencyCount, 0);  // no objective of that name
    const ObjectiveDef &guard = list.defs[2];
    EXPECT_EQ(guard.threshold1, 3);
    EXPECT_EQ(guard.threshold2, 6);
    EXPECT_STREQ(guard.checkEvent, "guard_check");
    EXPECT_STREQ(guard.condition1Event, "guard_fail");  // conditional and failable
    EXPECT_STREQ(guard.condition2Event, "guard_cond2");
    const ObjectiveDef &exit = list.defs[3];
    EXPECT_EQ(exit.endLevel, 1);
    // The text says -count 0, but the target is raised to 1, so a single count is needed to finish
    // it.
    EXPECT_EQ(exit.target, 1);
    EXPECT_STREQ(exit.failEvent, "exit_fail");  // "-failable" after "-overrideF" wins
    ObjectivesFree(&list);
    EXPECT_EQ(list.count, 0);
}

TEST_F(ObjectivesTest, BadBlocksAreLeftOutAndTheRestKept) {
    // The two lengths sit on either side of the limit: 90 characters are taken, 91 are too many.
    const std::string longName(91, 'n');
    const std::string fits(90, 'f');
    const struct {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"", {}},
        {"no objectives here\n", {}},
        {"-objective " + longName + " -enabled\n-objective b\n", {"b"}},
        {"-objective " + fits + "\n", {fits}},
        {"-objective a -trigger " + longName + "\n", {"a"}},
        {"-objective\n-objective c\n", {"c"}},
        // Counted twice, read as one block each way.
        {"-objective a x -objective b\n-objective c\n", {"a", "b"}},
        {"  -objective d -shorttext \"open quote\n", {"d"}},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        ObjectiveList list = {};
        // A malformed block is no failure of the read. Even an empty text gives true, with a count
        // of 0.
        ASSERT_TRUE(ObjectivesRead(cases[i].text.c_str(), &list)) << i;
        std::vector<std::string> names;
        for (std::int32_t k = 0; k < list.count; ++k) {
            names.push_back(list.defs[k].name);
        }
        EXPECT_EQ(names, cases[i].names) << "case " << i;
        // In case 4 only the trigger's name is too long: the objective stays in the list and its
        // enable event is left empty.
        if (i == 4) {
            EXPECT_STREQ(list.defs[0].triggerEnableEvent, "");
        }
        ObjectivesFree(&list);
    }
}

TEST_F(ObjectivesTest, ReadingSurvivesRunningOutOfMemory) {
    const char *text = "-objective a -shorttext \"A b\" -counttext C -donetext D -failtext F\n"
                       "-objective b -cDependent a\n";
    // The lambda is one attempt at the read: false tells the sweep that memory ran out, true that
    // the read went through.
    const int runs = fwtest::OutOfMemorySweep([text] {
        const long before = MemLiveBlocks;
        ObjectiveList list = {};
        const bool ok = ObjectivesRead(text, &list);
        if (!ok) {
            // A failed read has to hand back an empty list and release its own blocks, since the
            // caller does not call ObjectivesFree in that case.
            EXPECT_EQ(list.count, 0);
            EXPECT_EQ(MemLiveBlocks, before);
            return false;
        }
        EXPECT_EQ(list.count, 2);
        ObjectivesFree(&list);
        EXPECT_EQ(MemLiveBlocks, before);
        return true;
    });
    // The lower bound shows that the sweep really met several failing allocations and did not end
    // at once.
    EXPECT_GT(runs, 5);
}

TEST_F(ObjectivesTest, CountZeroCompletesOnTheFirstCount) {
    auto m = Manager("-objective kill -count 0 -enabled\n");
    ObjectiveHeard heard;
    heard.Listen("iMsgCompletedObjectives");
    Send("kill_count");
    EXPECT_EQ(m->Find("kill")->State(), OBJECTIVE_COMPLETE);
    // The message's data is mode 0 and index 0, the only objective in the text.
    EXPECT_EQ(heard.names, std::vector<std::string>{"iMsgCompletedObjectives 0,0"});
}

// With thresholds 3 and 6, the check event compares the count so far: 2 is below the first and
// gives g_cond1, 4 lies between them and gives g_cond2, 6 reaches the second and gives g_complete.
TEST_F(ObjectivesTest, ConditionalThresholdsPickTheEvent) {
    const struct {
        const char *text;
        int counts;
        const char *expected;
    } cases[] = {
        {"-objective g -conditional 3 6 -enabled\n", 2, "g_cond1"},
        {"-objective g -conditional 3 6 -enabled\n", 4, "g_cond2"},
        {"-objective g -conditional 3 6 -enabled\n", 6, "g_complete"},
        // Failable too: falling short of the first threshold fails.
        {"-objective g -conditional 3 6 -failable -enabled -failtext Lost\n", 2, "g_fail"},
    };
    for (const auto &c : cases) {
        // A new manager for each case starts the count from zero again.
        auto m = Manager(c.text);
        ObjectiveHeard heard;
        for (const char *name : {"g_cond1", "g_cond2", "g_complete", "g_fail"}) {
            heard.Listen(name);
        }
        for (int i = 0; i < c.counts; ++i) {
            Send("g_count");
        }
        EXPECT_EQ(m->Find("g")->Count(), c.counts);
        Send("g_check");
        ASSERT_FALSE(heard.names.empty()) << c.expected;
        // Only the first event is compared, because others may follow it: after g_cond2 the
        // objective is expected to be complete as well.
        EXPECT_EQ(heard.names[0], c.expected);
        if (std::string(c.expected) == "g_fail") {
            EXPECT_EQ(m->Find("g")->State(), OBJECTIVE_FAILED);
            EXPECT_TRUE(m->Find("g")->FailShowing());
        } else if (std::string(c.expected) != "g_cond1") {
            EXPECT_EQ(m->Find("g")->State(), OBJECTIVE_COMPLETE);
        }
    }
}

// The list order gives the indices: exit 0, a 1, b 2, extra 3. The optional one is never completed
// here, and the level still ends, so optional objectives do not hold it back.
TEST_F(ObjectivesTest, EndLevelWaitsForTheOthers) {
    auto m = Manager("-objective exit -endlevel -enabled\n"
                     "-objective a -enabled\n"
                     "-objective b -enabled\n"
                     "-objective extra -optional -enabled\n");
    ObjectiveHeard heard;
    heard.Listen("iMsgEndOfLevel");
    heard.Listen("iMsgEnabledObjectives");
    Send("exit_complete");
    // Asking for the end too early does not complete it. The manager answers with index -1, which
    // stands for the whole list, not for one objective.
    EXPECT_EQ(heard.names, std::vector<std::string>{"iMsgEnabledObjectives 1,-1"});
    EXPECT_NE(m->Find("exit")->State(), OBJECTIVE_COMPLETE);
    // Cleared so that the next comparison holds only what the following events cause.
    heard.names.clear();
    Send("a_complete");
    Send("b_complete");
    // The last one done shows the end-level objective again.
    EXPECT_EQ(heard.names, std::vector<std::string>{"iMsgEnabledObjectives 1,0"});
    heard.names.clear();
    Send("exit_complete");
    EXPECT_EQ(heard.names, std::vector<std::string>{"iMsgEndOfLevel"});
    EXPECT_EQ(m->Find("exit")->State(), OBJECTIVE_COMPLETE);
}

TEST_F(ObjectivesTest, CountTextShowsProgressAndBadIndicesArePassedOver) {
    auto m = Manager("-objective t -count 5 -counttext TARGETS -enabled\n");
    Send("t_count");
    Send("t_count");
    ObjectiveRecord *t = m->Find("t");
    EXPECT_TRUE(t->CountShowing());
    // The text is put together from the count, the target and the -counttext words.
    EXPECT_STREQ(t->CountDisplay(), "2/5 TARGETS");
    // The list has one objective, so index 7 and index 1 are past its end, and -2 lies below -1,
    // the value for all of them.
    ObjectiveEventData bad[] = {{1, 7}, {1, -2}, {0, 1}};
    for (ObjectiveEventData &d : bad) {
        Send("iMsgEnabledObjectives", &d);
        Send("iMsgCompletedObjectives", &d);
    }
    EXPECT_TRUE(t->CountShowing());
    EXPECT_EQ(m->LineHeight(), 64.0f);
}

// Each tick is 0.05 s, so the eight ticks of the loop cover 0.4 s, enough to type all of "ab c".
TEST_F(ObjectivesTest, ShortTextTypesOutAndFades) {
    auto m = Manager("-objective s -shorttext \"ab c\" -enabled\n");
    FrameTime = 0.05f;
    ObjectiveEventData all = {1, -1};
    Send("iMsgEnabledObjectives", &all);
    ObjectiveRecord *s = m->Find("s");
    ASSERT_TRUE(s->ShortShowing());
    // The first letter is there as soon as the message has been handled, before any tick.
    std::vector<std::string> shown = {s->ShortText()};
    for (int i = 0; i < 8; ++i) {
        Tick();
        // Only changes are recorded, so the expected list does not depend on how many ticks a
        // letter takes.
        if (shown.back() != s->ShortText()) {
            shown.push_back(s->ShortText());
        }
    }
    // The cursor steps over the blank: it never ends a step.
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "ab ", "ab c"}));
    Tick(15);  // 1.0 s after the last letter (five of the ticks above): still whole
    EXPECT_NEAR(s->Alpha(), 1.0f, 0.06f);
    // Now 1.75 s after the last letter, the text is well into its fade; ten more ticks bring it to
    // 2.25 s, when it is gone.
    Tick(15);
    EXPECT_LT(s->Alpha(), 0.3f);
    Tick(10);
    EXPECT_FALSE(s->ShortShowing());
    // The end of the display does not cut the text: the whole string is still there.
    EXPECT_STREQ(s->ShortText(), "ab c");
    Send("HeroIsDead");
    EXPECT_EQ(s->State(), OBJECTIVE_DISABLED);
    // FrameTime is global, so it is set back for the tests that follow.
    FrameTime = 1.0f / 60.0f;
}

} // namespace
