/*
 * Stands a pickup in the level, shows and hides it by command or game event, and offers its
 * contents to the hero when he comes near. Show and Hide look after the clump's place in the
 * world, hidden_ and the "RunTick" subscription together. While subscribed, Tick runs the respawn
 * wait, the lifetime, the collection test and the pulse, in that order. The pulse is a chain of
 * fades: Pulse starts one, and OnPulseFaded asks for the opposite one when it ends.
 */
#include "pickupstatic.h"

#include <new>

#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "collgeometry.h"
#include "commandmatrix.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fades.h"
#include "gameevents.h"
#include "heroface.h"
#include "lightbox.h"
#include "pickupoffer.h"
#include "plcore/bamatrix.h"
#include "systemcommands.h"

namespace {

// The pulse's fade: 0.8 s between transparent and opaque white.
constexpr float kPulseSeconds = 0.8f;
constexpr RzRGBA kPulseClear = {255, 255, 255, 0};
constexpr RzRGBA kPulseOpaque = {255, 255, 255, 255};
// Values of pulseWanted_ and pulseCurrent_: the fade asked for and the one last started. Pulse
// acts when the two differ.
constexpr std::int32_t kPulseOut = 0;
constexpr std::int32_t kPulseIn = 1;
constexpr std::int32_t kPulseOff = 2;

CCommandHandler *CreatePickupStatic(const CCommandPacket &packet) { return new (std::nothrow) PickupStatic(packet); }

const CEntityClassRegistration registration("PickupStatic", CreatePickupStatic);

} // namespace

PickupStatic::PickupStatic(const CCommandPacket &packet)
    : clump_(nullptr), inWorld_(false), showEventId_(0), hideEventId_(0), runTickId_(0), lifetime_(0.0f),
      timer_(0.0f), respawnDelay_(0.0f), respawnTimer_(0.0f), radius_(kPickupMinRadius), extraRadius_(0.0f),
      hidden_(false), up_{0.0f, 0.0f, 0.0f}, position_{0.0f, 0.0f, 0.0f}, pulseEnabled_(false),
      pulseWanted_(kPulseOff),
      pulseCurrent_(kPulseOff), initialColour_(kPulseOpaque), light_{1.0f, nullptr} {
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    if (clump_ != nullptr) {
        inWorld_ = RzClumpModelOwningWorld(clump_) != nullptr;
        BoundingSphere sphere;
        if (ClumpBoundingSphere(clump_, &sphere) && sphere.radius > kPickupMinRadius) {
            radius_ = sphere.radius;
        }
        LightBoxAttachClump(clump_, &light_);
        initialColour_ = FadeGetColour(clump_);
    }
    // The id is looked up here but not subscribed. Ticks begin with the first Show(true), so until
    // then there is no collecting, lifetime or pulse.
    GameEventIdFromName(&runTickId_, "RunTick");
}

PickupStatic::~PickupStatic() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &showEventId_);
    UnsubscribeGameEvent(this, &hideEventId_);
    if (clump_ != nullptr) {
        // A running fade holds this object as its callback argument, so it is cancelled before the
        // object goes.
        if (pulseWanted_ != kPulseOff) {
            FadeCancel(clump_);
        }
        DestroyClump(clump_);
        clump_ = nullptr;
    }
}

// Tick passes false on a respawn, because the Hide(false) after collection kept "RunTick"
// subscribed. inWorld_ keeps a clump that is already in the world from being inserted twice.
void PickupStatic::Show(bool subscribe) {
    respawnTimer_ = 0.0f;
    timer_ = 0.0f;
    if (!inWorld_ && clump_ != nullptr && MainWorld != nullptr) {
        RzBspWorldInsertClump(MainWorld, clump_);
        inWorld_ = true;
    }
    if (subscribe) {
        SubscribeGameEvent(this, &runTickId_);
    }
    hidden_ = false;
}

// With unsubscribe true the ticks stop, so a respawn delay no longer counts and it takes a show
// command or show event to bring the pickup back.
void PickupStatic::Hide(bool unsubscribe) {
    respawnTimer_ = 0.0f;
    timer_ = 0.0f;
    if (inWorld_ && clump_ != nullptr) {
        if (RzBspWorld *world = RzClumpModelOwningWorld(clump_)) {
            RzBspWorldWithdrawClump(world, clump_);
        }
        inWorld_ = false;
    }
    if (unsubscribe) {
        UnsubscribeGameEvent(this, &runTickId_);
    }
    hidden_ = true;
}

void PickupStatic::ApplyCommands(const CCommandPacket &packet) {
    if (clump_ != nullptr) {
        ApplySystemCommandsToClump(clump_, packet);
    }
    static const CommandField<PickupStatic> kFields[] = {
        FloatField(PICKUP_STATIC_EXTRA_RADIUS, &PickupStatic::extraRadius_),
    };
    for (CCommandPacketReader r(packet, "PickupStatic"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, kFields, this)) {
            continue;
        }
        std::int32_t i = 0;
        float f = 0.0f;
        const char *text = e.GetString();
        switch (e.GetCommand()) {
        case PICKUP_STATIC_SHOWN:
            if (e.GetInt32(&i)) {
                if (i != 0) {
                    Show(true);
                } else {
                    Hide(true);
                }
            }
            break;
        case PICKUP_STATIC_SHOW_EVENT:
        case PICKUP_STATIC_HIDE_EVENT:
            if (text != nullptr) {
                ResubscribeGameEventByName(
                    this, e.GetCommand() == PICKUP_STATIC_SHOW_EVENT ? &showEventId_ : &hideEventId_, text);
            }
            break;
        case PICKUP_STATIC_PULSE:
            if (e.GetInt32(&i)) {
                pulseEnabled_ = i != 0;
                if (pulseEnabled_) {
                    pulseWanted_ = kPulseIn;
                } else {
                    StopPulse();
                }
            }
            break;
        case PICKUP_STATIC_LIFETIME:
            if (e.GetFloat(&f)) {
                lifetime_ = f;
                timer_ = 0.0f;
            }
            break;
        case PICKUP_STATIC_RESPAWN_DELAY:
            if (e.GetFloat(&f)) {
                respawnDelay_ = f;
                respawnTimer_ = 0.0f;
            }
            break;
        default:
            ApplyPickupContentsCommand(&contents_, static_cast<std::int32_t>(e.GetCommand() - PICKUP_STATIC_KIND),
                                       e);
            break;
        }
    }
    // Read after the pickup's own section, since that section may set contents_.kind in this same
    // packet and the kind decides about the renormalising.
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        RzAffineMatrix matrix;
        if (e.GetCommand() != SYSTEM_MATRIX || !ReadCommandMatrix(e, &matrix)) {
            continue;
        }
        if (contents_.kind == PICKUP_HEALTH && clump_ != nullptr) {
            RzAffineMatrix *modelling = RzFrameModellingMatrix(RzClumpModelFrame(clump_));
            RzAffineMatrixRenormalise(modelling, modelling);
        }
        up_ = ToVector3(matrix.up);
        position_ = ToVector3(matrix.pos);
    }
}

void PickupStatic::OnGameEvent(const std::uint32_t *eventId, void *) {
    const std::uint32_t id = *eventId;
    if (id == 0) {
        return;
    }
    if (id == runTickId_) {
        Tick();
    } else if (id == showEventId_) {
        if (hidden_) {
            Show(true);
        }
    } else if (id == hideEventId_) {
        if (!hidden_) {
            Hide(true);
        }
    }
}

void PickupStatic::Tick() {
    // Runs first, so a pickup that reappears can be collected in the same tick. With a delay of 5
    // it returns on the tick that brings respawnTimer_ to 5 or more.
    if (respawnDelay_ > 0.0f && hidden_) {
        respawnTimer_ += FrameTime;
        if (respawnTimer_ >= respawnDelay_) {
            Show(false);  // still subscribed
        }
    }
    if (hidden_) {
        return;
    }
    if (lifetime_ > 0.0f) {
        timer_ += FrameTime;
        if (timer_ >= lifetime_) {
            Hide(true);
            return;
        }
    }
    TryCollect();
    if (!hidden_) {
        Pulse();
    }
}

void PickupStatic::TryCollect() {
    Vector3 reference = position_;
    if (contents_.kind == PICKUP_HEALTH) {
        // Measures the reach of a health kit from a point moved along up_: position (0, 50, 0)
        // with up (0, 0, 1) gives (0, 50, 1).
        reference = reference + up_;
    }
    Vector3 where;
    if (!PlacedPickupHeroInReach(reference, radius_ + extraRadius_, &where)) {
        return;
    }
    if (contents_.kind == PICKUP_HEALTH) {
        // A wall kit is taken from its front, or from close by.
        const Vector3 d = where - reference;
        Vector3 head;
        // Within about 3 units horizontally the side does not matter: an offset of 3 gives 9 and
        // skips the test, while 4 gives 16 and needs target point 1 on the side up_ points to.
        // Without a target point the kit is not taken.
        if (d.x * d.x + d.z * d.z >= 9.000001f) {
            if (HeroGetTargetPoint(1, &head) == 0 || (head - position_).Dot(up_) <= 0.0f) {
                return;
            }
        }
    }
    if (PickupOfferContents(contents_, where)) {
        // With a delay of 0 the subscription ends as well; otherwise the ticks keep coming, which
        // the respawn timer needs.
        Hide(respawnDelay_ == 0.0f);
    }
}

// Asks for the opposite fade, which the next Pulse starts. After a fade in, wanted goes from 1 to
// 0 while current is still 1, so the two differ and the fade out begins. Off stays off, which ends
// the chain.
void PickupStatic::OnPulseFaded(void *pickup) {
    PickupStatic *self = static_cast<PickupStatic *>(pickup);
    if (self->pulseWanted_ != kPulseOff) {
        self->pulseWanted_ = self->pulseWanted_ == kPulseIn ? kPulseOut : kPulseIn;
    }
}

void PickupStatic::Pulse() {
    if (!pulseEnabled_ || pulseWanted_ == pulseCurrent_) {
        return;
    }
    if (pulseWanted_ == kPulseOff) {
        StopPulse();
        return;
    }
    if (clump_ != nullptr) {
        const bool in = pulseWanted_ == kPulseIn;
        FadeStart(clump_, in ? &kPulseClear : &kPulseOpaque, in ? &kPulseOpaque : &kPulseClear, kPulseSeconds,
                  OnPulseFaded, this, 0, nullptr);
    }
    pulseCurrent_ = pulseWanted_;
}

// Cancelling can leave the clump half transparent, so the colour read in the constructor is put
// back. With pulseCurrent_ off no fade is running and the colour is left alone.
void PickupStatic::StopPulse() {
    if (pulseCurrent_ != kPulseOff && clump_ != nullptr) {
        FadeCancel(clump_);
        FadeSetColour(clump_, &initialColour_);
    }
    pulseWanted_ = kPulseOff;
    pulseCurrent_ = kPulseOff;
}
