// "strategy": the section's commands, searches by name and the step from a
// stimulus to a behaviour request.
#include "strategy.h"

#include <new>

#include "aibehaviour.h"
#include "commandpacketreader.h"
#include "enemy.h"
#include "entityclassregistration.h"
#include "gameevents.h"

namespace {

// Runs the section's commands on the new object before handing it over, so a named strategy
// already listens under its name by then. When the allocation fails the answer is null and no
// commands are read.
CCommandHandler *CreateStrategy(const CCommandPacket &packet) {
    strategy *made = new (std::nothrow) strategy();
    if (made != nullptr) {
        made->ApplyCommands(packet);
    }
    return made;
}

// Constructed during static initialisation, which ties the section name to CreateStrategy;
// ApplyCommands reads its packet under the same name.
const CEntityClassRegistration strategyRegistration("strategy", CreateStrategy);

// The commands that don't fit the one-stimulus pattern of kStrategyFields and need code of their
// own. The three event commands must stay two apart, since ApplyCommands computes an index from
// that spacing.
enum StrategyCommand : std::uint32_t {
    STRATEGY_NAME = 0,
    STRATEGY_MEMORY_TIME = 4,
    STRATEGY_PROBABILITY_SHOT_AT = 13,  // percent, stimuli 7 and 8
    STRATEGY_HEARING_DISTANCE = 17,     // × 10
    STRATEGY_EVENT_1 = 35,
    STRATEGY_EVENT_2 = 37,
    STRATEGY_EVENT_3 = 39,
};

// What one command of the section sets for one stimulus.
enum StrategyFieldKind { STRATEGY_BEHAVIOUR, STRATEGY_DELAY };
// The stimulus indexes behaviourId or delay without a further check, so each row's value must lie
// below ENEMY_STIMULUS_COUNT.
struct StrategyField {
    std::uint32_t command;
    StrategyFieldKind kind;
    std::int32_t stimulus;
};

// The command numbers have gaps, so rows are found by their command and not by position. A command
// must stand here once only, as the first match wins, and one listed here never reaches the switch
// in ApplyCommands.
const StrategyField kStrategyFields[] = {
    {1, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_COVER_CHECK},
    {2, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_BEHAVIOUR_FINISHED},
    {3, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_TARGET_LOST},
    {5, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_TARGET_REGAINED},
    {6, STRATEGY_DELAY, ENEMY_STIMULUS_TARGET_REGAINED},
    {7, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_HERO_SPOTTED},
    {8, STRATEGY_DELAY, ENEMY_STIMULUS_HERO_SPOTTED},
    {9, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_HIT},
    {10, STRATEGY_DELAY, ENEMY_STIMULUS_HIT},
    {11, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_SHOT_AT_IN_COVER},
    {12, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_SHOT_AT_IN_OPEN},
    {14, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_GRENADE_NEAR},
    {15, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_HEARD_HERO_FIRE},
    {16, STRATEGY_DELAY, ENEMY_STIMULUS_HEARD_HERO_FIRE},
    {18, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_HERO_WITHIN_40},
    {19, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_HERO_WITHIN_15},
    {20, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_HERO_SEEN_WITHIN_100},
    {21, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_WEAPON_EMPTY},
    {22, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_COMRADE_DIED},
    {23, STRATEGY_DELAY, ENEMY_STIMULUS_COMRADE_DIED},
    {24, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_HERO_DEAD},
    {25, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_TARGET_WITHIN_80},
    {26, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_TARGET_BEYOND_80},
    {27, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_STUN_OVER},
    {28, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_HEARD_NOISE},
    {30, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_HERO_AIMS_AT_ME},
    {31, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_ORDERED_TO_ENGAGE},
    {32, STRATEGY_DELAY, ENEMY_STIMULUS_ORDERED_TO_ENGAGE},
    {33, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_COMRADE_WARNS_GRENADE},
    {34, STRATEGY_DELAY, ENEMY_STIMULUS_COMRADE_WARNS_GRENADE},
    {36, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_STRATEGY_EVENT_1},
    {38, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_STRATEGY_EVENT_2},
    {40, STRATEGY_BEHAVIOUR, ENEMY_STIMULUS_STRATEGY_EVENT_3},
};

const StrategyField *FindStrategyField(std::uint32_t command) {
    for (const StrategyField &field : kStrategyFields) {
        if (field.command == command) {
            return &field;
        }
    }
    return nullptr;
}

// Id of the "ISeeHim" event, shared by all strategies; 0 until the first accepted hero-spotted
// stimulus makes it.
std::uint32_t seeHimId = 0;

} // namespace

strategy::~strategy() {
    UnsubscribeGameEvent(this, &strategyId_);
}

void strategy::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "strategy"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t command = e.GetCommand();
        const char *text = e.GetString();
        float f = 0.0f;
        // The table goes first and the switch sees only what it lacks. Command 9 stores its text's
        // id in behaviourId[ENEMY_STIMULUS_HIT], command 10 its number in
        // delay[ENEMY_STIMULUS_HIT]. A null text or a failed GetFloat leaves the earlier value.
        if (const StrategyField *field = FindStrategyField(command)) {
            if (field->kind == STRATEGY_BEHAVIOUR && text != nullptr) {
                GameEventIdFromName(&behaviourId[field->stimulus], text);
            } else if (field->kind == STRATEGY_DELAY && e.GetFloat(&f)) {
                delay[field->stimulus] = f;
            }
            continue;
        }
        switch (command) {
        case STRATEGY_NAME:
            if (text != nullptr) {
                // The subscription and strategyId_ belong together: OnGameEvent compares against
                // this id and the destructor unsubscribes with it.
                ResubscribeGameEventByName(this, &strategyId_, text);
            }
            break;
        case STRATEGY_MEMORY_TIME:
            if (e.GetFloat(&f)) {
                memoryTime = f;
            }
            break;
        case STRATEGY_PROBABILITY_SHOT_AT:
            if (e.GetFloat(&f)) {
                // Percent to a fraction, the same for both stimuli: 75 becomes 0.75. The range
                // isn't clamped here.
                probability[ENEMY_STIMULUS_SHOT_AT_IN_COVER] = f * 0.01f;
                probability[ENEMY_STIMULUS_SHOT_AT_IN_OPEN] = f * 0.01f;
            }
            break;
        case STRATEGY_HEARING_DISTANCE:
            if (e.GetFloat(&f)) {
                // Scaled by 10 and kept squared, so a comparison needs no square root: 5 gives 50,
                // stored as 2500.
                hearingDistanceSquared = (f * 10.0f) * (f * 10.0f);
            }
            break;
        case STRATEGY_EVENT_1:
        case STRATEGY_EVENT_2:
        case STRATEGY_EVENT_3:
            if (text != nullptr) {
                // Commands 35, 37 and 39 give the indices 0, 1 and 2; the even commands after them
                // name the behaviours for these events.
                GameEventIdFromName(&eventId[(command - STRATEGY_EVENT_1) / 2], text);
            }
            break;
        default:
            break;
        }
    }
}

void strategy::OnGameEvent(const std::uint32_t *id, void *data) {
    AiLookup *lookup = AiLookupOf(data, AI_LOOKUP_STRATEGY);
    // The test against 0 keeps an unnamed strategy from answering. An earlier answer is
    // overwritten, so among strategies of one name the last to hear the event is found.
    if (lookup != nullptr && strategyId_ != 0 && *id == strategyId_) {
        lookup->foundStrategy = this;
    }
}

int strategy::ApplyStimulus(Cenemy1 *enemy, std::int32_t stimulus, const Vector3 *point) {
    // The range check guards the behaviourId access below.
    if (enemy == nullptr || stimulus < 0 || stimulus >= ENEMY_STIMULUS_COUNT) {
        return 0;
    }
    // Comes before the request, so the behaviour also sees stimuli whose request is then refused.
    if (enemy->currentBehaviour != nullptr) {
        enemy->currentBehaviour->OnStimulus(enemy, stimulus, point);
    }
    if (!enemy->RequestBehaviour(behaviourId[stimulus])) {
        return 0;
    }
    // Written only once the request is accepted: a refused stimulus, or one without a point,
    // leaves the enemy's earlier point in place.
    if (point != nullptr) {
        enemy->stimulusPoint = *point;
    }
    if (stimulus == ENEMY_STIMULUS_HERO_SPOTTED) {
        if (seeHimId == 0) {
            GameEventIdFromName(&seeHimId, "ISeeHim");
        }
        SendGameEvent(&seeHimId, enemy);
    }
    return 1;
}
