// "hero": the player character. One at a time: created from the level's
// "hero" packet around its skinned model, it publishes itself (TheHero), its
// position (PublishHeroPosition) and the node ids of its 30 bones (HeroBoneIds),
// loads its animation table into a 249-slot controller and stands in the
// relaxed idle at its start. Its follow camera's set-up goes out as
// "SET_SIMPLECAMERA" every tick. Tests may also create a hero without a
// model through the default constructor and place it.
#ifndef HERO_H
#define HERO_H

#include <cstdint>

#include "animcontroller.h"
#include "camerashakerecord.h"
#include "commandhandler.h"
#include "eventhandler.h"
#include "groundsample.h"
#include "gameeventlistener.h"
#include "herocontrols.h"
#include "herocrosshair.h"
#include "heroskeleton.h"
#include "messageref.h"
#include "plcore/bamatrix.h"
#include "renderextensions.h"
#include "shootabletarget.h"
#include "shothit.h"
#include "simplecamerasetup.h"
#include "vector3.h"

class CCommandEntry;
class CharacterShadow;
class CWeapon;
class CStationaryWeapon;
class CylindricalCover;
struct CoverPillar;
struct CoverProbeParams;
class ProxyClump;
struct RzAffineMatrix;
struct RzClumpModel;
struct RzFrame;
struct RzNamedTexture;

enum : int {
    HERO_BONE_COUNT = 30,
    HERO_BONE_GUN_RIGHT = 14,  // "M60"
    HERO_BONE_GUN_LEFT = 15,   // "M60_2"
    HERO_BONE_HEAD = 16,       // "joint_Head"
    HERO_FRAMEWORK_MESSAGE_COUNT = 12,
    HERO_MESSAGE_COUNT = 56,
    HERO_WEAPON_SLOTS = 11,
    HERO_GRENADE_KINDS = 4,
};

// The hero's state ids.
enum HeroStateId : std::int32_t {
    HERO_STATE_START = 0,
    HERO_STATE_CHAT = 1,
    HERO_STATE_IDLE = 2,
    HERO_STATE_FALLING = 3,
    HERO_STATE_LANDED = 4,
    HERO_STATE_NORMAL = 5,
    HERO_STATE_CROUCHING = 6,
    HERO_STATE_DIVING = 7,
    HERO_STATE_DIVE_ROLL = 8,
    HERO_STATE_START_STAND_COVER = 9,
    HERO_STATE_WALL_COVER = 10,
    HERO_STATE_STAND_COVER2 = 11,  // never entered; its handler does nothing
    HERO_STATE_START_CROUCH_COVER = 12,
    HERO_STATE_CROUCH_COVER = 13,
    HERO_STATE_CROUCH_POP_OUT = 14,
    HERO_STATE_STATIONARY_WEAPON = 15,
    HERO_STATE_DYING = 16,
    HERO_STATE_WALL_CORNER = 17,
    HERO_STATE_CROUCH_CORNER = 18,
    HERO_STATE_PILLAR_STAND = 19,
    HERO_STATE_PILLAR_CROUCH = 20,
    HERO_STATE_BOMB = 21,
    HERO_STATE_BUTTON = 22,
    HERO_STATE_COUNT = 23,
};

// The framework messages the hero registers, in the order of its references.
enum HeroFrameworkMessage {
    HERO_MSG_PAD_RAW_DATA,
    HERO_MSG_VIBRATION_ON,
    HERO_MSG_VIBRATION_OFF,
    HERO_MSG_VIBRATION_ENABLE,
    HERO_MSG_VIBRATION_DISABLE,
    HERO_MSG_VIBRATION_PAUSE,
    HERO_MSG_VIBRATION_UNPAUSE,
    HERO_MSG_HEALTH_PAC_ACQUIRED,  // the one the hero answers
    HERO_MSG_CROSSHAIR_DATA,
    HERO_MSG_SNIPER_SCOPE_ON,
    HERO_MSG_SNIPER_SCOPE_OFF,
    HERO_MSG_SEARCH_CYLINDRICAL_COVER,
};

// Commands of the packet's "hero" section.
enum HeroCommand : std::uint32_t {
    HERO_CMD_FRAMING_A0 = 1,  // framing value A, B, C for camera options 0, 1, 2: 1-9
    HERO_CMD_FRAMING_C2 = 9,
    HERO_CMD_PROXY_SCALE = 22,
    HERO_CMD_NO_DAMAGE = 37,
    HERO_CMD_SCOPE_LOOK_PITCH = 38,
    HERO_CMD_SCOPE_LOOK_YAW = 39,
    HERO_CMD_SNIPER_LOOK_PITCH = 40,
    HERO_CMD_SNIPER_LOOK_YAW = 41,
    HERO_CMD_SHAKE_A_ON = 46,  // the shake blocks: on, amplitude, rise, fall, duration, final word
    HERO_CMD_SHAKE_B_ON = 52,
    HERO_CMD_LOW_HEALTH_LEVEL = 58,
    HERO_CMD_STATIC_VALUE_1 = 59,
    HERO_CMD_STATIC_VALUE_3 = 61,
    HERO_CMD_STATIC_PERIOD_BASE = 62,
    HERO_CMD_STATIC_PERIOD_SPREAD = 63,
};

// A camera-shake block as the level sets it (commands 46-51 and 52-57).
// The camera reads the sent record by position: the level's "amplitude" is
// the shake's length in seconds, "rise" and "fall" (shares of it) the end
// of the fade-in and the start of the fade-out, "duration" the size of the
// displacement (HeroShakeRecord).
struct HeroCameraShake {
    std::uint8_t on;
    float elapsed;
    float amplitude;  // the shake's length, seconds
    float rise;       // amplitude × rise fraction: the fade-in ends
    float fall;       // amplitude − amplitude × fall fraction: the fade-out starts
    float duration;   // the displacement, world units
    std::uint32_t finalWord;
};

// The "SetCameraShake" record of a block.
CameraShakeRecord HeroShakeRecord(const HeroCameraShake &block);

// One weapon slot (the slot index is the weapon type): the weapon object,
// made by the level's loadout and kept until the hero goes, the rounds in
// reserve outside its clip, and whether the hero carries it.
struct HeroWeaponSlot {
    CWeapon *weapon;
    std::int32_t reserve;
    std::uint8_t present;
};

class hero : public CCommandHandler, public CEventHandler, public ShootableTarget, public CGameEventListener,
             public ShotAnswerer {
public:
    // A hero without a model, at the origin (tests).
    hero();
    // Built from the packet's attached model; Model() is null when the
    // packet has none (CreateHero then refuses the hero).
    explicit hero(const CCommandPacket &packet);
    // Undoes the construction; clears TheHero when it points here.
    ~hero() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    // "iMsgHealthPacAcquired" and, once, "iMsgAfterLevelLoad".
    void OnMessage(const CMessage *message) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    int GetTargetType() override { return 0; }
    // A shot's damage, with an arrow toward an origin off screen; the hit
    // stands as it came, whatever the damage does.
    ShotHit TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                    const BulletShooter *shooter) override;
    int TestBulletMessage(BulletMessage *) override { return 0; }
    // Explosion damage by the distance from the blast centre to the chest:
    // full at the centre's edge of zero, none at or beyond the radius.
    void TakeExplosion(const BulletMessage *message);
    // An enemy's gun-butt blow: a lift of the push (written back), then a
    // quarter of the health with the hit sound and pose, or only a push.
    void TakeMeleeHit(Vector3 *push, int damaging);
    // The message against the hero's proxies: 0 miss, 1 near or spared, 2 a
    // hit that counts. A ray narrows hit (null: nothing nearer yet).
    int HitOnProxies(const BulletMessage *message, ShotHit *hit);
    // Lines of fire: the hero's cylinder claims them. Bullets: its proxies
    // claim them, or one passing close is a near miss.
    ShotHit AnswerShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &nearest) override;
    // Whether a probe sphere reaches the proxies, or a blast step reaches
    // them in the clear.
    BlastReach AnswerBlast(BlastQuestion question, const BulletMessage &blast) override;
    // The bullet events: a blast step that reaches the hero in the clear
    // hurts it. False for any other id.
    bool OnBulletEvent(std::uint32_t id, void *data);
    // A foot's step event (the foot's frame): the surface's step sound and,
    // where the surface shows them, step particles.
    void OnFootStep(bool right, RzFrame *foot);
    // The screen static while health is low but not gone, one burst a
    // period; then the footstep sounds follow the listener.
    void LowHealthStatic();
    // The shadow takes the held weapon as its second model, the hero's own
    // kind (0) and follows the head of the skeleton drawn this frame.
    void FollowWithShadow();
    // The weapon kick: up by 4 degrees an update toward weapons.kickTarget, then
    // back by 2 degrees an update to 0 (not scaled by time).
    void UpdateKick();
    // The light on the hero from the ground's shadow flags (the surface
    // word's high half): 0x10 shadow level 2, 0x20 level 3, 0x40 level 4,
    // else 0, the first match in that order.
    void UpdateShadowLevel(std::uint32_t surface);

    // Stands at the matrix's position, turned to its facing about the
    // vertical axis, on the floor found under it (when one is found).
    void PlaceAtStart(const RzAffineMatrix *matrix);

    // Publishes the position and sends the camera framing (every tick,
    // running or paused).
    void Tick();
    // The per-frame update, run on "RunTick" once the pad answered: play
    // time, timers, the state's handler, regeneration and the health bar.
    void Update();
    // The state handlers by id; ids without a handler yet do nothing.
    void RunState();
    void HeroStart();
    void HeroIdle();
    void HeroFalling();
    void HeroLanded();
    void HeroNormal();
    void HeroCrouching();
    void HeroDiving();
    void HeroDivingRolling();
    void HeroChat();
    void HeroDying();
    void HeroPlacingBomb();
    void HeroPressingButton();
    // The state that follows `calling` when the hero neither dives, falls
    // nor takes cover: the action states keep themselves.
    std::int32_t ChooseNextState(std::int32_t calling);
    // Locomotion. The move stick as a direction code 0..8 (0 none, 1 forward,
    // clockwise by 45 degrees) with the snapped local vector (x toward the
    // hero's left, z forward; the stick's strength kept) and the stick's
    // angle; the dead zone depends on the state.
    std::int32_t ReadMoveStick(Vector3 *local, float *angle);
    // The movement steps: on the ground and in the falls, in a dive, in the
    // roll after it. Each returns the new drop below the feet (above 0: in
    // the air) and moves the model.
    float MoveStep();
    // The body box's regrowth, the push out of walls, the integration and
    // the ground under the feet, shared by the dive and the roll: the drop.
    // The look, the move and the stance of the falling and landing states;
    // a vertical push ends on the ground.
    // The body box's reach, drawn in by cover, eases back out to 2.
    void RegrowBodyBox();
    void AirMoveStep(bool turnBody, float damping);
    float DiveStep(Vector3 *feet);
    // The end of the walking and crouching states: the move on the ground,
    // the animation, the follow camera and the next state.
    void FinishGroundState(std::int32_t calling);
    // The walking and crouching states' drive: on while the row that rules
    // the motion has a motion class (the outgoing row while a cross-fade
    // runs); a fade that ends within this update hands the rest of the step
    // to the incoming row.
    void DriveByRow(const Vector3 &drive);
    // After the body turned this update from the yaw `before`: the stick's
    // world direction (moveWorld, unless the stick does nothing) taken at
    // the body's yaw part way through the update.
    void TurnDriveWithBody(float before);
    // The ground states on a throw's own row (played: its played fraction):
    // true while the throw holds the hero still (swinging, or just begun
    // and waiting for its row); moves a swing past its release point on to
    // the recovery.
    bool HoldStillForThrow(float played);
    // A throw may be dropped for another row unless it is swinging.
    bool ThrowMayStop() const;
    float DiveMove();
    float RollMove();
    // Velocity and drive over this update's time in sub-steps of at most
    // 0.016 s, with gravity, damping, the slope and sliding along walls;
    // the feet's new position.
    Vector3 Integrate(const Vector3 &start);
    // The ground's height relative to the feet at p, looking ahead by
    // offset along the facing; sample (may be null) gets the ground's
    // normal and surface word.
    float GroundOffset(const Vector3 &p, float facing, const Vector3 &offset, GroundSample *sample);
    // A gait change that keeps the walk cycle's phase where the two
    // animations share it; nothing while a cross-fade runs.
    // Sets animRate to rate (over an update longer than 1/60 s that starts a
    // cross-fade, to rate for its first 1/60 s and 1 for the rest).
    void SwitchAnim(int id, float rate);
    // Plays a row unless a cross-fade runs; sets animRate as SwitchAnim.
    void PlayAnim(int id, float rate);
    // SwitchAnim's choice of how the row starts (its phase, a dropped throw).
    void SwitchAnimRow(int id);
    // The look stick turns the camera (and, in some states, the body); this
    // tick's yaw change.
    float TurnWithLook();
    // The column of the gait tables the weapon in hand selects.
    std::int32_t WeaponStance();
    void SetDriveAccel(const Vector3 &accel) { driveAccel = accel; }
    // An acceleration that takes the drive's place for the first `time`
    // seconds of this update's movement step (a standing start's push).
    void SetDriveLead(const Vector3 &accel, float time) {
        driveLead = accel;
        driveLeadTime = time;
    }
    // The follow camera: orbits the point height above target at pitch and
    // yaw, distance in tens of units, with the side offset over the
    // shoulder (its clearance checked when sideCheck), pulled in where
    // geometry comes between; fills cameraRecord, sets the world render's
    // near clip and casts the aim ray.
    void FollowCamera(const Vector3 &target, float pitch, float yaw, float height, float distance, bool sideCheck);
    // The cover states' camera: the follow camera with the side offset the
    // cover code set (eased in), the side check always on and the wider
    // clearance of cover (herocamera.cpp).
    void CoverCamera(const Vector3 &target, float pitch, float yaw, float height, float distance);
    // The camera set the cover states use: set 2 while the options' cover
    // camera is on, else set 1.
    void CoverCameraSet(float *distance, float *height, float *pitchOffset) const;
    // The cover states' view from the model's position with that set.
    void CoverFraming();
    // Both cameras' work; cover: the cover camera's offset and clearance.
    void PlaceCamera(const Vector3 &target, float pitch, float yaw, float height, float distance, bool sideCheck,
                     bool cover);
    // The standard framing around a point (the model's position, or where
    // the hero died); the dive states leave out the pitch's height term and
    // add the dive's look yaw.
    void StandardCamera(const Vector3 &target);
    void DiveCamera();
    // The side offset of these look angles, taken at once (no easing).
    void SetLookOffset(float pitch, float yaw);
    // The aim ray from the camera through the look-at point: camera.lookPoint and
    // camera.aimTarget, easing toward a new distance as seen from the target.
    void UpdateAim(const Vector3 &target, float pitch, float yaw);
    // Sends "iMsgHeroTargeting" from start to end; end gets what the
    // receivers wrote back. The distance from start to end.
    float SendTargetingRay(const Vector3 &start, Vector3 *end);
    // A dive was asked for this tick, with no throw charging and no blow
    // under way.
    bool DiveButtonPressed() const;
    void UpdateDiveWindow();

    // Looks up the sound ids of the hero's waves in the level's banks, once
    // the level has loaded; a wave the banks lack keeps −1 and is logged
    // (while sound is off every id is −1 and nothing is logged).
    void LoadSounds();
    // Plays one of the hero's sounds at a point (nothing for −1).
    static void PlaySound(std::int32_t soundId, const Vector3 &at);

    // Switches to HeroDying (again when already dying: the level flow hears
    // "HeroIsDead" each time).
    void Die();
    // The damage of a fall of `fallen` units: none up to 20 or on a surface
    // that spares falls, all health from 100, a smooth rise between.
    float FallDamage(float fallen) const;

    // Pickups (heropickups.cpp). Each answers whether the pickup was taken
    // and shows its text on the HUD. Health: refused while dying or at full
    // health. Item charge: refused while the charge is full. Weapons 0-10
    // (count in clips, the first of a new weapon being its own clip) and
    // grenades 14-17 (count in grenades), up to what the type carries; any
    // other type, or a firearm before the loadout made the weapons, is
    // refused and logged.
    bool AddHealth(float fraction);
    bool AddItemCharge(float fraction);
    bool AddWeaponOrAmmo(int weaponType, int count);
    // Rumbles the second motor with the low byte of strength.
    void RequestVibration(std::int32_t a, std::int32_t b, std::int32_t strength, float duration);
    // Rumbles the first motor with the low byte of strength.
    void RequestVibrationMotor1(std::int32_t a, std::int32_t b, std::int32_t strength, float duration);

    // Books damage against health and the regeneration reserve (nothing
    // while damage is blocked or health is gone; the pad rumbles either
    // way) and lets the hero die when health runs out. Returns 1 when the
    // hero is dying.
    std::int32_t TakeDamage(float amount);

    // The controls: asks the pad through "iMsgPadRawData" and derives the
    // held and pressed buttons; 1 when a pad answered.
    std::uint8_t ReadPad(std::int32_t word0, std::int32_t word1);
    // Switches input groups off (HeroInputGroup bits), the others on.
    void SetDisabledInputGroups(std::int32_t groups) { controls.SetDisabledInputGroups(groups); }
    // This tick's look changes in radians.
    float LookPitch() const;
    float LookYawAccelerated();
    // Whether the action's button is held this tick.
    bool ActionHeld(HeroAction action) const { return (controls.padHeldCopy & HeroActionMask(action)) != 0; }

    // Test seam: places the hero at the position, facing unchanged, without
    // looking for a floor.
    void SetPosition(const Vector3 &position);

    const Vector3 &Position() const { return position_; }
    const Vector3 &TargetPoint(int index) const { return aimPoints_[index]; }
    // Where the hero's chest is: the chest bone's position (the first
    // target point of the other systems).
    Vector3 ChestPoint() const;
    const SimpleCameraSetup &CameraSetup() const { return cameraRecord; }
    SimpleCameraSetup &CameraSetup() { return cameraRecord; }
    RzClumpModel *Model() const { return clump; }
    AnimController *Animation() { return animController; }
    const HeroCameraShake &ShakeA() const { return shakeA; }
    // Sends the block as "SetCameraShake".
    void SendShake(const HeroCameraShake &block);
    const HeroCameraShake &ShakeB() const { return shakeB; }

    SimpleCameraSetup cameraRecord = {};
    std::int32_t inChat = 0;
    std::int32_t diveWindowOpen = 0;
    std::int32_t diveArmed = 0;
    float diveTime = 0.0f;
    float noDiveTime = 0.0f;
    std::int32_t bashState = 0;
    std::int32_t movementEnabled = 1;
    float aimSteadiness = 1.0f;
    std::int32_t boneIds[HERO_BONE_COUNT] = {};
    AnimController *animController = nullptr;

    // The hero's cover: where the search put him, which way the surface lies
    // and which end he leans to, the corner targets of a turn, and the latch
    // that keeps him from re-entering cover at once.
    struct HeroCoverState {
        Vector3 point = {0.0f, 0.0f, 0.0f};
        float heading = 0.0f;                // yaw whose forward points into the surface
        Vector3 normal = {0.0f, 0.0f, 0.0f}; // out of the surface
        std::int32_t side = 0;               // 0 none, 1 left, 2 right
        const CoverProbeParams *params = nullptr;
        float yawOffset = 0.0f;              // camera yaw relative to heading
        float settleTime = 0.0f;             // seconds before a peek may start
        std::int32_t latch = 0;
        std::uint8_t stickReleased = 0;
        Vector3 cornerTarget = {0.0f, 0.0f, 0.0f};
        float cornerTargetHeading = 0.0f;
        Vector3 cornerLeftPoint = {0.0f, 0.0f, 0.0f};
        float cornerLeftHeading = 0.0f;
        Vector3 cornerRightPoint = {0.0f, 0.0f, 0.0f};
        float cornerRightHeading = 0.0f;
        const CoverPillar *pillar = nullptr; // the pillar the pillar search found
    };

    HeroCoverState cover;
    // The cover states (game/player/cover): the entries (9, 12), the wall
    // (10, 17), the crouch (13, 14, 18), the chooser's cover part while the
    // cover button is held, and the routines they share.
    void HeroStartTakingStandCover();
    void HeroStartTakingCrouchCover();
    void HeroTakingCoverWall();
    void HeroTakingCoverWallCorner();
    void HeroTakingCoverCrouch();
    void HeroTakingCoverCrouchPopOut();
    void HeroTakingCoverCrouchCorner();
    // Pillar cover (cover/pillarstates.cpp): standing (19), crouching (20),
    // the chooser's answer in them, and the way in from the ground states
    // (true with the state in *next when a pillar answered the search).
    void HeroTakingCoverPillarStand();
    void HeroTakingCoverPillarCrouch();
    std::int32_t ChoosePillarCover(std::int32_t calling);
    bool EnterPillarCover(std::int32_t *next);
    void HeroTakingStandCover2() {}
    std::int32_t ChooseCover(std::int32_t calling);
    // Plays a row from t seconds or from a fraction of its length unless a
    // cross-fade runs; sets animRate.
    void PlayAnimAtTime(int id, float rate, float t);
    void PlayAnimAtFraction(int id, float rate, float f);
    // Whether a peek may show the weapon: no ammunition at all, or a clip
    // that is not spent.
    bool CanAimOut();
    // The move stick is deflected within 45 degrees of straight ahead.
    bool IsStickForward() const;
    // The hero stands at position facing heading (the model's frame too).
    void PlaceInCover(const Vector3 &position) { PlaceModel(position, heading); }
    // A cover state (9-14, 17-20, the unused 11 left out).
    bool InCoverState() const;
    // The update's cover steps: the latch's timers before the state, the
    // "CoverDeactivated" of the family left after it.
    void UpdateCoverTimers();
    void SendCoverExit();
    HeroControlState controls;  // pad record, buttons, input groups, look turns and scoped look scales
    std::int32_t enemyInSights = 0;  // an enemy lies on the aim ray: the look turns at half speed
    // The hero's weapons: the one in hand and its slot, the fire and switch
    // timers, the eleven slots, the grenades by kind, the reload's timer, the
    // grenade throw (HeroThrowState), the recoil's kick and return (phase 0
    // kick, 1 return, 2 stopped; radians), the aim sway and the weapon kick.
    struct HeroWeaponState {
        CWeapon *held = nullptr;
        std::int32_t slot = 0;
        float timer = 0.0f;  // what the last shot's Fire answered, counted down each update
        float switchTimer = 0.0f;
        std::int32_t switchSlot = 0;
        std::uint8_t switchCancel = 0;
        HeroWeaponSlot slots[HERO_WEAPON_SLOTS] = {};
        std::int32_t grenadeCount[HERO_GRENADE_KINDS] = {};
        std::int32_t grenadeType = 0;
        float reloadTimer = 0.0f;
        std::int32_t throwState = 0;
        float throwTimer = 0.0f;
        std::uint8_t throwCharging = 0;
        float throwPower = 0.0f;
        std::int32_t throwKind = 0;
        std::int32_t recoilPhase = 2;
        float recoilTime = 0.0f;
        float recoilKickPitch = 0.0f;
        float recoilKickYaw = 0.0f;
        float recoilOffsetPitch = 0.0f;
        float recoilOffsetYaw = 0.0f;
        float recoilRefPitch = 0.0f;
        float recoilRefYaw = 0.0f;
        float swayAxisAngle = 0.0f;
        float swayPhase = 0.0f;
        float kickAngle = 0.0f;
        float kickTarget = 0.0f;  // the angle the kick rises to; 0 once reached
    };
    HeroWeaponState weapons;
    std::uint32_t groundSurface = 0;  // type in the low 16 bits, flags in the high 16
    std::int32_t state = HERO_STATE_START;
    std::int32_t prevState = HERO_STATE_START;
    std::int32_t bombComplete = 0;
    std::int32_t buttonComplete = 0;
    float stateTime = 0.0f;
    float animRate = 0.0f;
    float health = 6.0f;
    float maxHealth = 6.0f;
    float regenPending = 0.0f;
    float regenDelay = 0.0f;
    std::int32_t noDamage = 0;
    // Sound id of the dive's grunt (−1: none).
    std::int32_t soundDivingGrunt = -1;
    std::int32_t footstepHandles[2] = {-1, -1};  // right foot, left foot
    RzAffineMatrix eyeMatrix = {};  // identity at start
    std::int32_t scopeOn = 0;
    float zoom[2] = {1.0f, 1.0f};
    float heading = 0.0f;
    // The hero's follow camera: its look angles, the framing values the level
    // sets, the distance (tens of units) as set and as eased, the side offset
    // over the shoulder, the aim ray's point and distance, the aim ray's tilt
    // off the view and the near plane the scoped view swaps with its own.
    struct HeroCameraState {
        float yaw = 0.0f;
        float pitch = 0.0f;
        float framing[9] = {0.7f, 0.9f, 0.5f, 0.1f, 0.9f, 1.0f, 0.7f, 0.9f, 1.0f};
        float distance = 5.8f;
        float baseViewAngle = 0.7853982f;
        float distanceSmoothed = 5.8f;
        float distanceRatio = 1.0f;
        Vector3 lookOffset = {0.0f, 0.0f, 0.0f};
        Vector3 lookOffsetSmoothed = {0.0f, 0.0f, 0.0f};
        float aimDistance = 0.0f;
        Vector3 lookPoint = {0.0f, 0.0f, 0.0f};
        Vector3 aimTarget = {0.0f, 0.0f, 0.0f};
        float tilt[2] = {0.0f, -0.045378562f};  // about the view line, about its right axis: 0 and −2.6 degrees
        float nearPlaneSwap = 3.0f;
    };

    HeroCameraState camera;
    std::int32_t enemyInSightsOnBody = 0;
    float frameTime = 0.0f;
    float frameSteps = 0.0f;
    // Locomotion: the stick, velocities (units per second) and the ground.
    Vector3 moveWorld = {0.0f, 0.0f, 0.0f};
    std::int32_t moveDir = 0;
    float moveStickAngle = 0.0f;
    Vector3 knockVelocity = {0.0f, 0.0f, 0.0f};
    Vector3 driftVelocity = {0.0f, 0.0f, 0.0f};
    Vector3 driveAccel = {0.0f, 0.0f, 0.0f};
    float driveLeadTime = 0.0f;
    Vector3 totalAccel = {0.0f, 0.0f, 0.0f};
    float groundDamping = 0.3f;  // share of speed lost per 1/60 s
    float airDamping = 0.0f;
    float dropHeight = 0.0f;
    GroundSample groundSample = {0, 0.0f, {0.0f, 1.0f, 0.0f}, 0};
    std::uint8_t lookRecentre = 0;
    float lookRecentreDelay = 0.0f;
    Vector3 diveVector = {0.0f, 0.0f, 1.0f};
    float startHeight = 0.0f;
    float bodyBoxAhead = 2.0f;
    float bodyBoxHeight = 7.0f;
    float itemCharge = 2.0f;
    RzClumpModel *clump = nullptr;
    std::uint32_t actionTriggerEventId = 0;
    CMessageRef msgRefs[HERO_FRAMEWORK_MESSAGE_COUNT];
    CharacterShadow *shadow = nullptr;
    ProxyClump *proxies = nullptr;
    CharacterLightRecord lightRecord = {1.0f, nullptr};
    std::uint32_t cameraShakeEventId = 0;
    HeroCameraShake shakeA = {};
    HeroCameraShake shakeB = {};
    // The low-health screen static.
    float lowHealthLevel = 0.0f;
    float staticPeriodBase = 0.0f;
    float staticPeriodSpread = 0.0f;
    float staticPeriod = 0.0f;
    float staticTimer = 0.0f;
    std::int32_t staticRunning = 0;
    // The throw's sound.
    std::int32_t soundGrenadeThrow = -1;
    // The sniper scope: its view shown or not (suspended, or off), the base
    // frame to rebuild, the zoom asked for and reached, and its sound.
    std::int32_t scopeViewOff = 1;
    std::int32_t scopeNeedsBase = 0;
    float scopeZoomTarget = 1.0f;
    float scopeZoom = 1.0f;
    std::int32_t soundSniperZoom = -1;
    float scopeNearPlane = 3.0f;  // the scoped view's near plane, kept apart from the swap
    // The action chooser's answer this frame, the heading the body turns to
    // while manning a gun, and where the answering bomb site or button is.
    std::int32_t currentAction = 0;
    float gunHeading = 0.0f;
    Vector3 actionPoint = {0.0f, 0.0f, 0.0f};
    // The gun-butt blow's handhold point at its last swing frame; the
    // scoped view's base frame and the
    // camera angles it was built at (heroweapons.cpp, heroscope.cpp).
    Vector3 bashPrevHandhold = {0.0f, 0.0f, 0.0f};
    RzAffineMatrix scopeBase = {};
    float scopeRefPitch = 0.0f;
    float scopeRefYaw = 0.0f;
    // State 15: manning a mounted gun; the gun's frame with its idle, left
    // and right rows and the aim's stray before the body turns.
    void HeroUsingStationaryWeapon();
    void ManGun(CStationaryWeapon &gun, int idle, int left, int right, float threshold);

    // Inventory (heroinventory.cpp) and pickup texts (heropickups.cpp).
    RzNamedTexture *bodyTexture = nullptr;  // the skin chosen by "startpos", held
    // Sends "setPickupDisplay" with the text of a firearm (0-10) or grenade
    // (14-17) pickup of amount rounds or grenades (0: nothing added, at the
    // most carried) in the current language; nothing for a negative amount.
    void ShowPickupText(int weaponType, int amount);
    // 1 for the health-pack kinds 0, 1 and 2; no other effect.
    static bool CheckHealthPackKind(std::intptr_t kind);
    // A carried slot with rounds in its weapon's clip or in reserve.
    bool WeaponSlotUsable(std::int32_t slot);
    // The slot to hold: with firstUsable the first usable slot in the
    // automatic order (which leaves out the rocket, slot 2), else the
    // usable slot one step along from the weapon buttons newly pressed. The
    // current slot when none; a different one leaves the sniper scope.
    std::int32_t ChooseWeaponSlot(bool firstUsable);
    void RequestWeaponSwitch(bool firstUsable);
    // Holsters the held weapon, draws the slot's and tells the HUD; a slot
    // outside 0-10 is refused and logged.
    void SelectWeaponSlot(std::int32_t slot);
    bool CanReload();
    bool NeedsReload();
    bool HasAnyAmmo();
    // Fills the clip from the reserve (true); drops a weapon whose clip and
    // reserve are both empty (false); a full clip is true.
    bool Reload();
    // The reload moment: an empty weapon that cannot reload is switched
    // away from; the spent mark is cleared.
    void UpdateWeapon();
    // The grenade kind follows its buttons and moves on by itself from an
    // empty kind; the HUD hears the kind and its count.
    void CycleGrenadeType();
    // The HUD's weapon values (weapon type, rounds, reserve), sent only while
    // weaponDisplayFlag is set; FollowWeaponDisplay sends them all again
    // when the flag comes back on.
    void SendWeaponDisplay();
    void FollowWeaponDisplay();
    void SendAmmoRounds();
    void SendAmmoReserve();
    void SendGrenadeCount();
    // Gives the hero the loadout of "InitialLoad" and puts the weapon in
    // the hand.
    void ApplyInitialLoadout();
    // Deletes the eleven weapon objects (a manned gun is not the hero's).
    void DestroyWeapons();
    // The skin by index (0 "body_tan", 1 "body_grey") on every material of
    // the "H001_run" model that wears the current body texture; another
    // index, a missing texture or no such model keeps the old one (logged).
    void SetBodyTexture(std::int32_t index);

    // Skeleton control, upper-body aim and the post-animation update
    // (heroskeleton.cpp, heroaim.cpp, heropostanim.cpp).
    HeroSkeletonControl skeletonControl = {};
    // 0 while the front end's cinema bars run, 1 again after them; kept for
    // the front end, which writes it: nothing in the game acts on it.
    std::int32_t actionFlag = 1;
    std::int32_t weaponDisplayFlag = 1;  // the weapon's values go to the HUD while set
    float accuracyFactor = 1.0f;         // multiplies the weapon's accuracy for the crosshair
    // The crosshair (herocrosshair.cpp): wanted or not (the level flow
    // switches it), and the data last sent to the HUD.
    std::int32_t crosshairEnabled = 1;
    HeroCrosshairData crosshairData = {0.0f, 0.0f, 0.0f, -1, 0};
    // The bone records' node ids, tree links, limits and weights.
    void LinkSkeletonBones();
    // The weapon frame and every bone from the displayed skeleton.
    void RefreshSkeletonControl();
    // The animated pose turned into the final one: refresh, aim by the
    // rows' aim type, head look, the raised weapon's hold, the final pose
    // with the offsets.
    void PostAnimationUpdate();
    // The head turned toward camera.lookPoint by the squared cross-faded weight.
    void LookAtAimPoint();
    // Aim type 1: torso twist toward the camera, spine and gun arm turned
    // so the line of fire meets camera.aimTarget, the arm's pitch within limits,
    // the weapon pulled back or raised when blocked.
    void AimUpperBody();
    // Its pose steps for a gun bone slot (14 or 15) and the aim weight a and
    // aim blend weight n.
    void AimUpperBodyPose(int gunBone, float a, float n);
    float UpdateAimWeight();
    float UpdateAimBlendWeight();
    // At: the muzzle's at flattened; up: world up; at the bone's position.
    RzAffineMatrix BuildHeadingFrame(int record) const;
    // The muzzle's goal distance back along the barrel (0: the target is in
    // front, nothing moves).
    float PullWeaponBack(float weight);
    void RaiseBlockedWeapon(float weight);
    // The cover aim types (cover/coveraim.cpp): 2 at a wall, a pillar or
    // crouched in cover, 3 popping up over crouch cover, 4 blind fire over
    // crouch cover.
    void AimInCover();
    void AimOverCrouchCover();
    void AimBlindOverCover();
    // The ground under one foot while standing (bone slots of the foot and
    // its toe), relative to feet: false without a posed skeleton or bone.
    bool FootGround(int footSlot, int toeSlot, const Vector3 &feet, float *out);

    // The pose corrections after the aim (herofreehand.cpp,
    // heroreloadpose.cpp, herobodyposes.cpp): the free hand on the weapon,
    // the feet on raised ground, the reload's bend, hand path and head turn,
    // and the whole-body poses of aim types 5, 7, 8 and 9 (dive turn, manned
    // gun, fitting the ground, button push). Each gathers the rows' weights
    // and the gun hand from the animation; the ...Pose forms take them.
    void ReachWeaponWithFreeHand();
    void PlaceFeet();
    void PoseReload();
    void BendSpineForReload();
    void TurnBodyInDive();
    void AimStationaryGun();
    void AimStationaryGunPose(int gunBone, float w);
    void ReachGunHandle(int gunBone, float w);
    void ConformToGround();
    void AimForButton();
    void AimForButtonPose(float w);
    // The ground and air states' camera: the scoped view while the scope
    // shows it (no post-animation update then), else the follow camera
    // around the model and the post-animation update.
    void StandardView();

private:
    void Construct(const CCommandPacket *packet);
    void BuildModel(const CCommandPacket &packet);
    void Place(const Vector3 &position);
    // The model stands at position turned to facing about the vertical.
    void PlaceModel(const Vector3 &position, float facing);
    // Up to count push-outs of a body band (base above the feet, height,
    // mask of surfaces passed over) in the frame; moves feet.
    void PushOutBand(Vector3 *feet, float yaw, float base, float height, std::uint32_t mask, int count);
    // Frame upkeep and advance at the row's rate; the look of the air
    // states.
    void AirLook(bool turnBody);
    void ChooseGait(std::int32_t d, std::int32_t k, float v);
    // The chooser's dive start; the state it gives.
    std::int32_t StartDive();
    void SendHealthBar(float healthShare, float regenShare);
    void ApplyShake(HeroCameraShake &block, std::uint32_t field, const CCommandEntry &entry);
    void StartStaticPeriod();
    void FirstTick();
    void FrameUpkeepAndAdvance();
    // The move of the states that take no steps of their own: the ground's
    // damping, none in the air, and the drop below the feet afterwards.
    void GroundMotion();
    float SendActionQuery(std::int32_t actionState);
    // The bomb and button states' look: pitch and accelerated yaw, the pitch
    // held within its limits.
    void LookAround();
    // Out of the scope and off a manned gun, the hand weapon back (a radio
    // call, death).
    void LeaveScopeAndGun();
    void AfterLevelLoad();
    // What the hero reaches of the level's touchable behaviours is told of
    // the touch; their answers: a teleporter's destination, where the hero
    // then stands, and an example pickup, which a hurt hero takes for a
    // quarter of its health.
    void TouchWhatIsReached();
    void TeleportTo(const RzFrame *destination);
    void TakeExamplePickup(CEventHandler *pickup);

    // What the member functions alone read and write. The dive window and
    // the crouch and cover timers:
    float divePeak = 0.0f;
    float diveWindowTime = 0.0f;
    float crouchCoverDelay = 0.25f;
    float outOfCoverTime = 0.0f;
    float crouchTime = 0.0f;
    std::int32_t buttonAnimDone = 0;
    Vector3 deathPosition = {0.0f, 0.0f, 0.0f};
    float healthSent = 0.0f;
    float regenDelaySetting = 3.0f;
    // Sound ids and handles (−1: none).
    std::int32_t soundDivingLanding = -1;
    std::int32_t spareSoundHandle = -1;
    std::int32_t soundGunbutt = -1;
    // The follow camera's height and pitch offset (set 1), and camera set
    // 2, for the cover states while the cover-camera option is on.
    float cameraHeight = 16.0f;
    float cameraPitchOffset = 0.061086524f;  // 3.5 degrees
    float coverCameraDistance = 3.0f;
    float coverCameraHeight = 16.0f;
    float coverCameraPitchOffset = 0.061086524f;
    float lookOffsetAngle = 1.5707964f;  // the side offset points left
    float lookOffsetLength = 0.4f;
    // The stick's local vector and raw direction code, the standing
    // start's push, and the dive's and fall's look and pose.
    Vector3 moveLocal = {0.0f, 0.0f, 0.0f};
    std::int32_t moveDirRaw = 0;
    Vector3 driveLead = {0.0f, 0.0f, 0.0f};
    float diveLookYaw = 0.0f;
    float divePoseTime = 0.0f;
    float fallPoseTime = 0.0f;
    std::int32_t fallDirCode = 0;
    std::int32_t diveDirCode = 0;
    float diveYaw = 0.0f;
    float staticValues[3] = {};  // the low-health static's levels
    float itemChargeMax = 2.0f;
    bool weaponDisplayShown_ = true;  // the weapon display flag as the last tick saw it

    Vector3 position_ = {0.0f, 0.0f, 0.0f};
    Vector3 aimPoints_[4] = {};
    bool afterLoadLinked_ = false;
    bool firstTickDone_ = false;
    CMessageRef afterLevelLoad_;
    CMessageRef teleport_;       // "ACTN_TELEPORT": a teleporter's answer
    CMessageRef examplePickup_;  // "FPS_Example_Pickup": an example pickup's answer
    std::uint32_t runTickId_ = 0;
    std::uint32_t pausedTickId_ = 0;
    std::uint32_t subscribed_[9] = {};  // the game events the listener role hears
    std::uint32_t hashedOnly_[3] = {};  // "iMsgEnabledObjectives", "HeroIsDead", "FootStepParticles"
};

// The one hero, or null: private to the player (and its tests); the other
// systems reach it through heroface.h and heroservices.h.
extern hero *TheHero;

// h->PostAnimationUpdate() (nothing for null): the state handlers' call.
void HeroPostAnimationUpdate(hero *h);
// Puts the held weapon on the gun bone the current row names at its play
// time (drawn if it was holstered), or holsters it when the row names none.
// The scope's answer while it is on (the scope places the weapon), 1 for a
// weapon already holstered, else 0. Nothing (0) for a null hero, no weapon,
// a manned gun (it places itself) or no animation.
int HeroAttachWeaponToHand(hero *h);

// The class factory's create function of "hero": null when memory runs out
// or the packet brings no model.
CCommandHandler *CreateHero(const CCommandPacket &packet);

#endif
