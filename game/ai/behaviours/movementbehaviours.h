// The behaviours that take an enemy somewhere: "vault" over a low obstacle,
// "path" along named covers, "panic" away from the hero for good, and
// "playersPet" a short way ahead of the player's view.
#ifndef MOVEMENTBEHAVIOURS_H
#define MOVEMENTBEHAVIOURS_H

#include <cstdint>

#include "eventhandler.h"
#include "metabehaviours.h"
#include "vector3.h"

class Cenemy1;
class cover;
struct RzClumpModel;

// "vault": 1 next behaviour. The entity's model (placed by its system
// commands, never drawn) is the obstacle: the enemy walks up to it, vaults
// 20 units past it along its forward axis and asks for the next behaviour.
class vault : public MetaBehaviour, public CEventHandler {
public:
    explicit vault(const CCommandPacket &packet);
    ~vault() override;
    vault(const vault &) = delete;
    vault &operator=(const vault &) = delete;

    void ApplyCommands(const CCommandPacket &packet) override;
    void Run(Cenemy1 *enemy) override;
    // The enemy collides again (the vault turns it off).
    void Exit(Cenemy1 *enemy) override;
    void OnMessage(const CMessage *) override {}

    // The obstacle's place and forward axis (the origin and +z without a
    // model).
    Vector3 ObstaclePosition() const;
    Vector3 ObstacleForward() const;

    std::uint32_t nextBehaviourId = 0;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
    RzClumpModel *obstacle_ = nullptr;
};

// One frame toward the goal: 0 when the enemy stands in the goal's cell
// within 2.5 units of it (movement stopped), else 2 with the walk toward it
// set up.
int VaultApproach(Cenemy1 *enemy, const Vector3 *position, const Vector3 *goal);

constexpr int kPathWaypoints = 6;

// "path": waypoint k (0 to 5) is named by command 3k+1; its wait time (s)
// and fight flag by 3k+2 and 3k+3 for k up to 4; 19 walk flag, 20 a stored
// word, 21 the behaviour at the end, 22 the behaviour when a waypoint is
// held by another enemy, 23 narrow-view flag. The enemy walks from cover to
// cover, waiting or fighting at each, until a waypoint is unnamed or
// missing.
class path : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    // Lets go of the enemy's cover, stops it, narrows its view when asked
    // and starts the route from the first waypoint.
    int Enter(Cenemy1 *enemy) override;
    void Exit(Cenemy1 *enemy) override;
    // Finds the waypoints by name and starts the route when none runs.
    void Run(Cenemy1 *enemy) override;

    std::uint32_t waypointIds[kPathWaypoints] = {};
    cover *waypoints[kPathWaypoints] = {};
    std::int32_t fightFlags[kPathWaypoints] = {};
    float waitTimes[kPathWaypoints] = {};
    std::int32_t storedWord = 0;
    std::int32_t walkFlag = 0;
    std::int32_t narrowViewFlag = 0;
    std::uint32_t endBehaviourId = 0;
    std::uint32_t blockedBehaviourId = 0;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
};

// "panic": 1 next behaviour (kept, never used). The enemy runs from the
// hero without end.
class panic : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override { ApplySection(packet, "panic"); }
    void Run(Cenemy1 *enemy) override;

    std::uint32_t nextBehaviourId = 0;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
};

// "playersPet": 1 and 3 kept floats, 2 crouch word. Keeps 30 units ahead of
// the hero along the camera's view.
class playersPet : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    void Run(Cenemy1 *enemy) override;

    float storedFloats[2] = {0.0f, 0.0f};
    std::int32_t crouchWord = 0;
};

// The pet's spot ahead of the view: 1 when the enemy should walk there (the
// walk set up), 0 when it is off the grid or the enemy stands there.
int PetFindSpot(Cenemy1 *enemy, const Vector3 *position);

#endif
