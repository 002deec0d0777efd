/*
 * Keeps a pickup disabled until its spawn event arrives, then places it at the position sent with
 * the event and offers it to the hero. While active, every "RunTick" advances the lifetime and
 * checks the hero's distance; an accepted offer disables the pickup. The object itself stays
 * alive, so a later spawn event can bring the pickup back. The inactive_ flag is what separates
 * waiting from offering.
 */
#include "pickupdynamic.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fysxpickup.h"
#include "fysxsimplex.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "heroservices.h"
#include "collgeometry.h"
#include "pickupoffer.h"
#include "plcore/bamatrix.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreatePickupDynamic(const CCommandPacket &packet) {
    return new (std::nothrow) PickupDynamic(packet);
}

const CEntityClassRegistration registration("PickupDynamic", CreatePickupDynamic);

} // namespace

// Clones the clump and hands it to a FysxPickup. Exactly one of pickup_ and clump_ owns the clone
// afterwards: if the pickup cannot be allocated, clump_ keeps it so the destructor can still free
// it.
PickupDynamic::PickupDynamic(const CCommandPacket &packet)
    : pickup_(nullptr), clump_(nullptr), spawnEventId_(0), runTickId_(0), inactive_(true), lifetime_(0.0f),
      timer_(0.0f), radius_(kPickupMinRadius), extraRadius_(0.0f), kind_(0), amount_(0), count_(1) {
    displayText_[0] = '\0';
    clump_ = CloneClumpFromPacket(packet, this);
    if (clump_ != nullptr) {
        pickup_ = new (std::nothrow) FysxPickup(clump_);
        if (pickup_ != nullptr) {
            clump_ = nullptr;  // the pickup owns it now
            pickup_->SetOwnedByEntity(true);
            pickup_->Disable();
        }
        BoundingSphere sphere;
        // The reach never falls below kPickupMinRadius; a larger model raises it to its own
        // bounding radius.
        if (ClumpBoundingSphere(pickup_ != nullptr ? pickup_->Clump() : clump_, &sphere) &&
            sphere.radius > kPickupMinRadius) {
            radius_ = sphere.radius;
        }
    }
    GameEventIdFromName(&runTickId_, "RunTick");
    SubscribeGameEvent(this, &runTickId_);
}

PickupDynamic::~PickupDynamic() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &spawnEventId_);
    // The pickup owns the clump when it exists, so only one of the two branches may free it.
    if (pickup_ != nullptr) {
        delete pickup_;
        pickup_ = nullptr;
    } else if (clump_ != nullptr) {
        DestroyClumpInWorld(clump_);
        clump_ = nullptr;
    }
}

// Entries are applied in packet order, and several of them depend on kind_, so command 3 must come
// before commands 4, 5, 6 and 8 or those are ignored. A value of the wrong type leaves the setting
// as it was.
void PickupDynamic::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "PickupDynamic"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t i = 0;
        float f = 0.0f;
        const char *text = e.GetString();
        switch (e.GetCommand()) {
        case 0:
            if (text != nullptr) {
                ResubscribeGameEventByName(this, &spawnEventId_, text);
            }
            break;
        case 1:
            if (e.GetFloat(&f)) {
                extraRadius_ = f;
            }
            break;
        case 2:
            if (e.GetFloat(&f)) {
                lifetime_ = f;
                timer_ = 0.0f;
            }
            break;
        case 3:
            if (e.GetInt32(&i)) {
                kind_ = i;
            }
            break;
        case 4:
        case 5:
            // Both commands share amount_, so each is accepted only for its own kind: 4 for
            // health, 5 for item charge.
            if (kind_ == (e.GetCommand() == 4 ? PICKUP_HEALTH : PICKUP_ITEM_CHARGE) && e.GetInt32(&i)) {
                amount_ = i;
            }
            break;
        case 6:
            if ((kind_ == PICKUP_WEAPON || kind_ == PICKUP_AMMUNITION) && e.GetInt32(&i)) {
                PickupWeaponTypeFromLevel(i, &amount_);
            }
            break;
        case 7:
            if (e.GetInt32(&i)) {
                count_ = i;
            }
            break;
        case 8:
            if (kind_ == PICKUP_SCRIPTED && text != nullptr) {
                std::uint32_t id = 0;
                GameEventIdFromName(&id, text);
                // For a scripted pickup amount_ holds an event id, which PickupOffer casts back
                // and sends when the pickup is taken.
                amount_ = static_cast<std::int32_t>(id);
            }
            break;
        case 9:
            if (text != nullptr) {
                PickupSetDisplayText(displayText_, text);
            }
            break;
        default:
            break;
        }
    }
}

void PickupDynamic::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = *eventId;
    // spawnEventId_ is 0 until a name is set, so without this test an event with id 0 would count
    // as a spawn.
    if (id == 0) {
        return;
    }
    if (id == spawnEventId_) {
        if (pickup_ == nullptr) {
            return;
        }
        RzAffineMatrix matrix;
        RzAffineMatrixSetIdentity(&matrix);
        // The event's data must be a Vector3 when it is given; without data a fixed position is
        // used.
        const Vector3 at = data != nullptr ? *static_cast<const Vector3 *>(data) : Vector3{-50.0f, 100.0f, -180.0f};
        matrix.pos = *AsRzV3d(&at);
        FysxSimplex *body = pickup_->Body();
        // Disabling first clears an earlier spawn that may still be active before the pickup is
        // placed again.
        pickup_->Disable();
        pickup_->PlaceAt(&matrix);
        if (body != nullptr) {
            body->SetState(2);
        }
        pickup_->SetState(2);
        inactive_ = false;
        return;
    }
    if (id == runTickId_) {
        Tick();
    }
}

void PickupDynamic::Tick() {
    if (inactive_) {
        return;
    }
    timer_ += FrameTime;
    // A lifetime of zero or less never runs out. With a lifetime of 5 the offers end on the tick
    // that brings the timer to 5.
    if (lifetime_ > 0.0f && timer_ >= lifetime_) {
        inactive_ = true;
        return;
    }
    const RzAffineMatrix *matrix = pickup_ != nullptr ? pickup_->GetMatrix() : nullptr;
    if (matrix == nullptr) {
        return;
    }
    const Vector3 position = *AsVector3(&matrix->pos);
    Vector3 heroPosition;
    GetHeroPosition(&heroPosition);
    // The reach is the model's radius plus the extra one from command 1, so 2 and 1.5 give 3.5.
    if (!PickupInReach(heroPosition, kPlacedPickupLift, position, radius_ + extraRadius_)) {
        return;
    }
    Vector3 where = heroPosition;
    where.y += kPlacedPickupLift;
    // A refused offer changes nothing, so it is repeated on each tick while the hero stays in
    // reach.
    if (PickupOffer(kind_, amount_, count_, displayText_, where)) {
        pickup_->Disable();
        inactive_ = true;
    }
}
