// The end of the demo: when the end marker ends the level, the game HUD's
// credits come up over the level's closing bars. Once they have scrolled
// past (or a button skips them) they move the level manager on to the next
// level, the demo end, whose picture closes the program. The level's end
// waits for them: its picture switches off only long after the credits
// have had their time (kLevelEndSwitchOffDelay).
#ifndef SAMPLEFINALE_H
#define SAMPLEFINALE_H

#include <cstdint>

namespace sample {

class LevelWriter;

// The event that shows the credits, and how long after the level's end it
// comes (seconds).
extern const char *const kShowCreditsEvent;
constexpr float kCreditsDelay = 1.0f;
// Seconds from the level's end to its picture's switch-off, after which the
// title menu would come: well beyond the credits' some 16 seconds, so only
// credits that never end reach it.
constexpr float kLevelEndSwitchOffDelay = 60.0f;

// The finale's chain (entity id `id`): on the level's end, the credits.
void AddDemoFinale(LevelWriter &level, std::int32_t id);

} // namespace sample

#endif
