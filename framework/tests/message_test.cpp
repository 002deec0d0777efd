// Framework messages: registration, priority order, unlinking during a
// dispatch, nested broadcasts, deferred deletion.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "eventhandler.h"
#include "fwtestfixture.h"

namespace {

// One log for all recorders, in call order: a tag for a message received, "delete " plus the tag
// for a destructor. It is global because it must outlast the recorders.
std::vector<std::string> messageCalls;
// References a recorder leaves in its destructor, as a derived class must.
std::vector<CMessageRef *> testRefs;

class Recorder : public CEventHandler {
public:
    explicit Recorder(const char *tag) : tag(tag) {}
    // GetLinkPriority is -1 for an unregistered reference and -2 for a registered one without a
    // link, so only linked references enter the loop. The break is needed because an Unlink that
    // changes nothing would otherwise repeat for ever.
    ~Recorder() override {
        messageCalls.push_back("delete " + tag);
        for (CMessageRef *r : testRefs) {
            while (GetLinkPriority(*r) >= 0 && r->IsRegistered()) {
                const int before = GetLinkPriority(*r);
                Unlink(*r);
                if (GetLinkPriority(*r) == before) {
                    break;  // linked through another reference
                }
            }
        }
    }
    void OnMessage(const CMessage *message) override {
        messageCalls.push_back(tag);
        if (onMessage) {
            onMessage(message);
        }
    }
    std::string tag;
    std::function<void(const CMessage *)> onMessage;
};

class MessageTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        messageCalls.clear();
        ref.Register("iMsgTest", "RzCamera*");
        testRefs = {&ref, &other};
    }
    void TearDown() override {
        // Recorders are made with new and mostly left to this call, which finds them without any
        // link made by the test. It comes first, since their destructors still unlink through ref
        // and other by way of testRefs.
        DeleteHandlersOfMessage(MsgFindEventHandler);
        ref.Unregister();
        other.Unregister();
        testRefs.clear();
        FrameworkTest::TearDown();
    }
    CMessageRef ref;
    CMessageRef other;
};

TEST_F(MessageTest, PriorityOrderNewestFirstAmongEquals) {
    Recorder *a = new Recorder("a");
    Recorder *b = new Recorder("b");
    Recorder *c = new Recorder("c");
    a->Link(ref, nullptr, 0x8000);
    b->Link(ref, nullptr, 0x8000);
    c->Link(ref, nullptr, 0x9000);
    EXPECT_TRUE(BroadcastMessage(ref, nullptr));
    EXPECT_EQ(messageCalls, std::vector<std::string>({"c", "b", "a"}));
    EXPECT_EQ(a->GetLinkPriority(ref), 0x8000);
    EXPECT_EQ(c->GetLinkPriority(other), -1);
    other.Register("iMsgOther", nullptr);
    EXPECT_EQ(c->GetLinkPriority(other), -2);
    EXPECT_FALSE(BroadcastMessage(other, nullptr));  // nothing linked
}

TEST_F(MessageTest, NamesAreCaseBlindAndNullNamesStayUnregistered) {
    other.Register("ITESTMSG", nullptr);
    CMessageRef lower;
    lower.Register("itestmsg", "RzFrame*");
    EXPECT_EQ(lower.GetEntry(), other.GetEntry());
    EXPECT_STREQ(other.GetEntry()->dataType, "RzFrame*");  // the first data type given
    lower.Unregister();
    const char *none[] = {"NULL", "null", "<none>", "<NONE>", "", nullptr};
    for (const char *name : none) {
        CMessageRef r;
        r.Register(name, nullptr);
        EXPECT_FALSE(r.IsRegistered()) << (name ? name : "(null)");
    }
    // A conflicting data type refuses the link; linking through an
    // unregistered reference is a silent success.
    Recorder *a = new Recorder("a");
    // SetUp registered ref with RzCamera*, so RzFrame* conflicts, while rzcamera* differs only in
    // case and is accepted.
    EXPECT_FALSE(a->LinkWithPriority(ref, "RzFrame*", 0x8000));
    EXPECT_TRUE(a->LinkWithPriority(ref, "rzcamera*", 0x8000));
    CMessageRef unregistered;
    EXPECT_TRUE(a->LinkWithPriority(unregistered, nullptr, 1));
}

TEST_F(MessageTest, SelfUnlinkDuringBroadcastVisitsTheRestAndFreesAfter) {
    Recorder *a = new Recorder("a");
    Recorder *b = new Recorder("b");
    Recorder *c = new Recorder("c");
    c->Link(ref, nullptr, 3);
    b->Link(ref, nullptr, 2);
    a->Link(ref, nullptr, 1);
    // c runs first and removes its own link, yet the walk must still reach b. b then removes a
    // before its turn, so the log is c, b. In the second broadcast only b is left, and its
    // repeated Unlink of a does nothing.
    c->onMessage = [&](const CMessage *) { c->Unlink(ref); };
    b->onMessage = [&](const CMessage *) { a->Unlink(ref); };
    BroadcastMessage(ref, nullptr);
    EXPECT_EQ(messageCalls, std::vector<std::string>({"c", "b"}));
    EXPECT_EQ(c->GetLinkPriority(ref), -2);
    EXPECT_EQ(ref.GetEntry()->purgePending, 0);
    messageCalls.clear();
    BroadcastMessage(ref, nullptr);
    EXPECT_EQ(messageCalls, std::vector<std::string>({"b"}));
}

TEST_F(MessageTest, NestedBroadcastKeepsRemovedLinksUntilTheOutermostEnds) {
    Recorder *a = new Recorder("a");
    Recorder *b = new Recorder("b");
    a->Link(ref, nullptr, 2);
    b->Link(ref, nullptr, 1);
    int depth = 0;
    // depth lets only the first call unlink and broadcast again. Both links are already removed by
    // then, so the inner broadcast reaches nobody and the log holds a single a.
    a->onMessage = [&](const CMessage *) {
        if (depth++ == 0) {
            b->Unlink(ref);
            a->Unlink(ref);
            // The inner broadcast ends while the outer one still stands on
            // a's link: that link must not be freed yet.
            BroadcastMessage(ref, nullptr);
            EXPECT_EQ(ref.GetEntry()->dispatching, 1);
        }
    };
    BroadcastMessage(ref, nullptr);
    EXPECT_EQ(messageCalls, std::vector<std::string>({"a"}));
    EXPECT_EQ(ref.GetEntry()->dispatching, 0);
    EXPECT_EQ(ref.GetEntry()->sentinel.next, nullptr);
}

TEST_F(MessageTest, TwoLinksNeedTwoUnlinks) {
    Recorder *a = new Recorder("a");
    a->Link(ref, nullptr, 5);
    a->Link(ref, nullptr, 9);  // counts only; the priority stays
    EXPECT_EQ(a->GetLinkPriority(ref), 5);
    // The first Unlink only takes the count from two to one, so the next broadcast still reaches
    // a. The second removes the link, and the last broadcast adds nothing.
    a->Unlink(ref);
    BroadcastMessage(ref, nullptr);
    a->Unlink(ref);
    BroadcastMessage(ref, nullptr);
    EXPECT_EQ(messageCalls, std::vector<std::string>({"a"}));
}

TEST_F(MessageTest, DeleteLaterDisablesAtOnceAndDeletesAtTheEndOfTheTick) {
    Recorder *a = new Recorder("a");
    Recorder *b = new Recorder("b");
    a->Link(ref, nullptr, 2);
    b->Link(ref, nullptr, 1);
    a->onMessage = [&](const CMessage *) {
        b->DeleteLater();
        b->DeleteLater();  // asked twice: still deleted once
    };
    BroadcastMessage(ref, nullptr);
    EXPECT_EQ(messageCalls, std::vector<std::string>({"a"}));
    DeleteHandlersOfMessage(MsgDeleteEntity);
    EXPECT_EQ(messageCalls, std::vector<std::string>({"a", "delete b"}));
    messageCalls.clear();
    // The hook still points at b, which is deleted by now, so it must go before the next
    // broadcast.
    a->onMessage = nullptr;
    BroadcastMessage(ref, nullptr);
    EXPECT_EQ(messageCalls, std::vector<std::string>({"a"}));
}

TEST_F(MessageTest, DeleteHandlersDuringItsOwnDispatchIsDeferred) {
    Recorder *a = new Recorder("a");
    Recorder *b = new Recorder("b");
    // a, the older, is called after b, so b has already been logged when the deletion is asked
    // for. Deletion is put off during the dispatch; the later MsgDeleteEntity call carries it out,
    // a before b.
    a->onMessage = [&](const CMessage *) { DeleteHandlersOfMessage(MsgFindEventHandler); };
    BroadcastMessage(MsgFindEventHandler, nullptr);
    EXPECT_FALSE(b->IsEnabled());
    DeleteHandlersOfMessage(MsgDeleteEntity);
    EXPECT_EQ(messageCalls, std::vector<std::string>({"b", "a", "delete a", "delete b"}));
}

TEST_F(MessageTest, EntriesGoWithTheirLastRegistrationAndLink) {
    CMessageRef r1;
    CMessageRef r2;
    r1.Register("iMsgShared", nullptr);
    r2.Register("iMsgShared", nullptr);
    Recorder *a = new Recorder("a");
    a->Link(r1, nullptr, 1);
    r1.Unregister();
    r2.Unregister();  // a link remains: the entry stays
    EXPECT_FALSE(r2.IsRegistered());
    // Registering again finds the same entry, kept alive by a's link, and so priority 1 is still
    // there.
    r2.Register("iMsgShared", nullptr);
    EXPECT_EQ(a->GetLinkPriority(r2), 1);
    a->Unlink(r2);  // r2 made no links: nothing
    EXPECT_EQ(a->GetLinkPriority(r2), 1);
    r2.Unregister();
    delete a;  // the link of a stays until the entry is purged: freed at stop
}

TEST_F(MessageTest, LinkAndRegisterFailCleanlyWhenMemoryRunsOut) {
    // The body returns false when a registration or link failed and true when everything worked,
    // so the sweep can tell the two apart.
    fwtest::OutOfMemorySweep([&] {
        CMessageRef r;
        r.Register("iMsgSweep", "CEventHandler*");
        if (!r.IsRegistered()) {
            return false;
        }
        Recorder *handlers[40];
        bool ok = true;
        for (Recorder *&h : handlers) {
            h = new Recorder("h");
            // The link call stands left of && so that it runs for every handler, even after one
            // has failed.
            ok = h->LinkWithPriority(r, nullptr, 7) && ok;
        }
        for (Recorder *h : handlers) {
            // r is not in testRefs, so the destructor would not remove this link. Handlers whose
            // link failed are unlinked too, which must do no harm.
            h->Unlink(r);
            delete h;
        }
        r.Unregister();
        return ok;
    });
}

} // namespace
