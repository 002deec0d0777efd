// What the watching enemies do when they see a comrade fall: they pass
// through a chain of behaviours before going back on guard. A "trigger"
// sends a comrade-down event, an "AiCounter" counts the sightings, and an
// "ifTrigger" sends the broken event from the third sighting on (the watch
// is broken); then they are on guard ("_enemyGuard") again.
#ifndef SAMPLECOMRADEDOWN_H
#define SAMPLECOMRADEDOWN_H

#include <cstdint>

namespace sample {

class LevelWriter;

// The entities, by their offset from the first id.
enum SampleComradeDownEntity : std::int32_t {
    SAMPLE_COMRADE_TRIGGER = 0,
    SAMPLE_COMRADE_COUNTER = 1,
    SAMPLE_COMRADE_CHECK = 2,
};

// The behaviour the watching enemies' strategy switches to when a comrade
// dies in their view, and the events of the chain.
extern const char *const kComradeDownBehaviour;
extern const char *const kComradeDownEvent;
extern const char *const kWatchBrokenEvent;
// From this many sightings on the watch is broken.
constexpr std::int32_t kWatchBrokenSightings = 3;

// The chain's three behaviour entities (ids firstId ...).
void AddComradeDownChain(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
