// The idle, waiting and timed behaviours.
#include "idlebehaviours.h"

#include <new>

#include "behaviouractions.h"
#include "commandpacketreader.h"
#include "enemy.h"
#include "enemycombat.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "scripttask.h"

namespace {

// Just under the 3 s within which the hero counts as seen recently.
constexpr float kIdleJustSensed = 2.999f;
// The generator's state times this: seconds in [0, 2).
constexpr float kIdleRandomSecondsScale = 1.428898e-5f;

// Commands 1 to 3 are numbers read by ReadIdleNumbers, 4 is a name that arrives through
// ApplyCommand. "alertidle" shares 1 and 2.
enum IdleCommand : std::uint32_t {
    IDLE_GESTURE_KIND = 1,
    IDLE_GESTURE_PARAMETER = 2,
    IDLE_ONCE = 3,
    IDLE_NEXT_BEHAVIOUR = 4,
};

// The two behaviours come as names through ApplyCommand, the delay as a float read in
// ApplyCommands.
enum TimedCommand : std::uint32_t {
    TIMED_FIRST_BEHAVIOUR = 1,
    TIMED_DELAY = 2,
    TIMED_SECOND_BEHAVIOUR = 3,
};

// Returns null when memory runs out; otherwise the behaviour already has its commands applied.
template <class T>
CCommandHandler *CreateIdleBehaviour(const CCommandPacket &packet) {
    T *made = new (std::nothrow) T();
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

const CEntityClassRegistration idleRegistration("idle", CreateIdleBehaviour<idle>);
const CEntityClassRegistration alertidleRegistration("alertidle", CreateIdleBehaviour<alertidle>);
const CEntityClassRegistration inSuspensionRegistration("inSuspension", CreateIdleBehaviour<inSuspension>);
const CEntityClassRegistration timedMetaAIRegistration("timedMetaAI", CreateIdleBehaviour<timedMetaAI>);
const CEntityClassRegistration speechRegistration("speech", CreateIdleBehaviour<speech>);

// The number commands of the section, each to its field.
struct IdleNumberField {
    std::uint32_t command;
    // Points straight into the behaviour being set up, so a table is only good while that object
    // lives.
    std::int32_t *field;
};

// Entries whose command is not in the table, such as the name, are passed over. When a command
// occurs twice, the later value replaces the earlier one.
void ReadIdleNumbers(const CCommandPacket &packet, const char *className, const IdleNumberField *fields, int count) {
    for (CCommandPacketReader r(packet, className); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        for (int i = 0; i < count; ++i) {
            if (e.GetCommand() == fields[i].command) {
                e.GetInt32(fields[i].field);
            }
        }
    }
}

// With the flag at 0 the loop has no end of its own and the script runs until it is stopped from
// outside. It does not yield here either, so the frames must pass inside EnemyPerformGesture. With
// the flag set, one gesture plays and the next behaviour is asked for.
void IdleScript(Cenemy1 *enemy, void *data) {
    idle *self = static_cast<idle *>(data);
    do {
        EnemyPerformGesture(enemy, self->gestureKind, 0, self->gestureParameter, self->once);
    } while (self->once == 0);
    enemy->RequestBehaviour(self->nextBehaviourId);
    TaskExit(enemy->TaskHandle());
}

void AlertScript(Cenemy1 *enemy, void *data) {
    alertidle *self = static_cast<alertidle *>(data);
    // A clip that is empty at the start is refilled without the weapon-empty stimulus, which is
    // sent only from inside the loop.
    if (EnemyIsClipEmpty(enemy)) {
        EnemyReload(enemy, 1);
    }
    for (;;) {
        // Checked once per round, so a stimulus that arrives during a gesture takes effect only
        // after that gesture returns.
        if (!EnemySawHeroRecently(enemy)) {
            EnemyPerformGesture(enemy, self->gestureKind, 1, self->gestureParameter, 0);
        } else {
            // A random time below 2 s: a generator value of 70000 gives about 1.0 s.
            EnemyFaceHeroAndPlay(enemy, 0, static_cast<float>(RandomNext()) * kIdleRandomSecondsScale);
        }
        if (EnemyIsClipEmpty(enemy)) {
            // The stimulus goes out first, while the clip is still empty, and the reload follows.
            enemy->ReactToStimulus(ENEMY_STIMULUS_WEAPON_EMPTY, nullptr);
            EnemyReload(enemy, 1);
        }
    }
}

} // namespace

// The name and the next behaviour are text and come through ApplySection; the three numbers need
// the second pass. The count passed on must match the table's length.
void idle::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "idle");
    const IdleNumberField fields[] = {
        {IDLE_GESTURE_KIND, &gestureKind}, {IDLE_GESTURE_PARAMETER, &gestureParameter}, {IDLE_ONCE, &once}};
    ReadIdleNumbers(packet, "idle", fields, 3);
}

void idle::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == IDLE_NEXT_BEHAVIOUR) {
        GameEventIdFromName(&nextBehaviourId, text);
    }
}

// The script receives this object as its data and reads the fields as it runs, so the behaviour
// must outlive it.
void idle::Run(Cenemy1 *enemy) { enemy->StartBehaviourScript(IdleScript, this); }

void idle::Exit(Cenemy1 *enemy) {
    if (enemy->BodySlot() != nullptr) {
        enemy->RearmWeapon();
    }
}

// Apart from the name there is no text command, so the base class's empty ApplyCommand is enough.
void alertidle::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "alertidle");
    const IdleNumberField fields[] = {{IDLE_GESTURE_KIND, &gestureKind}, {IDLE_GESTURE_PARAMETER, &gestureParameter}};
    ReadIdleNumbers(packet, "alertidle", fields, 2);
}

void alertidle::Run(Cenemy1 *enemy) { enemy->StartBehaviourScript(AlertScript, this); }

void alertidle::OnStimulus(Cenemy1 *enemy, std::int32_t stimulus, const Vector3 *) {
    switch (stimulus) {
    case ENEMY_STIMULUS_HERO_WITHIN_15:
    case ENEMY_STIMULUS_TARGET_REGAINED:
    case ENEMY_STIMULUS_SHOT_AT_IN_COVER:
    case ENEMY_STIMULUS_GRENADE_NEAR:
    case ENEMY_STIMULUS_HEARD_HERO_FIRE:
        // The time is only ever lowered: 10 s becomes 2.999 s, while 1.2 s stays. That puts it
        // just inside the 3 s limit, so AlertScript turns from gesturing to facing the hero.
        if (enemy->timeSinceHeroSensed > kIdleJustSensed) {
            enemy->timeSinceHeroSensed = kIdleJustSensed;
        }
        break;
    default:
        break;
    }
}

int inSuspension::Enter(Cenemy1 *enemy) {
    EnemyDeactivate(enemy);
    // Answers 1, unlike the meta behaviours, because the enemy really stays in this one.
    return 1;
}

void inSuspension::Exit(Cenemy1 *enemy) { enemy->Activate(); }

// Without command 2 the delay stays 0, and the second switch comes at the first Tick.
void timedMetaAI::ApplyCommands(const CCommandPacket &packet) {
    ApplySection(packet, "timedMetaAI");
    for (CCommandPacketReader r(packet, "timedMetaAI"); !r.AtEnd(); r.Next()) {
        if (r.GetEntry().GetCommand() == TIMED_DELAY) {
            r.GetEntry().GetFloat(&delay);
        }
    }
}

void timedMetaAI::ApplyCommand(std::uint32_t command, const char *text) {
    if (command == TIMED_FIRST_BEHAVIOUR) {
        GameEventIdFromName(&firstBehaviourId, text);
    } else if (command == TIMED_SECOND_BEHAVIOUR) {
        GameEventIdFromName(&secondBehaviourId, text);
    }
}

// The timer is set before the switch because the first behaviour may be another timedMetaAI. Its
// Enter then sets its own timer, which would be overwritten if these lines came afterwards.
int timedMetaAI::Enter(Cenemy1 *enemy) {
    enemy->timer = delay;
    enemy->timerBehaviour = this;
    SwitchBehaviourById(enemy, firstBehaviourId);
    return 0;
}

// Counts down by frame time: a delay of 2 s at 0.05 s a frame runs out after about 40 calls.
void timedMetaAI::Tick(Cenemy1 *enemy) {
    enemy->timer -= FrameTime;
    if (enemy->timer <= 0.0f) {
        // Dropped first, so that a timed behaviour switched to keeps its own.
        enemy->timerBehaviour = nullptr;
        SwitchBehaviourById(enemy, secondBehaviourId);
    }
}

// ApplyCommands reads nothing, so the word keeps its initial 0 unless other code sets it.
void speech::Run(Cenemy1 *enemy) { enemy->RequestBehaviour(words[0]); }
