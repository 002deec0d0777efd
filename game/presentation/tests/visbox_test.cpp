// Visibility boxes: switching round the viewer, faces, link lists and
// names, the registry's limits, and emitters or storms deleted while boxes
// hold them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basicemitter.h"
#include "duststorm.h"
#include "particletestsupport.h"
#include "visbox.h"

namespace {

// The tests put emitters at points and boxes round them, collect the emitters into the boxes, then
// move the viewer and look at which emitters run. Collecting stops an emitter that lies in a box;
// after that, viewer updates switch it on and off. Emitters and boxes must therefore exist before
// the collect call. The boxes enter one shared registry when made and leave it when destroyed, so
// each test's own pointers decide what the registry holds.
class VisBoxTest : public ptest::ParticleTest {
protected:
    static fwtest::PacketBuilder Empty(const char *cls) {
        fwtest::PacketBuilder b;
        b.Class(cls).End();
        return b;
    }
    // The box is a cube from lo to hi on all three axes, which lets the tests work along the
    // diagonal with one number. The caller gets the object even when the registry has no room for
    // it.
    std::unique_ptr<CVisBox> Box(const char *name, float lo, float hi) {
        fwtest::PacketBuilder b;
        b.Class("CVisBox").Text(0, name).End();
        const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
        std::unique_ptr<CVisBox> box(new CVisBox(packet));
        box->ApplyCommands(packet);
        const float minimum[3] = {lo, lo, lo}, maximum[3] = {hi, hi, hi};
        box->SetBounds(minimum, maximum);
        return box;
    }
    // A managed emitter whose box sits round the point (p, p, p).
    std::unique_ptr<BasicEmitter> EmitterAt(float p) {
        fwtest::PacketBuilder b = Empty("BasicEmitter");
        const CCommandPacket packet(b.Bytes().data(), b.Bytes().size());
        std::unique_ptr<BasicEmitter> e(new BasicEmitter(packet));
        const float position[3] = {p, p, p};
        std::uint32_t start = 0;
        // The event goes to every listener of its name, so a shared name would also move the
        // emitters placed earlier.
        const std::string name = "Start" + std::to_string(p);  // one event per emitter
        fwtest::PacketBuilder s;
        s.Class("BasicEmitter").Text(0, name.c_str()).End();
        e->ApplyCommands(CCommandPacket(s.Bytes().data(), s.Bytes().size()));
        GameEventIdFromName(&start, name.c_str());
        SendGameEvent(&start, const_cast<float *>(position));  // placed and running
        return e;
    }
    static void Viewer(float x, float y, float z) {
        const float p[3] = {x, y, z};
        VisBoxUpdateViewer(p);
    }
};

TEST_F(VisBoxTest, MovingFromAIntoTheOverlapWithBKeepsAOn) {
    auto ea = EmitterAt(2);   // only in A (0 ... 10)
    auto eb = EmitterAt(18);  // only in B (8 ... 20)
    auto a = Box("A", 0, 10);
    auto b = Box("B", 8, 20);
    VisBoxCollectAllEmitters();
    // The emitter at 18 lies outside 0 ... 10, so A takes only the one at 2.
    EXPECT_EQ(a->EmitterCount(), 1);
    EXPECT_FALSE(ea->IsRunning());
    Viewer(5, 5, 5);
    EXPECT_TRUE(ea->IsRunning());
    EXPECT_FALSE(eb->IsRunning());
    Viewer(9, 9, 9);
    // A still holds the viewer, so entering B must not switch A's emitter off.
    EXPECT_TRUE(ea->IsRunning());
    EXPECT_TRUE(eb->IsRunning());
    Viewer(10, 10, 10);  // on A's face: still inside both
    EXPECT_EQ(VisBoxes().CurrentCount(), 2);
    Viewer(30, 30, 30);
    EXPECT_FALSE(ea->IsRunning());
    EXPECT_FALSE(eb->IsRunning());
}

TEST_F(VisBoxTest, StayingInOneBoxSwitchesNothingAndLinksFollowOneLevel) {
    auto e = EmitterAt(32);
    auto a = Box("A", 0, 10);
    auto c = Box("C", 30, 40);
    fwtest::PacketBuilder links;
    // The lower-case "c" has to find the box named "C".
    links.Class("CVisBox").Text(1, "c").End();
    a->ApplyCommands(CCommandPacket(links.Bytes().data(), links.Bytes().size()));
    VisBoxCollectAllEmitters();
    VisBoxLevelStart();
    Viewer(5, 5, 5);
    EXPECT_TRUE(e->IsRunning());  // C is linked from A
    // Stopped by hand, the emitter shows whether the next update switches A again: if it did, the
    // emitter would be running.
    e->Stop();
    Viewer(6, 6, 6);
    EXPECT_FALSE(e->IsRunning());  // same single box: nothing switched
}

TEST_F(VisBoxTest, LinkListSplitsAtTheFiveSeparatorsAndNamesAreCut) {
    auto a = Box("A", 0, 1);
    // The comma and the space after it are two separators in a row and must not make an empty link
    // between them.
    a->ParseLinks("alpha;beta, gamma");
    ASSERT_EQ(a->LinkCount(), 3);
    EXPECT_STREQ(a->LinkAt(0).name, "alpha");
    EXPECT_STREQ(a->LinkAt(1).name, "beta");
    EXPECT_STREQ(a->LinkAt(2).name, "gamma");
    a->ParseLinks("x\ny\fz");
    // Still three and not six: parsing replaces the links of the call before.
    EXPECT_EQ(a->LinkCount(), 3);
    const std::string forty(40, 'n');
    a->ParseLinks(forty.c_str());
    EXPECT_EQ(std::string(a->LinkAt(0).name), forty.substr(0, 32));
    auto b = Box(forty.c_str(), 0, 1);
    EXPECT_EQ(std::string(b->Name()), forty.substr(0, 32));
    // The lookup ignores case and works on the stored name, which was cut from 40 to 32
    // characters.
    EXPECT_EQ(VisBoxes().FindByName(std::string(32, 'N').c_str()), b.get());
}

TEST_F(VisBoxTest, RegistryRefusesA33rdBoxAndASixthContainingBox) {
    std::vector<std::unique_ptr<CVisBox>> boxes;
    for (int i = 0; i < 33; ++i) boxes.push_back(Box(("b" + std::to_string(i)).c_str(), 0, 10));
    EXPECT_EQ(VisBoxes().Count(), 32);
    Viewer(1, 1, 1);
    // The viewer is inside all 32 registered boxes, yet only five are kept as current.
    EXPECT_EQ(VisBoxes().CurrentCount(), 5);
    boxes.clear();
    EXPECT_EQ(VisBoxes().Count(), 0);
    // The current boxes empty with the registry, without another viewer update.
    EXPECT_EQ(VisBoxes().CurrentCount(), 0);
}

TEST_F(VisBoxTest, DeletedEmittersStormsAndBoxesLeaveEveryBox) {
    auto e = EmitterAt(2);
    fwtest::PacketBuilder sb = Empty("CDustStorm");
    std::unique_ptr<CDustStorm> s(new CDustStorm(CCommandPacket(sb.Bytes().data(), sb.Bytes().size())));
    // The storm is given no position; A, which spans the origin, is the box that takes it in.
    auto a = Box("A", -5, 10);
    auto b = Box("B", 20, 30);
    b->ParseLinks("A");
    VisBoxCollectAllEmitters();
    VisBoxCollectAllStorms();
    VisBoxLevelStart();
    EXPECT_EQ(a->StormCount(), 1);
    // The emitter and the storm die while A still lists them, then A dies while B still links to
    // it, so each holder has to drop its entry.
    e.reset();
    s.reset();
    a.reset();
    Viewer(25, 25, 25);  // under ASan: B's link and A's lists hold nothing dead
    Viewer(0, 0, 0);
    EXPECT_EQ(VisBoxes().Count(), 1);
}

} // namespace
