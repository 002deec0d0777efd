/*
 * Runs one gun: its model, rounds, trigger state, accuracy and firing sound. Update clears the
 * flags and counts the timers down, PullTrigger then marks the trigger, CanFire judges those
 * marks, Fire launches the bullets and RegisterShot charges the cooldown and accuracy. Flags last
 * only until the next Update, so that order matters, and Fire itself does not look at the
 * cooldown. A gun may have no definition or no model, which is why the getters test for both.
 */
#include "cweapon.h"

#include <cmath>
#include <new>

#include "appshell.h"
#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "bulletmanager.h"
#include "colllasthit.h"
#include "crc32table.h"
#include "crcname.h"
#include "frameloop.h"
#include "fysxpickup.h"
#include "fysxsimplex.h"
#include "lightbox.h"
#include "surfacelist.h"
#include "gameoptions.h"
#include "fwmath.h"
#include "gamerandom.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "gamesound.h"
#include "systemcommands.h"
#include "pickuprules.h"
#include "simplexmodel.h"
#include "weapondef.h"

namespace {

// Seconds a spent case tumbles before its body parks.
const float kShellLifetime = 10.0f;
// Body flag of a spent case in flight.
const std::uint32_t SIMPLEX_EJECTED_SHELL = 0x02;

// A turn by the angle about the z axis, leaving the at row alone; an angle
// of 0 gives the identity bit for bit.
void SetRotationZ(RzAffineMatrix *m, float angle) {
    RzAffineMatrixSetIdentity(m);
    if (angle == 0.0f) {
        return;
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m->right = RzV3d{c, s, 0.0f};
    m->up = RzV3d{-s, c, 0.0f};
    RzAffineMatrixMarkChanged(m);
}

// Leaves the up row alone; a positive angle swings the at row towards +x.
void SetRotationY(RzAffineMatrix *m, float angle) {
    RzAffineMatrixSetIdentity(m);
    if (angle == 0.0f) {
        return;
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m->right = RzV3d{c, 0.0f, -s};
    m->at = RzV3d{s, 0.0f, c};
    RzAffineMatrixMarkChanged(m);
}

// Leaves the right row alone; a positive angle tips the at row towards -y.
void SetRotationX(RzAffineMatrix *m, float angle) {
    RzAffineMatrixSetIdentity(m);
    if (angle == 0.0f) {
        return;
    }
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    m->up = RzV3d{0.0f, c, s};
    m->at = RzV3d{0.0f, -s, c};
    RzAffineMatrixMarkChanged(m);
}

// R × (Y × X × Z), the left factor applied first.
void PelletMatrix(RzAffineMatrix *out, const RzAffineMatrix *rotation, float yAngle, float xAngle, float zAngle) {
    RzAffineMatrix y, x, z, yx, yxz;
    SetRotationY(&y, yAngle);
    SetRotationX(&x, xAngle);
    SetRotationZ(&z, zAngle);
    MatrixMultiplyInto(&yx, &y, &x);
    MatrixMultiplyInto(&yxz, &yx, &z);
    MatrixMultiplyInto(out, rotation, &yxz);
}

// The barrel is blocked when something lies in the four units behind the
// muzzle.
bool BarrelBlocked(const RzAffineMatrix *m) {
    const Vector3 muzzle = ToVector3(m->pos);
    // Starting behind the muzzle lets the line cross a surface the barrel has already pushed
    // through; a test forward from the muzzle would begin beyond it.
    const Vector3 back = muzzle - ToVector3(m->at) * 4.0f;
    return CollLineBlocked(&back, &muzzle, SURFACE_NO_SHOOT) != 0;
}

// Returns null when no frame carries the name. Callers use that to fall back to paired frames or
// to do without.
RzFrame *FindFrame(RzClumpModel *model, const char *name) {
    RzFrame *frame = nullptr;
    const std::int32_t crc = static_cast<std::int32_t>(CCrc32Table::Instance().HashString(name, 0));
    return ClumpFindFrameByCrcName(model, crc, &frame) ? frame : nullptr;
}

} // namespace

// Types 12 and 13 get a definition but no rounds, model or frames here. Any other type must have a
// definition, since its clip size is read untested. The model is a copy, so each gun can be placed
// and destroyed by itself.
CWeapon::CWeapon(std::int32_t weaponType, float tracerWidth) {
    weaponType_ = weaponType;
    definition_ = WeaponGetDef(weaponType);
    dryFireSound_ = SoundGetId("Dry Fire");
    if (weaponType != 12 && weaponType != 13) {
        rounds_ = definition_->clipSize;
        if (definition_->model) {
            model_ = RzClumpModelCopy(definition_->model);
        }
        if (model_) {
            LightBoxAttachClump(model_, &lightRecord_);
            if (MainWorld) {
                RzBspWorldInsertClump(MainWorld, model_);
            }
        }
        FindFrames();
    }
    SetUpBase(tracerWidth);
}

// Leaves definition_ null, so values drawn from it fall back to zero and Fire returns a cooldown
// of 0.
CWeapon::CWeapon(float tracerWidth) { SetUpBase(tracerWidth); }

// Shared by both constructors. It does not touch rounds_, which the first constructor has already
// filled by this point.
void CWeapon::SetUpBase(float tracerWidth) {
    flags_ = 0;
    burstTimer_ = 0.0f;
    burstTime_ = 0.0f;
    cooldown_ = 0.0f;
    shotsInBurst_ = 0;
    hidden_ = 0;
    jammed_ = 0;
    lastShotFrame_ = 0;
    accuracy_ = 1.0f;
    secondAccuracy_ = 1.0f;
    tracerWidth_ = tracerWidth;
    GameEventIdFromName(&runTickId_, "RunTick");
    SubscribeGameEvent(this, &runTickId_);
}

// The named frames, by the CRC-32 of their names over the model's
// ".crc32name" data; a missing fire point or shell port is only noted.
void CWeapon::FindFrames() {
    if (!model_) {
        return;
    }
    handhold_ = FindFrame(model_, "handhold");
    handle_ = FindFrame(model_, "handle");
    fire_ = FindFrame(model_, "fire");
    // The numbered pair is looked up only when the single frame is missing, so a gun uses either
    // one fire point or the pair. The shell port follows the same scheme.
    if (!fire_) {
        fire1_ = FindFrame(model_, "fire1");
        fire2_ = FindFrame(model_, "fire2");
    }
    shellOut_ = FindFrame(model_, "shellout");
    if (!shellOut_) {
        shellOut1_ = FindFrame(model_, "shellout1");
        shellOut2_ = FindFrame(model_, "shellout2");
    }
}

CWeapon::~CWeapon() {
    // The model is null after a successful Drop, which keeps this from destroying one that now
    // belongs to a pickup.
    if (model_) {
        DestroyClumpInWorld(model_);
        model_ = nullptr;
    }
    // A looping sound has to be told to stop, as this object holds the handle and no later tick
    // will reach it.
    if (soundHandle_ != -1 && definition_ && definition_->fireSoundLoops) {
        SetSoundLooping(soundHandle_, 0);
    }
    UnsubscribeGameEvent(this, &runTickId_);
}

void CWeapon::OnMessage(const CMessage *) {}

// The handle also acts as a latch, because Fire starts a sound only while it is -1. A one-shot
// sound is forgotten on the next tick so that a later shot can be heard. A looping one is kept,
// and moved along with the muzzle, until the trigger is released or the gun is blocked.
void CWeapon::OnGameEvent(const std::uint32_t *, void *) {
    if (!SoundIsEnabled() || soundHandle_ == -1) {
        return;
    }
    if (definition_ && definition_->fireSoundLoops) {
        if (IsTriggerHeld() && !IsBlocked()) {
            RzAffineMatrix *m = GetRandomFireMatrix();
            if (m) {
                SetSoundPosition(soundHandle_, &m->pos);
            }
            return;
        }
        SetSoundLooping(soundHandle_, 0);
    }
    soundHandle_ = -1;
}

// Returns the seconds to wait before the next shot. An empty gun clicks, clears *fired and returns
// 0.1. A blocked barrel returns 0 and leaves *fired as it was, so the caller must set it
// beforehand.
float CWeapon::Fire(const RzAffineMatrix *muzzle, const BulletShooter *shooter, std::int32_t *fired, std::int32_t heavy,
                    std::int32_t source) {
    const bool stationary = IsStationary() != 0;
    if (!stationary) {
        // Emptiness is read from the flag set by the last Update, not from rounds_, so a change to
        // the rounds shows here only after another Update.
        if (flags_ & WEAPON_FLAG_EMPTY) {
            if (soundHandle_ == -1 && definition_) {
                RzAffineMatrix *m = GetRandomFireMatrix();
                soundHandle_ = PlaySoundByIdRanged(dryFireSound_, m ? &m->pos : nullptr,
                                                   definition_->soundMinDistance, definition_->soundMaxDistance,
                                                   1.0f, 0);
            }
            *fired = 0;
            cooldown_ = 0.1f;
            return 0.1f;
        }
        if (BarrelBlocked(muzzle)) {
            return 0.0f;
        }
    } else {
        // Mounted guns never run dry; their tracer colour stays the first.
        rounds_ = FramesSinceLevelLoad + 100;
    }
    lastShotFrame_ = FramesSinceLevelLoad;
    // Raising the interval to at least 1 keeps the remainder below from dividing by zero. Tracers
    // go by frame number, not by shots: interval 3 marks shots fired on frames 0, 3, 6 and so on.
    const std::int32_t interval = weaponTuning.TracerInterval >= 1 ? weaponTuning.TracerInterval : 1;
    const float speed = WeaponGetSpeed(weaponType_);
    Bullet *b = FireBullet(muzzle, shooter, speed, weaponType_, FramesSinceLevelLoad % interval == 0 ? 1 : 0,
                           hidden_ ? 0 : 1, tracerWidth_, rounds_, heavy);
    if (b) {
        b->source = source;
    }
    FirePellets(muzzle, shooter, speed, heavy, source);
    EjectShell(source);
    if (!stationary) {
        if (soundHandle_ == -1 && definition_) {
            RzAffineMatrix *m = GetRandomFireMatrix();
            soundHandle_ = PlaySoundByIdRanged(definition_->fireSound, m ? &m->pos : nullptr,
                                               definition_->soundMinDistance, definition_->soundMaxDistance, 1.0f,
                                               definition_->fireSoundLoops);
        }
        // The round is taken off after the bullet and pellets have been given the old count. The
        // unlimited option spares only the hero's rounds.
        if (!(GameOptions.unlimitedAmmunition && IsHeroShooter(shooter))) {
            --rounds_;
        }
    }
    *fired = 1;
    // The base of a mounted gun has no definition: its holder times it.
    return definition_ ? WeaponDef::GetCooldown(definition_) : 0.0f;
}

// Fire has already launched the first bullet, so the loop starts at 1 and a count of 8 adds seven.
// These pellets are not marked as tracers, and each draws its own heavy flag at random instead of
// taking the caller's.
void CWeapon::FirePellets(const RzAffineMatrix *muzzle, const BulletShooter *shooter, float speed, std::int32_t,
                          std::int32_t source) {
    const std::int32_t n = WeaponGetPellets(weaponType_);
    if (n <= 1) {
        return;
    }
    const float step = 6.2831855f / static_cast<float>(n);
    RzAffineMatrix rotation = *muzzle;
    // With the position zeroed the matrix product only turns the pellet; the muzzle position is
    // put back after it.
    rotation.pos = RzV3d{0.0f, 0.0f, 0.0f};
    for (std::int32_t i = 1; i < n; ++i) {
        const float theta = step * static_cast<float>(i);
        const float a = WeaponGetRandomPelletAngle(weaponType_);
        const float b = WeaponGetRandomPelletAngle(weaponType_);
        const float c = WeaponGetRandomPelletAngle(weaponType_);
        RzAffineMatrix pellet;
        // Theta spreads the pellets around the aim: cosine weights the sideways turn, sine the
        // tilt and roll. With 8 pellets, number 2 sits at 90 degrees and is tilted and rolled with
        // almost no sideways turn.
        PelletMatrix(&pellet, &rotation, a * std::cos(theta), b * std::sin(theta), c * std::sin(theta));
        pellet.pos = muzzle->pos;
        Bullet *bullet = FireBullet(&pellet, shooter, speed, weaponType_, 0, 0, tracerWidth_, rounds_, RandWrapper() & 1);
        if (bullet) {
            bullet->source = source;
        }
    }
}

// A spent case flies from the shell port of the hero's visible gun: the
// definition's shells are used as a ring, each thrown along the port's
// at-vector at the shell speed (spread around it) with a random spin, and
// left to tumble for ten seconds.
void CWeapon::EjectShell(std::int32_t source) {
    WeaponDef *d = definition_;
    if (!d || !d->shells || d->shellCount <= 0 || !model_ || source != BULLET_SOURCE_HERO || hidden_ ||
        IsHeroInSniperScope()) {
        return;
    }
    const float r1 = RandomRange(-d->shellSpin, d->shellSpin);
    const float r2 = RandomRange(-d->shellSpin, d->shellSpin);
    // Taking off half the spread centres the draw on the nominal speed: with a spread of 0.2, a
    // draw of 0 gives 0.9 times the speed and a draw of 0.2 gives 1.1 times.
    const float speed = d->shellSpeed * (1.0f + RandomScaled(d->shellSpeedSpread) - 0.5f * d->shellSpeedSpread);
    RzAffineMatrix *port = GetShellOutMatrix();
    if (!port) {
        return;
    }
    // The ring index lives in the definition, not in the gun. It is brought into range before use,
    // and with 4 shells the fifth shot takes the first case again, even if that one is still
    // tumbling.
    if (d->nextShell < 0 || d->nextShell >= d->shellCount) {
        d->nextShell = 0;
    }
    SimplexModel *shell = &d->shells[d->nextShell];
    d->nextShell = (d->nextShell + 1) % d->shellCount;
    shell->PlaceAt(port);
    if (FysxSimplex *body = shell->body) {
        const Vector3 velocity = ToVector3(port->at) * speed;
        body->SetVelocity(&velocity);
        const Vector3 spin{r2, r1, 0.0f};
        body->SetSpin(&spin);
        body->lifetime = kShellLifetime;
        body->flags |= SIMPLEX_EJECTED_SHELL;
    }
    shell->Activate();
}

// Must run before the trigger is marked for a step, since it wipes the flags and sets only the
// empty and burst bits again.
void CWeapon::Update(float step) {
    flags_ = 0;
    if (IsEmpty()) {
        flags_ |= WEAPON_FLAG_EMPTY;
    }
    if (cooldown_ > 0.0f) {
        cooldown_ -= step;
    }
    if (burstTimer_ > 0.0f) {
        burstTimer_ -= step;
        burstTime_ += step;
    }
    // While the burst timer runs, accuracy does not recover and the shot count is kept.
    if (burstTimer_ > 0.0f) {
        flags_ |= WEAPON_FLAG_BURST;
        return;
    }
    // Closes a share of the remaining gap: 0.6 with a step of 0.1 becomes 0.64. The clamp catches
    // a step above 1, which would overshoot. Accuracy below recovers in the same way.
    secondAccuracy_ += (1.0f - secondAccuracy_) * step;
    if (secondAccuracy_ > 1.0f) {
        secondAccuracy_ = 1.0f;
    }
    accuracy_ += (1.0f - accuracy_) * step;
    if (accuracy_ > 1.0f) {
        accuracy_ = 1.0f;
    }
    burstTime_ = 0.0f;
    shotsInBurst_ = 0;
}

void CWeapon::PullTrigger(std::int32_t newPress, std::int32_t forced) {
    if (forced) {
        flags_ |= WEAPON_FLAG_FORCED;
    }
    flags_ |= WEAPON_FLAG_TRIGGER;
    if (newPress) {
        flags_ |= WEAPON_FLAG_NEW_PRESS;
    }
}

// A held trigger is not enough: the caller must have reported a new press since the last Update. A
// forced shot gets past an empty clip, but not past a block or a running cooldown.
bool CWeapon::CanFire() {
    if (!(flags_ & WEAPON_FLAG_NEW_PRESS) || IsBlocked() || cooldown_ > 0.0f) {
        return false;
    }
    if (flags_ & WEAPON_FLAG_FORCED) {
        return true;
    }
    return (flags_ & WEAPON_FLAG_EMPTY) == 0;
}

// Both accuracies lose the same amount but have different floors. From 0.9 with a loss of 0.3 and
// a minimum of 0.7, the first stops at 0.7 and the second falls to 0.6. Each shot restarts the
// burst timer, so shots closer together than burstTime leave no time to recover.
void CWeapon::RegisterShot(float cooldown, float burstTime) {
    const float loss = GetAccuracyLoss();
    accuracy_ -= loss;
    if (accuracy_ < GetMinAccuracy()) {
        accuracy_ = GetMinAccuracy();
    }
    secondAccuracy_ -= loss;
    if (secondAccuracy_ < 0.0f) {
        secondAccuracy_ = 0.0f;
    }
    burstTimer_ = burstTime;
    cooldown_ = cooldown;
    ++shotsInBurst_;
}

std::int32_t CWeapon::GetShotCount() { return shotsInBurst_; }
void CWeapon::SetJammed() { jammed_ = 1; }
std::int32_t CWeapon::ClearJammed() {
    jammed_ = 0;
    return 1;
}
// Returns the bits passed in, not the resulting flags.
std::uint32_t CWeapon::AddFlags(std::uint32_t bits) {
    flags_ |= bits;
    return bits;
}
std::uint32_t CWeapon::GetFlags() { return flags_; }
// Bit 8 rules out a held or pressed trigger. The pressed test below also wants bit 0x10, so a
// plain hold does not pass it.
bool CWeapon::IsTriggerHeld() { return (flags_ & 9) == 1; }
bool CWeapon::IsTriggerPressed() { return (flags_ & 0x19) == 0x11; }
bool CWeapon::IsBlocked() { return (flags_ & WEAPON_FLAG_BLOCKED) != 0; }
bool CWeapon::IsInBurst() { return (flags_ & WEAPON_FLAG_BURST) != 0; }
bool CWeapon::IsEmptyIdle() { return (flags_ & 0xC) == 8; }
bool CWeapon::IsClipFull() { return rounds_ == GetClipSize(); }
std::int32_t CWeapon::GetShotCount2() { return GetShotCount(); }
std::int32_t CWeapon::GetWeaponType() { return weaponType_; }
bool CWeapon::IsSilenced() { return weaponType_ == 1 || weaponType_ == 8; }
std::int32_t CWeapon::IsStationary() { return 0; }
void CWeapon::SetAccuracy(float value) { accuracy_ = value; }
float CWeapon::GetAccuracy() { return accuracy_; }
float CWeapon::GetAccuracyLoss() { return definition_ ? definition_->accuracyLoss : 0.0f; }
float CWeapon::GetMinAccuracy() { return definition_ ? definition_->minAccuracy : 0.0f; }
float CWeapon::GetRecoil() { return definition_ ? definition_->recoil : 0.0f; }
std::int32_t CWeapon::GetRumbleStrength() { return definition_ ? definition_->rumbleStrength : 0; }
std::int32_t CWeapon::GetSpareValue() { return definition_ ? definition_->spareValue : 0; }
std::int32_t CWeapon::GetCrosshairIndex() { return definition_ ? definition_->crosshairIndex : 0; }
void CWeapon::PlayReload(const Vector3 *position) {
    if (definition_ && definition_->reload) {
        definition_->reload(position);
    }
}
float CWeapon::GetShakeAmplitude() { return definition_ ? definition_->shake.amplitude : 0.0f; }
const CameraShakeRecord *CWeapon::GetCameraShake() { return definition_ ? &definition_->shake : nullptr; }
// A jam counts as empty even with rounds left, so it leads Fire to the dry click after the next
// Update.
bool CWeapon::IsEmpty() { return jammed_ != 0 || rounds_ == 0; }
std::int32_t CWeapon::GetRounds() { return rounds_; }
void CWeapon::SetRounds(std::int32_t rounds) { rounds_ = rounds; }

// Returns the rounds that were missing, even when the pool could not supply them all. With a clip
// of 30 and 10 left, a pool of 50 fills the gun and drops to 30; a pool of 15 leaves 25 in the gun
// and 0 in the pool. Both return 20. A null pool fills the clip for free.
std::int32_t CWeapon::Reload(std::int32_t *pool) {
    const std::int32_t clip = GetClipSize();
    const std::int32_t missing = clip - rounds_;
    if (!pool) {
        rounds_ = clip;
    } else if (missing < *pool) {
        rounds_ = clip;
        *pool -= missing;
    } else {
        rounds_ += *pool;
        *pool = 0;
    }
    return missing;
}

std::int32_t CWeapon::GetClipSize() { return definition_ ? definition_->clipSize : 0; }
void CWeapon::EmptyClip() { rounds_ = 0; }

// The gun falls as a pickup of its own type, tossed up with a random push
// and spin; the pickup owns the model from then on. A model without simplex
// strings cannot tumble and stays with its holder.
bool CWeapon::Drop() {
    if (model_ == nullptr || CountSimplexStrings(model_) <= 0) {
        return false;
    }
    // Hide takes the model out of the world, so it is put back before it becomes a pickup.
    if (RzClumpModelOwningWorld(model_) == nullptr) {
        Show();
    }
    // Each failure from here on returns false with model_ still set, so the holder keeps a working
    // gun.
    FysxPickup *pickup = new (std::nothrow) FysxPickup(model_);
    if (pickup == nullptr) {
        return false;
    }
    FysxSimplex *body = pickup->Body();
    if (body == nullptr) {
        // The pickup would delete the model with it: take it back.
        pickup->ReleaseClump();
        delete pickup;
        return false;
    }
    pickup->SetContents(PICKUP_WEAPON, weaponType_);
    body->contactSoundKind = 3;
    if (RzAffineMatrix *current = pickup->GetMatrix()) {
        RzAffineMatrix raised = *current;
        raised.pos.y += 2.5f;
        pickup->PlaceAt(&raised);
    }
    Vector3 spread;
    body->SetVelocity(RandomSpreadVector(&spread, 10.0f));
    body->SetSpin(RandomSpreadVector(&spread, 31.415928f));
    body->SetState(2);
    pickup->SetState(2);
    // Clearing the pointer completes the handover: the destructor, Hide and SetMatrix then leave
    // the pickup's model alone.
    model_ = nullptr;
    return true;
}

void CWeapon::SetVisible(bool visible) {
    if (model_) {
        SetClumpVisible(model_, visible);
    }
}

bool CWeapon::IsHidden() { return hidden_ != 0; }

// Puts the firing state back to rest, so a gun shown again has full accuracy and no cooldown.
// Rounds and a jam are kept, and the model is only withdrawn from the world, not destroyed.
void CWeapon::Hide() {
    hidden_ = 1;
    flags_ = 0;
    burstTimer_ = 0.0f;
    burstTime_ = 0.0f;
    cooldown_ = 0.0f;
    shotsInBurst_ = 0;
    accuracy_ = 1.0f;
    secondAccuracy_ = 1.0f;
    if (model_) {
        RzBspWorld *world = RzClumpModelOwningWorld(model_);
        if (world) {
            RzBspWorldWithdrawClump(world, model_);
        }
    }
}

void CWeapon::Show() {
    if (!model_) {
        return;
    }
    hidden_ = 0;
    // The ownership test prevents a second insertion when the model is already in a world.
    if (!RzClumpModelOwningWorld(model_) && MainWorld) {
        RzBspWorldInsertClump(MainWorld, model_);
    }
}

void CWeapon::SetMatrix(const RzAffineMatrix *matrix) {
    if (!matrix || !model_) {
        return;
    }
    RzFrame *frame = RzClumpModelFrame(model_);
    if (!frame) {
        return;
    }
    RzAffineMatrix *m = RzFrameModellingMatrix(frame);
    m->right = matrix->right;
    m->up = matrix->up;
    m->at = matrix->at;
    m->pos = matrix->pos;
    // Both marks are needed after writing the vectors directly: one for the matrix itself, the
    // other so that the frame's world matrix, which the fire and shell points depend on, is worked
    // out again.
    RzAffineMatrixMarkChanged(m);
    RzFrameMarkDirty(frame);
}

RzV3d *CWeapon::GetPosition() { return model_ ? GetObjectLocalPosition(model_) : nullptr; }

namespace {
RzAffineMatrix *WorldMatrixOf(RzFrame *frame) { return frame ? RzFrameWorldMatrix(frame) : nullptr; }
} // namespace

// Points into the frame's own world matrix rather than to a copy, so it is good only as long as
// the model exists.
RzV3d *CWeapon::GetHandholdPosition() { return handhold_ ? &RzFrameWorldMatrix(handhold_)->pos : nullptr; }
RzV3d *CWeapon::GetHandlePosition() { return handle_ ? &RzFrameWorldMatrix(handle_)->pos : nullptr; }

// Without a single fire frame this settles on the first of the pair, giving the same muzzle on
// each call, unlike the random choice below. The result is null when that frame is missing too.
RzAffineMatrix *CWeapon::GetFireMatrix() {
    if (fire_) {
        return WorldMatrixOf(fire_);
    }
    return WorldMatrixOf(fire1_);
}

// One random bit picks a barrel on each call, so two calls for the same shot may name different
// ones. Callers must allow for null.
RzAffineMatrix *CWeapon::GetRandomFireMatrix() {
    if (fire_) {
        return WorldMatrixOf(fire_);
    }
    return WorldMatrixOf((RandWrapper() & 8) ? fire1_ : fire2_);
}

RzAffineMatrix *CWeapon::GetShellOutMatrix() {
    if (shellOut_) {
        return WorldMatrixOf(shellOut_);
    }
    return WorldMatrixOf((RandWrapper() & 8) ? shellOut1_ : shellOut2_);
}
