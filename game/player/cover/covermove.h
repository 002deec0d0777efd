// What every cover state of the hero shares: the moves along the cover and
// round its corners, the clamps of the look in cover, where the camera's
// side offset points, the corner turn's start and the tail each state ends
// with (frame, animation, view, chooser).
#ifndef COVERMOVE_H
#define COVERMOVE_H

#include <cstdint>

#include "vector3.h"

class hero;
struct CoverProbeParams;

// This frame's displacement from the hero's knock velocity under totalAccel
// (gravity while he is above the ground) and the dampings, in the closed
// form of herolocal::DampedAxisStep (the same at any frame time); the
// velocity is updated.
Vector3 CoverIntegrateKnockVelocity(hero &h);

// Walks the hero toward cover.cornerTarget (round the corner of params' side);
// back in wall (crouch) cover at the target or where the cover ahead ends.
// The new drop below the feet.
float WallCornerMove(hero &h, const CoverProbeParams &params);
float CrouchCornerMove(hero &h, const CoverProbeParams &params);
// Slides the hero along the wall (low cover): squeezed between what stands
// beside him, kept off the cover's ends by the side margin, turned with the
// surface and held at the distance kept from it. The new drop.
float WallSlideMove(hero &h, const CoverProbeParams &params);
float CrouchSlideMove(hero &h, const CoverProbeParams &params);

// The look clamps in cover: the pitch into [pitchMin, pitchMax] and the yaw
// relative to cover.heading into [yawMin, yawMax], easing back from outside.
// The first keeps the relative yaw (cover.yawOffset) and answers whether it
// ends in range; the second keeps the camera's yaw.
bool CoverLookLimits(hero &h, float pitchMin, float pitchMax, float yawMin, float yawMax);
bool CoverLookLimitsWorld(hero &h, float pitchMin, float pitchMax, float yawMin, float yawMax);
// Points the camera's side offset out of the open end the hero stands at
// (flags & 3 against cover.side), else along the cover or the body.
void CoverLookSide(hero &h, std::int32_t flags);

// Stores the two ends of a corner turn.
void SetCornerTargets(hero &h, const Vector3 &leftPoint, float leftHeading, const Vector3 &rightPoint,
                      float rightHeading);
// On a new press of the use button, looks for a corner toward params' side
// and starts the turn (state 17 for stand cover, 18 for crouch cover).
bool CornerStart(hero &h, const Vector3 &p, float heading, const CoverProbeParams &params);

// The tail of every cover state: the frame turned to heading, the animation
// advanced, the view (the scope's when scoped, unless noScope), the pose,
// and the chooser's next state from the state the hero is in now (a move
// may have ended a corner turn).
void CoverCommonStep(hero &h, bool noScope = false);


// The distance the hero keeps from the cover for the playing animation.
float CoverNominalNow(const hero &h);

#endif
