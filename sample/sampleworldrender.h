// Sample content of the world render: the level drawn through "TorvoWorld"
// into the screen copy with fog, "simplecamera" placing the main camera from
// the hero's set-up, a sky dome behind the scene, a wall, a
// second-world renderer and an idle dolly camera with its two path points.
#ifndef SAMPLEWORLDRENDER_H
#define SAMPLEWORLDRENDER_H

#include <cstdint>
#include <string>

#include "levelwriter.h"

namespace sample {

// The green wall: as big beside the hero as a garden wall's panel is
// beside a man.
inline constexpr float kGreenWallWidth = 8.0f;
inline constexpr float kGreenWallHeight = 6.0f;
// The green wall's entity among the world render's.
inline constexpr std::int32_t kGreenWallOffset = 3;

// Writes "sky.dff" and "wall.dff" into the scene folder (which exists).
// False when a file could not be written.
bool WriteWorldRenderFiles(const std::string &sceneFolder);
// The main camera behaviour, id `id`. Written before the scene's world
// entity: among equal priorities the newest link to "iMsgDoRender" runs
// first, so the world render's full-screen copy lands after that entity's
// own drawing.
void AddMainCamera(LevelWriter &level, std::int32_t id);
// The world render over the level resource (which the stream has loaded
// already) taking over the scene's objects, the hero with its model and
// animations, the sky dome, the wall, the second-world renderer over
// `secondWorldId` and the dolly pair; ids from firstId on (eight of them).
// False when the hero's content could not be made.
bool AddWorldRender(LevelWriter &level, std::int32_t firstId, const std::string &sceneFolderInLevel,
                    const std::string &secondWorldId);

} // namespace sample

#endif
