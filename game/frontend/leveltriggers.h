// The level's small trigger entities: "boxTrigger" (a box that reports the
// hero, or the camera, walking in and out), "enemyRemovalBox" (removes the
// enemies standing in it), "CChainReaction" (a timed list of events), and
// three entries of the AI's behaviour registry: "trigger" (an event when an
// enemy switches to it), "AiCounter" (counts such switches) and "ifTrigger"
// (an event once a counter reached a threshold).
#ifndef LEVELTRIGGERS_H
#define LEVELTRIGGERS_H

#include <cstdint>

#include "aibehaviour.h"
#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "vector3.h"

class CCommandEntry;
struct RzAffineMatrix;
struct RzClumpModel;

enum BoxTriggerCommand : std::uint32_t {
    BOX_TRIGGER_ENTER_EVENT = 0,
    BOX_TRIGGER_LEAVE_EVENT = 1,
    BOX_TRIGGER_ENABLED = 2,        // integer
    BOX_TRIGGER_ENABLE_EVENT = 3,
    BOX_TRIGGER_DISABLE_EVENT = 4,
    BOX_TRIGGER_QUERY_EVENT = 5,    // answers with the address of its box
    BOX_TRIGGER_CROUCH_BLOCK = 6,   // integer: a crouching hero does not count
    BOX_TRIGGER_CAMERA_MODE = 7,    // integer: the main camera instead of the hero
};

enum EnemyRemovalBoxCommand : std::uint32_t {
    ENEMY_REMOVAL_BOX_ENABLED = 0,
    ENEMY_REMOVAL_BOX_ENABLE_EVENT = 1,
    ENEMY_REMOVAL_BOX_DISABLE_EVENT = 2,
};

enum ChainReactionCommand : std::uint32_t {
    CHAIN_REACTION_START_EVENT = 0,
    CHAIN_REACTION_STOP_EVENT = 1,
    CHAIN_REACTION_TEXT = 2,     // "name;seconds" lines
    CHAIN_REACTION_RUNNING = 3,  // integer
};

enum TriggerCommand : std::uint32_t {
    TRIGGER_BEHAVIOUR_NAME = 0,
    TRIGGER_EVENT = 1,
    TRIGGER_NEXT_BEHAVIOUR = 2,
};

enum AiCounterCommand : std::uint32_t {
    AI_COUNTER_BEHAVIOUR_NAME = 0,
    AI_COUNTER_NEXT_BEHAVIOUR = 1,
};

enum IfTriggerCommand : std::uint32_t {
    IF_TRIGGER_BEHAVIOUR_NAME = 0,
    IF_TRIGGER_EVENT = 1,
    IF_TRIGGER_NEXT_BEHAVIOUR = 2,
    IF_TRIGGER_COUNTER = 3,    // the counter's behaviour name
    IF_TRIGGER_THRESHOLD = 4,  // integer
};

// An axis-aligned box, its upper corner stored before its lower one, as a
// box query hands it out.
struct TriggerBox {
    float maximum[3];
    float minimum[3];

    // Half sizes 50 × the matrix's diagonal (right.x, up.y, at.z) around its
    // position, each axis sorted: a mirrored axis still gives a box.
    void SetFromMatrix(const RzAffineMatrix &m);
    // Inclusive on every face.
    bool Contains(const float point[3]) const;
};

// Where a box trigger reads the hero: the test point (x and z of the
// published position, y of the chest) and whether it crouches. 0 when there
// is no hero (the tick is skipped). Replaced by tests.
extern int (*BoxTriggerHeroPoint)(float point[3], int *crouching);

// What the two box entities share: the box from the entity's placement (a
// model made from the packet holds it), and the switch on and off, directly
// or by events, that puts the box on the tick.
class TriggerBoxEntity : public CCommandHandler, public CGameEventListener {
public:
    explicit TriggerBoxEntity(const CCommandPacket &packet);
    ~TriggerBoxEntity() override;

    const TriggerBox &Box() const { return box_; }
    TriggerBox &Box() { return box_; }
    bool Enabled() const { return enabled_ != 0; }

protected:
    // The box from the packet's placement.
    void ApplyBoxCommands(const CCommandPacket &packet);
    void SetBoxEnabled(bool on);
    // The events that switch the box on and off.
    void SetSwitchEvent(bool on, const char *name);
    // True when the event was the tick or a switch (a switch is applied).
    bool IsTick(std::uint32_t id) const { return id != 0 && id == runTickId_; }
    bool ApplySwitchEvent(std::uint32_t id);
    // Runs when the box is switched on or off.
    virtual void OnSwitched() {}

    TriggerBox box_ = {};

private:
    std::int32_t enabled_ = 0;
    std::uint32_t enableId_ = 0, disableId_ = 0;
    std::uint32_t runTickId_ = 0;
    RzClumpModel *clump_ = nullptr;
};

class boxTrigger : public TriggerBoxEntity, public CEventHandler {
public:
    explicit boxTrigger(const CCommandPacket &packet) : TriggerBoxEntity(packet) {}
    ~boxTrigger() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    bool Inside() const { return inside_ != 0; }

private:
    void OnSwitched() override { inside_ = 0; }
    void Tick();

    std::int32_t cameraMode_ = 0;
    std::int32_t crouchBlock_ = 0;
    std::uint32_t enterId_ = 0, leaveId_ = 0, queryId_ = 0;
    std::int32_t inside_ = 0;
};

class enemyRemovalBox : public TriggerBoxEntity {
public:
    explicit enemyRemovalBox(const CCommandPacket &packet) : TriggerBoxEntity(packet) {}
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;
};

// The entries of a chain-reaction text: one slot per line (line feeds and
// form feeds split it); "name;seconds" lines fill the slots in order, other
// lines leave theirs empty (id 0) at the end.
struct ChainList {
    std::uint32_t *ids;
    float *times;
    std::int32_t count;    // slots
    std::int32_t entries;  // filled slots
    float endTime;         // time of the last entry
};
// Reads the text into list (freed first). Null or empty: an empty list and
// true. False (an empty list, logged) when memory runs out.
bool ChainListRead(const char *text, ChainList *list);
void ChainListFree(ChainList *list);

class CChainReaction : public CCommandHandler, public CGameEventListener {
public:
    explicit CChainReaction(const CCommandPacket &packet);
    ~CChainReaction() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    bool Running() const { return running_ != 0; }
    float Timer() const { return timer_; }
    const ChainList &List() const { return list_; }

private:
    void SetRunning(bool on);

    std::uint32_t startId_ = 0, stopId_ = 0;
    ChainList list_ = {};
    float timer_ = 0.0f;
    std::int32_t next_ = 0;
    std::int32_t running_ = 0;
    std::uint32_t runTickId_ = 0;
};

// The three behaviour-registry triggers: the AI switches an enemy to them by
// name; each does its work on entering and switches the enemy on to the
// next behaviour. This base holds what they share: the name in the
// registry, the event, the next behaviour and the reading of those three
// commands from the class's own section.
class BehaviourTrigger : public CCommandHandler, public CEventHandler, public AiBehaviour {
public:
    // A command number a class's section lacks.
    static constexpr std::uint32_t kNoCommand = 0xFFFFFFFFu;

    ~BehaviourTrigger() override;
    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *) override {}

protected:
    // The section's name and its command numbers for the behaviour name,
    // the event (kNoCommand: none) and the next behaviour's name.
    BehaviourTrigger(const char *section, std::uint32_t nameCommand, std::uint32_t eventCommand,
                     std::uint32_t nextCommand)
        : section_(section), nameCommand_(nameCommand), eventCommand_(eventCommand), nextCommand_(nextCommand) {}
    // The section's other commands.
    virtual void ApplyOwnCommand(const CCommandEntry &) {}
    // Switches the enemy on to the next behaviour; 0, as Enter returns.
    int SwitchToNext(Cenemy1 *enemy);

    std::uint32_t eventId_ = 0;
    std::uint32_t nextId_ = 0;

private:
    const char *section_;
    std::uint32_t nameCommand_, eventCommand_, nextCommand_;
};

class trigger : public BehaviourTrigger {
public:
    trigger() : BehaviourTrigger("trigger", TRIGGER_BEHAVIOUR_NAME, TRIGGER_EVENT, TRIGGER_NEXT_BEHAVIOUR) {}
    int Enter(Cenemy1 *enemy) override;
};

class AiCounter : public BehaviourTrigger {
public:
    // Marks a behaviour that is a counter: an ifTrigger reads a count only
    // from a behaviour that carries it.
    static constexpr std::uint32_t kTag = 0x746E4341u;  // "ACnt"

    AiCounter() : BehaviourTrigger("AiCounter", AI_COUNTER_BEHAVIOUR_NAME, kNoCommand, AI_COUNTER_NEXT_BEHAVIOUR) {}
    ~AiCounter() override;
    int Enter(Cenemy1 *enemy) override;

    std::int32_t Count() const { return count_; }
    std::uint32_t Tag() const { return tag_; }

private:
    std::uint32_t tag_ = kTag;
    std::int32_t count_ = 0;
};

class ifTrigger : public BehaviourTrigger {
public:
    ifTrigger()
        : BehaviourTrigger("ifTrigger", IF_TRIGGER_BEHAVIOUR_NAME, IF_TRIGGER_EVENT, IF_TRIGGER_NEXT_BEHAVIOUR) {}
    int Enter(Cenemy1 *enemy) override;

protected:
    void ApplyOwnCommand(const CCommandEntry &entry) override;

private:
    std::uint32_t counterId_ = 0;
    std::int32_t threshold_ = 0;
};

#endif
