// The shot answerers: asked newest first, each from the hit the ones before
// it returned; one taken out while a shot is asked (even the next in line,
// even from inside an answer that asks again) is not asked; a destroyed
// answerer leaves the list; blast answers add up.
#include <gtest/gtest.h>

#include <string>

#include "shothit.h"

namespace {

std::string asked;

// Claims a ray at a fixed fraction when nearer; takes out another answerer
// when asked, if it is given one. One that asks inside its answer asks the
// same shot again first, and takes the other out only when asked from
// inside that.
class Claimer : public ShotAnswerer {
public:
    Claimer(char name, float fraction) : name_(name), fraction_(fraction) {}
    ShotHit AnswerShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &nearest) override {
        asked += name_;
        if (askInside && !inside_) {
            inside_ = true;
            AskShot(question, shot, nearest);
            inside_ = false;
        } else if (takeOut) {
            UnregisterShotAnswerer(takeOut);
        }
        ShotHit hit = nearest;
        if (question == SHOT_QUESTION_BULLET && fraction_ < nearest.fraction) {
            hit.fraction = fraction_;
            hit.hitPart = name_;
        }
        return hit;
    }
    BlastReach AnswerBlast(BlastQuestion, const BulletMessage &) override {
        BlastReach reach;
        reach.hero = name_ == 'h';
        reach.enemy = name_ == 'e';
        return reach;
    }
    ShotAnswerer *takeOut = nullptr;
    bool askInside = false;

private:
    bool inside_ = false;
    char name_;
    float fraction_;
};

class ShotHitTest : public ::testing::Test {
protected:
    void SetUp() override { asked.clear(); }
    // Registers a, then b, then c.
    static void RegisterInTurn(Claimer &a, Claimer &b, Claimer &c) {
        RegisterShotAnswerer(&a);
        RegisterShotAnswerer(&b);
        RegisterShotAnswerer(&c);
    }
    BulletMessage shot_{};
};

TEST_F(ShotHitTest, AnswerersAreAskedNewestFirstAndTheNearestHitComesBack) {
    Claimer a('a', 0.5f);
    Claimer b('b', 0.25f);
    Claimer c('c', 0.75f);
    RegisterInTurn(a, b, c);
    RegisterShotAnswerer(&a);  // already in: keeps its place
    const ShotHit hit = AskShot(SHOT_QUESTION_BULLET, shot_, ShotHit());
    EXPECT_EQ(asked, "cba");
    EXPECT_FLOAT_EQ(hit.fraction, 0.25f);
    EXPECT_EQ(hit.hitPart, 'b');
    // The starting hit (the world's) stands when nobody is nearer.
    ShotHit wall;
    wall.fraction = 0.1f;
    EXPECT_EQ(AskShot(SHOT_QUESTION_BULLET, shot_, wall).hitPart, 0);
    // A line of fire is asked of everyone; these claim only bullets.
    EXPECT_FALSE(AskShot(SHOT_QUESTION_LINE_OF_FIRE, shot_, ShotHit()).Hit());
    UnregisterShotAnswerer(&a);
    UnregisterShotAnswerer(&b);
    UnregisterShotAnswerer(&c);
}

TEST_F(ShotHitTest, AnAnswererTakenOutWhileAskingIsNotAskedAndADestroyedOneLeaves) {
    Claimer a('a', 0.5f);
    Claimer b('b', 0.25f);
    Claimer c('c', 0.75f);
    RegisterInTurn(a, b, c);
    c.takeOut = &b;  // the next in line
    EXPECT_FLOAT_EQ(AskShot(SHOT_QUESTION_BULLET, shot_, ShotHit()).fraction, 0.5f);
    EXPECT_EQ(asked, "ca");
    c.takeOut = nullptr;
    asked.clear();
    {
        Claimer d('d', 0.1f);
        RegisterShotAnswerer(&d);
    }
    EXPECT_FLOAT_EQ(AskShot(SHOT_QUESTION_BULLET, shot_, ShotHit()).fraction, 0.5f);
    EXPECT_EQ(asked, "ca");
    UnregisterShotAnswerer(&a);
    UnregisterShotAnswerer(&c);
    UnregisterShotAnswerer(&c);  // not in: nothing
    UnregisterShotAnswerer(nullptr);
    asked.clear();
    EXPECT_FALSE(AskShot(SHOT_QUESTION_BULLET, shot_, ShotHit()).Hit());
    EXPECT_EQ(asked, "");
}

// c asks again inside its answer, and from inside that takes out b, which
// both walks were to ask next: each walk goes on to a.
TEST_F(ShotHitTest, AnAnswererTakenOutInsideANestedAskIsNotAskedByTheOuterWalk) {
    Claimer a('a', 0.5f);
    Claimer b('b', 0.25f);
    Claimer c('c', 0.75f);
    RegisterInTurn(a, b, c);
    c.askInside = true;
    c.takeOut = &b;
    EXPECT_FLOAT_EQ(AskShot(SHOT_QUESTION_BULLET, shot_, ShotHit()).fraction, 0.5f);
    EXPECT_EQ(asked, "ccaa");
    UnregisterShotAnswerer(&a);
    UnregisterShotAnswerer(&c);
}

TEST_F(ShotHitTest, ABlastReachesWhomAnyAnswererSays) {
    Claimer hero('h', 1.0f);
    Claimer enemy('e', 1.0f);
    Claimer other('o', 1.0f);
    BlastReach reach = AskBlast(BLAST_QUESTION_PROBE, shot_);
    EXPECT_FALSE(reach.hero || reach.enemy);
    RegisterShotAnswerer(&hero);
    RegisterShotAnswerer(&other);
    reach = AskBlast(BLAST_QUESTION_PROBE, shot_);
    EXPECT_TRUE(reach.hero);
    EXPECT_FALSE(reach.enemy);
    RegisterShotAnswerer(&enemy);
    reach = AskBlast(BLAST_QUESTION_FIRST, shot_);
    EXPECT_TRUE(reach.hero && reach.enemy);
    UnregisterShotAnswerer(&hero);
    UnregisterShotAnswerer(&other);
    UnregisterShotAnswerer(&enemy);
}

} // namespace
