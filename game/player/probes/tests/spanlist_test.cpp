// Span lists merge into disjoint ranges (the gap joining near ones), come
// out in order whatever the order of insertion, and give every node back.
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fwtestfixture.h"
#include "spanlist.h"

namespace {

typedef std::vector<std::pair<float, float>> Spans;

// Copies the nodes in link order into pairs, so that one comparison checks order, count and exact
// bounds. An empty list gives an empty vector.
Spans Read(const SpanList &list) {
    Spans spans;
    for (const SpanNode *n = list.first; n; n = n->next) {
        spans.push_back({n->lo, n->hi});
    }
    return spans;
}

TEST(SpanList, MergeTable) {
    // In the first row 0..3 and 2..5 overlap and become 0..5, while 6 lies 1 past 5, more than the
    // gap of 0.5, and stays apart. The second row's gap of 1 just reaches it, which leaves 0..7.
    const struct {
        Spans in;
        float gap;
        Spans out;
    } cases[] = {
        {{{0, 3}, {2, 5}, {6, 7}}, 0.5f, {{0, 5}, {6, 7}}},
        {{{0, 3}, {2, 5}, {6, 7}}, 1.0f, {{0, 7}}},
        {{{6, 7}, {2, 5}, {0, 3}}, 0.5f, {{0, 5}, {6, 7}}},  // inserted in reverse
        {{{0, 10}, {2, 3}}, 0.0f, {{0, 10}}},                // one inside another
        {{{2, 3}, {0, 10}, {4, 12}}, 0.0f, {{0, 12}}},
        {{{0, 1}, {1, 2}}, 0.0f, {{0, 2}}},                  // touching
        {{{0, 1}, {1.5f, 2}}, 0.0f, {{0, 1}, {1.5f, 2}}},
        {{{0, 1}, {1.5f, 2}}, 0.5f, {{0, 2}}},               // exactly the gap apart
        {{}, 1.0f, {}},
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        SpanList list;
        for (const auto &s : cases[i].in) {
            list.Insert(s.first, s.second);
        }
        list.Merge(cases[i].gap);
        EXPECT_EQ(Read(list), cases[i].out) << "case " << i;
    }
    // Each list dies at the end of its pass, so a node kept by either the merge or the destructor
    // would show here.
    EXPECT_EQ(SpanNodesInUse(), 0);
}

TEST(SpanList, ManySpansComeOutInOrder) {
    SpanList list;
    for (int i = 999; i >= 0; --i) {
        // 7 and 1000 share no factor, so each i gives a different start; i = 999 gives 6993 % 1000
        // = 993, so 1986.
        const float lo = static_cast<float>((i * 7) % 1000) * 2.0f;  // a shuffle of 0, 2, ..., 1998
        list.Insert(lo, lo + 1.0f);
    }
    list.Merge(0.0f);
    const Spans spans = Read(list);
    ASSERT_EQ(spans.size(), 1000u);
    for (std::size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(spans[i].first, 2.0f * static_cast<float>(i));
    }
    // Each span ends 1 before the next begins, exactly this gap, so all 1000 join into one node.
    list.Merge(1.0f);
    EXPECT_EQ(Read(list), (Spans{{0.0f, 1999.0f}}));
    EXPECT_EQ(SpanNodesInUse(), 1);
    list.Clear();
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(SpanNodesInUse(), 0);
}

TEST(SpanList, AFullPoolDropsTheSpanAndSaysSoOnce) {
    SpanPoolRearmWarning();
    fwtest::LogCapture log;
    {
        SpanList a;
        SpanList b;
        // Takes every node of the pool, which must be unused before. The spans lie 0.5 apart, so
        // the merge below with gap 0 joins none.
        for (int i = 0; i < kSpanPoolNodes; ++i) {
            a.Insert(static_cast<float>(i), static_cast<float>(i) + 0.5f);
        }
        b.Insert(0, 1);
        b.Insert(2, 3);
        EXPECT_EQ(b.first, nullptr);
        EXPECT_EQ(log.Containing("span nodes").size(), 1u);
        a.Merge(0.0f);
        EXPECT_EQ(Read(a).size(), static_cast<std::size_t>(kSpanPoolNodes));
    }
    EXPECT_EQ(SpanNodesInUse(), 0);
    SpanList c;
    c.Insert(0, 1);
    EXPECT_NE(c.first, nullptr);
}

} // namespace
