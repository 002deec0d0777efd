// ProxyClump: the collision proxies of one model, a collider of the
// "ProxyClump" list that answers queries through its proxies and forwards
// bullet hits to its owner.
#ifndef PROXYCLUMP_H
#define PROXYCLUMP_H

#include "fysxcollider.h"
#include "vector3.h"

class FysxProxy;
struct RzClumpModel;
struct RzFrame;
struct RzpHAnimSkeleton;

class ProxyClump : public FysxCollider {
public:
    ProxyClump();
    // Deletes every proxy, then the collider.
    ~ProxyClump() override;

    // Reads the proxies of every frame of the clump (".NumProxyStrings" and
    // ".CProxyString" user data) and, with a skeleton reference, binds them.
    // True only when exactly the announced number was built; on failure the
    // proxies read so far stay and the proxy count says how many.
    bool Build(RzClumpModel *model, RzpHAnimSkeleton **skeletonRef);
    void SetScale(float scale);
    // True when some proxy's pose position is reached from the point without
    // a "NoShoot" surface in between.
    bool HasClearLineFrom(const Vector3 &point);
    // Bounds from the proxies' spheres; nothing without proxies.
    void UpdateBounds();

    void SetState(int newState) override;
    void Step() override;
    void PlaceAt(const RzAffineMatrix *matrix) override;
    RzAffineMatrix *GetMatrix() override;
    bool TestThickLine(FysxThickLineQuery *query) override;
    bool TestLine(FysxLineQuery *query) override;
    bool TestBox(FysxBoxQuery *query) override;
    bool TestSphere(FysxSphereQuery *query) override;

    // Hits, rays and blasts go to the forward target; without one a hit
    // stands as it came and nothing is met.
    int GetTargetType() override { return 4; }
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                    const BulletShooter *shooter) override;
    ShotHit AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest) override;
    int TestBulletMessage(BulletMessage *message) override;

    RzClumpModel *clump = nullptr;
    int proxyCount = 0;
    FysxProxy **proxies = nullptr;
    ShootableTarget *forwardTarget = nullptr;

private:
    bool ReadFrame(RzFrame *frame, int capacity);
    bool ReadTree(RzFrame *frame, int capacity);
};

#endif
