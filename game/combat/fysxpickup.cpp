/*
 * Lets a loose physics object be collected by the hero. Step ages the pickup, moves its body, and
 * offers the contents once the hero is in reach; an accepted offer or an expired lifetime leads to
 * Retire. Placement, rendering and collision queries are passed to the body.
 */
#include "fysxpickup.h"

#include "baclump.h"
#include "baworobj.h"
#include "fysxstate.h"
#include "fysxmanager.h"
#include "fysxsimplex.h"
#include "gameutilities.h"
#include "heroface.h"
#include "lightbox.h"
#include "pickupoffer.h"
#include "pickuprules.h"

// Without a clump, or if no body can be made from it, body_ stays null and Step, Render and
// PlaceAt do nothing.
FysxPickup::FysxPickup(RzClumpModel *clump) : FysxObject(&Fysx().pickupList), clump_(clump), body_(nullptr) {
    if (clump_ != nullptr) {
        body_ = CreateSimplexFromClump(clump_);
        LightBoxAttachClump(clump_, &light_);
    }
    if (body_ != nullptr) {
        // Only its pickup steps the body.
        body_->MoveToList(nullptr);
        bounds = body_->bounds;
        position_ = bounds.centre;
    }
}

FysxPickup::~FysxPickup() {
    // The body goes before the clump it was created from.
    delete body_;
    body_ = nullptr;
    if (clump_ != nullptr) {
        DestroyClumpInWorld(clump_);
        clump_ = nullptr;
    }
}

void FysxPickup::SetContents(std::int32_t kind, std::int32_t amount) {
    kind_ = kind;
    // Kinds outside this range keep the previous amount.
    if (kind >= PICKUP_HEALTH && kind <= PICKUP_SCRIPTED) {
        amount_ = amount;
    }
}

void FysxPickup::Disable() {
    if (body_ != nullptr) {
        body_->SetState(0);
    }
    SetState(0);
}

// May delete the object, so callers must return without touching a member. An entity-owned pickup
// is just disabled and left to its entity.
void FysxPickup::Retire() {
    Disable();
    if (!ownedByEntity_) {
        delete this;
    }
}

void FysxPickup::Step() {
    if (body_ == nullptr || body_->state == 0) {
        return;
    }
    timer += 1.0f / 60.0f;
    // A lifetime of 0 or less means that the pickup does not expire.
    if (lifetime > 0.0f && timer >= lifetime) {
        Retire();
        return;
    }
    body_->Step();
    // Copied after the step, so the reach test uses this tick's position.
    bounds = body_->bounds;
    position_ = bounds.centre;
    // The lower limit keeps small objects from having to be touched exactly.
    radius_ = bounds.radius > kPickupMinRadius ? bounds.radius : kPickupMinRadius;
    Vector3 heroPosition;
    GetHeroPosition(&heroPosition);
    if (!PickupInReach(heroPosition, kFysxPickupLift, position_, radius_)) {
        return;
    }
    Vector3 where = heroPosition;
    where.y += kFysxPickupLift;
    // A refused offer leaves the pickup in place, and the next Step in reach offers it again.
    if (PickupOffer(kind_, amount_, 1, nullptr, where)) {
        Retire();
    }
}

void FysxPickup::Render(RzCamera *camera) {
    if (body_ != nullptr) {
        body_->Render(camera);
    }
}

void FysxPickup::PlaceAt(const RzAffineMatrix *matrix) {
    if (body_ != nullptr) {
        body_->PlaceAt(matrix);
        // Refreshed here because queries and the reach test may come before the next Step.
        bounds = body_->bounds;
        position_ = bounds.centre;
    }
}

RzAffineMatrix *FysxPickup::GetMatrix() { return body_ != nullptr ? body_->GetMatrix() : nullptr; }

bool FysxPickup::TestLine(FysxLineQuery *query) { return body_ != nullptr && body_->TestLine(query); }

bool FysxPickup::TestThickLine(FysxThickLineQuery *query) {
    return body_ != nullptr && body_->TestThickLine(query);
}

// Without a body the box and sphere tests answer true, while the line tests answer false.
bool FysxPickup::TestBox(FysxBoxQuery *query) { return body_ == nullptr || body_->TestBox(query); }

bool FysxPickup::TestSphere(FysxSphereQuery *query) { return body_ == nullptr || body_->TestSphere(query); }

namespace {

// Entity-owned pickups go with their entities; the loose ones go with the
// physics manager.
const struct FysxPickupTeardownRegistration {
    // Installs the hook during static initialisation.
    FysxPickupTeardownRegistration() { FysxManagerSetTeardownHook(FysxPickupDeleteLoose); }
} fysxPickupTeardownRegistration;

} // namespace

void FysxPickupDeleteLoose() {
    FysxObject *object = Fysx().pickupList.NextObject(nullptr, false);
    while (object != nullptr) {
        // Fetched before the delete, since a deleted object cannot serve as the starting point for
        // the next one.
        FysxObject *next = Fysx().pickupList.NextObject(object, false);
        // Only pickups live in this list.
        FysxPickup *pickup = static_cast<FysxPickup *>(object);
        if (!pickup->OwnedByEntity()) {
            delete pickup;
        }
        object = next;
    }
}
