// FysxPickup: a model the hero collects by walking up to it, tumbling under
// physics as a simplex body that only its pickup steps. Dropped weapons
// become one; a "PickupDynamic" entity owns one of its own.
#ifndef FYSXPICKUP_H
#define FYSXPICKUP_H

#include <cstdint>

#include "fysxobject.h"
#include "renderextensions.h"
#include "vector3.h"

class FysxSimplex;
struct RzClumpModel;

class FysxPickup : public FysxObject {
public:
    // In the "Pickup" list, owning clump (may be null) and the simplex body
    // built from its user data (none when it has none), which leaves the
    // "Simplex" list; kind 0 (never collected), no lifetime; lit by the
    // light boxes.
    explicit FysxPickup(RzClumpModel *clump);
    // Deletes the body, then takes the clump out of its world and deletes it.
    ~FysxPickup() override;

    // Kind 1-5 with its amount; any other kind is stored without one.
    void SetContents(std::int32_t kind, std::int32_t amount);
    // Body and pickup to state 0.
    void Disable();
    // Marks the pickup as owned by an entity: it never deletes itself and
    // the end-of-level sweep leaves it to its owner.
    void SetOwnedByEntity(bool owned) { ownedByEntity_ = owned; }
    bool OwnedByEntity() const { return ownedByEntity_; }
    // Gives the clump back to the caller: the pickup no longer deletes it.
    void ReleaseClump() { clump_ = nullptr; }

    // Nothing while the body is parked. Else the lifetime runs (an expired
    // pickup parks and, unless an entity owns it, deletes itself), the body
    // steps, the position and radius follow its sphere, and a hero within
    // reach is offered the contents; taken, it deletes itself likewise.
    void Step() override;
    void Render(RzCamera *camera) override;
    void PlaceAt(const RzAffineMatrix *matrix) override;
    // The body's matrix; null without a body.
    RzAffineMatrix *GetMatrix() override;
    bool TestLine(FysxLineQuery *query) override;
    bool TestThickLine(FysxThickLineQuery *query) override;
    bool TestBox(FysxBoxQuery *query) override;
    bool TestSphere(FysxSphereQuery *query) override;

    FysxSimplex *Body() const { return body_; }
    RzClumpModel *Clump() const { return clump_; }
    std::int32_t Kind() const { return kind_; }
    std::int32_t Amount() const { return amount_; }
    const Vector3 &Position() const { return position_; }
    float Radius() const { return radius_; }

    float lifetime = 0.0f;  // seconds; 0 = no limit
    float timer = 0.0f;

private:
    // Parks the body and deletes the pickup unless an entity owns it.
    void Retire();

    RzClumpModel *clump_;
    FysxSimplex *body_;
    std::int32_t kind_ = 0;
    std::int32_t amount_ = 0;
    Vector3 position_ = {0.0f, 0.0f, 0.0f};
    float radius_ = 10.0f;
    CharacterLightRecord light_ = {1.0f, nullptr};
    bool ownedByEntity_ = false;
};

// Deletes the pickups of the "Pickup" list that no entity owns (level end);
// an entity-owned pickup stays for its entity to delete.
void FysxPickupDeleteLoose();

#endif
