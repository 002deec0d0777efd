// The hero's post-animation update: after a state handler advanced the
// animation, the pose is taken again, the skeleton control refreshed from
// it, the aim the rows ask for applied, the free hand brought to the
// weapon, the head turned toward the look point, the reload's bend, the
// raised weapon's hold kept and the feet set on raised ground; then the
// final pose is made with every bone's correction written into the
// keyframes.
#include <cmath>

#include "animcontroller.h"
#include "clampedacos.h"
#include "cweapon.h"
#include "hero.h"
#include "baframe.h"
#include "heroanimdef.h"
#include "heroscope.h"

namespace {

// The procedures of the aim types other than 1: cover (2-4), the dive
// turn, the manned gun, the ground and the button push.
void AimByOtherType(hero *h, int type) {
    switch (type) {
    case HERO_AIM_COVER: h->AimInCover(); break;
    case HERO_AIM_CROUCH_POKE_UP: h->AimOverCrouchCover(); break;
    case HERO_AIM_BLIND_OVER_TOP: h->AimBlindOverCover(); break;
    case HERO_AIM_DIVE_AIR: h->TurnBodyInDive(); break;
    case HERO_AIM_STATIONARY_GUN: h->AimStationaryGun(); break;
    case HERO_AIM_GROUND: h->ConformToGround(); break;
    case HERO_AIM_BUTTON: h->AimForButton(); break;
    default: break;
    }
}

bool PostPlacesFeet(std::int32_t stanceClass) {
    switch (stanceClass) {
    case HERO_STANCE_STANDING:
    case HERO_STANCE_RELAXED:
    case HERO_STANCE_MOVING:
    case HERO_STANCE_COVER:
    case HERO_STANCE_CROUCH_COVER:
    case HERO_STANCE_CROUCH_IDLE:
    case HERO_STANCE_CROUCH_MOVING: return true;
    default: return false;
    }
}

} // namespace

void hero::LinkSkeletonBones() { skeletonControl.Link(boneIds); }

void hero::RefreshSkeletonControl() {
    skeletonControl.Refresh(animController ? animController->activeSkeleton : nullptr, weapons.held);
}

void hero::LookAtAimPoint() {
    const float w = HeroBlendAimWeight(animController, HERO_AIM_WEIGHT_1, 0.0f, frameSteps);
    if (w == 0.0f) {
        return;
    }
    const HeroBone &head = skeletonControl.bones[HERO_SK_HEAD];
    const Vector3 d = camera.lookPoint - head.Position();
    const Vector3 at = ToVector3(head.world.at);
    const float dl = d.Length();
    const float angle = dl > 0.0f ? ClampedAcos(d.Dot(at) / dl) * w * w : 0.0f;
    skeletonControl.TurnBone(HERO_SK_HEAD, at.Cross(d).Normalized(), angle, false);
}

void hero::PostAnimationUpdate() {
    if (!animController) {
        return;
    }
    skeletonControl.RestoreAnimatedFrames();
    animController->Advance(0.0f, nullptr, nullptr);
    HeroAttachWeaponToHand(this);
    RefreshSkeletonControl();

    const HeroAnimDef *incoming = HeroIncomingRow(animController);
    const std::int32_t aimType = HeroChooseAimType(incoming, HeroCurrentRow(animController));
    if (aimType == HERO_AIM_STANDING) {
        AimUpperBody();
    } else {
        AimByOtherType(this, aimType);
    }
    ReachWeaponWithFreeHand();
    LookAtAimPoint();
    if (weapons.reloadTimer > 0.0f &&
        (state == HERO_STATE_IDLE || state == HERO_STATE_NORMAL || state == HERO_STATE_CROUCHING)) {
        PoseReload();
    }
    // A blocked weapon rises over 0.2 s; once free it stays up (and unable
    // to fire) for the hold, then comes down.
    if (weapons.held) {
        const PadRecord &pad = controls.pad;
        const float sticks = pad.rightStick[0] + pad.rightStick[1] + pad.leftStick[0] + pad.leftStick[1] +
                             pad.aim[0] + pad.aim[1] + pad.leftSignedSquare[0] + pad.leftSignedSquare[1];
        const float hold = HeroRaiseHoldTime(HeroIncomingAnim(animController), sticks == 0.0f);
        if (skeletonControl.StepWeaponRaise((weapons.held->GetFlags() & WEAPON_FLAG_BLOCKED) != 0, hold, frameTime)) {
            weapons.held->AddFlags(WEAPON_FLAG_BLOCKED);
        }
    }
    if (incoming && PostPlacesFeet(incoming->stanceClass)) {
        PlaceFeet();
    }
    animController->Advance(0.0f, HeroSkeletonPoseCallback, &skeletonControl);
}

int HeroAttachWeaponToHand(hero *h) {
    if (!h || !h->weapons.held || h->weapons.held->IsStationary() || !h->animController) {
        return 0;
    }
    // While the scope is on it hangs the weapon under the eye itself.
    const int scoped = HeroUpdateScope(*h);
    if (scoped != 0) {
        return scoped;
    }
    CWeapon *w = h->weapons.held;
    const HeroAnimDef *row = HeroCurrentRow(h->animController);
    const int gunBone = row && row->gunBone ? row->gunBone(HeroCurrentAnimTime(h->animController)) : HERO_GUN_BONE_NONE;
    if (gunBone != HERO_GUN_BONE_RIGHT && gunBone != HERO_GUN_BONE_LEFT) {
        if (!w->IsHidden()) {
            w->Hide();
        }
        return 1;
    }
    if (w->IsHidden()) {
        w->Show();
    }
    // The weapon model's origin is its grip: the bone's world matrix places
    // it in the hand, turned as the hand is turned by the aim.
    RzFrame *bone = h->animController->FindBoneFrame(h->boneIds[gunBone]);
    if (bone) {
        w->SetMatrix(RzFrameWorldMatrix(bone));
    }
    return 0;
}

void hero::StandardView() {
    if (HeroUpdateScope(*this) == 1) {
        HeroUpdateScopeCamera(*this);
        return;
    }
    StandardCamera(Position());
    PostAnimationUpdate();
}

void HeroPostAnimationUpdate(hero *h) {
    if (h) {
        h->PostAnimationUpdate();
    }
}
