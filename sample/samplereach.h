// The reach: a floor of its own left of the walking course (x 80..150,
// the course's z 100..220), level with the ground, that the hero walks on
// to from the course's left edge, with a short spur off its near edge
// (x 106..126, down to the course's z 68) that holds the teleporter's pad.
// On it stand the framework's example behaviours the hero can touch (a
// teleporter pad and its destination, an example pickup, a plate that
// fires once, a floating secret, a path post), a cardboard crate whose
// hits throw shrapnel, a banner of Bezier patches (samplepatch.h) and the
// level's name. The button beside the
// hero's start sets off a shock wave before the camera when the hero holds
// the action at it.
#ifndef SAMPLEREACH_H
#define SAMPLEREACH_H

#include <cstdint>
#include <string>

#include "levelwriter.h"
#include "samplecovercourse.h"

namespace sample {

// Where the things stand (level coordinates; y is the ground's).
extern const float kReachFloor[4];        // x0, x1, z0, z1
extern const float kReachSpur[3];         // the spur off the near edge: x0, x1 and the z of its end
extern const float kReachTeleporter[3];   // the teleporter's pad, at the spur's end
extern const float kReachDestination[3];  // where it sends the hero: the far edge's other corner, facing −x
extern const float kReachPickup[3];
extern const float kReachPlate[3];        // the trigger that fires once
extern const float kReachSecret[3];       // floating 3 above the ground
extern const float kReachPathPost[3];
extern const float kReachCrate[3];        // the middle of the cardboard crate's −x face
extern const float kReachCrateHalf;       // half its side

// The reach's first entity id in the game level.
constexpr std::int32_t kReachFirstId = 6600;

// Entity ids (firstId + these).
enum ReachEntity : std::int32_t {
    REACH_TELEPORTER = 0,
    REACH_DESTINATION = 1,
    REACH_PICKUP = 2,
    REACH_PLATE = 3,
    REACH_SECRET = 4,
    REACH_PATH_POST = 5,
    REACH_PLATE_ICON = 6,
    REACH_SURFACES = 7,
    REACH_SHRAPNEL = 8,
    REACH_BUTTON_BOOM = 9,
    REACH_SHOCK_WAVE = 10,
    REACH_LEVEL_NAME = 11,
    REACH_BANNER = 12,  // a CEntity showing the banner
    REACH_ENTITY_COUNT = 13,
};

// The messages and events the reach is wired with.
extern const char *const kReachPlateMessage;       // the plate's target: shows its icon
extern const char *const kReachPathQuery;          // the post's query; the plate takes the post away
extern const char *const kReachCrateHitEvent;      // a cardboard hit, with {point, normal}
extern const char *const kHudButtonFacingEvent;    // the start's button faced from its range (its prompt)
extern const char *const kHudButtonPressedEvent;   // the button held through
extern const char *const kHudButtonBoomEvent;      // the point before the camera where the wave starts
// The file the level's texture-dictionary chunk names: level data may not
// write files, so it is never written.
extern const char *const kReachDictionaryFile;
extern const char *const kReachLevelName;

// The floor, the spur's and the crate as faces in course coordinates (z
// from the course's own z 0), each handed to add: the floors dirt, the
// crate cardboard.
void BuildReachGround(float ground, const CoverCourseFace &add);

// Writes the plate's icon into the folder and its scene folder; false when
// it could not be written.
bool WriteReachTextures(const std::string &folder, const std::string &sceneFolder);

// The reach's models, behaviours and wiring (ids firstId + ReachEntity),
// the level's name and a texture-dictionary chunk. False when a model
// could not be made.
bool AddReach(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
