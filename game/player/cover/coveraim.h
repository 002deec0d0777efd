// The hero's aim in cover (coveraim.cpp): the pose steps of the three cover
// aim types for a gun bone slot (14 or 15), the aim weight w and the aim
// blend weight n, apart from the weights' own update so they can be driven
// directly.
#ifndef COVERAIM_H
#define COVERAIM_H

class hero;

// Standing at a wall or pillar, or crouched in cover (aim type 2).
void CoverAimInCoverPose(hero &h, int gunBone, float w, float n);
// Popping up over crouch cover (aim type 3).
void CoverAimOverCrouchCoverPose(hero &h, int gunBone, float w, float n);
// True when blind fire over crouch cover leans toward the camera: the
// camera lies on the hero's cover side.
bool CoverBlindFireLeans(const hero &h);
// Blind fire over crouch cover (aim type 4); w is used only when
// CoverBlindFireLeans.
void CoverAimBlindOverCoverPose(hero &h, int gunBone, float w, float n);

#endif
