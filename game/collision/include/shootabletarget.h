// ShootableTarget: the interface of everything bullets and explosions can
// hit. Physics colliders embed it; the hero and the enemies place it first.
#ifndef SHOOTABLETARGET_H
#define SHOOTABLETARGET_H

#include "bulletmessage.h"
#include "shothit.h"

// A target is also a shooter: one that bends a bullet's path becomes the
// bullet's shooter, so that the bullet does not hit it again at once.
class ShootableTarget : public BulletShooter {
public:
    // 0 hero, 1 enemy, 2 and 3 breakable objects, 4 anything else.
    virtual int GetTargetType() { return 4; }
    // The bullet manager calls this on the target that claimed a hit, and
    // explosions on what their sphere reached. hit is where (its point) and
    // on what (normal, surface, moving frame) the shot or blast struck;
    // origin is the point the shot was fired from (null for a blast);
    // shooter is whoever fired it (null: nobody). Answers the hit as taking
    // it left it, which a bullet's impact then uses: hit itself, unless the
    // target's answer to the hit changed what the bullet met.
    virtual ShotHit TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                            const BulletShooter *shooter) = 0;
    // A bullet's ray against this target: its own hit when that lies nearer
    // than nearest (the target named in it), else nearest. The default
    // meets nothing.
    virtual ShotHit AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest) {
        (void)ray;
        return nearest;
    }
    // An explosion sphere against this target; 0 = not reached. Targets
    // that hear the bullet news themselves also test rays here.
    virtual int TestBulletMessage(BulletMessage *message) {
        (void)message;
        return 0;
    }

protected:
    ~ShootableTarget() = default;
};

// A blast from `from` reaches the target centred at `centre`: the target
// takes a hit at its centre, the normal facing the blast, pushed 100 along
// the way from the blast (straight up when the two points meet).
inline void TakeBlast(ShootableTarget *target, const Vector3 &from, const Vector3 &centre, int weaponType) {
    const Vector3 way = centre - from;
    const float length = way.Length();
    const Vector3 direction = length > 0.0f ? way * (1.0f / length) : Vector3{0.0f, 1.0f, 0.0f};
    const Vector3 push = direction * 100.0f;
    ShotHit hit;
    hit.point = centre;
    hit.normal = direction * -1.0f;
    hit.target = target;
    target->TakeHit(hit, nullptr, &push, weaponType, nullptr);
}

#endif
