#include "shothit.h"

namespace {

// The answerers, newest first, and where a walk over them stands, so that
// one taken out while it is being asked does not break the walk.
struct ShotAnswerers {
    ShotAnswerer *first = nullptr;
    ShotAnswerer *walkNext = nullptr;
};

ShotAnswerers answerers;

} // namespace

// Calls ask on every answerer, newest first; a walk inside another (an
// answer that asks again) keeps the outer walk's place.
struct ShotAnswererWalk {
    template <typename Ask> static void Each(Ask ask) {
        ShotAnswerer *const outerNext = answerers.walkNext;
        for (ShotAnswerer *a = answerers.first; a; a = answerers.walkNext) {
            answerers.walkNext = a->next_;
            ask(a);
        }
        answerers.walkNext = outerNext;
    }
};

ShotAnswerer::~ShotAnswerer() { UnregisterShotAnswerer(this); }

void RegisterShotAnswerer(ShotAnswerer *answerer) {
    if (!answerer || answerer->linked_) {
        return;
    }
    answerer->prev_ = nullptr;
    answerer->next_ = answerers.first;
    if (answerers.first) {
        answerers.first->prev_ = answerer;
    }
    answerers.first = answerer;
    answerer->linked_ = true;
}

void UnregisterShotAnswerer(ShotAnswerer *answerer) {
    if (!answerer || !answerer->linked_) {
        return;
    }
    if (answerers.walkNext == answerer) {
        answerers.walkNext = answerer->next_;
    }
    if (answerer->prev_) {
        answerer->prev_->next_ = answerer->next_;
    } else {
        answerers.first = answerer->next_;
    }
    if (answerer->next_) {
        answerer->next_->prev_ = answerer->prev_;
    }
    answerer->prev_ = nullptr;
    answerer->next_ = nullptr;
    answerer->linked_ = false;
}

ShotHit AskShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &start) {
    ShotHit hit = start;
    ShotAnswererWalk::Each([&](ShotAnswerer *a) { hit = a->AnswerShot(question, shot, hit); });
    return hit;
}

BlastReach AskBlast(BlastQuestion question, const BulletMessage &blast) {
    BlastReach reach;
    ShotAnswererWalk::Each([&](ShotAnswerer *a) {
        const BlastReach r = a->AnswerBlast(question, blast);
        reach.hero = reach.hero || r.hero;
        reach.enemy = reach.enemy || r.enemy;
    });
    return reach;
}
