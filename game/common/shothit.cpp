#include "shothit.h"

// Where one walk over the answerers stands: the answerer it asks next, and
// the walk it runs inside (an answer that asks again), if any.
struct ShotAnswererWalk {
    ShotAnswerer *next;
    ShotAnswererWalk *outer;

    // Calls ask on every answerer, newest first.
    template <typename Ask> static void Each(Ask ask);
};

namespace {

// The answerers, newest first, and the walks over them under way, the
// innermost first. Taking an answerer out moves on every walk that was to
// ask it next, so that no walk, however deep, is left on an answerer that
// is no longer in the list (it may be being destroyed).
struct ShotAnswerers {
    ShotAnswerer *first = nullptr;
    ShotAnswererWalk *walks = nullptr;
};

ShotAnswerers answerers;

} // namespace

template <typename Ask> void ShotAnswererWalk::Each(Ask ask) {
    ShotAnswererWalk walk = {answerers.first, answerers.walks};
    answerers.walks = &walk;
    while (ShotAnswerer *a = walk.next) {
        walk.next = a->next_;
        ask(a);
    }
    answerers.walks = walk.outer;
}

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
    for (ShotAnswererWalk *walk = answerers.walks; walk; walk = walk->outer) {
        if (walk->next == answerer) {
            walk->next = answerer->next_;
        }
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
