// The game level's save point: a hidden box on the course that, when the
// hero walks in, sends the event on which the level's save screen pauses
// play for a save run.
#ifndef SAMPLESAVEPOINT_H
#define SAMPLESAVEPOINT_H

#include <cstdint>

namespace sample {

class LevelWriter;

// The event the save point sends and the save screen answers.
extern const char *const kSavePointEvent;

// The save point's box: its centre (in the level, on the course's right
// edge beyond the enemies' rows) and half sizes.
void SavePointBox(float (&centre)[3], float (&half)[3]);

// The save point's box trigger (entity id `id`).
void AddSavePoint(LevelWriter &level, std::int32_t id);

} // namespace sample

#endif
