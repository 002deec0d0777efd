// The behaviours that get an enemy out of the way: "diveaway" dives to the
// best spot nearby, "roll" turns to face the hero; and the dodge search they
// and "engage" share.
#ifndef EVASIVEBEHAVIOURS_H
#define EVASIVEBEHAVIOURS_H

#include <cstdint>

#include "metabehaviours.h"
#include "vector3.h"

class Cenemy1;

// "diveaway": 1 next behaviour, 2 a stored word, 3 hide flag. Dives away
// from the stimulus point unless a grenade went off in the last two
// frames; a hit while it is current asks for the next behaviour at once.
class diveaway : public MetaBehaviour {
public:
    diveaway();
    ~diveaway() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    // Also hears "GrenadeWentOff" and notes its frame.
    void FindById(const std::uint32_t *eventId, void *data) override;
    // The dive runs as an action script.
    void Run(Cenemy1 *enemy) override;
    void OnStimulus(Cenemy1 *enemy, std::int32_t stimulus, const Vector3 *point) override;

    std::uint32_t nextBehaviourId = 0;
    std::int64_t grenadeFrame = -1;  // the frame of the last "GrenadeWentOff"
    std::int32_t storedWord = 0;
    std::int32_t hideFlag = 0;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
    std::uint32_t grenadeWentOffId_ = 0;
};

// "roll": 1 next behaviour. Turns toward the hero's chest for half a second
// (a fast rank does not), then asks for the next behaviour.
class roll : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override { ApplySection(packet, "roll"); }
    void Run(Cenemy1 *enemy) override;

    std::uint32_t nextBehaviourId = 0;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
};

// How good the spot is to dive to (0: unusable): its squared distance from
// the dodge origin, four times that when hidden from the target. The spot
// moves to the ground found under it.
float DodgeSpotScore(Vector3 *spot, const Cenemy1 *enemy, const Vector3 &origin, int hide);
// The best of the enemy's own place, its group's best cover (with hide)
// and eight points 60 units around it; the enemy's own ground point when
// nothing scores higher.
Vector3 FindDodgeSpot(Cenemy1 *enemy, const Vector3 &origin, int hide);
// Dives to the spot FindDodgeSpot gives (inside the enemy's task).
void Dodge(Cenemy1 *enemy, const Vector3 &origin, int hide);

#endif
