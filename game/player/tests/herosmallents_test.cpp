// The small level entities that serve the hero: the look target's count of
// aimed time, and the start position's placing and body skin on the hero read
// from the generated content.
#include <gtest/gtest.h>

#include <vector>

#include "baclump.h"
#include "baworld.h"
#include "bageomet.h"
#include "bamateri.h"
#include "batexdict.h"
#include "batextur.h"
#include "animcontroller.h"
#include "commandpacket.h"
#include "cylindricalcover.h"
#include "frameloop.h"
#include "../../presentation/tests/figuretestfixture.h"
#include "fwtestfixture.h"
#include "gameeventlistener.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "heardevents.h"
#include "hero.h"
#include "herotestlevel.h"
#include "heroservices.h"
#include "levelwriter.h"
#include "looktarget.h"
#include "message.h"
#include "messageref.h"
#include "plcore/bastream.h"
#include "renderextensions.h"
#include "rzphanim.h"
#include "rzplodatm.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "rztanim.h"
#include "samplehero.h"
#include "startpos.h"
#include "streamchunkhandler.h"
#include "systemcommands.h"
#include "herotargeting.h"

namespace smallents_test {

using Counter = fwtest::EventCounter;

// The name is turned into an id first, because events are sent by id; data is handed on as it is
// and stays null for events that carry none.
void Send(const char *name, void *data = nullptr) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, name);
    SendGameEvent(&id, data);
}

// One aiming ray from 20 units out along x, level with the target at the
// origin (offset sideways by `miss`); whether its end was pulled in.
bool Aim(float miss) {
    // The ray runs 40 units, from x = 20 to x = -20, shifted along z by miss. A listener reports a
    // hit by changing the record it is sent, so the result is read back from the ray's end after
    // the event: any x above -20 means the ray was shortened.
    HeroTargetingRecord ray = {{20.0f, 0.0f, miss}, {-20.0f, 0.0f, miss}, 0, 0};
    SendGameEvent(HeroTargetingId(), &ray);
    return ray.end.x > -20.0f;
}

class LookTargetTest : public fwtest::FrameworkStartedTest {
protected:
    // Builds a target from packet bytes, which go both to the constructor and to ApplyCommands.
    // The caller owns the result and must delete it.
    static LookTarget *Make(float radius) {
        // Field 1 names the event that arms the target, field 2 is the radius in tenths of the
        // world size (0.5 gives 5 units), field 3 the dwell in seconds, and field 4 the event sent
        // when the dwell is complete.
        const sample::Bytes bytes = sample::PacketWriter()
                                        .Class("LookTarget")
                                        .Text(1, "LookOn")
                                        .Float(2, radius)
                                        .Float(3, 0.5f)
                                        .Text(4, "LookDone")
                                        .Finish();
        const CCommandPacket packet(bytes.data(), bytes.size());
        LookTarget *target = new LookTarget(packet);
        target->ApplyCommands(packet);
        return target;
    }
};

TEST_F(LookTargetTest, CompletesOnceAfterTheDwellAndRestartsOnAMiss) {
    // Each hit adds one frame's time, so at 1/60 the dwell of 0.5 seconds takes 30 hits in a row.
    FrameTime = 1.0f / 60.0f;
    Counter done("LookDone");
    LookTarget *target = Make(0.5f);  // radius 5
    EXPECT_FLOAT_EQ(target->Radius(), 5.0f);
    EXPECT_FALSE(Aim(0.0f));  // not armed yet: the ray passes untouched
    EXPECT_FLOAT_EQ(target->Timer(), 0.0f);
    Send("LookOn");
    ASSERT_TRUE(target->Armed());
    // These ten hits bank 10/60 of a second. Were they not cleared by the miss that follows, the
    // 29 hits after it would make 39 and send LookDone too early.
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(Aim(1.0f));
    }
    EXPECT_FALSE(Aim(6.0f));  // one miss starts again
    EXPECT_FLOAT_EQ(target->Timer(), 0.0f);
    for (int i = 0; i < 29; ++i) {
        Aim(1.0f);
    }
    // 29 hits make about 0.483 seconds, still short of 0.5; the next one reaches it.
    EXPECT_EQ(done.count, 0);
    Aim(1.0f);
    EXPECT_EQ(done.count, 1);
    // Once complete, the target must stay silent: neither further hits nor a miss followed by a
    // hit may send LookDone again.
    for (int i = 0; i < 5; ++i) {
        Aim(1.0f);
    }
    Aim(6.0f);
    Aim(1.0f);
    EXPECT_EQ(done.count, 1);
    delete target;
}

TEST_F(LookTargetTest, ARadiusOfZeroIsNeverHit) {
    FrameTime = 1.0f / 60.0f;
    Counter done("LookDone");
    LookTarget *target = Make(0.0f);
    // Field 0 set to 1 arms the target directly, without the LookOn event. The packet holds
    // nothing else, so the radius of 0 from Make stays.
    const sample::Bytes arm = sample::PacketWriter().Class("LookTarget").Int(0, 1).Finish();
    target->ApplyCommands(CCommandPacket(arm.data(), arm.size()));
    ASSERT_TRUE(target->Armed());
    // Sixty rays through the exact centre last a full second, twice the dwell, so a single counted
    // hit per frame would have completed it.
    for (int i = 0; i < 60; ++i) {
        EXPECT_FALSE(Aim(0.0f));
    }
    EXPECT_EQ(done.count, 0);
    delete target;
}

// The hero read from the generated content, with its "H001_run" model.
class StartPosTest : public figuretest::FigureTest {
protected:
    // The caller deletes the hero; the result is null when the level could not be made or read.
    static hero *ReadHero() {
        const float start[3] = {3.0f, -15.0f, 32.0f};
        return herotest::ReadSampleHero(4002, start);
    }
    // The body texture of the hero's skinned model.
    static RzNamedTexture *BodyTexture() {
        // The callback stores the skinned atomic through the pointer; it stays null when there is
        // none, and the result is then null, as it is for a geometry without materials. Only the
        // first material is looked at.
        RzDrawableAtomic *skinned = nullptr;
        RzClumpModelEachAtomic(FindClumpResourceByName("H001_run"), AtomicFindSkinned, &skinned);
        return skinned && skinned->geometry->materials.count > 0 ? skinned->geometry->materials.materials[0]->texture
                                                                 : nullptr;
    }
    static void AfterLevelLoad() {
        CMessageRef ref;
        ref.Register("iMsgAfterLevelLoad", nullptr);
        BroadcastMessage(ref, nullptr);
        ref.Unregister();
    }
};

TEST_F(StartPosTest, DressesTheHeroOnceAndKeepsTheSkinOnBadInput) {
    hero *h = ReadHero();
    ASSERT_NE(h, nullptr);
    RzTextureDictionary *dictionary = RzTextureDictionaryNew();
    ASSERT_NE(dictionary, nullptr);
    RzNamedTexture *grey = RzNamedTextureSetName(RzNamedTextureNew(nullptr), "body_grey");
    ASSERT_NE(grey, nullptr);
    RzTextureDictionaryInsert(dictionary, grey);
    // The current dictionary is global state, so the former one is kept and put back at the end.
    RzTextureDictionary *previous = RzTextureDictionaryCurrent();
    RzTextureDictionaryMakeCurrent(dictionary);
    // Taken before the skin is applied, so that the last check can show that grey was not on the
    // model from the start.
    RzNamedTexture *before = BodyTexture();

    // Opened after the hero is read, so messages from loading do not enter the counts.
    fwtest::LogCapture log;
    const sample::Bytes bytes = sample::PacketWriter().Class("startpos").Int(0, 1).Finish();
    const CCommandPacket packet(bytes.data(), bytes.size());
    StartPos *start = new StartPos(packet);
    start->ApplyCommands(packet);
    EXPECT_EQ(start->Skin(), 1);
    AfterLevelLoad();
    EXPECT_EQ(BodyTexture(), grey);
    EXPECT_EQ(h->bodyTexture, grey);
    // Acted once: a second load message leaves a changed skin alone.
    h->SetBodyTexture(7);
    h->SetBodyTexture(0);  // no "body_tan" texture anywhere
    EXPECT_EQ(BodyTexture(), grey);
    // A refused skin logs exactly one line: 7 is reported by its number, 0 by the name of the
    // texture that was not found.
    EXPECT_EQ(log.Containing("skin 7").size(), 1u);
    EXPECT_EQ(log.Containing("body_tan").size(), 1u);
    EXPECT_NE(before, grey);
    delete start;
    // The hero still points at grey, so it goes before the dictionary that holds the texture.
    delete h;
    ProcessDeferredListOps();
    RzTextureDictionaryMakeCurrent(previous);
    RzTextureDictionaryDelete(dictionary);
}

TEST_F(StartPosTest, NoHeroModelKeepsTheSkin) {
    // This hero is built directly, not read from a level, so no content brings its model.
    hero h;
    fwtest::LogCapture log;
    // Skin 1 is a valid choice, as the test before shows; here only the model is lacking, and the
    // log names it.
    h.SetBodyTexture(1);
    EXPECT_EQ(h.bodyTexture, nullptr);
    EXPECT_EQ(log.Containing("H001_run").size(), 1u);
}

// A pillar given a model in its packet puts it into the world at its
// placement and takes it away when it goes.
TEST_F(StartPosTest, APillarHoldsItsModelUntilItGoes) {
    hero *h = ReadHero();  // brings the "hero-model" resource
    ASSERT_NE(h, nullptr);
    const float centre[3] = {40.0f, -5.0f, 60.0f};
    // Each Class call sets whose command numbers follow: the model name and placement belong to
    // CSystemCommands, the radius and half height to the pillar itself.
    const sample::Bytes bytes = sample::PacketWriter()
                                    .Class("CylindricalCover")
                                    .Class("CSystemCommands")
                                    .Text(0, "hero-model")
                                    .Raw(1, sample::Placement(centre))
                                    .Class("CylindricalCover")
                                    .Float(CYLINDRICAL_COVER_RADIUS, 6.0f)
                                    .Float(CYLINDRICAL_COVER_HALF_HEIGHT, 10.0f)
                                    .Finish();
    const CCommandPacket packet(bytes.data(), bytes.size());
    CylindricalCover *pillar = new CylindricalCover(packet);
    pillar->ApplyCommands(packet);
    ASSERT_NE(pillar->Model(), nullptr);
    const RzAffineMatrix *at = RzFrameModellingMatrix(RzClumpModelFrame(pillar->Model()));
    EXPECT_FLOAT_EQ(at->pos.x, 40.0f);
    EXPECT_FLOAT_EQ(at->pos.z, 60.0f);
    // The same placement feeds both the drawn model and the cover shape.
    EXPECT_FLOAT_EQ(pillar->Shape().centre.y, -5.0f);
    EXPECT_FLOAT_EQ(pillar->Shape().radius, 6.0f);
    // The framework announces each clump it destroys.
    struct Gone : CEventHandler {
        CMessageRef ref;
        int count = 0;
        Gone() {
            ref.Register("iMsgPreCClumpPtrDestroy", nullptr);
            Link(ref, nullptr, 0x8000);
        }
        ~Gone() override {
            Unlink(ref);
            ref.Unregister();
        }
        // Only the registered message counts; other messages reaching the handler add 0.
        void OnMessage(const CMessage *message) override { count += message->entry == ref.GetEntry() ? 1 : 0; }
    } gone;
    delete pillar;
    EXPECT_EQ(gone.count, 1);
    // Deleted after the count is read, so that nothing the hero destroys can add to it.
    delete h;
    ProcessDeferredListOps();
}

} // namespace smallents_test
