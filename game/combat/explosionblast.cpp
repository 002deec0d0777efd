/*
 * Spreads one explosion over time as a series of growing sphere messages, with the radius worked
 * out from whole ticks and not from the frame time. Each "RunTick" sends the steps that have come
 * due, and the object deletes itself once the duration is used up.
 */
#include "explosionblast.h"

#include <new>

#include "bulletmessage.h"
#include "enemyalerts.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gameevents.h"
#include "shothit.h"

// Copies the centre, so the caller's vector may go away. The two bullet event ids are shared and
// looked up only while still 0. Enemies hear the noise once, here, and not at every step.
ExplosionBlast::ExplosionBlast(const Vector3 *centre, float maximumRadius, std::int32_t weaponType, float duration)
    : centre_(*centre), duration_(duration), maximumRadius_(maximumRadius), weaponType_(weaponType) {
    GameEventIdFromName(&runTickId_, "RunTick");
    GameEventIdFromName(&cleanUpId_, "CleanUpLevel");
    SubscribeGameEvent(this, &runTickId_);
    SubscribeGameEvent(this, &cleanUpId_);
    if (!bulletEvents.explosion) {
        GameEventIdFromName(&bulletEvents.explosion, "BulletExplosion");
    }
    if (!bulletEvents.explosionFirst) {
        GameEventIdFromName(&bulletEvents.explosionFirst, "BulletExplosionFirst");
    }
    TellEnemiesOfNoise(&centre_, nullptr);
}

ExplosionBlast::~ExplosionBlast() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &cleanUpId_);
}

void ExplosionBlast::SendSteps() {
    // The duration comes from level data: a NaN or huge one is clamped, not
    // cast (a NaN duration gives no steps and the blast ends at once).
    const std::int32_t a = SecondsToTicks(elapsed_);
    elapsed_ += FrameTime;
    // Capping the time makes the last step land on the full radius and not beyond it.
    if (elapsed_ > duration_) {
        elapsed_ = duration_;
    }
    const std::int32_t b = SecondsToTicks(elapsed_);
    const std::int32_t steps = SecondsToTicks(duration_);
    const RzV3d place = ToRzV3d(centre_);
    // Sends each tick passed since the last call, so a long frame skips no radius. A duration of
    // 0.5 s has 30 steps, and step 15 has half the maximum radius.
    for (std::int32_t i = a + 1; i <= b && steps > 0; ++i) {
        const float r = static_cast<float>(i) * maximumRadius_ / static_cast<float>(steps);
        BulletMessage m{};
        m.start = centre_;
        // For a sphere message the x of the end point carries the radius.
        m.end = Vector3{r, 0.0f, 0.0f};
        m.kind = BULLET_KIND_SPHERE;
        m.live = 1;
        m.sphere = 1;
        m.weaponType = weaponType_;
        m.source = BULLET_SOURCE_EXPLOSION;
        SendGameEventAt(&bulletEvents.explosion, &m, place);
        // Repeated at each step until the hero is found in reach, then no more.
        if (!answered_) {
            BulletMessage first = m;
            first.maximumRadius = maximumRadius_;
            const BlastReach reach = AskBlast(BLAST_QUESTION_FIRST, first);
            SendGameEventAt(&bulletEvents.explosionFirst, &first, place);
            answered_ = reach.hero ? 1 : 0;
        }
    }
}

void ExplosionBlast::OnGameEvent(const std::uint32_t *eventId, void *) {
    if (*eventId == runTickId_) {
        SendSteps();
        if (elapsed_ < duration_) {
            return;
        }
    }
    // Reached by the finished blast and by any event other than the tick. No member may be used
    // after this.
    delete this;
}

ExplosionBlast *ExplosionBlastCreate(const Vector3 *centre, float maximumRadius, std::int32_t weaponType,
                                     float duration) {
    return new (std::nothrow) ExplosionBlast(centre, maximumRadius, weaponType, duration);
}
