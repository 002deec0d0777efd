// ShootableTarget: the interface of everything bullets and explosions can
// hit. Physics colliders embed it; the hero and the enemies place it first.
#ifndef SHOOTABLETARGET_H
#define SHOOTABLETARGET_H

struct Vector3;
struct BulletMessage;

class ShootableTarget {
public:
    // 0 hero, 1 enemy, 2 and 3 breakable objects, 4 anything else.
    virtual int GetTargetType() { return 4; }
    // The bullet manager calls this on the target that claimed a hit, and
    // explosions on what their sphere reached. bullet is opaque: callers pass
    // the bullet's matrix or the blast's message, and no target reads it.
    virtual void TakeHit(const Vector3 *hitPoint, const void *bullet, const Vector3 *velocity,
                         int weaponType, void *shooter) = 0;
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
