// The enemy's protected and private state as the tests read and set it:
// one accessor per field, answering a reference to that field of the enemy
// (or boss) given. Shipped code reaches none of it.
#ifndef ENEMYTESTACCESS_H
#define ENEMYTESTACCESS_H

#include "enemy.h"

// Lets a test set up or check a single piece of enemy state without going through the behaviour
// code that normally changes it. Each accessor is a static template made by the macro below, so a
// call such as EnemyTestAccess::fallTime(enemy) = 0.5f writes straight into the object. The struct
// holds no data of its own, and the reference handed out is good only as long as the enemy lives.
struct EnemyTestAccess {
// The enemy's type is deduced from the argument, so a boss passes as its own class and a const
// enemy yields a const reference. The body is compiled only for accessors a test calls. It needs
// the enemy's class to grant this struct access, and the field can't be a bit-field, since auto &
// cannot bind to one.
#define ENEMY_TEST_FIELD(name) \
    template <class Enemy> static auto &name(Enemy &enemy) { return enemy.name; }
    ENEMY_TEST_FIELD(requestedBehaviourId)
    ENEMY_TEST_FIELD(currentStrategy)
    ENEMY_TEST_FIELD(movementReset)
    ENEMY_TEST_FIELD(blockedCounter)
    ENEMY_TEST_FIELD(fallTime)
    ENEMY_TEST_FIELD(groundSurface)
    ENEMY_TEST_FIELD(previousPointsValid)
    ENEMY_TEST_FIELD(ropeParameter)
    ENEMY_TEST_FIELD(ownWeapon)
    ENEMY_TEST_FIELD(fireCooldown)
    ENEMY_TEST_FIELD(grenadeSets)
    ENEMY_TEST_FIELD(lastHitAnimation)
    ENEMY_TEST_FIELD(hitTarget)
    ENEMY_TEST_FIELD(deathEventId)
    ENEMY_TEST_FIELD(ownEventId)
    ENEMY_TEST_FIELD(ownBehaviourId)
    ENEMY_TEST_FIELD(speechHandle)
    ENEMY_TEST_FIELD(speechPause)
    ENEMY_TEST_FIELD(attachmentShown)
    ENEMY_TEST_FIELD(attachmentModel)
    ENEMY_TEST_FIELD(fallenAttachment)
    ENEMY_TEST_FIELD(sightFlag)
    ENEMY_TEST_FIELD(sightCounter)
    ENEMY_TEST_FIELD(contactTime)
    ENEMY_TEST_FIELD(heroNear)
    ENEMY_TEST_FIELD(lastSeenPoint)
    ENEMY_TEST_FIELD(heroVelocity)
    ENEMY_TEST_FIELD(successorName)
    ENEMY_TEST_FIELD(activationDistanceSquared)
    ENEMY_TEST_FIELD(strategyId)
    ENEMY_TEST_FIELD(pendingStrategy)
    ENEMY_TEST_FIELD(initialBehaviourId)
    ENEMY_TEST_FIELD(mayFire)
    ENEMY_TEST_FIELD(mayDropWeapon)
    ENEMY_TEST_FIELD(keepBody)
    ENEMY_TEST_FIELD(defaultStrategy)
    ENEMY_TEST_FIELD(playingAnimation)
    ENEMY_TEST_FIELD(stimulusTime)
    ENEMY_TEST_FIELD(comradeHearingRadiusSquared)
    ENEMY_TEST_FIELD(priority)
    ENEMY_TEST_FIELD(moveRequest)
    ENEMY_TEST_FIELD(pushed)
    ENEMY_TEST_FIELD(weapon)
    ENEMY_TEST_FIELD(grenadeCount)
    ENEMY_TEST_FIELD(throwingGrenade)
    ENEMY_TEST_FIELD(damage)
    ENEMY_TEST_FIELD(hitAnimation)
    ENEMY_TEST_FIELD(hitCooldown)
    ENEMY_TEST_FIELD(hitThisFrame)
    ENEMY_TEST_FIELD(hitBone)
    ENEMY_TEST_FIELD(shotPart)
    ENEMY_TEST_FIELD(rope)
    ENEMY_TEST_FIELD(collisionRadius)
    ENEMY_TEST_FIELD(privateBody)
    ENEMY_TEST_FIELD(weaponType)
    ENEMY_TEST_FIELD(rank)
    ENEMY_TEST_FIELD(bodySlot)
    ENEMY_TEST_FIELD(enemyIndex)
    ENEMY_TEST_FIELD(heading)
#undef ENEMY_TEST_FIELD
};

#endif
