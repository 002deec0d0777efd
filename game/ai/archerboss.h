// "archerBoss": the level's boss. An enemy with a body of its own (the
// "archer_model" clump animated from the "archer" catalogue), a damage
// count of 16 read out as a health bar, reinforcement waves announced by
// game events, and a scripted death that hands the level over to its
// closing sequence. Everything else it does as any enemy.
#ifndef ARCHERBOSS_H
#define ARCHERBOSS_H

#include <cstdint>

#include "enemy.h"

// The boss's model and animation catalogue, and the cover point it ends on.
constexpr const char *kArcherBossModel = "archer_model";
constexpr const char *kArcherBossCatalog = "archer";
constexpr const char *kArcherBossWoundedCover = "archerWoundedCover";
// The damage that ends the fight, and the steps that are announced.
constexpr float kArcherBossLethalDamage = 16.0f;

// Where the fight stands. Phases 2 and 4 are never taken: they are the
// fights against the waves that phases 1, 3 and 5 call in.
enum ArcherBossPhase : std::int32_t {
    ARCHER_PHASE_ALONE = 0,   // until more than three enemies fell
    ARCHER_PHASE_WAVE2 = 1,   // "BossWave2" every update
    ARCHER_PHASE_WAVE3 = 3,   // half the damage taken: "BossWave3"
    ARCHER_PHASE_WAVE4 = 5,   // three quarters taken: "BossWave4"
    ARCHER_PHASE_DEAD = 6,    // the death sequence
};

// The boss's calls on the hero: its butt blow (push direction, whether it
// harms) and taking the controls away at its death (crosshair and every
// input group off). Both do nothing without a hero; tests replace them.
extern void (*ArcherBossStrikeHero)(Vector3 *push, int damaging);
extern void (*ArcherBossTakeHeroControls)();

class archerBoss : public Cenemy1 {
public:
    // Phase 0, the event ids, and the body from "archer_model" (without
    // the model no body is made, which is logged, and the boss never
    // activates).
    archerBoss();
    // Gives the body back once, then frees it.
    ~archerBoss() override;

    // The boss's frame: hit cooldown, melee check, phase, health bar, the
    // enemy update, then the guard against falling through the floor.
    void Update(float dt) override;
    // The boss's damage model: one hit in 4 s counts, by zone (or 2 for a
    // thrown weapon); the announcements at 4, 8 and 12; phase 6 at 16.
    void TakeHit(const Vector3 *hitPoint, const Vector3 *velocity, int weaponType) override;
    void BashedByHero(const Vector3 *push) override;
    // Stimulus 9 at the point, unless the grenade is of type 16; comrades
    // are not warned.
    void OnGrenadeWarning(const Vector3 *point, const Grenade *grenade) override;
    bool IsBadlyWounded() const override { return damage > 12.0f; }
    // A forward roll toward a point at least sqrt(30) away.
    void DiveAt(const Vector3 *point) override;
    // At most one throw in 5 s, and only at a target within 100 units. The
    // yaw is the throw's own direction, as the enemy's arc search gives it.
    void ThrowGrenade(float pitch, float yaw, float speed, std::int32_t type) override;
    // Always a standing reload, one of two at random.
    void Reload(int withAnimation) override;
    // The boss is not stunned: one frame lost, and the task ends.
    void StunnedReaction() override;
    // The boss never drops prone.
    void DropProneAndFire() override {}
    void GunButtAttack() override;
    // Touches its wrist and signals the attack, alternately, until a stop.
    void PerformGesture(int turn, int stopWhenAlerted, int kind, int stopAtEnd, std::int32_t ignored,
                        int (*stopTest)(Cenemy1 *enemy)) override;
    // The walking speed the boss would use: slower near its goal and when
    // badly wounded. Nothing moves by it; the motion uses the enemy's.
    float GetMoveSpeed() const;

    // The phase of the one boss of the level.
    static std::int32_t Phase();
    // The own body record (null without the model).
    EnemyBodySlot *OwnBody() const { return ownBody_; }

    float bossHitCooldown = 0.0f;        // seconds; hits are ignored while above 0
    std::uint32_t lastThrowMs = 0;       // the clock at the last grenade throw
    float deathTimer = 0.0f;             // seconds since phase 6 began
    std::uint32_t healthBarEventId = 0;  // "SetArcherHealthBar"
    std::uint32_t waveEventIds[3] = {0, 0, 0};  // "BossWave2" to "BossWave4"
    std::uint32_t deadEventId = 0;       // "archerDead"
    bool announced[3] = {false, false, false};  // 25, 50 and 75 percent sent

protected:
    // Everything as an enemy except "iMsgTurningOffPad"; the activation
    // takes the boss's own body (and is refused without one).
    void HearGameEvent(const std::uint32_t *eventId, void *data, const Vector3 *place) override;

private:
    // Adds the damage of an accepted hit; the announcements and phase 6.
    // False when the boss is now dead (nothing more happens for the hit).
    bool AddDamage(float amount);
    // The reaction of an accepted hit that did not kill.
    void React();
    // The death sequence of one update in phase 6.
    void DeathStep(float dt);

    EnemyBodySlot *ownBody_ = nullptr;
};

#endif
