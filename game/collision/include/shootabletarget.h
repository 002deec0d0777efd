// ShootableTarget: the interface of everything bullets and explosions can
// hit. Physics colliders embed it; the hero and the enemies place it first.
#ifndef SHOOTABLETARGET_H
#define SHOOTABLETARGET_H

#include "bulletmessage.h"

struct Vector3;

// A target is also a shooter: one that bends a bullet's path becomes the
// bullet's shooter, so that the bullet does not hit it again at once.
class ShootableTarget : public BulletShooter {
public:
    // 0 hero, 1 enemy, 2 and 3 breakable objects, 4 anything else.
    virtual int GetTargetType() { return 4; }
    // The bullet manager calls this on the target that claimed a hit, and
    // explosions on what their sphere reached. origin is the point the shot
    // was fired from (null for a blast); shooter is whoever fired it (null:
    // nobody).
    virtual void TakeHit(const Vector3 *hitPoint, const Vector3 *origin, const Vector3 *velocity,
                         int weaponType, const BulletShooter *shooter) = 0;
    // Tests a bullet ray or explosion sphere against this target and claims
    // it when nearer than the hit recorded so far; 0 = miss.
    virtual int TestBulletMessage(BulletMessage *message) {
        (void)message;
        return 0;
    }

protected:
    ~ShootableTarget() = default;
};

#endif
