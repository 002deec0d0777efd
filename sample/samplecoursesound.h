// The game level's sound on the course: the listener on the main camera
// ("SoundMicrophone"), the distances of the sound categories
// ("CSoundPropertyHelper"), up the course past the save point a lever (an
// armed action trigger) whose one-second hold starts the desert wind, the
// bank's IMA ADPCM wave, at the lever ("TriggeredSound"), and the sounds of
// the level's surfaces ("SurfaceList": footsteps, bullet impacts, the knocks
// of grenades and weapons on stone, dirt and metal).
#ifndef SAMPLECOURSESOUND_H
#define SAMPLECOURSESOUND_H

#include <cstdint>

namespace sample {

class LevelWriter;

// The entities, by their offset from the first id.
enum SampleCourseSoundEntity : std::int32_t {
    SAMPLE_SOUND_MICROPHONE = 0,
    SAMPLE_SOUND_RANGES = 1,
    SAMPLE_SOUND_LEVER = 2,
    SAMPLE_SOUND_WIND = 3,
    SAMPLE_SOUND_SURFACES = 4,
};

// The lever's done event, which starts the wind.
extern const char *const kWindLeverEvent;
// The wave the wind plays (IMA ADPCM in the level's bank).
extern const char *const kWindSoundName;
// How long the wind plays, in seconds.
constexpr float kWindSeconds = 3.0f;
// The distances (in level units) every sound category is given: full
// volume within the first, fading out towards the second.
constexpr float kSoundNearUnits = 10.0f;
constexpr float kSoundFarUnits = 1000.0f;

// Where the lever stands: beyond the save point, relative to it.
void WindLeverPlace(float (&at)[3]);

// The entities (ids firstId ...). The level must already hold the models
// "hud-button" and "desert-crate", and its sound bank (the surfaces' sound
// names become the bank's ids as they are read).
void AddCourseSound(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
