// The enemies' 13 shared bodies as engine objects: built from the level's
// body model with the shared data, shown when an enemy takes one, hidden
// when it gives it back. Private to the enemy AI.
#ifndef ENEMYBODY_H
#define ENEMYBODY_H

#include <cstdint>

#include "enemy.h"

class AnimController;
struct RzDrawableAtomic;
struct RzPolyGeometry;
struct RzpHAnimSkeleton;

// The body model every shared body copies.
constexpr const char *kEnemyBodyModel = "V001_Run";
// The enemy skeleton's joints, in skeleton order.
constexpr int kEnemyBoneCount = 31;
extern const char *const EnemyBoneNames[kEnemyBoneCount];
enum EnemyBone {
    ENEMY_BONE_HIPS = 0,
    ENEMY_BONE_SPINE1 = 7,
    ENEMY_BONE_HEAD = 11,
    ENEMY_BONE_HEAD_END = 12,
    ENEMY_BONE_LEFT_HAND = 17,
};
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

// --- Looks: the shared tables of outfits, faces and hats ---
// The frames that carry attachments 2 to 12 (null for 0 and 1).
extern const char *const EnemyAttachmentNodes[Cenemy1::kAttachmentCount];
enum EnemyAttachmentIndex { ENEMY_ATTACHMENT_HAT = 2, ENEMY_ATTACHMENT_CHEST_RADIO = 4 };
constexpr int kEnemyHatCount = 12;
constexpr int kEnemyFaceCount = 9;
constexpr int kEnemyOutfitCount = 11;
extern const char *const EnemyHatNames[kEnemyHatCount];
extern const char *const EnemyFaceNames[kEnemyFaceCount];
// One outfit: the clumps of its detailed and distant body, and a texture
// put on one material of them, only when the level has the resource named
// by `needs` (null: when the texture itself loads).
struct EnemyOutfitDef {
    const char *detailed;
    const char *distant;
    const char *texture;  // null: none
    const char *needs;
    int material;
};
extern const EnemyOutfitDef EnemyOutfits[kEnemyOutfitCount];
// Fills the tables from the level's resources (the shared data does it with
// the bodies); what the level lacks stays empty, and one line says how much
// was found.
void EnemyLooksBuild();
// Drops the tables' references (the last enemy's end).
void EnemyLooksFree();
// The geometry the table gives the outfit or face at the level of detail
// (0 to 9), the hat's model; null when empty or out of range.
RzPolyGeometry *EnemyOutfitGeometry(int outfit, int level);
RzPolyGeometry *EnemyFaceGeometry(int face, int level);
RzClumpModel *EnemyHatModel(int variant);
// The level drawn of a body, face or hat atomic: 9 while the character
// shadows draw their silhouettes (when the atomic has a level 9), else 0.
std::int32_t EnemyLodSelect(RzDrawableAtomic *atomic);
// The body's skinned atomic, its face atomic and the atomic of an
// attachment, or null.
RzDrawableAtomic *EnemyBodySkinAtomic(const EnemyBodySlot *slot);
RzDrawableAtomic *EnemyBodyNamedAtomic(const EnemyBodySlot *slot, const char *name);
// Sets the mode word of the body's shadow (none: nothing).
void EnemyBodySetShadowMode(EnemyBodySlot *slot, std::int32_t mode);

// The skeleton that holds the body's pose this frame: during a cross-fade
// the blended one, else the playing one (whose matrices stand still while a
// fade runs); null without a controller or skeleton.
const RzpHAnimSkeleton *EnemyPosedSkeleton(const AnimController *controller);
// The matrix of the skeleton's node named bone, or null (no skeleton, no
// such node): the one look-up of a bone by its name.
RzAffineMatrix *EnemySkeletonBoneMatrix(const RzpHAnimSkeleton *skeleton, const char *bone);
// The posed world matrix of the body's skeleton node, or null (no body, no
// skeleton, no such node).
RzAffineMatrix *EnemyBodyBoneMatrix(const EnemyBodySlot *slot, const char *bone);
// The index in EnemyBoneNames of the bone whose name id the hit part is, or
// -1.
std::int32_t EnemyBoneOfPart(std::int32_t part);

#endif
