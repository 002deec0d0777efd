// The shared bodies as engine objects (enemybody.h) and the per-frame step
// that keeps a body on its enemy.
#include "enemybody.h"
#include "enemyfootsteps.h"

#include <new>

#include "animcontroller.h"
#include "aimath.h"
#include "baclump.h"
#include "baframe.h"
#include "baworobj.h"
#include "charactershadow.h"
#include "crc32table.h"
#include "crcname.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameutilities.h"
#include "lightbox.h"
#include "proxyclump.h"
#include "renderextensions.h"
#include "rzphanim.h"
#include "rzpskin.h"

// The order is part of the contract: the EnemyBone values index this table (0 hips, 7 first spine
// joint, 11 head, 12 head end, 17 left hand) and EnemyBoneOfPart returns positions in it.
const char *const EnemyBoneNames[kEnemyBoneCount] = {
    "joint_Hips",         "joint_LeftThigh",     "joint_LeftLowerLeg",     "joint_LeftPivotEnd",
    "joint_LeftFoot",     "joint_LeftToe",       "joint_LeftToeEnd",       "joint_Spine1",
    "joint_Spine2",       "joint_Spine3",        "joint_Neck",             "joint_Head",
    "joint_HeadEnd",      "joint_LeftShoulder",  "joint_LeftUpperArm",     "joint_LeftForearm1",
    "joint_LeftForearm2", "joint_LeftHand",      "joint_Lefthandparented", "joint_RightShoulder",
    "joint_RightUpperArm", "joint_RightForearm1", "joint_RightForearm2",   "joint_RightHand",
    "joint_RightFingers", "joint_RightThigh",    "joint_RightLowerLeg",    "joint_RightPivotEnd",
    "joint_RightFoot",    "joint_RightToe",      "joint_RightToeEnd"};

namespace {

constexpr float kShadowSize = 10.0f;
constexpr std::int32_t kShadowKindEnemy = 5;
constexpr int kFirstPlayedSlot = 1;

// Bones and atomics are looked up by the hash of their name. The unsigned hash is cast to signed
// because ids are compared as signed numbers, so a negative id is valid.
std::int32_t NameId(const char *name) {
    return static_cast<std::int32_t>(CCrc32Table::Instance().HashString(name, 0));
}

// What the atomic walk over a body sets on each skinned atomic.
struct SkinnedMarks {
    // False leaves the atomic's flag as it is; it does not clear it.
    bool shadowCaster;
    RzAffineMatrix *cullMatrix;  // null: left alone
};

// Serves two passes of EnemyBodyShow, one for the shadow flag and one for the view test. Atomics
// without geometry or without a skin are passed over unchanged.
RzDrawableAtomic *MarkSkinned(RzDrawableAtomic *atomic, void *data) {
    const SkinnedMarks *marks = static_cast<const SkinnedMarks *>(data);
    if (atomic->geometry == nullptr || RzpSkinOfGeometry(atomic->geometry) == nullptr) {
        return atomic;
    }
    if (AtomicRenderData *render = GetAtomicRenderData(atomic)) {
        render->skinned = 1;
        if (marks->shadowCaster) {
            render->shadowCaster = 1;
        }
        if (marks->cullMatrix != nullptr) {
            // The pointer is stored, not the matrix contents, so the matrix must outlive its use
            // here. Setting the scale to 1 also undoes an earlier EnemyBodySetCullRadiusScale when
            // the body is shown again.
            render->cullMatrix = marks->cullMatrix;
            render->cullRadiusScale = 1.0f;
        }
    }
    return atomic;
}

// Copes with a half-built slot, since each piece is tested, and with a second call, since the
// pointers are nulled. Hiding comes first so that the clump is out of its world and the shadow
// made from it is gone before the clump is destroyed.
void FreeBody(EnemyBodySlot *slot) {
    EnemyBodyHide(slot);
    // The proxy goes before the controller because it was built with the address of the
    // controller's activeSkeleton.
    if (slot->proxy != nullptr) {
        slot->proxy->SetState(0);
        delete slot->proxy;
        slot->proxy = nullptr;
    }
    if (slot->controller != nullptr) {
        slot->controller->Destroy();
        delete slot->controller;
        slot->controller = nullptr;
    }
    if (slot->clump != nullptr) {
        DestroyClumpInWorld(slot->clump);
        slot->clump = nullptr;
    }
    // Freed after the clump, which had this record attached to it.
    delete slot->light;
    slot->light = nullptr;
}

// One body from the model; false (the slot left without one) on failure.
// The clips come from the catalogue, found by their three-digit codes.
bool BuildBody(EnemyBodySlot *slot, RzClumpModel *model, const char *animCatalog, const char *messageCatalog) {
    // The slot's pointers are overwritten without being freed, so the slot must come in empty. Its
    // shadow must be null as well, because the failure path runs FreeBody, which deletes it.
    slot->clump = RzClumpModelCopy(model);
    slot->controller = new (std::nothrow) AnimController();
    slot->light = new (std::nothrow) CharacterLightRecord{1.0f, nullptr};
    slot->proxy = new (std::nothrow) ProxyClump();
    // All four pieces are made before this single test, and Init comes last in it, so it runs with
    // a valid controller and clump.
    if (slot->clump == nullptr || slot->controller == nullptr || slot->light == nullptr || slot->proxy == nullptr ||
        !slot->controller->Init(kEnemyAnimCount, slot->clump)) {
        FreeBody(slot);
        return false;
    }
    AnimController *controller = slot->controller;
    controller->AttachAnimCatalog(animCatalog, 1);
    if (messageCatalog != nullptr) {
        controller->AttachMessageCatalog(messageCatalog, 1);
    }
    int found = 0;
    // The table ends at a row without a name. A clip that is not found lowers the count but does
    // not fail the body.
    for (const EnemyAnimDef *row = EnemyAnimTable; row->name != nullptr; ++row) {
        found += controller->LoadSlot(row->id, row->name, row->loop, 1);
    }
    // Shared by all bodies, so a catalogue with missing clips is reported once and not again for
    // each copy.
    static bool fewReported = false;
    if (found < kEnemyAnimCount && !fewReported) {
        fewReported = true;
        LogPrintf(LOG_WARNING, "Cenemy1: %d of %d animations found in \"%s\"", found, kEnemyAnimCount, animCatalog);
    }
    // The weapon is an object of its own: the gun bone stays empty.
    controller->DestroyAtomicsAtBone(NameId(kEnemyWeaponBone));
    LightBoxAttachClump(slot->clump, slot->light);
    // Takes the address of activeSkeleton, not its present value, because that pointer changes as
    // fades come and go.
    slot->proxy->Build(slot->clump, &controller->activeSkeleton);
    // Off until EnemyBodyShow switches them on, as the body is not in the world yet.
    slot->proxy->SetState(0);
    return true;
}

} // namespace

void EnemyBodiesBuild(EnemyBodySlot *slots, int count) {
    RzClumpModel *model = FindClumpResourceByName(kEnemyBodyModel);
    if (model == nullptr) {
        LogPrintf(LOG_WARNING, "Cenemy1: no \"%s\" model; the enemies' bodies draw nothing", kEnemyBodyModel);
        return;
    }
    // A slot that fails is logged and left empty while the others are still built. Show, PlaceBody
    // and UpdateBody all do nothing on an empty slot.
    for (int k = 0; k < count; ++k) {
        if (!BuildBody(&slots[k], model, "thugenemy", "thugenemymsg")) {
            LogPrintf(LOG_ERROR, "Cenemy1: body %d could not be made from \"%s\"", k, kEnemyBodyModel);
        }
    }
}

bool EnemyBodyBuild(EnemyBodySlot *slot, RzClumpModel *model, const char *animCatalog, const char *messageCatalog) {
    return slot != nullptr && model != nullptr && BuildBody(slot, model, animCatalog, messageCatalog);
}

void EnemyBodySetCullRadiusScale(EnemyBodySlot *slot, float scale) {
    if (slot == nullptr || slot->clump == nullptr) {
        return;
    }
    // Visits the same skinned atomics as MarkSkinned but changes the scale alone, leaving the cull
    // matrix and the flags in place.
    RzClumpModelEachAtomic(
        slot->clump,
        [](RzDrawableAtomic *atomic, void *data) -> RzDrawableAtomic * {
            if (atomic->geometry != nullptr && RzpSkinOfGeometry(atomic->geometry) != nullptr) {
                if (AtomicRenderData *render = GetAtomicRenderData(atomic)) {
                    render->cullRadiusScale = *static_cast<const float *>(data);
                }
            }
            return atomic;
        },
        &scale);
}

void EnemyBodyFree(EnemyBodySlot *slot) {
    if (slot != nullptr) {
        FreeBody(slot);
    }
}

void EnemyBodiesFree(EnemyBodySlot *slots, int count) {
    for (int k = 0; k < count; ++k) {
        FreeBody(&slots[k]);
    }
}

void EnemyBodyShow(Cenemy1 *enemy, EnemyBodySlot *slot) {
    if (slot->clump == nullptr) {
        return;
    }
    // Places the clump of the enemy's own bodySlot, not of the slot passed in, so bodySlot must
    // already point to this slot. It comes before the insertion so that the body enters the world
    // at the right spot.
    enemy->PlaceBody();
    AnimController *controller = slot->controller;
    // The shadow follows castsShadow at each showing: made if wanted and absent, deleted if
    // present and not wanted, kept otherwise.
    if (enemy->castsShadow && slot->shadow == nullptr) {
        slot->shadow = new (std::nothrow) CharacterShadow(slot->clump, kShadowSize);
        if (slot->shadow != nullptr) {
            slot->shadow->SetKind(kShadowKindEnemy);
            slot->shadow->SetTopMatrix(EnemySkeletonBoneMatrix(controller->mainSkeleton, EnemyBoneNames[ENEMY_BONE_HEAD]));
        }
        SkinnedMarks marks = {true, nullptr};
        RzClumpModelEachAtomic(slot->clump, MarkSkinned, &marks);
        RzDrawableAtomic *face = nullptr;
        // The face is found by its name because MarkSkinned passes over atomics without a skin.
        if (ClumpFindAtomicByCrcName(slot->clump, NameId(kEnemyFaceNode), &face) && face != nullptr) {
            if (AtomicRenderData *render = GetAtomicRenderData(face)) {
                render->shadowCaster = 1;
            }
        }
    } else if (!enemy->castsShadow && slot->shadow != nullptr) {
        delete slot->shadow;
        slot->shadow = nullptr;
    }
    // Without a world yet the clump stays outside, and UpdateBody inserts it later. The owner test
    // keeps it from being inserted twice.
    if (MainWorld != nullptr && RzClumpModelOwningWorld(slot->clump) == nullptr) {
        RzBspWorldInsertClump(MainWorld, slot->clump);
    }
    // Goes straight to the controller, not through PlayAnim, so no pending event is sent and
    // playingAnimation stays as it was.
    controller->PlaySlotAt(kFirstPlayedSlot, 0.0f);
    controller->TouchRoot();
    // A step of zero length: the animation is worked through once without moving its time on.
    controller->Advance(0.0f, nullptr, nullptr);
    slot->proxy->SetState(2);
    // The view test of each skinned atomic follows the upper spine. The
    // shadow and the view test keep the matrix, so it is the main
    // skeleton's, which stays while blends come and go.
    SkinnedMarks cull = {false, EnemySkeletonBoneMatrix(controller->mainSkeleton, EnemyBoneNames[ENEMY_BONE_SPINE1])};
    // If the bone is not found, the atomics keep the cull matrix and scale they had.
    if (cull.cullMatrix != nullptr) {
        RzClumpModelEachAtomic(slot->clump, MarkSkinned, &cull);
    }
}

void EnemyBodyHide(EnemyBodySlot *slot) {
    if (slot->proxy != nullptr) {
        slot->proxy->SetState(0);
    }
    if (slot->clump != nullptr) {
        // Asks the clump for its own world and does not assume MainWorld; a body that was not
        // inserted is left alone, so hiding twice does no harm.
        if (RzBspWorld *world = RzClumpModelOwningWorld(slot->clump)) {
            RzBspWorldWithdrawClump(world, slot->clump);
        }
    }
    delete slot->shadow;
    // Nulled so that the next EnemyBodyShow can see there is no shadow and make a new one.
    slot->shadow = nullptr;
}

// Builds the matrix afresh from heading and position, so no error adds up from frame to frame.
void Cenemy1::PlaceBody() {
    if (bodySlot == nullptr || bodySlot->clump == nullptr) {
        return;
    }
    RzAffineMatrix matrix;
    RzAffineMatrixSetIdentity(&matrix);
    MatrixSetRotationY(&matrix, heading);
    matrix.pos = {position.x, position.y, position.z};
    // Holds because the matrix has just a rotation about Y and a position; adding a scale here
    // would make the flag untrue.
    matrix.flags = RZ_MATRIX_TYPE_ORTHONORMAL;
    SetObjectWorldMatrix(bodySlot->clump, &matrix);
}

void Cenemy1::UpdateBody(float dt) {
    if (bodySlot == nullptr || bodySlot->clump == nullptr) {
        return;
    }
    PlaceBody();
    // A body shown while the level was still loading joins the world now.
    if (MainWorld != nullptr && RzClumpModelOwningWorld(bodySlot->clump) == nullptr) {
        RzBspWorldInsertClump(MainWorld, bodySlot->clump);
    }
    bodySlot->controller->TouchRoot();
    // The call names no enemy, so the surface must be set right before this body is advanced, or
    // the one set for another enemy would still apply.
    EnemyFootstepsSetGround(groundSurface);
    // The speed scales the time step: 0.02 seconds at speed 1.5 moves the animation on by 0.03,
    // and speed 0 holds the pose.
    bodySlot->controller->Advance(dt * animSpeed, nullptr, nullptr);
}

const RzpHAnimSkeleton *EnemyPosedSkeleton(const AnimController *controller) {
    if (controller == nullptr) {
        return nullptr;
    }
    return controller->activeSkeleton != nullptr ? controller->activeSkeleton : controller->mainSkeleton;
}

RzAffineMatrix *EnemySkeletonBoneMatrix(const RzpHAnimSkeleton *skeleton, const char *bone) {
    if (skeleton == nullptr) {
        return nullptr;
    }
    // A name the skeleton does not have gives a negative index and so null. The result points into
    // the skeleton's own matrix array and is good only as long as that skeleton is.
    const RzInt32 index = RzpHAnimIdToIndex(skeleton, NameId(bone));
    RzAffineMatrix *matrices = RzpHAnimSkeletonGetMatrices(skeleton);
    return index >= 0 && matrices != nullptr ? &matrices[index] : nullptr;
}

RzAffineMatrix *EnemyBodyBoneMatrix(const EnemyBodySlot *slot, const char *bone) {
    // The posed skeleton can change when a fade starts or ends, so this pointer should be fetched
    // again and not kept. Code that keeps a matrix asks for the main skeleton's instead.
    return EnemySkeletonBoneMatrix(slot != nullptr ? EnemyPosedSkeleton(slot->controller) : nullptr, bone);
}

std::int32_t EnemyBoneOfPart(std::int32_t part) {
    // Hashes the names one after another, up to 31 of them for a part that is not a bone, and
    // returns the first match.
    for (int k = 0; k < kEnemyBoneCount; ++k) {
        if (NameId(EnemyBoneNames[k]) == part) {
            return k;
        }
    }
    return -1;
}
