// The enemy inside the AI: what its behaviours, strategies, covers,
// population control and the AI's tests call of it, and the answers to the
// alerts of noises, grenades and the hero's shots. The other systems reach
// the enemies only through the AI's faces (include/) and the alerts the AI
// registers (enemyalerts.h).
#ifndef ENEMY_H
#define ENEMY_H

#include <cstddef>
#include <cstdint>

#include "aibehaviour.h"
#include "colllasthit.h"
#include "enemyanimids.h"
#include "enemyanimtable.h"
#include "commandhandler.h"
#include "enemyalerts.h"
#include "enemystimulus.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "messageref.h"
#include "shootabletarget.h"
#include "shothit.h"
#include "strategy.h"
#include "vector3.h"

class AnimController;
struct BulletMessage;
struct FlashbangRays;
struct FysxLineQuery;
struct HeroTargetingRecord;
class CStationaryWeapon;
class CWeapon;
class CharacterShadow;
class FysxRope;
class ProxyClump;
class Cenemy1;
class cover;
enum class CoverKind : std::int32_t;
struct SimplexModel;
struct CharacterLightRecord;
struct NavCell;
struct RzAffineMatrix;
struct RzClumpModel;

// Enemy states; the dormant bit marks an enemy that waits without a body.
enum EnemyState : std::int32_t {
    ENEMY_STATE_ACTIVE = 0,
    ENEMY_STATE_INACTIVE = 1,
    ENEMY_STATE_DYING = 2,
    ENEMY_STATE_SETTLING = 3,  // a dead body lying until it may go
    ENEMY_STATE_REMOVED = 4,
    ENEMY_STATE_DORMANT = 8,
};

// Animated bodies all enemies share.
constexpr int kEnemyBodySlotCount = 13;

// One shared body: its owner (null: free) and, when the level has the body
// model, a copy of it with its animation controller, light-box record and
// proxies; the shadow exists while an owner that casts one holds the body.
// Without the model the slot still counts as a body (nothing is drawn).
struct EnemyBodySlot {
    Cenemy1 *owner;
    RzClumpModel *clump;
    AnimController *controller;
    CharacterLightRecord *light;
    ProxyClump *proxy;
    CharacterShadow *shadow;
};

// The enemies' shared data: built when the first enemy is made, freed when the
// last one goes.
struct EnemyShared {
    EnemyBodySlot *bodySlots;  // kEnemyBodySlotCount, or null when not built
    Cenemy1 *firstEnemy;       // the enemy list, newest first
    int deadBodies;            // bodies lying in state 3
};
extern EnemyShared TheEnemies;

// Tells the enemies that hear the point of a noise (gunfire, an explosion):
// stimulus 20; the source (null: none) is the enemy that made it and does not
// hear itself.
void AlertEnemiesToNoise(const Vector3 *point, const BulletShooter *source);
// The hero's unsilenced shot at the point: every enemy awake or dormant takes
// the point as its target and, when it has not sensed the hero for a second
// and the point lies within its hearing, becomes alerted with stimulus 10.
void AlertEnemiesToHeroGunfire(const Vector3 *point);
// Warns the enemies within the squared radius of the point that the grenade
// will go off there: an alerted enemy that notices reacts, another only
// becomes alerted.
void WarnEnemiesOfGrenade(const Vector3 *point, float radiusSquared, const Grenade *grenade);
// Where the senses read the hero's aim points (0 chest, 1 head, 2 and 3 the
// upper arms): HeroGetTargetPoint, replaced by tests. 0: no hero.
extern int (*EnemyHeroTargetPoint)(int index, Vector3 *point);
// Whether the hero looks through a scope (its view then says nothing of what
// lies on screen): IsHeroAiming, replaced by tests.
extern std::int32_t (*EnemyHeroInScope)();
// The milliseconds the enemies' stamps read (stimuli, cover use and hits,
// speech): the time the current tick started on the tick clock, so they
// move with the game's ticks (a running-game test that steps the clock gets
// the same stamps on every run) and reading them costs no extra clock read.
// Replaced by tests.
extern std::uint32_t (*EnemyClockMs)();
// Told of every animation an enemy plays (null: nobody); tests follow the
// transitions through it.
extern void (*EnemyAnimationPlayed)(const Cenemy1 *enemy, std::int32_t id);

// An enemy within 3.3 units (compared squared) of a point it walks to has
// arrived there.
constexpr float kEnemyArrivedSquared = 10.89f;

// Where an enemy's movement stands.
enum EnemyMoveStatus : std::int32_t {
    ENEMY_MOVE_IDLE = 0,      // at the goal, or not moving
    ENEMY_MOVE_PATH = 1,      // along the path
    ENEMY_MOVE_LAST_LEG = 2,  // on the last straight stretch
    ENEMY_MOVE_NO_PATH = 3,
    ENEMY_MOVE_STUCK = 4,
};

// The enemy, as far as behaviours, strategies and other subsystems call it;
// it holds everything of its behaviours that belongs to one enemy. Level data
// makes it as "Cenemy1"; it updates on every "RunTick" and wakes on its
// activation event. The virtual operations are those the boss (archerboss.h)
// does its own way.
class Cenemy1 : public CCommandHandler, public CGameEventListener, public CEventHandler, public BulletShooter,
                public ShotAnswerer {
public:
    // Joins the enemy list (building the shared data for the first enemy).
    Cenemy1();
    // Gives up the body, leaves the list; the last enemy frees the shared
    // data.
    ~Cenemy1() override;
    Cenemy1(const Cenemy1 &) = delete;
    Cenemy1 &operator=(const Cenemy1 &) = delete;

    // The enemy's own strategy section, then the "Cenemy1" section (names,
    // rank, strategy and first behaviour, activation distance, flags).
    void ApplyCommands(const CCommandPacket &packet) override;
    // "RunTick": one update; the activation event: activation; the current
    // strategy's events: stimuli 24 to 26. Both go to HearGameEvent, the
    // second with the place its sender says the event happened.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
    void OnGameEventAt(const std::uint32_t *eventId, void *data, const RzV3d &place) override;
    // "Unloading Level": the held weapon is put away and the enemy forgets
    // it, so that nothing of the enemy's teardown calls a mounted gun the
    // unload has already deleted.
    void OnMessage(const CMessage *message) override;

    const Vector3 *GetPosition() const { return &position; }
    // What the AI's behaviours, strategies and population code read of the
    // enemy's own state.
    float Heading() const { return heading; }
    std::int32_t Index() const { return enemyIndex; }
    std::int32_t Rank() const { return rank; }
    std::int32_t WeaponType() const { return weaponType; }
    EnemyBodySlot *BodySlot() const { return bodySlot; }
    bool HasPrivateBody() const { return privateBody; }
    const strategy &DefaultStrategy() const { return defaultStrategy; }
    std::int32_t PlayingAnimation() const { return playingAnimation; }
    std::uint32_t StimulusTime(std::int32_t stimulus) const { return stimulusTime[stimulus]; }
    bool AimsAtTarget() const { return aimAtTarget; }
    float ComradeHearingRadiusSquared() const { return comradeHearingRadiusSquared; }
    float Priority() const { return priority; }
    Cenemy1 *NextEnemy() const { return nextEnemy; }
    // Asks to switch to the behaviour with this id when the enemy next
    // updates; a zero id or the behaviour running now asks nothing (false).
    bool RequestBehaviour(std::uint32_t behaviourId);
    // The update's first step: a switch asked for inside a script task, then
    // a requested behaviour (movement history reset first).
    void ApplyPendingChange();
    // The destination and both waypoints become the present position, the
    // movement status 0, and the navigation cell the one under the enemy
    // when there is one.
    void ResetMovement();
    // Adds a horizontal step of at most speed toward the target to the move
    // request: 1 when the target is within reach (or the enemy is in the
    // air), 0 otherwise or while recent steps were refused.
    int StepTowards(const Vector3 *target, const Vector3 *from, float speed);
    // The heading turned by the angle, wrapped.
    void Turn(float angle);
    // The turn to make for the next phase of a look around, given the look
    // step (radians, read and updated): unalerted, the step itself; alerted,
    // the look stays within 60 degrees either side of the target point, the
    // step then swinging it back the other way.
    float LookAroundAngle(float *lookStep);
    // Half the remaining angle toward the direction, at most pi × frame time.
    void TurnToward(const Vector3 *direction, float dt);
    // A tenth of rate of the remaining angle: 1 when under 18 degrees.
    int TurnTowardGain(const Vector3 *direction, float rate);
    // Velocity kept from one frame to the next.
    float VelocityRetention() const;
    // The walking speed, units per 1/60 s.
    float GetMoveSpeed() const;
    // Animation playback speed from the velocity (at most 10).
    float SpeedFactor() const;
    // The per-frame motion step: velocity, separation, collision sub-steps,
    // gravity.
    void UpdateMotion(float dt);
    // One collision sub-step of the position from the previous one: 1 when
    // it stands, 0 when it was refused (position restored). drop gets the
    // height above the ground (may be null).
    int Move(Vector3 *pos, const Vector3 *previous, const Vector3 *step, float radius, float fraction, float *drop,
             bool noCorrection, float dt);
    // The steps of Move, in its order. Hanging on the rope: the position is
    // the rope's point, and the weight and lean follow the rope.
    void HangFromRope(Vector3 *pos);
    // Off the rope the lean fades.
    void EaseRopeLean();
    // The hips, spine and head points of the body standing at `at`; true
    // (the points raised, a dive's head ahead) while it lies down or dives.
    bool PlaceBodyPoints(const Vector3 &at, Vector3 points[3]) const;
    // A pushed body's points stop at the scenery they met since the last
    // step; false when that would lift it (position restored).
    bool ClipPushedWayToScenery(Vector3 *pos, const Vector3 *previous, Vector3 points[3]);
    // The hips, spine and (while pushed) head spheres push the position out
    // of the scenery; the velocity turns along the push.
    void SlideBodyOutOfScenery(Vector3 *pos, Vector3 points[3], float radius, bool down, bool noCorrection);
    // The ground below decides the step: Move's result.
    int SettleOnGround(Vector3 *pos, const Vector3 *previous, const Vector3 points[3], float *drop,
                       bool noCorrection, float dt);
    // Above the ground: false when the ledge is too high to step off
    // (position restored); else airborne, the fall timed.
    bool LeaveGround(Vector3 *pos, const Vector3 *previous, float below, bool noCorrection, float dt);
    enum class GroundStep { Stands, Refused, Slides };
    // On the ground: refused (position restored) for too high a rise,
    // sliding down ground too steep to stand on, else standing (landed).
    GroundStep StandOnGround(Vector3 *pos, const Vector3 *previous, const FysxLineQuery &ground, bool noCorrection,
                             float dt);
    // The end of a fall: a hard landing is a hit, a long fall a death.
    void Land();
    // The hips, spine and head points become the previous points (valid).
    void StorePoints(const Vector3 points[3]);
    // The point to steer to along the planned path, or null.
    const Vector3 *NextPathPoint(const Vector3 *pos, float dt);
    // The reaction to a hit of the hit animation (180 a hard landing, 217 a
    // fatal fall).
    void HitReaction(std::int32_t hitAnimation);
    // The push away from the hero and from comrades standing too close;
    // each comrade that close turns to face its target.
    Vector3 SeparationPush(const Vector3 *pos);
    // Filters the stimulus (rope, the same stimulus delayed, the strategy's
    // odds, 2000 ms since it was last taken unless it is 2), delays it when
    // the strategy says so, else hands it to the strategy: what the strategy
    // answers, or 0.
    int ReactToStimulus(std::int32_t stimulus, const Vector3 *point);
    // The hero by distance and by sight, once a frame while active.
    void SenseHero(float dt);
    // Whether the hero is seen from the eye: 1 and the visible hero point in
    // out, else 0.
    int CanSeeHero(const Vector3 &eye, Vector3 *out);
    // The grenade warning: stimulus 9 here, 23 on every comrade in earshot.
    virtual void OnGrenadeWarning(const Vector3 *point, const Grenade *grenade);
    // The hero's shot heard at the point (see AlertEnemiesToHeroGunfire).
    void HearHeroGunfire(const Vector3 &point);
    // The hero's aim segment meets the ellipsoid about the hips (4, 9, 4)
    // or the head (2.2); false without a posed body.
    bool IsAimedAt(const Vector3 &start, const Vector3 &end) const;
    // "iMsgHeroTargeting" (data: HeroTargetingRecord) for an enemy awake or
    // dormant with a body: aimed at, the record's aimed-at word becomes 1
    // with stimulus 21, and its on-body word 1 when the segment meets the
    // body's proxies.
    void OnHeroTargeting(HeroTargetingRecord *record);
    // The enemy's own strategy becomes current, then the strategy of the id
    // when one answers; a delayed stimulus is dropped.
    void ResetStrategy(std::uint32_t strategyId);
    // The current strategy's three events (stimuli 24 to 26): remembered and
    // subscribed, and unsubscribed again (an id the enemy also hears for
    // another reason keeps its subscription).
    void SubscribeStrategyEvents();
    void UnsubscribeStrategyEvents();
    // Whether the enemy hears the id for a reason other than its strategy:
    // it is its activation or deactivation event, one of its own events, or
    // one that every enemy hears.
    bool HearsBesidesStrategy(std::uint32_t id) const;
    // Starts the script as the enemy's script task: the task handle, or 0
    // for an enemy not active (state 0), one whose script still runs, or
    // when the task pool is down to its last free slot.
    int StartBehaviourScript(AiBehaviourScript script, void *data);
    // Takes hold near the rope's top (unless already on it), hangs still a
    // moment and slides down, firing at a hero seen lately once below 0.4;
    // a target near the bottom lets it go there, one above holds it there
    // firing until the clip is empty, after which it slides to the bottom.
    // Runs in the enemy's script task.
    void SlideDownRope(FysxRope *rope, float target);
    // Lets go of the rope it hangs on (none: nothing): its weight leaves the
    // rope. Every way off a rope goes through here (the bottom, a death, a
    // change of posture, the enemy's removal or deletion, the level's
    // unload), so no rope stays loaded by a body that left it; an enemy
    // that only gives its body up keeps its place but not its weight on the
    // rope (DetachBody).
    void LetGoOfRope();
    // Puts the weapon away, stores the rank (outside 0..7: 0) and arms the
    // enemy again with the new rank's weapon.
    void SetRank(std::int32_t newRank);
    // One frame of the enemy: its state, its script task, pending changes
    // and its behaviour.
    virtual void Update(float dt);
    // Recomputes priority (higher: more important); true when the enemy is
    // in the main camera's view.
    bool ComputePriority();
    // The activation: state 0, with a free body when resources allow, else
    // dormant.
    void Activate();
    // Gives up body and task: a dying or dead enemy is removed, any other
    // becomes dormant.
    void Retire();
    // A dormant enemy takes a free body again.
    void Wake();
    // Takes the body slot (null: nothing happens).
    void AttachBody(EnemyBodySlot *slot);
    // Gives the body back; without one nothing happens.
    void DetachBody();
    // State 4, once, and deleted at the end of the tick; a dead body counts
    // no more.
    void Remove();
    // Whether a dead body may go now (the settle time grows by dt).
    bool IsBodySettled(float dt);
    // The first body slot without an owner, or null.
    static EnemyBodySlot *FindFreeBodySlot();
    // The running script task's handle (−1: none).
    int *TaskHandle() { return &taskHandle; }

    // The body's animation controller, or null without a body or model.
    AnimController *BodyAnimation() const;
    // Plays the animation at once: sends an armed animation event, re-arms
    // for the rows that ask it, then cross-fades the body into the slot. The
    // controller's answer (0 also without a body); ids outside 0..219 are
    // ignored (0). A start time (seconds) above 0 starts the clip there.
    int PlayAnim(std::int32_t id, float startTime = 0.0f);
    // Plays the animation after the transition animations that lead from
    // the posture playing now into its posture; -1 and ids outside the table
    // do nothing. The waits yield, so only a script task asks it.
    void AnimStateDispatch(std::int32_t id);
    // The animation playing (the one fading out during a cross-fade), or the
    // last one asked for when the body shows no clip.
    std::int32_t CurrentAnimId() const;
    EnemyAnimState CurrentAnimationKind() const;
    // Yield frame by frame (turning when asked) while a cross-fade runs,
    // until the animation's end, or until half of it. Each returns at once
    // outside a script task and when the body has no clip to wait for.
    void WaitForBlend();
    void WaitForAnimEnd();
    void WaitForAnimHalf();
    // 1 when the playing animation (no fade) is within the blend duration of
    // its end.
    int IsAnimEnding() const;
    // Time over duration of the playing animation; 0 during a fade.
    float GetAnimFraction() const;
    // The playing clip's time in seconds; -1 during a cross-fade or without
    // a clip.
    float GetAnimTime() const;
    // One turning step of the waits: 28 % of the way to the target heading.
    void TurnWhileWaitingStep();
    // The weapon put away for a dialog (with its animation when there is a
    // body), and taken up again: a mounted gun is let go, and the rank's
    // weapon is drawn unless the weapon was lost or is already that one.
    void PutAwayWeapon();
    void RearmWeapon();

    // --- Weapons, aim, fire, grenades and action scripts ---
    // The weapon of the type becomes held and own (18 and 19: none; a
    // negative type counts as 18).
    void GiveWeapon(std::int32_t type);
    // The own weapon in hand again (nothing for a lost weapon).
    void DrawWeapon();
    // A mounted gun is let go, the own weapon put away: nothing in hand.
    void HolsterWeapon();
    // The own weapon drawn, else the rank's weapon given (not when lost).
    void ArmWeapon();
    // Leaves the own weapon and mans the gun: true. False, changing
    // nothing, while a gun is manned or when someone else mans this one.
    bool TakeStationaryWeapon(CStationaryWeapon *gun);
    // 1 with nothing in hand or with a mounted gun.
    int IsWeaponReady();
    // A body taken: without a weapon object, the rank's weapon is made
    // (not for 18 or 19).
    void ArmOnAttach();
    // The weapon objects are let go of (a mounted gun) and deleted.
    void DeleteWeapons();
    // Per frame while active: the refire wait, the held weapon's own update
    // and its place in the hand.
    void UpdateWeapon(float dt);
    // The held hand weapon at the weapon bone (without a body: at the
    // enemy's place and heading); a mounted gun stays where it stands.
    void PlaceWeapon();
    // The grenade commands of the "Cenemy1" section (8, 10, 25 to 28).
    void ApplyWeaponCommands(const CCommandPacket &packet);
    // Stores one carried-grenade set; with grenades of a grenade type (14 or
    // more) the set's models are made again: one copy of the type's model
    // per grenade, at most four (none when the type has no model).
    void SetHeldGrenades(std::int32_t count, int set, std::int32_t type);
    // The carried grenades' models destroyed (the enemy's end).
    void FreeCarriedGrenades();
    // Where shots leave from: the held weapon's fire point, else the body,
    // else the enemy's place and heading.
    void GetShotMatrix(RzAffineMatrix *out);
    // The aim lead for the point: the hero's motion over the shot's flight.
    Vector3 LeadOffset(const Vector3 *point);
    void FaceTarget();
    // 0 when the enemy cannot shoot now, 1 otherwise (shot or not).
    int ShootAtTarget(float aimBlend, float accuracyScale);
    void ShootAtPoint(const Vector3 *point);
    void ShootWithLead();
    // 0 when a comrade stands within 3 units of the segment.
    int IsLineClearOfComrades(const Vector3 *target, const Vector3 *point);
    int HasClearShot(const Vector3 *target);
    // One frame of walking the path, firing at the target while the hero
    // was seen lately and the line is clear of comrades: 0.
    int MoveAlongPath(float fireTime, int keepFiring);
    // Searches an arc that reaches the hero and no enemy, and throws.
    void TryGrenade();
    virtual void ThrowGrenade(float pitch, float yaw, float speed, std::int32_t type);
    // Turns on the spot when the target is far and well off the heading.
    void FaceIfNeeded(const Vector3 *target, const Vector3 *from);
    // Action scripts: they yield frame by frame inside the script task.
    void TurnToHeading(float target);
    virtual void DiveAt(const Vector3 *point);
    void VaultOver();
    virtual void Reload(int withAnimation);
    // Walks or runs to the point along the grid: 1 when there, 0 when no path
    // is found. With a face point the enemy keeps facing it on the way
    // (MoveTo's backward and side gaits); plan only follows the path already
    // planned and returns.
    int GoToPoint(const Vector3 *point, int planOnly, const Vector3 *facePoint);
    // One frame of stepping toward the move target while facing the look
    // point: forward, backward or sideways by the angle between them.
    void MoveTo(const Vector3 *lookPoint, const Vector3 *moveTarget);
    virtual void DropProneAndFire();
    virtual void PerformGesture(int turn, int stopWhenAlerted, int kind, int stopAtEnd, std::int32_t ignored,
                                int (*stopTest)(Cenemy1 *enemy));
    // Runs from the hero for the seconds: to the far side of a grid area at
    // least 400 units from him, re-planned whenever a leg ends; returns on
    // arrival, or at once when no such area exists (an unarmed enemy then
    // surrenders).
    void FleeFromHero(float seconds);
    // Walks up to the gun and mans it, then aims and fires it at the target
    // while the hero is sensed; the behaviour ends it by killing the task.
    // Returns only when the gun is not to be had: someone else took it on
    // the enemy's way there.
    void ManStationaryWeapon(CStationaryWeapon *gun);
    // One frame of walking (not running) toward the target at 0.6 of the
    // walking speed.
    void WalkTowards(const Vector3 *target, const Vector3 *from);
    // Per frame with a body: the body's frame follows position and heading
    // and its animation advances by dt × animSpeed.
    void UpdateBody(float dt);
    // The body's frame at the enemy's position, turned to its heading.
    void PlaceBody();

    // --- Weapons and grenades ---
    // Grenade models an enemy carries per set.
    static constexpr int kCarriedGrenadeModels = 4;

    // --- Hits, death, melee, reactions, messages and speech ---
    // What bullets and blasts hit: it hands the hit to the enemy. The hit
    // stands as it came, a body the bullet may pass through, unless it
    // killed and the death action sought the ground the body comes to rest
    // on: then the bullet ends at the hit's point, on no moving frame, with
    // that ground's surface and normal, or on a plain surface (type and
    // flags 0) with the hit's own normal when no ground was found.
    class HitTarget : public ShootableTarget {
    public:
        explicit HitTarget(Cenemy1 *enemy) : owner(enemy) {}
        int GetTargetType() override { return 1; }
        ShotHit TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                        const BulletShooter *shooter) override;
        Cenemy1 *owner;
    };
    // A bullet or blast hit: the hit animation from where and how (the bone
    // of shotPart, which the hit uses up), the damage against the rank's
    // toughness, the push, then the reaction or the start of dying. A dying
    // or dead enemy only becomes alerted.
    virtual void TakeHit(const Vector3 *hitPoint, const Vector3 *velocity, int weaponType);
    // A bullet: the body's proxies claim it when nearer than nearest, else a
    // bullet of the hero's that passes close is a shot at the enemy. A line
    // of fire: the body's cylinder claims it. The enemy's own shots pass.
    ShotHit AnswerShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &nearest) override;
    // A thrower's probe sphere reaches the enemy when a sphere 30 smaller
    // still reaches its proxies.
    BlastReach AnswerBlast(BlastQuestion question, const BulletMessage &blast) override;
    // The hero's butt blow pushing along push (ignored within 1 s of the
    // last one).
    virtual void BashedByHero(const Vector3 *push);
    // The enemy's own butt blow on the hero (inside its action task).
    virtual void GunButtAttack();
    // Starts the butt blow as an action script.
    void StartMelee();
    // Damage at least half the toughness.
    virtual bool IsBadlyWounded() const;
    // 1 while the animation keeps the enemy down (prone and special).
    int IsDownAnimation(std::int32_t animation) const;
    // A mounted gun is let go; the own gun falls as a pickup when it may
    // (once) and is deleted; each carried grenade model falls as a grenade
    // pickup of its set's type from the bones 11, 12, ... in turn, and the
    // carried counts become 0; the weapon type becomes 19. Asked inside a
    // script task, the falls wait for the enemy's next tick (FinishDrop).
    void DropWeapons();
    // The falls of DropWeapons: the own gun, then the carried grenades.
    void FinishDrop();
    // Each carried grenade model falls as a grenade pickup (DropWeapons).
    void DropCarriedGrenades();
    // Moves target and heading until the box (eight corners in the body's
    // frame) placed there is clear of the scenery, then onto the ground
    // below it; bones: head, upper and lower spine. Answers that ground (no
    // hit: none below, the height kept).
    CollWorldHit FitDeathPlacement(const Vector3 bones[3], Vector3 *target, float *heading, const Vector3 box[8]);
    // Starts an action script (hit reaction, death, stun, butt blow) as the
    // enemy's only task; 0 when none could start.
    int RunActionScript(void (*action)(Cenemy1 *enemy));
    // The action scripts; each ends its task.
    void HitReactionScript();
    void AttachWeaponAction();
    virtual void StunnedReaction();
    void DeathScript();
    void FallToDeath();
    // A throw under way when a hit, stun or death strikes: the grenade falls
    // live from the left hand (3 s fuse) and counts as used. Inside a script
    // task the grenade is made at the enemy's next tick.
    void DropThrownGrenade();
    // The live grenade let fall at the point.
    void MakeDroppedGrenade(const Vector3 &at);
    // What script tasks left for the main program (their stacks are small):
    // weapons and grenades to let fall, attachments to knock off. Nothing
    // inside a task.
    void FinishDeferredWork();
    // A mounted gun in hand is let go: the enemy holds nothing (type 18).
    void LetGoOfMountedGun();
    // The "Cenemy1" commands of hits, death and messages (6, 7, 14, 18 to
    // 24, and 29, the event a dialog's next animation sends), and the
    // subscriptions they and a body need.
    void ApplyMessageCommands(const CCommandPacket &packet);
    // Subscribes the bullet events and what comrades and the hero send
    // (ApplyMessageCommands does it).
    void SubscribeMessages();
    // Drops every subscription ApplyMessageCommands made.
    void DropMessageSubscriptions();
    // Starts dying: state 2, the successor event, the pending behaviour and
    // the death action.
    void BeginDying();
    // Plays one speech cue of the category (below).
    void Say(std::int32_t category, int soundId);
    // What a game event means for this enemy: the handler that the table of
    // enemymessages.cpp gives its id, else the strategy's and own events.
    // place: where the sender says the event happened, or null when it
    // said nothing.
    void HandleGameMessage(const std::uint32_t *eventId, void *data, const Vector3 *place = nullptr);
    // The handlers of that table, each given the event's data as the type
    // the event carries. The comrades' shouts may carry anything (level data
    // sends them too): they hear only an enemy of the list. The hero's blow
    // record is the AI's own reading of the hero's data.
    void OnRunTick();
    ShotHit AnswerLineOfFire(const BulletMessage &shot, const ShotHit &nearest);
    ShotHit AnswerBullet(const BulletMessage &shot, const ShotHit &nearest);
    // Shots are asked through AnswerShot; their news needs nothing more.
    void OnBulletNews(BulletMessage *message);
    void OnBulletExplosion(BulletMessage *message);
    void OnEngage();
    void OnGrenadeShout();
    void OnComradeRunningToCover(void *data);
    void OnComradeSeesHero(void *data);
    void OnManDown(void *data);
    void OnHeroBashing(void *data);
    void OnFlashbang(const FlashbangRays *rays);
    void OnActivationEvent();
    void OnHeroIsDead();
    void OnDeactivationEvent();
    // An event of the current strategy (stimuli 24 to 26, with its point)
    // or one of the enemy's own events (its behaviour requested). The point
    // is the place the sender said, else the position of an enemy sent as
    // the data, else none.
    void OnStrategyOrOwnEvent(std::uint32_t id, void *data, const Vector3 *place);
    // The head bone's position (15 above the feet without a body).
    Vector3 GetHeadPoint() const;
    // Per update: the work tasks left (FinishDeferredWork), the hit cooldown
    // and speech pause count down; a dying enemy with a body and no task
    // starts its death action.
    void TickReactions(float dt);

    // --- end of hits, death, melee, reactions, messages and speech ---
    // --- Cover actions and the burst of fire ---
    // The held cover's kind as the cover actions read it: None without one;
    // with the target behind the cover line (cover mode 0) the walled kinds
    // (stand cover, flat cover, open point) read as an open point and the
    // low ones (crouch cover, duck, low point) as a low point.
    CoverKind GetCoverKind() const;
    // The idle posture at a cover of the kind.
    std::int32_t CoverIdleAnim(CoverKind kind) const;
    // A held weapon with no round left in its clip.
    bool IsClipEmpty() const;
    // It holds a cover point, is at it and hidden from the target there.
    bool HiddenAtCover() const;
    // Turns to the hero, takes the shooting posture and fires a burst: the
    // seconds fired.
    float FaceHeroAndPlay(std::int32_t word, float extra);
    // Fires for the rank's burst time plus extra (a disarmed enemy makes
    // the ceasefire gesture): the seconds fired. Without keepFiring it stops
    // once the hero is lost.
    float FireBurst(std::int32_t word, float extra, int keepFiring);
    // 1 when the hero is out of sight and his body looks back along the
    // line from this enemy to its target point (toward this enemy's side).
    int HeroFacesMe();
    // Watches the last target point while the hero stays unseen, then
    // fires at it unless hit or it moved.
    void WatchTargetPoint();
    // The cover actions: they act on the held cover point.
    int SettleIntoCover();
    void AimFromCover();
    void PopOutAndShoot(int suppress);
    int PeekFromCover();
    int BlindFireFromCover();
    void FightFromCover(float waitTime, int suppress);
    void HoldCover();
    // --- end of cover actions ---
    // --- Looks: outfit, face, hat and attachments (enemylook.cpp) ---
    // The rank's 13 outfit bytes copied and put on the body: body outfit,
    // face, hat (from the hat table), attachment 3, then attachments 5 to
    // 12; attachment 4 keeps what the body model shows. Nothing without a
    // body or for an enemy with a body of its own (the boss).
    void ApplyOutfit();
    // The body's skinned atomic takes the outfit's detailed geometry (level
    // 0) and its distant one (level 9, drawn into the shadow). Outfits
    // outside 0..10 are ignored; one the level lacks puts the body model's
    // own geometry back, so a shared body never keeps an earlier owner's.
    void SetBodyOutfit(std::int32_t outfit);
    // The face atomic takes the face's geometries; a face outside 0..8
    // counts as 0, and one the level lacks puts the model's own face back.
    void SetFace(std::int32_t face);
    // Attachment index (2 to 12) shown when variant is 0 or more, else
    // hidden (it draws nothing); nothing when the body has no such atomic.
    // With hatTable and a variant, the hat of the variant becomes the
    // attachment's model (what a knock-off throws) and its geometry is
    // drawn; a variant the level lacks draws the model's own hat and has no
    // model. A knocked-off attachment stays off.
    void SetAttachment(int index, std::int32_t variant, bool hatTable);
    // A shown attachment with a model is knocked off: a copy of the model
    // falls from where the attachment sits, pushed by push × 0.01 and 10
    // upward and spinning, and the attachment is hidden for good. 1 when it
    // was knocked off; 0 when hidden, without a model or without its atomic.
    // Asked inside a script task (a hit from a shooter's task), it is
    // knocked off at the enemy's next tick (1 then, 0 when already asked).
    int KnockOffAttachment(int index, const Vector3 *push);
    // The copies knocked off, destroyed (the enemy's end).
    void FreeFallenAttachments();
    static constexpr int kAttachmentCount = 13;
    // --- end of looks ---

    // --- The state the AI's behaviours, strategies, cover and population code share ---
    Vector3 position = {0.0f, 0.0f, 0.0f};
    AiBehaviour *currentBehaviour = nullptr;
    AiBehaviour *previousBehaviour = nullptr;
    std::uint32_t currentBehaviourId = 0;
    // A switch asked for inside a script task, done at the next update.
    AiBehaviour *pendingSwitch = nullptr;
    int taskHandle = -1;
    std::int32_t movementStatus = ENEMY_MOVE_IDLE;
    Vector3 destination = {0.0f, 0.0f, 0.0f};
    Vector3 waypoints[2] = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    NavCell *navCell = nullptr;
    Vector3 velocity = {0.0f, 0.0f, 0.0f};  // units per 1/60 s
    float stuckTime = 0.0f;
    bool grounded = true;
    bool collides = true;
    bool crouched = false;
    float animSpeed = 1.0f;
    bool turnWhileWaiting = false;       // the waits turn toward turnTarget
    float turnTarget = 0.0f;
    bool inCover = false;
    std::uint32_t deactivationEventId = 0;  // command 7
    std::int32_t coverMode = 0;  // how the enemy faces its cover (a CoverShield)
    cover *chosenCover = nullptr;  // the last cover search's answer
    cover *coverPoint = nullptr;  // the claimed cover point (null: none)
    std::uint32_t coverGroupId = 0;
    Vector3 stimulusPoint = {0.0f, 0.0f, 0.0f};
    bool narrowView = false;
    Vector3 targetPoint = {0.0f, 0.0f, 0.0f};
    std::uint32_t activationEventId = 0;
    std::int32_t state = ENEMY_STATE_INACTIVE;
    bool alerted = false;
    bool actionRunning = false;
    float timeSinceHeroSensed = 100.0f;
    float timer = 0.0f;
    AiBehaviour *timerBehaviour = nullptr;
    std::int32_t pathProgress = 0;  // the next waypoint of a "path" (0 to 6)
    bool castsShadow = false;

protected:
    // Where both kinds of game event arrive (OnGameEvent, OnGameEventAt):
    // HandleGameMessage. The boss filters them here first.
    virtual void HearGameEvent(const std::uint32_t *eventId, void *data, const Vector3 *place);

    // --- What the boss's own operations use too (others read some through the calls above) ---
    std::int32_t weaponType = 0;  // 18: none in hand, 19: lost
    float heading = 0.0f;  // yaw, radians; the head looks along it
    std::int32_t enemyIndex = 0;
    std::int32_t rank = 0;
    EnemyBodySlot *bodySlot = nullptr;
    // An enemy with a body of its own (the boss) takes no shared body and is
    // never retired by population control.
    bool privateBody = false;
    Vector3 moveRequest = {0.0f, 0.0f, 0.0f};
    bool pushed = false;
    CWeapon *weapon = nullptr;     // held (null: none)
    std::int32_t grenadeCount = 0;
    bool throwingGrenade = false;  // from the throw's blend to the release
    float damage = 0.0f;
    std::int32_t hitAnimation = -1;
    float hitCooldown = 0.0f;
    bool hitThisFrame = false;
    bool butted = false;              // a butt blow was taken
    std::uint32_t lastButtHitMs = 0;  // when
    std::int32_t hitBone = -1;        // bone of the last hit (-1: none)
    std::int32_t shotPart = 0;        // body part the claimed shot struck (name id; 0: none)
    // The ground the death action last found for the body to rest on, and
    // whether it looked since the hit being taken began.
    CollWorldHit restingGround;
    bool restingGroundSought = false;
    bool answersLineOfFire = false;   // from the subscriptions until death
    FysxRope *rope = nullptr;  // the rope the enemy hangs on (null: none)
    // How far the motion keeps the enemy from walls (the boss is broader).
    float collisionRadius = 5.0f;

private:
    // Tests read and set the private state through this (tests/enemytestaccess.h).
    friend struct EnemyTestAccess;

    strategy defaultStrategy;
    std::int32_t playingAnimation = -1;  // the animation last played (-1: none)
    // Tick-clock milliseconds when each stimulus was last taken.
    std::uint32_t stimulusTime[ENEMY_STIMULUS_COUNT];
    bool aimAtTarget = false;
    float comradeHearingRadiusSquared = 0.0f;
    float priority = 0.0f;
    Cenemy1 *nextEnemy = nullptr;  // toward older enemies
    std::uint32_t requestedBehaviourId = 0;
    strategy *currentStrategy;
    bool movementReset = false;
    std::int32_t blockedCounter = 0;  // steps refused recently
    float fallTime = 0.0f;            // seconds falling more than 10 units
    std::uint32_t groundSurface = 0;  // surface word of the ground below
    Vector3 previousPoints[3] = {};   // hips, spine, head at the last step
    bool previousPointsValid = false;
    float ropeLean = 0.0f;
    float ropeParameter = 0.0f;
    // Command 29: a dialog gesture arms it, and the next animation played
    // sends it once, without data.
    std::uint32_t pendingAnimEvent = 0;
    bool animEventArmed = false;
    bool weaponHolstered = false;
    CWeapon *ownWeapon = nullptr;  // the enemy's own, kept while holstered
    float fireCooldown = 0.0f;     // seconds until the next shot may leave
    bool weaponPending = false;    // the gun of weaponType is made at the next update
    bool flatGrenadeArc = false;   // throws rise at 15 degrees, not 30
    // A set of carried grenades: their type, how many, and one copy of the
    // type's model per grenade (at most four; owned, out of the world while
    // carried), which falls as a grenade pickup when the enemy drops its
    // weapons.
    struct GrenadeSet {
        std::int32_t type;
        std::int32_t count;
        RzClumpModel *models[kCarriedGrenadeModels] = {};
    } grenadeSets[2] = {{14, 0}, {14, 0}};
    NavCell *goalCell = nullptr;  // the cell of GoToPoint's goal
    std::int32_t lastHitAnimation = -1;  // the hit last reacted to (-1: none)
    HitTarget hitTarget{this};
    bool bulletFilter = false;        // command 14
    std::uint32_t deathEventId = 0;   // command 6
    std::uint32_t strategyEventId[3] = {0, 0, 0};   // the subscribed events of the current strategy
    std::uint32_t ownEventId[3] = {0, 0, 0};        // commands 18, 20, 22
    std::uint32_t ownBehaviourId[3] = {0, 0, 0};    // commands 19, 21, 23
    bool deathFall = false;           // command 24
    bool blastDeath = false;
    int speechHandle = -1;
    float speechPause = 0.0f;
    std::int8_t outfit[kAttachmentCount] = {};
    bool attachmentShown[kAttachmentCount] = {};
    bool attachmentKnockedOff[kAttachmentCount] = {};
    RzClumpModel *attachmentModel[kAttachmentCount] = {};  // not owned (a level resource)
    // Knock-offs asked inside a script task (bit per attachment), and their
    // pushes.
    std::uint32_t knockPending = 0;
    Vector3 knockPush[kAttachmentCount] = {};
    // Falls asked inside a script task, left for the main program.
    bool dropPending = false;
    bool grenadeDropPending = false;
    Vector3 grenadeDropPoint = {0.0f, 0.0f, 0.0f};
    SimplexModel *fallenAttachment[kAttachmentCount] = {}; // owned: the copy lying where it fell
    std::int32_t delayedStimulus = -1;  // waiting for its delay (-1: none)
    float delayedDelay = 0.0f;
    Vector3 delayedPoint = {0.0f, 0.0f, 0.0f};
    bool sightFlag = false;
    std::int32_t sightCounter = 0;
    float contactTime = 0.0f;
    bool heroNear = false;
    Vector3 lastSeenPoint = {0.0f, 0.0f, 0.0f};
    Vector3 heroVelocity = {0.0f, 0.0f, 0.0f};
    char successorName[64] = {};  // the event sent when the enemy dies
    float activationDistanceSquared = 0.0f;
    std::uint32_t strategyId = 0;
    std::uint32_t initialBehaviourId = 0;
    bool pendingStrategy = false;
    bool mayFire = false;
    bool mayDropWeapon = true;
    float settleTime = 0.0f;
    bool keepBody = false;
    CMessageRef unloadingLevelMessage;
    // Linked from construction until the level's first "iMsgAfterLevelLoad",
    // which points the enemy's aim at the hero's chest.
    CMessageRef afterLevelLoadMessage;
    Cenemy1 *previousEnemy = nullptr;
};

// 1 for the free-moving animations.
int EnemyAnimIsLocomotion(std::int32_t animation);

// Half the angle of the enemy's view cone: 90 degrees, 10 with a narrow
// view.
float EnemyViewHalfAngle(const Cenemy1 *enemy);

// Whether b hears a: always without b, never itself, else within b's comrade
// hearing radius.
bool CanHearComrade(const Cenemy1 *a, const Cenemy1 *b);

// --- Hits, death, melee, reactions, messages and speech ---
// Set by "HeroIsDead", cleared when an enemy is made.
extern bool EnemyHeroDead;
// The hit animation and damage of a hit on the bone (index in
// EnemyBoneNames, -1: none found); back: the hit travels the way the body
// faces. The chest counter alternates 181 and 184.
std::int32_t EnemyHitAnimationForBone(std::int32_t bone, bool back, float *damage);
// Death animations that both the hits and the death action name.
enum : std::int32_t {
    ENEMY_ANIM_BLAST_DEATH_A = ENEMY_ANIM_BLAST_DEATH2,
    ENEMY_ANIM_BLAST_DEATH_B = ENEMY_ANIM_GRENADE_DEATH1,
};
// The death animation for the killing hit animation, stepping the variant
// counters; box gets whether the death is fitted with a box.
std::int32_t EnemyDeathAnimation(std::int32_t hitAnimation, bool *box);
// The death variant counters back to 0 (tests; a run keeps them).
void EnemyResetDeathVariants();
// The box the final pose of the death animation fills (eight corners in the
// body's frame, corners 0 to 3 the bottom face), or null.
const Vector3 *EnemyDeathBox(std::int32_t deathAnimation);
// Stores the box of the death animation (sorted by height, then z, then x,
// except for the two bash deaths and the third head death).
void EnemySetDeathBox(std::int32_t deathAnimation, const Vector3 corners[8]);
// How far the scenery pushes the points (world space) back toward the
// centre, merged per axis: of two same-signed values the larger, of
// opposite signs their sum.
Vector3 EnemyBoxPenetration(const Vector3 *points, int count, const Vector3 &centre);
// Where a dying body comes to rest: the first world ground met by a line
// from 10 units over the point straight down to the bottom of the world's
// box (no hit when nothing lies below).
CollWorldHit EnemyGroundBelow(const Vector3 &point);
// Where an enemy placed at the point by its level data stands: lifted by 1,
// pushed out of the world as a sphere of radius 3, then dropped onto the
// first scenery straight below (down to just past the bottom of the world's
// box), on which it stands; it stays lifted where nothing lies below.
Vector3 EnemySetDown(const Vector3 &placed);
// The speech cue lists.
enum EnemyCueList {
    ENEMY_CUES_HIT_AND_DEATH = 0,
    ENEMY_CUES_FIRE_IN_THE_HOLE,
    ENEMY_CUES_GRENADE,
    ENEMY_CUES_TAKE_HIM_DOWN,
    ENEMY_CUES_GO_GO_GO,
    ENEMY_CUES_TAKE_COVER,
    ENEMY_CUES_GET_DOWN,
    ENEMY_CUES_CONTACT,
    ENEMY_CUES_THERE,
    ENEMY_CUES_BLIND,
    ENEMY_CUES_TAUNT,
    ENEMY_CUES_INJURED,
    ENEMY_CUES_SURRENDER,
    ENEMY_CUES_SECURE_THE_BODY,
    ENEMY_CUES_MAN_DOWN,
    ENEMY_CUE_LIST_COUNT,
};
// The sound id of entry k of the list (-1: unresolved or out of range).
int EnemyCue(int list, int k);
// A uniformly random entry among the first n of the list (rand modulo n).
int EnemyRandomCue(int list, int n);
// The third grenade cue is heard at most once in two minutes among all
// enemies: true, stamping the time, when it may be said now.
bool EnemyTakeThirdGrenadeCue();
// A random grenade cue for a warning; the third one only when it may be
// said now, else the draw is repeated.
int EnemyGrenadeWarningCue();
// Resolves every cue list by name (the shared data does it when built).
void EnemyResolveSpeech();
// Gives entry k of the list a sound id (tests, without a sound device).
void EnemySetCue(int list, int k, int soundId);
// The ring of the last cues said, emptied (tests, level start).
void EnemyClearSpeechRing();
// Where speech and enemy sounds go: whether sound output exists, and the
// play call (replaced by tests).
extern bool (*EnemySoundEnabled)();
extern int (*EnemyPlaySound)(int soundId, const Vector3 *position);
// Plays the sound of that name at the point when sound output exists.
void EnemyPlayNamedSound(const char *name, const Vector3 &at);
// --- end of hits, death, melee, reactions, messages and speech ---

// 1 unless at least two body slots are free (also before they are built).
int BodySlotsLow();
// One balancing step: when bodies or task slots run short, the least
// important acting enemy retires; then, unless noWake, when there is room the
// most important dormant enemy wakes.
void BalanceActiveEnemies(int noWake);

// The name of the event an enemy sends when it dies, made from its activation
// event's name: "_", the name without a leading "_" and its trailing digits,
// then that number plus one ("wave9" gives "_wave10", "abc" gives "_abc1").
// False, with out emptied, when it does not fit in size bytes.
bool EnemySuccessorName(const char *name, char *out, std::size_t size);

// Lets go of the enemy's claimed cover point: the enemy forgets it, and
// every cover the enemy holds, its cover point or not, is free again
// (cover.cpp).
void EnemyReleaseCover(Cenemy1 *enemy);

#endif
