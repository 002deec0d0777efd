// The enemies' 13 shared bodies as engine objects: built from the level's
// body model with the shared data, shown when an enemy takes one, hidden
// when it gives it back. Private to the enemy AI.
#ifndef ENEMYBODY_H
#define ENEMYBODY_H

#include <cstdint>

#include "enemy.h"

class AnimController;
struct RzpHAnimSkeleton;

// The body model every shared body copies.
constexpr const char *kEnemyBodyModel = "V001_Run";
// The enemy skeleton's joints, in skeleton order.
constexpr int kEnemyBoneCount = 31;
extern const char *const EnemyBoneNames[kEnemyBoneCount];
enum EnemyBone { ENEMY_BONE_SPINE1 = 7, ENEMY_BONE_HEAD = 11 };
// The weapon bone (its atomics are taken off) and the face atomic.
constexpr const char *kEnemyWeaponBone = "MP47";
constexpr const char *kEnemyFaceNode = "iraqfacea";

// Fills every slot's model from "V001_Run": a copy of the clump with its
// animation controller (the enemy table loaded from "thugenemy" and
// "thugenemymsg"), light-box record and proxies. Without the model, or for a
// slot whose copy fails, the slot keeps no model (logged once).
void EnemyBodiesBuild(EnemyBodySlot *slots, int count);
// Frees what EnemyBodiesBuild made (the slots themselves stay).
void EnemyBodiesFree(EnemyBodySlot *slots, int count);
// One body on the slot (a body of its own, not a shared one): the model
// copied, the enemy table's clips from the catalogue by code and, when one is
// named, the frame messages. False, the slot left without a model, when the
// model is null or a piece could not be made.
bool EnemyBodyBuild(EnemyBodySlot *slot, RzClumpModel *model, const char *animCatalog, const char *messageCatalog);
// Frees what EnemyBodyBuild made (the slot itself stays).
void EnemyBodyFree(EnemyBodySlot *slot);
// The body goes into the world at the enemy's place, animating from slot 1,
// with its proxies on and, when the enemy casts one, its shadow.
void EnemyBodyShow(Cenemy1 *enemy, EnemyBodySlot *slot);
// Takes the body out of the world, switches its proxies off and deletes its
// shadow.
void EnemyBodyHide(EnemyBodySlot *slot);
// Scales the view-test sphere of every skinned atomic of the body (1 while
// it stands; a falling body spreads wider). Nothing without a body.
void EnemyBodySetCullRadiusScale(EnemyBodySlot *slot, float scale);

// The skeleton that holds the body's pose this frame: during a cross-fade
// the blended one, else the playing one (whose matrices stand still while a
// fade runs); null without a controller or skeleton.
const RzpHAnimSkeleton *EnemyPosedSkeleton(const AnimController *controller);
// The posed world matrix of the body's skeleton node, or null (no body, no
// skeleton, no such node).
RzAffineMatrix *EnemyBodyBoneMatrix(const EnemyBodySlot *slot, const char *bone);

#endif
