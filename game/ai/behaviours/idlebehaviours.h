// The behaviours that keep an enemy busy while nothing makes it fight:
// "idle" plays a gesture, "alertidle" stands guard and faces the hero once
// he is sensed, "inSuspension" switches the enemy off while current,
// "timedMetaAI" moves the enemy on twice (now, and once its timer ends),
// "speech" does nothing.
#ifndef IDLEBEHAVIOURS_H
#define IDLEBEHAVIOURS_H

#include <cstdint>

#include "eventhandler.h"
#include "metabehaviours.h"

// "idle": commands give the gesture's kind (1) and parameter (2); with the
// single-gesture flag (3) the behaviour named by 4 is asked for afterwards.
class idle : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    // Starts the gesture script (once the enemy's script has ended).
    void Run(Cenemy1 *enemy) override;
    // An enemy with a body takes up its weapon again.
    void Exit(Cenemy1 *enemy) override;

    std::int32_t gestureKind = 0;
    std::int32_t once = 0;
    std::uint32_t nextBehaviourId = 0;
    std::int32_t gestureParameter = 0;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
};

// "alertidle": 1 gesture kind, 2 gesture parameter. Gestures until the hero
// is sensed, then faces him; fires back once a stimulus of his presence
// arrives.
class alertidle : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    void Run(Cenemy1 *enemy) override;
    // Stimuli 1, 4, 7, 9 and 10 make the hero count as sensed just now
    // (time since sensed at most 2.999 s).
    void OnStimulus(Cenemy1 *enemy, std::int32_t stimulus, const Vector3 *point) override;

    std::int32_t gestureKind = 0;
    std::int32_t gestureParameter = 0;
};

// "inSuspension": while current the enemy is inactive, without body or
// cover point; leaving it activates the enemy again. Messages are ignored.
class inSuspension : public MetaBehaviour, public CEventHandler {
public:
    void ApplyCommands(const CCommandPacket &packet) override { ApplySection(packet, "inSuspension"); }
    int Enter(Cenemy1 *enemy) override;
    void Exit(Cenemy1 *enemy) override;
    void OnMessage(const CMessage *) override {}
};

// "timedMetaAI": 1 the first behaviour, 2 the delay in seconds, 3 the
// second behaviour. Entering it switches to the first at once and starts
// the enemy's timer; when the timer runs out the enemy switches to the
// second, whatever behaviour it has then.
class timedMetaAI : public MetaBehaviour {
public:
    void ApplyCommands(const CCommandPacket &packet) override;
    int Enter(Cenemy1 *enemy) override;
    void Tick(Cenemy1 *enemy) override;

    std::uint32_t firstBehaviourId = 0;
    std::uint32_t secondBehaviourId = 0;
    float delay = 0.0f;

private:
    void ApplyCommand(std::uint32_t command, const char *text) override;
};

// "speech": no name, no commands; as a behaviour it asks for behaviour 0,
// which the enemy refuses.
class speech : public CCommandHandler, public AiBehaviour {
public:
    void ApplyCommands(const CCommandPacket &) override {}
    void Run(Cenemy1 *enemy) override;

    std::uint32_t words[3] = {0, 0, 0};
};

#endif
