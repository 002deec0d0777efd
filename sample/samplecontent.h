// The sample data: settings.cfg (640 × 480 windowed), the sponsor and
// demo-end pictures in pc/, the English file of the game level's objectives
// in "pc/english text/", the boot logo levels, the three permanent-data
// files (a text resource each), the shell level (a 2D typeface "hudfont",
// boot points, an EventTester and the demo scene) and the game level (the
// scene: a world and a clump read from files beside their PNG textures in
// LEVELS/DESERT, each drawn by a CEntity, and two colour lights; its level
// resource "TORVO_LEVEL" holding a world, a clump and a texture dictionary
// in the game's layout; the text resource "objectives"), and the game level's
// flow with its files and streams (samplelevelflow.h).
#ifndef SAMPLECONTENT_H
#define SAMPLECONTENT_H

#include <cstdint>
#include <string>

namespace sample {

// What the game level holds besides what it always holds.
struct SampleOptions {
    // The enemies and what only they use: the course's ranks with their
    // body model, clips, strategy and covers, the cover yard's enemy, the
    // rope's enemy, the boss with its waves, and the gunship with its gun's
    // zone. A level without them starts and runs faster, and nothing of
    // theirs moves in a check that looks at other things.
    bool enemies = true;
};

// The demo scene's crate in the game level: a cube this many units a side
// standing on the scene's floor, as big beside the hero (kHeroHeight tall)
// as a crate is beside a man. The shell's view from close by keeps a crate
// of 2 units.
constexpr float kSceneCrateEdge = 5.0f;
// The crate's entity in the game level.
constexpr std::int32_t kSceneCrateId = 13;
// The game level's world render's first id (its entities follow).
constexpr std::int32_t kWorldRenderFirstId = 4001;
// The back wall of the room right of the scene, up from the room's floor:
// higher than the hero stands.
constexpr float kRoomWallHeight = 26.0f;

// Writes the data into the folder (its LEVELS folder made as needed). Needs
// a started engine: the world is written with the engine's writers. False
// when a file could not be written.
bool WriteSampleData(const std::string &folder, const SampleOptions &options = SampleOptions());

// The view that circles the demo scene's middle (0, 0, 12): the eye on a
// circle of radius 7 round it, 2.5 above the floor's middle height, at step
// `step` of a lap of `steps` steps (from the +z side at step 0), looking at
// the middle. The game benchmark's camera path and the running-game checks
// that bring the scene's things into view one after another follow it.
void SceneCircleView(long step, long steps, float (&eye)[3], float (&target)[3]);

} // namespace sample

#endif
