// What the hero's cover offers where he stands: which ends of the cover are
// open to peek or step out, whether he can pop up over low cover, whether a
// wall or a low block in front fits, where exactly to stand at it, whether
// the cover turns a corner ahead, and which side the stick or the playing
// animation points to. Built on the cover tests about his feet.
#ifndef COVERAVAILABILITY_H
#define COVERAVAILABILITY_H

#include <cstdint>

#include "coverprobes.h"
#include "vector3.h"

// Availability bits of a place in cover.
enum CoverEntryFlags : std::int32_t {
    COVER_LEFT_OPEN = 0x01,
    COVER_RIGHT_OPEN = 0x02,
    COVER_LEFT_PAST_END = 0x04,   // open only past the end, the end within 4
    COVER_RIGHT_PAST_END = 0x08,
    COVER_POP_UP = 0x10,          // crouch cover: room to rise and shoot over it
    COVER_LEFT_LIMIT_NEAR = 0x20,  // the room on the side ends within 3.51
    COVER_RIGHT_LIMIT_NEAR = 0x40,
};

// The side codes the cover states read from the flags: 3 with both sides
// open, else the side open (1 or 2), else the side's near-limit bit.
std::int32_t CoverLeftCode(std::int32_t flags);
std::int32_t CoverRightCode(std::int32_t flags);

// The flags at a wall. heroSide: the hero's cover side (the near-limit bits
// are asked only for it); wallSide: the side of his cover record, whose
// strip must face a wall; atPillar: he stands at a pillar, which needs no
// wall.
std::int32_t StandCoverFlags(const Vector3 &p, float heading, std::int32_t heroSide, std::int32_t wallSide,
                             bool atPillar);
// The flags at low cover for the side asked (0, 1 or 2), with the pop-up
// bit for the hero's look yaw.
std::int32_t CrouchCoverFlags(const Vector3 &p, float heading, float lookYaw, std::int32_t side, bool atPillar);
// Whether the cover in front, seen along yaw, tops out between 10 and 13
// above the feet: low enough to shoot over, high enough to hide behind.
bool CoverPopUpFits(const Vector3 &p, float yaw);
// Whether a wall (a low block) in front can shelter the hero: floor under
// him, and a wall ahead that allows cover and covers the heights a
// standing (crouching) hero needs. dropHeight: how far he has fallen; a
// hero falling further than 5 (3) takes no cover.
bool StandCoverFits(const Vector3 &p, float heading, float dropHeight);
bool CrouchCoverFits(const Vector3 &p, float heading, float dropHeight);
// Settles a place at the wall (low block) in front: off its ends, at the
// distance kept from it, on the ground, with nothing in the way, and checks
// it fits. position receives it when found; coverNormal receives −forward
// of the heading in any case. dropHeight as for the fits tests; nominal:
// the distance the hero keeps from the cover now (CoverNominalDistance).
bool StandCoverSearch(const Vector3 &p, float heading, float dropHeight, float nominal, Vector3 *position,
                      Vector3 *coverNormal);
bool CrouchCoverSearch(const Vector3 &p, float heading, float dropHeight, float nominal, Vector3 *position,
                       Vector3 *coverNormal);
// Walks along the cover toward the side of params looking for an outside
// corner of more than 60° with cover round it: point and heading of the
// place round the corner when found. bodyHeight: the hero's body box height;
// coverHeading: his cover heading (the walk settles on the ground found
// along it).
bool CornerSearch(const Vector3 &p, float heading, const CoverProbeParams &params, float bodyHeight,
                  float coverHeading, float nominal, Vector3 *point, float *cornerHeading);
// The side the stick points to in cover: held sideways (between 45° and
// 135° off forward) and further than 0.4 across. lateral receives the stick
// across times the cover's right, zero when it points away from the side
// the hero is at (currentSide) or when no side is chosen.
std::int32_t CoverStickSide(float moveStickAngle, float stickX, float coverHeading, std::int32_t currentSide,
                            Vector3 *lateral);
// The side the playing animation's direction column points to: 7 left, 3
// right, 0 the stick's side when it has one, else the hero's side; others
// none.
std::int32_t CoverSideFromAnim(std::int32_t direction, std::int32_t stickSide, std::int32_t coverSide);

#endif
