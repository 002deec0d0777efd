// "strategy": for each stimulus, the behaviour an enemy then wants, the odds
// of taking it and the wait before it; the time a lost hero stays in mind;
// three level events raised as stimuli 24 to 26. Level objects of the class,
// and one inside every enemy as its default.
#ifndef STRATEGY_H
#define STRATEGY_H

#include <cstdint>

#include "commandhandler.h"
#include "enemystimulus.h"
#include "gameeventlistener.h"
#include "vector3.h"

class Cenemy1;

class strategy : public CCommandHandler, public CGameEventListener {
public:
    strategy() = default;
    // Unsubscribes the strategy's name.
    ~strategy() override;

    // The "strategy" section (commands 0 to 40; others are ignored).
    void ApplyCommands(const CCommandPacket &packet) override;
    // A strategy search for the strategy's id finds it.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // Lets the current behaviour see the stimulus, then asks the enemy for
    // the stimulus's behaviour: 1 when asked, 0 when the enemy refused (no
    // behaviour, or the current one). The point (null: none) is kept on a
    // request; stimulus 5 tells comrades with "ISeeHim".
    int ApplyStimulus(Cenemy1 *enemy, std::int32_t stimulus, const Vector3 *point);

    std::uint32_t StrategyId() const { return strategyId_; }

    // Chance in [0, 1] that a stimulus is taken (0: always).
    float probability[ENEMY_STIMULUS_COUNT] = {};
    // Seconds a stimulus waits before it is applied (0: at once).
    float delay[ENEMY_STIMULUS_COUNT] = {};
    // Id of the behaviour asked for on each stimulus (0: none).
    std::uint32_t behaviourId[ENEMY_STIMULUS_COUNT] = {};
    // Ids of the level events raised as stimuli 24, 25 and 26 (0: none).
    std::uint32_t eventId[3] = {};
    // Seconds after the hero was last seen before he counts as lost.
    float memoryTime = 0.0f;
    // Squared hearing distance (read from an enemy's own strategy only).
    float hearingDistanceSquared = 0.0f;

private:
    std::uint32_t strategyId_ = 0;
};

#endif
