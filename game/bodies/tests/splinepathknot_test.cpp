// Knot entities joining, moving along and leaving their named paths.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "commandhandler.h"
#include "commandpacket.h"
#include "entityfactory.h"
#include "fwtestfixture.h"
#include "splinepath.h"
#include "splinepathknot.h"

namespace {

// Drives knots as the game does, through command packets. Create sends a packet through the entity
// factory and Apply sends a later one to a living knot; the effect is then read from the shared
// path list.
class SplinePathKnotTest : public fwtest::FrameworkTest {
protected:
    // A packet: an optional matrix at (x, 0, 0), then the knot's commands.
    struct Packet {
        // Holds the bytes too, so the packet object must outlive the command packet that points
        // into it.
        fwtest::PacketBuilder b;
        Packet &Matrix(float x) {
            // The last group of four holds the position, so x goes in element 12.
            const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 0};
            b.Class("CSystemCommands").Entry(1, m, sizeof m);
            return *this;
        }
        // Selects the class that the following entries belong to. Name, Closed, Value and Event
        // use command numbers of that class, so this call must come before them.
        Packet &Knot() {
            b.Class("SplinePathKnot");
            return *this;
        }
        Packet &Name(const char *n) {
            b.Text(0, n);
            return *this;
        }
        Packet &Closed(int on) {
            b.Int(1, on);
            return *this;
        }
        Packet &Value(float v) {
            b.Entry(2, &v, sizeof v);
            return *this;
        }
        Packet &Event(const char *n) {
            b.Text(3, n);
            return *this;
        }
    };

    // The new entity is owned by knots_, and the returned pointer is valid just until its entry
    // there is removed. Calling End finishes the packet, so a test uses a fresh Packet for each
    // send.
    SplinePathKnot *Create(Packet &p) {
        const std::vector<std::uint8_t> &bytes = p.b.End().Bytes();
        CCommandHandler *h = CEntityFactory::Create("SplinePathKnot", CCommandPacket(bytes.data(), bytes.size()));
        knots_.emplace_back(h);
        return static_cast<SplinePathKnot *>(h);
    }
    void Apply(SplinePathKnot *k, Packet &p) {
        const std::vector<std::uint8_t> &bytes = p.b.End().Bytes();
        k->ApplyCommands(CCommandPacket(bytes.data(), bytes.size()));
    }
    void TearDown() override {
        // The knots must go before the list is checked, since their destructors take them off
        // their paths. The framework is torn down last because the entities need it while they
        // die.
        knots_.clear();
        EXPECT_EQ(FirstSplinePath(), nullptr) << "the last knot of a path frees it";
        fwtest::FrameworkTest::TearDown();
    }
    std::vector<std::unique_ptr<CCommandHandler>> knots_;
};

// The shared name is what joins the knots, and creation order becomes knot order. One knot's
// closed flag closes the whole path: 10 + 10 + 20 for the way back makes about 40.
TEST_F(SplinePathKnotTest, KnotsWithOneNameFormOnePathInOrder) {
    Packet a, b, c;
    Create(a.Matrix(0).Knot().Name("rail"));
    Create(b.Matrix(10).Knot().Name("rail").Value(3.0f));
    SplinePathKnot *last = Create(c.Matrix(20).Knot().Name("rail").Closed(1));
    SplinePath *path = FindSplinePath("rail");
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(last->GetPath(), path);
    ASSERT_EQ(path->GetKnotCount(), 3u);
    EXPECT_EQ(path->GetKnot(1)->position.x, 10.0f);
    EXPECT_EQ(path->GetKnot(1)->value, 3.0f);
    EXPECT_TRUE(path->IsClosed());
    EXPECT_NEAR(path->GetTotalLength(), 40.0f, 1.0f);
}

// The event must reach index 1, the entity's own knot, and leave index 0 untouched.
TEST_F(SplinePathKnotTest, MovingAKnotResetsItsValueAndEventsLandInItsOwnKnot) {
    Packet a, b, move, event;
    Create(a.Matrix(0).Knot().Name("p").Value(5.0f));
    SplinePathKnot *k = Create(b.Matrix(10).Knot().Name("p").Value(6.0f));
    Apply(k, event.Knot().Event("KnotReached"));
    SplinePath *path = FindSplinePath("p");
    EXPECT_EQ(path->GetKnot(0)->eventId, 0u);
    EXPECT_NE(path->GetKnot(1)->eventId, 0u);
    EXPECT_EQ(path->GetKnot(1)->eventId, k->GetEventId());
    // The packet carries a matrix and no value, so the knot's value falls from 6 to 1 while its
    // neighbour keeps 5.
    Apply(k, move.Matrix(30));
    EXPECT_EQ(path->GetKnot(1)->position.x, 30.0f);
    EXPECT_EQ(path->GetKnot(1)->value, 1.0f);
    EXPECT_EQ(path->GetKnot(0)->value, 5.0f);
}

// A new name takes the knot off the old path and starts another one. The old path survives because
// the first entity still has a knot on it.
TEST_F(SplinePathKnotTest, RenamingLeavesTheOldPathAndDestructionFreesIt) {
    Packet a, b, rename;
    Create(a.Matrix(0).Knot().Name("old"));
    SplinePathKnot *k = Create(b.Matrix(10).Knot().Name("old"));
    Apply(k, rename.Knot().Name("new"));
    ASSERT_NE(FindSplinePath("old"), nullptr);
    EXPECT_EQ(FindSplinePath("old")->GetKnotCount(), 1u);
    ASSERT_NE(FindSplinePath("new"), nullptr);
    EXPECT_EQ(FindSplinePath("new")->GetKnotCount(), 1u);
    // Destroys the renamed entity, which was created last. It was the only knot of its path, so
    // the path goes too.
    knots_.pop_back();
    EXPECT_EQ(FindSplinePath("new"), nullptr);
    EXPECT_NE(FindSplinePath("old"), nullptr);
}

// Closing and setting an event must do nothing harmful without a path. The value is kept in the
// entity itself, so it can still be read.
TEST_F(SplinePathKnotTest, AKnotWithoutANameIsOnNoPath) {
    Packet a, closed;
    SplinePathKnot *k = Create(a.Matrix(0).Knot().Value(2.0f));
    Apply(k, closed.Knot().Closed(1).Event("x"));
    EXPECT_EQ(k->GetPath(), nullptr);
    EXPECT_EQ(k->GetValue(), 2.0f);
    EXPECT_EQ(FirstSplinePath(), nullptr);
}

} // namespace
