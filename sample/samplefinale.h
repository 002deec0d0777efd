// The end of the demo: a hidden box at the far end of the course, past the
// save point and the wind lever, that shows the game HUD's credits when the
// hero walks in. Once the credits have scrolled past (or a button skips
// them) they move the level manager on to the next level, the demo end,
// whose picture closes the program.
#ifndef SAMPLEFINALE_H
#define SAMPLEFINALE_H

#include <cstdint>

namespace sample {

class LevelWriter;

// The event that shows the credits.
extern const char *const kShowCreditsEvent;

// The finale's box: its centre (relative to the save point) and half sizes.
void FinaleBox(float (&centre)[3], float (&half)[3]);

// The finale's box trigger (entity id `id`).
void AddDemoFinale(LevelWriter &level, std::int32_t id);

} // namespace sample

#endif
