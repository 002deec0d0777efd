// The hero's pose corrections that work on the skeleton control alone: the
// free hand brought to the weapon, the feet lifted onto raised ground and the
// reload's hand path and spine bend (herofreehand.cpp, heroreloadpose.cpp).
// The hero's members gather the rows' weights and the gun hand and call
// these; tests pose a figure by hand and call them directly.
#ifndef HEROPOSES_H
#define HEROPOSES_H

#include "heroskeleton.h"
#include "vector3.h"

struct HeroAnimDef;

// The arm that does not hold the gun: its upper, lower and end bones (the
// end is its hand's gun bone) and the anchor (the gun hand's gun bone).
struct HeroFreeArm {
    int upper, lower, end, anchor;
    bool left;  // the left arm is free (the gun in the right hand)
};

// The free arm for the gun bone slot 14 or 15; false for any other.
bool HeroChooseFreeArm(int gunBone, HeroFreeArm *arm);

// A turn whose offset and descendants take different angles about one
// world axis (the weapon frame turns with the descendants when asked).
// Nothing for a missing bone, a zero axis or an angle that is not finite.
void HeroTurnBoneSplit(HeroSkeletonControl &sk, int record, const Vector3 &worldAxis, float offsetAngle,
                       float childAngle, bool carriesWeapon);

// The angle between two vectors, 0 when either has no length.
float HeroAngleBetween(const Vector3 &a, const Vector3 &b);

// Where the free hand goes: the row's handhold point when the weapon frame
// has a handhold (and the row a point callback), else half a unit along
// the barrel from the anchor.
Vector3 HeroFreeHandTarget(const HeroSkeletonControl &sk, const HeroFreeArm &arm, const HeroAnimDef *mainRow,
                           float fraction);

// The arm aimed at the target and bent so its end lands on it, weighted by
// w; the elbow kept on the outside. mainRow (its id) and fraction pick the
// blind-fire twist of the crouch-cover rows (−1: none).
void HeroReachFreeHand(HeroSkeletonControl &sk, const HeroFreeArm &arm, const Vector3 &target, float w, int mainRow,
                       float fraction);

// The two-bone bend of an arm already aimed at the target: law of cosines
// when the target is within the two lengths, straightened toward it when
// not. Weighted by w for the offsets and the descendants alike.
void HeroBendArm(HeroSkeletonControl &sk, const HeroFreeArm &arm, const Vector3 &target, float w, bool elbowPole);

// The feet lifted onto ground that rises under the toes: base is the
// model's height, limitGoal the main row's foot limit. Each lift eases
// toward the ground found, is cut to the limit and bends thigh and knee
// (offsets only).
void HeroPlaceFeetPose(HeroSkeletonControl &sk, float base, float frameSteps, float limitGoal);

// The reload (timer in seconds, 0.8 at its start): the spine bend, then the
// free hand's path to the thigh and back and the head's turn toward it.
void HeroBendSpineForReloadPose(HeroSkeletonControl &sk, float reloadTimer, float heading);
void HeroReloadHandAndHead(HeroSkeletonControl &sk, const HeroFreeArm &arm, float reloadTimer, float heading);

#endif
