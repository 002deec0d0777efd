// The transparency list: adds and removes, one-shot entries, the depth
// order, churn past its capacity, and entries whose depth is undefined.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "bacamera.h"
#include "fwlog.h"
#include "plcore/bavector.h"
#include "translist.h"

namespace {

// A camera looking along +z from the origin: view z = world z.
RzCamera ViewAlongZ() {
    RzCamera c = {};
    c.viewMatrix.right = {1.0f, 0.0f, 0.0f};
    c.viewMatrix.up = {0.0f, 1.0f, 0.0f};
    c.viewMatrix.at = {0.0f, 0.0f, 1.0f};
    c.zScale = -1.0f;
    c.zShift = 1.0f;
    return c;
}

struct Thing {
    RzV3d position;
    int drawn;
    int removed;
};

std::vector<Thing *> drawOrder;

RzV3d *PositionOf(void *object) { return &static_cast<Thing *>(object)->position; }
void Draw(RzCamera *, void *object) {
    static_cast<Thing *>(object)->drawn += 1;
    drawOrder.push_back(static_cast<Thing *>(object));
}
void Removed(void *object) { static_cast<Thing *>(object)->removed += 1; }

TransNode Node(Thing *t, std::uint32_t flags = 0) { return TransNode{flags, t, Draw, PositionOf, Removed}; }

class TransListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.Clear();
        drawOrder.clear();
    }
    void Render() {
        list.Sort(&camera);
        list.Draw(&camera, nullptr, nullptr);
    }
    TransList list;
    RzCamera camera = ViewAlongZ();
};

TEST_F(TransListTest, DoubleAddIsOneEntry) {
    Thing t = {{0, 0, 5}, 0, 0};
    EXPECT_TRUE(list.AddNode(Node(&t)));
    EXPECT_FALSE(list.AddNode(Node(&t)));
    EXPECT_EQ(list.Count(), 1);
    Render();
    EXPECT_EQ(t.drawn, 1);
}

TEST_F(TransListTest, RemovedEntryStopsCountingAtTheNextRender) {
    Thing a = {{0, 0, 5}, 0, 0};
    Thing b = {{0, 0, 6}, 0, 0};
    list.AddNode(Node(&a));
    list.AddNode(Node(&b));
    list.RemoveNode(&a);
    EXPECT_EQ(a.removed, 1);
    EXPECT_EQ(list.Count(), 2);  // a hole until the next render
    Render();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(a.drawn, 0);
    EXPECT_EQ(list.Entry(0).object, &b);
}

TEST_F(TransListTest, OneShotDrawsOnceThenGoes) {
    Thing t = {{0, 0, 5}, 0, 0};
    list.AddNode(Node(&t, TRANS_NODE_ONE_SHOT));
    Render();
    Render();
    EXPECT_EQ(t.drawn, 1);
    EXPECT_EQ(t.removed, 1);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(TransListTest, DrawsNearestFirst) {
    Thing a = {{0, 0, 10}, 0, 0};
    Thing b = {{0, 0, 5}, 0, 0};
    Thing c = {{0, 0, 20}, 0, 0};
    for (Thing *t : {&a, &b, &c}) {
        list.AddNode(Node(t));
    }
    Render();
    ASSERT_EQ(drawOrder.size(), 3u);
    EXPECT_EQ(drawOrder[0], &b);
    EXPECT_EQ(drawOrder[1], &a);
    EXPECT_EQ(drawOrder[2], &c);
}

// Churn past the capacity: adds and removes far beyond 150 never write past
// the array; a full list drops new entries and reuses holes.
TEST_F(TransListTest, ChurnPastCapacityNeverOverruns) {
    std::vector<Thing> things(400, Thing{{0, 0, 1}, 0, 0});
    for (int i = 0; i < 400; ++i) {
        things[i].position.z = static_cast<float>(i + 1);
        list.AddNode(Node(&things[i]));
        if (i % 3 == 0) {
            list.RemoveNode(&things[i / 2]);
        }
        ASSERT_LE(list.Count(), TransList::kCapacity);
    }
    Render();
    EXPECT_LE(list.Count(), TransList::kCapacity);
    // Full without holes: a new entry is dropped.
    TransList full;
    full.Clear();
    for (int i = 0; i < TransList::kCapacity; ++i) {
        ASSERT_TRUE(full.AddNode(Node(&things[i])));
    }
    EXPECT_FALSE(full.AddNode(Node(&things[200])));
    full.RemoveNode(&things[10]);
    EXPECT_TRUE(full.AddNode(Node(&things[200])));  // the hole is reused
    EXPECT_EQ(full.Count(), TransList::kCapacity);
}

// A full list says so once when it first drops an entry, not at every drop;
// cleared (a new level), it says so again.
TEST_F(TransListTest, AFullListLogsItsFirstRefusal) {
    std::vector<std::string> lines;
    const LogCaptureFunc previous = LogSetCapture(
        [](LogLevel level, const char *line, void *data) {
            if (level == LOG_WARNING) {
                static_cast<std::vector<std::string> *>(data)->push_back(line);
            }
        },
        &lines);
    std::vector<Thing> things(TransList::kCapacity + 3, Thing{{0, 0, 1}, 0, 0});
    for (int round = 0; round < 2; ++round) {
        list.Clear();
        for (int i = 0; i < TransList::kCapacity; ++i) {
            ASSERT_TRUE(list.AddNode(Node(&things[i])));
        }
        EXPECT_EQ(lines.size(), static_cast<std::size_t>(round));
        for (int i = TransList::kCapacity; i < TransList::kCapacity + 3; ++i) {
            EXPECT_FALSE(list.AddNode(Node(&things[i])));
        }
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(round + 1));
        EXPECT_NE(lines.back().find("transparency list"), std::string::npos) << lines.back();
    }
    LogSetCapture(previous, nullptr);
}

// An entry at z = 0 (infinite depth key) or with a NaN position sorts after
// the others, consistently; the others keep their order.
TEST_F(TransListTest, UndefinedDepthSortsLast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Thing zero = {{0, 0, 0}, 0, 0};
    Thing bad = {{nan, nan, nan}, 0, 0};
    std::vector<Thing> things(20, Thing{{0, 0, 1}, 0, 0});
    list.AddNode(Node(&zero));
    for (int i = 0; i < 20; ++i) {
        things[i].position.z = static_cast<float>(20 - i);
        list.AddNode(Node(&things[i]));
    }
    list.AddNode(Node(&bad));
    Render();
    ASSERT_EQ(drawOrder.size(), 22u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_FLOAT_EQ(drawOrder[i]->position.z, static_cast<float>(i + 1));
    }
}

TEST_F(TransListTest, NullObjectAddsNothing) {
    EXPECT_FALSE(list.AddNode(TransNode{0, nullptr, Draw, PositionOf, nullptr}));
    list.RemoveNode(nullptr);
    EXPECT_EQ(list.Count(), 0);
}

} // namespace
