/*
 * Turns weapon hits into accumulated damage, and damage into a choice of stage clump. A ray or
 * blast is first tested against the current stage's proxies; a claimed hit goes through TakeHit to
 * ApplyDamage, which moves the stage, sends events and throws shrapnel. The active flag gates the
 * whole path, and Activate and Deactivate keep the visible clump in step with it. Named game
 * events drive the same methods from outside, while the per-tick event plays the shake that a hit
 * has requested. The ray and blast tests are free functions that take any shootable target and its
 * proxies.
 */
#include "bustable.h"

#include <cstring>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "commandmatrix.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "batextur.h"
#include "colllasthit.h"
#include "randomscaled.h"
#include "weaponreadings.h"
#include "fastmath.h"
#include "fysxshrapnel.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "gameutilities.h"
#include "lightbox.h"
#include "proxyclump.h"
#include "renderextensions.h"
#include "bulletmessage.h"
#include "fysxqueries.h"
#include "plcore/bastream.h"
#include "switchable.h"
#include "systemcommands.h"

namespace {

// Yields null when memory runs out, since the nothrow form of new does not throw.
CCommandHandler *CreateBustable(const CCommandPacket &packet) { return new (std::nothrow) Bustable(packet); }

// As a file-scope object it is constructed during static initialization, so no call is needed to
// tie the name to the creator.
const CEntityClassRegistration registration("Bustable", CreateBustable);

// The data of the hit, stage and destroyed events: a point and a direction.
struct BustableEventRecord {
    Vector3 point;
    Vector3 direction;
};

// Writes out only on success, so a caller's default survives an entry that holds no integer. Any
// non-zero value becomes 1, for example -5 gives 1.
bool Flag(const CCommandEntry &e, std::uint8_t *out) {
    std::int32_t v = 0;
    if (!e.GetInt32(&v)) {
        return false;
    }
    *out = v != 0 ? 1 : 0;
    return true;
}

} // namespace

Bustable::Bustable(const CCommandPacket &packet) {
    stages_.SetOwner(this);
    stages_.Load(packet);
    SubscribeCommon();
    // A stage with blended atomics draws with the transparent objects; only
    // the first stage is announced.
    RzClumpModel *clump = stages_.GetCurrentClump();
    if (clump && ClumpHasBlendAtomic(clump)) {
        std::uint32_t id = 0;
        SendGameEvent(GameEventIdFromName(&id, "AddClumpToTransList"), clump);
    }
}

// The copied damage does not last: Reset at the end sets it to 0 and goes back to stage 0. The
// active flag does last, and decides whether the copy is shown.
Bustable::Bustable(const RzAffineMatrix *matrix, const Bustable &from) {
    attachedObject_ = from.attachedObject_;
    active_ = from.active_;
    damageable_ = from.damageable_;
    destroyAtMaximum_ = from.destroyAtMaximum_;
    shrapnelOn_ = from.shrapnelOn_;
    hitThisFrame_ = from.hitThisFrame_;
    damage_ = from.damage_;
    hitChanceUndamaged_ = from.hitChanceUndamaged_;
    hitChanceAtMaximum_ = from.hitChanceAtMaximum_;
    maximumDamage_ = from.maximumDamage_;
    wobbleAmplitude_ = from.wobbleAmplitude_;
    lastWobbleAngle_ = from.lastWobbleAngle_;
    stageEvent_ = from.stageEvent_;
    destroyedEvent_ = from.destroyedEvent_;
    // Left to choice: a copy is as picky about weapons as its template.
    heavyWeaponsOnly_ = from.heavyWeaponsOnly_;
    spawnedCopy_ = true;
    stages_.SetOwner(this);
    stages_.LoadCopies(from.stages_);
    SubscribeCommon();
    SetMatrix(matrix);
    // The copy needs a burst object of its own, because each Bustable deletes the one it holds and
    // a shared one would be deleted twice.
    if (from.shrapnel_) {
        shrapnel_ = new (std::nothrow) FysxShrapnel();
    }
    // Must follow the creation of the shrapnel, because Reset is what gives the burst its texture
    // here.
    Reset();
    // Only spawned copies fill in this id. In an object made from a packet it stays 0, which
    // OnGameEvent never matches, so such an object does not delete itself.
    GameEventIdFromName(&cleanUpLevel_, "CleanUpLevel");
    SubscribeGameEvent(this, &cleanUpLevel_);
}

void Bustable::SubscribeCommon() {
    GameEventIdFromName(&runTick_, "RunTick");
    SubscribeGameEvent(this, &runTick_);
}

// Drops the subscriptions for the events this object listens to. The hit, stage and destroyed
// events are missing because they are only sent, never subscribed.
Bustable::~Bustable() {
    UnsubscribeGameEvent(this, &cleanUpLevel_);
    UnsubscribeGameEvent(this, &deactivateEvent_);
    UnsubscribeGameEvent(this, &storeEvent_);
    UnsubscribeGameEvent(this, &spawnEvent_);
    UnsubscribeGameEvent(this, &activateEvent_);
    UnsubscribeGameEvent(this, &destroyEvent_);
    UnsubscribeGameEvent(this, &runTick_);
    delete shrapnel_;
    stages_.Free();
}

void Bustable::ApplyCommands(const CCommandPacket &packet) {
    // Without a current clump there is nothing to place or hide, so the system section is skipped,
    // but the settings below are still applied.
    if (RzClumpModel *clump = stages_.GetCurrentClump()) {
        for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
            const CCommandEntry &e = r.GetEntry();
            RzAffineMatrix m;
            std::uint8_t hidden = 0;
            if (e.GetCommand() == SYSTEM_MATRIX && ReadCommandMatrix(e, &m)) {
                std::memset(&m.flags, 0, sizeof m.flags);
                SetMatrix(&m);
            } else if (e.GetCommand() == SYSTEM_HIDDEN && Flag(e, &hidden)) {
                if (hidden) {
                    DisableClumpRender(clump);
                } else {
                    LightBoxAttachClump(clump, stages_.LightRecord());
                }
            }
        }
    }
    // Plain settings that need only a store. Commands with side effects, such as activation or
    // subscribing, go through the switch instead.
    static const CommandField<Bustable> fields[] = {
        FlagField(BUSTABLE_DAMAGEABLE, &Bustable::damageable_),
        FlagField(BUSTABLE_DESTROY_AT_MAXIMUM, &Bustable::destroyAtMaximum_),
        FloatField(BUSTABLE_MAXIMUM_DAMAGE, &Bustable::maximumDamage_),
        FloatField(BUSTABLE_HIT_CHANCE_UNDAMAGED, &Bustable::hitChanceUndamaged_),
        FloatField(BUSTABLE_HIT_CHANCE_AT_MAXIMUM, &Bustable::hitChanceAtMaximum_),
        FloatField(BUSTABLE_WOBBLE_AMPLITUDE, &Bustable::wobbleAmplitude_),
        FlagField(BUSTABLE_HEAVY_WEAPONS_ONLY, &Bustable::heavyWeaponsOnly_),
    };
    // Entries take effect in packet order. Activate looks at the destroy flag and the maximum as
    // they stand at that moment, so settings that come after the activating entry do not influence
    // it.
    for (CCommandPacketReader r(packet, "Bustable"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, fields, this)) {
            continue;
        }
        std::uint8_t on = 0;
        float f = 0.0f;
        switch (e.GetCommand()) {
        case BUSTABLE_ACTIVE:
            if (Flag(e, &on)) {
                if (on) {
                    Activate();
                } else {
                    Deactivate();
                }
            }
            break;
        case BUSTABLE_ACTIVATE_EVENT: ResubscribeGameEventByName(this, &activateEvent_, e.GetString()); break;
        case BUSTABLE_DEACTIVATE_EVENT: ResubscribeGameEventByName(this, &deactivateEvent_, e.GetString()); break;
        // A new store event replaces the old one: the old subscription goes.
        case BUSTABLE_STORE_EVENT: ResubscribeGameEventByName(this, &storeEvent_, e.GetString()); break;
        case BUSTABLE_SPAWN_EVENT: ResubscribeGameEventByName(this, &spawnEvent_, e.GetString()); break;
        case BUSTABLE_DESTROY_EVENT: ResubscribeGameEventByName(this, &destroyEvent_, e.GetString()); break;
        case BUSTABLE_SHRAPNEL:
            if (Flag(e, &on)) {
                SetShrapnel(on != 0);
            }
            break;
        // This and the next two events are only sent, so their ids are looked up without
        // subscribing.
        case BUSTABLE_HIT_EVENT: GameEventIdFromName(&hitEvent_, e.GetString()); break;
        case BUSTABLE_STAGE_EVENT: GameEventIdFromName(&stageEvent_, e.GetString()); break;
        case BUSTABLE_DESTROYED_EVENT: GameEventIdFromName(&destroyedEvent_, e.GetString()); break;
        case BUSTABLE_SHRAPNEL_TRIANGLES:
        case BUSTABLE_SHRAPNEL_TETRAHEDRA: {
            std::int32_t n = 0;
            // Without a burst object the value is dropped, so the entry that turns shrapnel on has
            // to come before its settings. The count is clamped to 0 to 16: -3 becomes 0 and 40
            // becomes 16.
            if (shrapnel_ && e.GetInt32(&n)) {
                const std::uint32_t count = n < 0 ? 0u : (n > 16 ? 16u : static_cast<std::uint32_t>(n));
                if (e.GetCommand() == BUSTABLE_SHRAPNEL_TRIANGLES) {
                    shrapnel_->SetTriangleCount(count);
                } else {
                    shrapnel_->SetTetraCount(count);
                }
            }
            break;
        }
        case BUSTABLE_SHRAPNEL_SIZE:
            if (shrapnel_ && e.GetFloat(&f)) {
                shrapnel_->SetFragmentSize(f);
            }
            break;
        case BUSTABLE_SHRAPNEL_SIZE_VARIATION:
            if (shrapnel_ && e.GetFloat(&f)) {
                shrapnel_->SetSizeVariation(f);
            }
            break;
        case BUSTABLE_SHRAPNEL_SPEED_SCALE:
            if (shrapnel_ && e.GetFloat(&f)) {
                shrapnel_->SetSpeedScale(f);
            }
            break;
        case BUSTABLE_SHRAPNEL_SPREAD:
            if (shrapnel_ && e.GetFloat(&f)) {
                shrapnel_->SetSpread(f);
            }
            break;
        default: break;  // the unused flags among them
        }
    }
}

void Bustable::OnGameEvent(const std::uint32_t *eventId, void *data) {
    // Ids that were never set are 0, so an event id of 0 would otherwise match one of them in the
    // chain below.
    if (!eventId || *eventId == 0) {
        return;
    }
    const std::uint32_t id = *eventId;
    if (id == runTick_) {
        if (active_) {
            Wobble();
        }
    } else if (id == cleanUpLevel_) {
        // No member may be touched after this; the else-if chain ends the call without doing so.
        delete this;
    } else if (id == deactivateEvent_) {
        if (active_) {
            Deactivate();
        }
    } else if (id == storeEvent_) {
        if (active_) {
            // The pointer is borrowed and not deleted here. Null data detaches the earlier object.
            attachedObject_ = static_cast<CSwitchable *>(data);
        }
    } else if (id == spawnEvent_) {
        if (active_ && data) {
            // The pointer is not kept: the new copy subscribes itself and ends through its own
            // clean-up event. The source must be active, so the copy starts with the active flag
            // set.
            new (std::nothrow) Bustable(static_cast<const RzAffineMatrix *>(data), *this);
        }
    } else if (id == destroyEvent_) {
        RzClumpModel *clump = stages_.GetCurrentClump();
        if (active_ && clump) {
            const RzV3d *p = GetObjectWorldPosition(clump);
            const Vector3 up = {0.0f, 1.0f, 0.0f};
            // Adding the whole maximum reaches it from any damage so far: 30 of 100 becomes 130
            // and is clamped to 100. An object that is not damageable keeps its damage.
            ApplyDamage(p ? ToVector3(*p) : position_, up, up, maximumDamage_);
        }
    } else if (id == activateEvent_) {
        if (!active_) {
            Activate();
        }
    }
}

// Type 11 is refused by a heavy-weapons-only object and type 12 is accepted. Past that check
// velocity is read without a null test, so the caller must supply one.
ShotHit Bustable::TakeHit(const ShotHit &hit, const Vector3 *, const Vector3 *velocity, int weaponType,
                          const BulletShooter *) {
    // Heavy weapons are the types above 11.
    if (!active_ || (heavyWeaponsOnly_ && weaponType <= 11)) {
        return hit;
    }
    // ApplyDamage uses only the length of this vector, to set the strength of the shrapnel burst.
    const Vector3 impulse = *velocity * ReadWeaponImpulse(weaponType);
    const float amount = ReadWeaponObjectHitFalloff(weaponType, -1.0f);
    ApplyDamage(hit.point, impulse, hit.normal, amount);
    // Sent after the damage, so a listener finds the new stage or the deactivated object. It also
    // goes out when the object is not damageable.
    if (hitEvent_ != 0) {
        BustableEventRecord record = {hit.point, hit.normal};
        SendGameEventAt(&hitEvent_, &record, ToRzV3d(record.point));
    }
    return hit;
}

ShotHit Bustable::AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest) {
    if (!active_) {
        return nearest;
    }
    // The braces fill BreakableHitChance by position, so their order must follow the struct's
    // fields.
    return BreakableAnswerRay(this, stages_.GetCurrentProxies(), ray, nearest,
                              {damage_, maximumDamage_, hitChanceUndamaged_, hitChanceAtMaximum_});
}

int Bustable::TestBulletMessage(BulletMessage *message) {
    if (!message || !active_) {
        return 0;
    }
    return BreakableTestBlast(this, stages_.GetCurrentProxies(), message);
}

ShotHit BreakableAnswerRay(ShootableTarget *owner, ProxyClump *proxies, const BulletMessage &ray,
                           const ShotHit &nearest, const BreakableHitChance &chance) {
    if (!proxies || proxies->proxyCount <= 0) {
        return nearest;
    }
    // The chance to be hit grows with the damage taken. With a maximum of 0
    // the fraction is undefined and the comparison below fails.
    const float percent = chance.undamaged + (chance.damage / chance.maximum) * (chance.atMaximum - chance.undamaged);
    if (!(RandomScaled(100.0f) < percent)) {
        return nearest;
    }
    Vector3 start = ray.start;
    Vector3 end = ray.end;
    FysxLineQuery query;
    query.Init(&start, &end, 12, 0);
    query.fraction = nearest.fraction;  // only a nearer hit counts
    if (!proxies->TestLine(&query)) {
        return nearest;
    }
    ShotHit hit = CollShotHitOfQuery(&query, nearest);
    hit.target = owner;
    return hit;
}

int BreakableTestBlast(ShootableTarget *owner, ProxyClump *proxies, BulletMessage *message) {
    if (!message || !message->sphere || !proxies || proxies->proxyCount <= 0) {
        return 0;
    }
    // Probes and the blast type 16 are answered without effect.
    if (!message->live || message->weaponType == 16) {
        return 1;
    }
    Vector3 from = message->start;
    Vector3 centre = proxies->bounds.centre;
    FysxLineQuery query;
    query.Init(&from, &centre, 4, 0);
    if (FysxQueryLine(&query)) {
        return 0;  // the world shields the object from the blast
    }
    TakeBlast(owner, message->start, centre, message->weaponType);
    return 1;
}

// For events without a surface normal of their own; the direction sent is straight up. An id of 0
// means no event was named, and nothing is sent.
void Bustable::SendPointEvent(const std::uint32_t *eventId, const Vector3 &point) {
    if (*eventId != 0) {
        BustableEventRecord record = {point, {0.0f, 1.0f, 0.0f}};
        SendGameEventAt(eventId, &record, ToRzV3d(point));
    }
}

void Bustable::ApplyDamage(const Vector3 &point, const Vector3 &impulse, const Vector3 &normal, float amount) {
    if (damageable_ && damage_ < maximumDamage_) {
        damage_ += amount;
        if (damage_ > maximumDamage_) {
            damage_ = maximumDamage_;
        }
        const unsigned count = stages_.GetCount();
        const float fraction = maximumDamage_ > 0.0f ? damage_ / maximumDamage_ : 1.0f;
        // Truncation splits the damage range into equal steps. With 3 stages and a maximum of 100,
        // damage 40 gives 1.2 and so stage 1, while 100 gives 3, one past the last stage.
        const unsigned s = static_cast<unsigned>(fraction * static_cast<float>(count));
        if (s != stages_.GetCurrentIndex()) {
            if (damage_ >= maximumDamage_ && destroyAtMaximum_) {
                // Deactivating before the event is sent means that a destroy or spawn event raised
                // in response finds the object inactive and is ignored.
                Deactivate();
                SendPointEvent(&destroyedEvent_, point);
            }
            // At the maximum s equals count. An object to be destroyed then keeps its hidden
            // stage; otherwise the index is held at the last one, 2 when there are 3 stages.
            if (s < count || !destroyAtMaximum_) {
                stages_.Select(count ? (s < count - 1 ? s : count - 1) : 0, false);
                // Has to follow Select, because the texture is taken from the clump that is now
                // current.
                if (shrapnelOn_) {
                    RetextureShrapnel();
                }
                SendPointEvent(&stageEvent_, point);
            }
        }
        if (attachedObject_ && damage_ >= maximumDamage_ * 0.6666667f) {
            // Switched off once; the object is then let go.
            attachedObject_->SwitchOff();
            attachedObject_ = nullptr;
        }
    }
    // Every hit below the maximum throws shrapnel, the final one none.
    if (shrapnel_ && shrapnelOn_ && damage_ < maximumDamage_) {
        RzAffineMatrix at;
        // Builds an unrotated, unscaled matrix at the point of the hit.
        std::memset(&at, 0, sizeof at);
        at.right.x = at.up.y = at.at.z = 1.0f;
        at.pos = ToRzV3d(point);
        shrapnel_->PlaceAt(&at);
        shrapnel_->Explode(normal, impulse.Length() * 0.001f);
    }
    // Set even when no damage was added, so an object that cannot be damaged still shakes.
    hitThisFrame_ = 1;
}

void Bustable::RetextureShrapnel() {
    if (!shrapnel_) {
        return;
    }
    RzNamedTexture *texture = GetClumpFirstTexture(stages_.GetCurrentClump());
    // The extra reference is for the shrapnel, so that the texture does not depend on the clump
    // alone to stay alive.
    if (texture) {
        ++texture->refCount;
    }
    shrapnel_->SetTexture(texture);
}

void Bustable::SetShrapnel(bool on) {
    if ((shrapnelOn_ != 0) == on) {
        return;
    }
    shrapnelOn_ = on ? 1 : 0;
    if (on) {
        // The allocation can fail and leave null while the flag says on, which is why the users of
        // the burst test the pointer too.
        shrapnel_ = new (std::nothrow) FysxShrapnel();
        RetextureShrapnel();
    } else {
        delete shrapnel_;
        shrapnel_ = nullptr;
    }
}

void Bustable::Activate() {
    // An object that is destroyed at a maximum of 0 or less has no damage range to live through,
    // so it is not activated and the flag stays as it was.
    if (destroyAtMaximum_ && maximumDamage_ <= 0.0f) {
        return;
    }
    active_ = 1;
    stages_.ShowCurrent();
}

void Bustable::Deactivate() {
    active_ = 0;
    stages_.HideCurrent();
}

// Calls Activate or Deactivate for their effect on the clump, since selecting a stage does not by
// itself settle whether it should be visible.
void Bustable::Reset() {
    damage_ = 0.0f;
    stages_.Select(0, true);
    if (shrapnelOn_) {
        RetextureShrapnel();
    }
    if (active_) {
        Activate();
    } else {
        Deactivate();
    }
}

void Bustable::SetMatrix(const RzAffineMatrix *matrix) {
    // Kept as the fallback point for the destroy event when the clump yields no world position.
    position_ = ToVector3(matrix->pos);
    stages_.PlaceCurrent(matrix);
}

void Bustable::Wobble() {
    if (!hitThisFrame_) {
        return;
    }
    // Cleared before the checks below, so a hit is used up even when no turn is possible.
    hitThisFrame_ = 0;
    RzClumpModel *clump = stages_.GetCurrentClump();
    if (!(wobbleAmplitude_ > 0.0f) || !clump || !RzClumpModelFrame(clump)) {
        return;
    }
    const float a = RandomRange(-wobbleAmplitude_, wobbleAmplitude_);
    RzFrame *frame = RzClumpModelFrame(clump);
    const Vector3 up = {0.0f, 1.0f, 0.0f};
    // Only the difference from the last angle is applied, so turns replace one another instead of
    // adding up. Going from 0.4 to -0.6 turns by -1.0 times the scale factor.
    MatrixRotateAboutAxis(RzFrameModellingMatrix(frame), (a - lastWobbleAngle_) * 0.016666668f, &up);
    lastWobbleAngle_ = a;
    // The matrix was edited in place, so both it and its frame must be marked for the change to be
    // picked up.
    RzAffineMatrixMarkChanged(RzFrameModellingMatrix(frame));
    RzFrameMarkDirty(frame);
}
