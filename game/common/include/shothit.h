// Shots as questions: what a bullet's path, an enemy's line of fire or a
// blast meets. Combat asks; the systems that own what can be hit (the
// bodies, the enemies, the hero, the mounted guns) register answerers and
// each returns its answer. The bullet events stay news: no receiver answers
// through them.
#ifndef SHOTHIT_H
#define SHOTHIT_H

#include <cstdint>

#include "bulletmessage.h"
#include "vector3.h"

struct RzFrame;
// What bullets and blasts hit (physics' collision core declares it).
class ShootableTarget;

// The fraction that stands for "nothing met".
constexpr float kShotNoHit = 1.2345679e9f;

// The nearest thing a shot met, carried from answerer to answerer.
struct ShotHit {
    Vector3 normal = {0.0f, 0.0f, 0.0f};
    Vector3 point = {0.0f, 0.0f, 0.0f};
    float fraction = kShotNoHit;        // along the shot; kShotNoHit: nothing
    std::int32_t hitPart = 0;           // the body part's name id; 0 none
    RzFrame *ownerFrame = nullptr;      // the moving frame the hit lies on; null: fixed
    ShootableTarget *target = nullptr;  // null: the world, or nothing
    std::uint16_t surfaceType = 0;
    std::uint16_t surfaceFlags = 0;
    bool nearMiss = false;              // the shot passed close by the hero

    bool Hit() const { return fraction < kShotNoHit; }
};

enum ShotQuestion : std::int32_t {
    SHOT_QUESTION_BULLET = 0,        // a flying bullet's step (live) or a probe ray
    SHOT_QUESTION_LINE_OF_FIRE = 1,  // an enemy checking whom its shot would meet
};

enum BlastQuestion : std::int32_t {
    BLAST_QUESTION_PROBE = 0,  // a sphere a thrower tries before throwing
    BLAST_QUESTION_FIRST = 1,  // a blast step that has not yet reached the hero
};

// Whom a blast sphere reaches.
struct BlastReach {
    bool hero = false;
    bool enemy = false;
};

// Something that may be hit. Answerers are asked newest registered first;
// an answerer leaves the list when destroyed.
class ShotAnswerer {
public:
    ShotAnswerer() = default;
    ShotAnswerer(const ShotAnswerer &) = delete;
    ShotAnswerer &operator=(const ShotAnswerer &) = delete;

    // The ray shot and the nearest hit so far; returns that hit, or its own
    // when it lies nearer (it may also only mark a near miss).
    virtual ShotHit AnswerShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &nearest) {
        (void)question;
        (void)shot;
        return nearest;
    }
    // Whom of its own kind the sphere reaches; nobody by default.
    virtual BlastReach AnswerBlast(BlastQuestion question, const BulletMessage &blast) {
        (void)question;
        (void)blast;
        return {};
    }

protected:
    ~ShotAnswerer();

private:
    friend void RegisterShotAnswerer(ShotAnswerer *answerer);
    friend void UnregisterShotAnswerer(ShotAnswerer *answerer);
    friend struct ShotAnswererWalk;
    ShotAnswerer *prev_ = nullptr;
    ShotAnswerer *next_ = nullptr;
    bool linked_ = false;
};

// Adds the answerer at the front; one already in the list keeps its place.
// Null does nothing.
void RegisterShotAnswerer(ShotAnswerer *answerer);
// Takes the answerer out; one not in the list, or null, does nothing.
void UnregisterShotAnswerer(ShotAnswerer *answerer);
// Asks every answerer in turn, starting from start (the world's own hit, or
// nothing), and returns the nearest hit. Answerers registered while asking
// are not asked this time; one taken out is not asked afterwards, neither by
// this walk nor by one it runs inside (an answer may ask again).
ShotHit AskShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &start);
// Whom the sphere reaches, by every answerer's account.
BlastReach AskBlast(BlastQuestion question, const BulletMessage &blast);

#endif
