// The fighting behaviours: "standAndShoot" shoots without moving, "engage"
// circles the hero at a distance, "tocover" takes the best cover of the
// enemy's group and shoots from there, "supercover" picks among all covers,
// "throwgrenade" lobs a single grenade, "bash" hits the hero with the butt
// of the gun once he is near enough, "toweapon" mans a mounted gun.
#ifndef COMBATBEHAVIOURS_H
#define COMBATBEHAVIOURS_H

#include <cstdint>

#include "eventhandler.h"
#include "metabehaviours.h"
#include "vector3.h"

class Cenemy1;
class cover;
struct CoverQuery;

// "standAndShoot": no commands but its name.
class standAndShoot : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override { ApplySection(packet, "standAndShoot"); }
    void Run(Cenemy1 *enemy) override;
};

// "engage": 1 engage distance (× 10), 2 second distance (× 10, unused),
// 3 hold time (s), 4 crouch word, 5 fire time (at least 0.1 s), 6 fire flag,
// 7 a stored word.
class engage : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    // The crouch word becomes the enemy's crouched flag; the script starts.
    void Run(Cenemy1 *enemy) override;

    float engageDistance = 0.0f;
    float secondDistance = 0.0f;
    float fireTime = 0.1f;
    float holdTime = 0.0f;
    std::int32_t crouchWord = 0;
    std::int32_t fireFlag = 0;
    std::int32_t storedWord = 0;
};

// "tocover": 1 fight time (s), 2 fight flag, 3 move fire time (s).
class tocover : public MetaBehaviour, public CEventHandler {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    void Run(Cenemy1 *enemy) override;
    void OnMessage(const CMessage *) override {}

    float moveFireTime = 0.0f;
    float fightTime = 0.0f;
    std::int32_t fightFlag = 0;
};

// "supercover": no commands but its name; every cover group counts.
class supercover : public MetaBehaviour, public CEventHandler {
public:
    void ApplyCommands(const CCommandPacket &packet) override { ApplySection(packet, "supercover"); }
    void Run(Cenemy1 *enemy) override;
    void OnMessage(const CMessage *) override {}
};

// "throwgrenade": 1 next behaviour, 2 throw angle (degrees), 3 second angle
// (degrees, unused), 4 throw strength (× 10), 5 grenade type (0 to 3, for
// the types 14 to 17).
class throwgrenade : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    void Run(Cenemy1 *enemy) override;

    std::int32_t grenadeType = 14;
    float throwAngle = 0.0f;
    float secondAngle = 0.0f;
    float throwStrength = 0.0f;
    std::uint32_t nextBehaviourId = 0;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
};

// "bash": 1 next behaviour, 2 reach (units). Strikes when the stimulus
// point lies within reach, then asks for the next behaviour.
class bash : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    void Run(Cenemy1 *enemy) override;

    std::uint32_t nextBehaviourId = 0;
    float reachSquared = 0.0f;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
};

// "toweapon": 1 the mounted guns' search name, 2 a stored word. Walks to
// the nearest free gun answering that name and mans it; leaving it takes
// up the own weapon again.
class toweapon : public MetaBehaviour, public CEventHandler {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    void Run(Cenemy1 *enemy) override;
    void Exit(Cenemy1 *enemy) override;
    void OnMessage(const CMessage *) override {}

    std::int32_t storedWord = 0;
    std::uint32_t weaponNameId = 0;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
};

// The best cover of the group for the enemy becomes its chosen cover: 0
// when it stands there already, 2 when a path leads on (movement set up),
// 1 when there is no cover or no way.
int MoveToBestCover(Cenemy1 *enemy, std::uint32_t groupId, CoverQuery *query);
// The same over every cover group: 0 arrived, 1 no cover, 2 moving.
int SupercoverStep(Cenemy1 *enemy, const Vector3 *position);
// A firing spot at the distance around the hero: 1 when one was chosen
// (and the movement toward it set up), 0 when none.
int EngageFindSpot(Cenemy1 *enemy, const Vector3 *position, float distance);
// The spot's score against the limit (squared distance): pulled in by
// walls, 0 off the grid; may move the spot.
float EngageSpotScore(Vector3 *spot, float limit);
// How far a spot lies in the comrades' way: a push away from where each
// comrade is going and sideways out of its line of fire (at most 15).
Vector3 EnemySeparationOffset(const Cenemy1 *enemy, const Vector3 &point);
// Sets up the walk to the enemy's destination from the position: a first
// step along the grid (path), or none (no path: the walk goes straight).
void BehaviourPlanWalk(Cenemy1 *enemy, const Vector3 *position);

#endif
