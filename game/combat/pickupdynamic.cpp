/*
 * Keeps a physics pickup disabled until a named game event brings it into play, then offers its
 * contents to the hero once he is near enough. The constructor builds the body and starts
 * listening to "RunTick"; ApplyCommands fills in the spawn event, the lifetime and the contents.
 * inactive_ links the two event paths: the spawn event clears it, and Tick does nothing until then
 * and sets it again on expiry or collection.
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
#include "heroface.h"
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

PickupDynamic::PickupDynamic(const CCommandPacket &packet)
    : pickup_(nullptr), clump_(nullptr), spawnEventId_(0), runTickId_(0), inactive_(true), lifetime_(0.0f),
      timer_(0.0f), radius_(kPickupMinRadius), extraRadius_(0.0f) {
    clump_ = CloneClumpFromPacket(packet, this);
    if (clump_ != nullptr) {
        // The clump has one owner at a time: the pickup once it is made, otherwise clump_, which
        // the destructor then destroys directly.
        pickup_ = new (std::nothrow) FysxPickup(clump_);
        if (pickup_ != nullptr) {
            clump_ = nullptr;  // the pickup owns it now
            pickup_->SetOwnedByEntity(true);
            pickup_->Disable();
        }
        BoundingSphere sphere;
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
    if (pickup_ != nullptr) {
        delete pickup_;
        pickup_ = nullptr;
    } else if (clump_ != nullptr) {
        DestroyClumpInWorld(clump_);
        clump_ = nullptr;
    }
}

void PickupDynamic::ApplyCommands(const CCommandPacket &packet) {
    static const CommandField<PickupDynamic> kFields[] = {
        FloatField(PICKUP_DYNAMIC_EXTRA_RADIUS, &PickupDynamic::extraRadius_),
    };
    for (CCommandPacketReader r(packet, "PickupDynamic"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, kFields, this)) {
            continue;
        }
        float f = 0.0f;
        const char *text = e.GetString();
        switch (e.GetCommand()) {
        case PICKUP_DYNAMIC_SPAWN_EVENT:
            if (text != nullptr) {
                ResubscribeGameEventByName(this, &spawnEventId_, text);
            }
            break;
        case PICKUP_DYNAMIC_LIFETIME:
            if (e.GetFloat(&f)) {
                lifetime_ = f;
                timer_ = 0.0f;
            }
            break;
        default:
            // Contents commands are counted from the kind command, so command 7 gives 7 − 3 = 4,
            // the count. An unknown number changes nothing, as the false answer is dropped.
            ApplyPickupContentsCommand(&contents_, static_cast<std::int32_t>(e.GetCommand() - PICKUP_DYNAMIC_KIND),
                                       e);
            break;
        }
    }
}

void PickupDynamic::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = *eventId;
    // Id 0 stands for no event. spawnEventId_ is 0 until a command names one, so without this test
    // an event with id 0 would spawn the pickup.
    if (id == 0) {
        return;
    }
    if (id == spawnEventId_) {
        if (pickup_ == nullptr) {
            return;
        }
        RzAffineMatrix matrix;
        RzAffineMatrixSetIdentity(&matrix);
        const Vector3 at = data != nullptr ? *static_cast<const Vector3 *>(data) : Vector3{-50.0f, 100.0f, -180.0f};
        matrix.pos = ToRzV3d(at);
        FysxSimplex *body = pickup_->Body();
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
    if (lifetime_ > 0.0f && timer_ >= lifetime_) {
        inactive_ = true;
        return;
    }
    const RzAffineMatrix *matrix = pickup_ != nullptr ? pickup_->GetMatrix() : nullptr;
    if (matrix == nullptr) {
        return;
    }
    Vector3 where;
    // The offer comes after the reach test because that test fills where. With radius_ 10 and an
    // extra radius of 5 the hero may stand 10 + 5 + 2.5 = 17.5 away horizontally, the 2.5 coming
    // from PickupInReach. A refused offer leaves the pickup in play, to be offered again on a
    // later tick.
    if (PlacedPickupHeroInReach(ToVector3(matrix->pos), radius_ + extraRadius_, &where) &&
        PickupOfferContents(contents_, where)) {
        pickup_->Disable();
        inactive_ = true;
    }
}
