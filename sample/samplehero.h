// The hero's part of the sample data: its skinned 30-bone model "H001_run"
// (a figure of boxes, boxes for guns on the gun bones, rigid head and hand
// pieces on frames named "head", "LHandFist2" and "RHandTrigger2"), the
// shadow's cut-down skin "hero_shadow", the animation catalogue "heroanim"
// (one clip per row of the hero's table, the gaits swinging the legs) and
// the message catalogue "heromsganim" (foot steps of the gaits), and the
// level's "hero" packet.
#ifndef SAMPLEHERO_H
#define SAMPLEHERO_H

#include <cstdint>
#include <string>

#include "levelwriter.h"

namespace sample {

// The hero's bones, by index as the hero numbers them, their parents and
// rest offsets live in samplehero.cpp; the model stands about 17 units tall,
// feet at its origin, facing +z.
extern const float kHeroHeight;

// The model chunk; `shadow` writes the cut-down skin (no gun or rigid
// pieces, the body only). Empty when the engine refused a piece.
Bytes HeroClumpChunk(bool shadow);
// A clip of the hero's skeleton: at rest, or a gait (legs and arms
// swinging, two steps a second). Empty on failure.
Bytes HeroClipChunk(bool gait);
// The ".AMF" text of a gait: "r_step" on the right foot at a quarter of the
// clip, "l_step" on the left foot at three quarters.
std::string HeroStepTrackText();
// True for the rows whose clip is a gait (walks, runs, crouch moves).
bool HeroRowIsGait(int id);
// The held poses of the rows that bend the whole body: fallen dead on the
// back, flying in a dive, both hands forward on a manned gun's handles, the
// right hand reaching for a button, crouched behind low cover, leaning out
// round the left or the right end of a wall. Every other row is still or a
// gait.
enum HeroPose {
    HERO_POSE_NONE,
    HERO_POSE_DEATH,
    HERO_POSE_DIVE,
    HERO_POSE_GUN,
    HERO_POSE_BUTTON,
    HERO_POSE_CROUCH,
    HERO_POSE_LEAN_LEFT,
    HERO_POSE_LEAN_RIGHT,
    HERO_POSE_COUNT
};
HeroPose HeroRowPose(int id);
// The one-second clip of a pose; empty on failure or for HERO_POSE_NONE.
Bytes HeroPoseClipChunk(HeroPose pose);

// Adds the model, its shadow skin, both catalogues and the "hero" entity
// (id) standing at position facing +z. False when a piece failed.
bool AddHero(LevelWriter &level, std::int32_t id, const float (&position)[3]);

} // namespace sample

#endif
