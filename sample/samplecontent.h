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

#include <string>

namespace sample {

// Writes the data into the folder (its LEVELS folder made as needed). Needs
// a started engine: the world is written with the engine's writers. False
// when a file could not be written.
bool WriteSampleData(const std::string &folder);

} // namespace sample

#endif
