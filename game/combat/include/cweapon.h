// CWeapon: one gun in someone's hands (the hero's slots, each enemy, and the
// base of stationary weapons). It owns a copy of its definition's model,
// keeps the clip and the firing state, and turns a shot into bullets, shells,
// sounds and ammunition use. Its holder drives it every frame: Update, then
// PullTrigger, CanFire, Fire with the muzzle matrix, RegisterShot with the
// cooldown Fire returned.
#ifndef CWEAPON_H
#define CWEAPON_H

#include <cstdint>

#include "eventhandler.h"
#include "gameeventlistener.h"
#include "renderextensions.h"
#include "vector3.h"

class BulletShooter;

class WeaponDef;
struct RzAffineMatrix;
struct RzClumpModel;
struct RzFrame;
struct CameraShakeRecord;

// Bits of the per-frame state flags.
enum : std::uint32_t {
    WEAPON_FLAG_TRIGGER = 0x1,
    WEAPON_FLAG_BURST = 0x4,
    WEAPON_FLAG_EMPTY = 0x8,
    WEAPON_FLAG_NEW_PRESS = 0x10,
    WEAPON_FLAG_BLOCKED = 0x20,
    WEAPON_FLAG_FORCED = 0x40,
};

class CWeapon : public CEventHandler, public CGameEventListener {
public:
    // A hand-held weapon of the type (0 to 20; others read a zero
    // definition) with a full clip, its own copy of the definition's model put
    // into the main world, and that model's named frames. Its holder deletes
    // it.
    CWeapon(std::int32_t weaponType, float tracerWidth);
    // The base of a stationary weapon: type 0, no definition, no model.
    explicit CWeapon(float tracerWidth);
    ~CWeapon() override;

    // Does nothing.
    void OnMessage(const CMessage *message) override;
    // "RunTick": the fire sound's upkeep.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // One shot: bullets (pellets too), shells, the fire sound and one round;
    // the empty weapon clicks (cooldown 0.1), a blocked barrel fires nothing
    // (0). *fired is 1 for a shot, 0 for a dry fire. Returns the cooldown.
    virtual float Fire(const RzAffineMatrix *muzzle, const BulletShooter *shooter, std::int32_t *fired, std::int32_t heavy,
                       std::int32_t source);
    virtual void Update(float step);
    virtual void PullTrigger(std::int32_t newPress, std::int32_t forced);
    virtual bool CanFire();
    virtual void RegisterShot(float cooldown, float burstTime);
    virtual std::int32_t GetShotCount();
    virtual void SetJammed();
    virtual std::int32_t ClearJammed();
    virtual std::uint32_t AddFlags(std::uint32_t bits);
    virtual std::uint32_t GetFlags();
    virtual bool IsTriggerHeld();
    virtual bool IsTriggerPressed();
    virtual bool IsBlocked();
    virtual bool IsInBurst();
    virtual bool IsEmptyIdle();
    virtual bool IsClipFull();
    virtual std::int32_t GetShotCount2();
    virtual std::int32_t GetWeaponType();
    virtual bool IsSilenced();
    virtual std::int32_t IsStationary();
    virtual void SetAccuracy(float value);
    virtual float GetAccuracy();
    virtual float GetAccuracyLoss();
    virtual float GetMinAccuracy();
    virtual float GetRecoil();
    virtual std::int32_t GetRumbleStrength();
    virtual std::int32_t GetSpareValue();
    virtual std::int32_t GetCrosshairIndex();
    virtual void PlayReload(const Vector3 *position);
    virtual float GetShakeAmplitude();
    virtual const CameraShakeRecord *GetCameraShake();
    virtual bool IsEmpty();
    virtual std::int32_t GetRounds();
    virtual void SetRounds(std::int32_t rounds);
    // Fills the clip from the pool (null: from nothing, a full clip); returns
    // the rounds that were missing.
    virtual std::int32_t Reload(std::int32_t *pool);
    virtual std::int32_t GetClipSize();
    virtual void EmptyClip();
    // Leaves the gun as a tumbling weapon pickup that owns the model from
    // then on (the model becomes null); false (nothing changes) when the model
    // has no simplex strings or no pickup can be made.
    virtual bool Drop();
    virtual void SetVisible(bool visible);
    virtual bool IsHidden();
    virtual void Hide();
    virtual void Show();
    // Places the model frame; null does nothing.
    virtual void SetMatrix(const RzAffineMatrix *matrix);
    virtual RzV3d *GetPosition();
    virtual RzV3d *GetHandholdPosition();
    virtual RzV3d *GetHandlePosition();
    virtual RzAffineMatrix *GetFireMatrix();
    virtual RzAffineMatrix *GetRandomFireMatrix();
    virtual RzAffineMatrix *GetShellOutMatrix();

    float GetSecondAccuracy() const { return secondAccuracy_; }
    float GetCooldownLeft() const { return cooldown_; }
    RzClumpModel *GetModel() const { return model_; }
    WeaponDef *GetDefinition() const { return definition_; }

protected:
    void SetUpBase(float tracerWidth);
    void FindFrames();
    void EjectShell(std::int32_t source);
    void FirePellets(const RzAffineMatrix *muzzle, const BulletShooter *shooter, float speed, std::int32_t heavy,
                     std::int32_t source);

    std::int32_t weaponType_ = 0;
    std::uint32_t flags_ = 0;
    std::int32_t hidden_ = 0;
    float cooldown_ = 0.0f;
    std::int32_t shotsInBurst_ = 0;
    float accuracy_ = 1.0f;
    float secondAccuracy_ = 1.0f;
    float burstTimer_ = 0.0f;
    float burstTime_ = 0.0f;
    std::int32_t jammed_ = 0;
    RzClumpModel *model_ = nullptr;
    CharacterLightRecord lightRecord_{1.0f, nullptr};
    std::int32_t lastShotFrame_ = 0;
    std::int32_t soundHandle_ = -1;
    std::int32_t dryFireSound_ = -1;
    float tracerWidth_ = 0.01f;
    std::int32_t rounds_ = 0;
    WeaponDef *definition_ = nullptr;
    RzFrame *handhold_ = nullptr;
    RzFrame *handle_ = nullptr;
    RzFrame *fire_ = nullptr;
    RzFrame *fire1_ = nullptr;
    RzFrame *fire2_ = nullptr;
    RzFrame *shellOut_ = nullptr;
    RzFrame *shellOut1_ = nullptr;
    RzFrame *shellOut2_ = nullptr;
    std::uint32_t runTickId_ = 0;
};

#endif
