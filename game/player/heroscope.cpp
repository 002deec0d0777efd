#include "heroscope.h"

#include <cmath>

#include "clampedacos.h"
#include "colllasthit.h"
#include "cweapon.h"
#include "gameevents.h"
#include "hero.h"
#include "heroanimdef.h"
#include "herolocal.h"
#include "heroservices.h"
#include "heroskeleton.h"
#include "heroweapons.h"
#include "messageref.h"
#include "plcore/bamatrix.h"
#include "rzphanim.h"
#include "systemcommands.h"
#include "weapondef.h"

namespace {

const std::int32_t kRowAllowsScope = 0x008;
const float kZoomPerFrame = 0.15f;

float AtLeastOne(float value) { return value >= 1.0f ? value : 1.0f; }

const WeaponDef *Definition(const hero &h) { return h.weapons.held ? h.weapons.held->GetDefinition() : nullptr; }

// Where the scope's zoom is heard: the weapon's muzzle, else the hero.
Vector3 ShotPoint(const hero &h) {
    const RzAffineMatrix *m = h.weapons.held ? h.weapons.held->GetFireMatrix() : nullptr;
    return m ? ToVector3(m->pos) : h.Position();
}

bool RowAllowsScope(const hero &h) {
    const HeroAnimDef *row = HeroCurrentRow(h.animController);
    return row && (row->flags & kRowAllowsScope);
}

// The world renderer swaps its near plane with the value it is sent: sent
// again with the same field, its own plane comes back.
void SwapNearPlane(hero &h) {
    CMessageRef ref;
    ref.Register("Set Near Plane", "RzReal*");
    BroadcastMessage(ref, &h.camera.nearPlaneSwap);
    ref.Unregister();
}

void ShowModels(hero &h, bool visible) {
    if (h.clump) {
        SetClumpVisible(h.clump, visible);
    }
    if (h.weapons.held) {
        h.weapons.held->SetVisible(visible);
    }
}

bool ClipEmptyIdle(hero &h) { return h.weapons.held && h.weapons.held->IsEmptyIdle(); }

// The magnification asked for, to the nearest whole number, for the HUD's
// zoom readout: each press of the scope button shows its step, and the last
// step before the press that leaves is plain to see.
void SendZoomReadout(const hero &h) {
    std::int32_t zoom = static_cast<std::int32_t>(std::lround(h.scopeZoomTarget));
    std::uint32_t id = 0;
    GameEventIdFromName(&id, "setScopeZoom");
    SendGameEvent(&id, &zoom);
}

void EnterScope(hero &h) {
    BroadcastMessage(h.msgRefs[HERO_MSG_SNIPER_SCOPE_ON], nullptr);
    h.scopeOn = 1;
    h.scopeNeedsBase = 1;
    h.scopeNearPlane = h.camera.nearPlaneSwap;
    SwapNearPlane(h);
    ShowModels(h, false);
    h.scopeViewOff = 0;
    h.scopeZoomTarget = HeroScopeInitialZoom(h);
    const WeaponDef *d = Definition(h);
    std::int32_t index = d ? d->scopeIndex : 0;
    std::uint32_t id = 0;
    GameEventIdFromName(&id, "iMsgSetScopeIndex");
    SendGameEvent(&id, &index);
    SendZoomReadout(h);
    if (h.weapons.held && h.weapons.held->GetWeaponType() == 1) {
        hero::PlaySound(h.soundSniperZoom, ShotPoint(h));
    }
}

} // namespace

float HeroScopeInitialZoom(const hero &h) {
    const WeaponDef *d = Definition(h);
    return AtLeastOne(d ? d->scopeZoomEntry : 1.0f);
}

float HeroScopeMaximumZoom(const hero &h) {
    const WeaponDef *d = Definition(h);
    return AtLeastOne(d ? d->scopeZoomLimit : 1.0f);
}

float HeroScopeZoomStep(const hero &h) {
    const WeaponDef *d = Definition(h);
    return AtLeastOne(d ? d->scopeZoomStep : 1.0f);
}

void HeroToggleScope(hero &h, std::int32_t action) {
    if (action == kHeroActionScope && RowAllowsScope(h)) {
        if (!h.scopeOn) {
            EnterScope(h);
        } else if (h.scopeZoomTarget >= HeroScopeMaximumZoom(h)) {
            HeroLeaveSniperScope(h);
        } else {
            const float next = h.scopeZoomTarget * HeroScopeZoomStep(h);
            const float most = HeroScopeMaximumZoom(h);
            h.scopeZoomTarget = next < most ? next : most;
            hero::PlaySound(h.soundSniperZoom, ShotPoint(h));
            SendZoomReadout(h);
        }
    }
    if (h.scopeOn) {
        if (h.scopeZoom < h.scopeZoomTarget) {
            h.scopeZoom = h.scopeZoom + kZoomPerFrame < h.scopeZoomTarget ? h.scopeZoom + kZoomPerFrame
                                                                         : h.scopeZoomTarget;
        } else if (h.scopeZoom > h.scopeZoomTarget) {
            h.scopeZoom = h.scopeZoom - kZoomPerFrame > h.scopeZoomTarget ? h.scopeZoom - kZoomPerFrame
                                                                         : h.scopeZoomTarget;
        }
    }
}

void HeroLeaveSniperScope(hero &h) {
    if (!h.scopeOn) {
        return;
    }
    ShowModels(h, true);
    BroadcastMessage(h.msgRefs[HERO_MSG_SNIPER_SCOPE_OFF], nullptr);
    SwapNearPlane(h);
    // The renderer may have moved its plane while the scope was on (it
    // takes the camera's every frame): what came back is not the scope's.
    h.camera.nearPlaneSwap = h.scopeNearPlane;
    h.scopeZoomTarget = h.scopeZoom = 1.0f;
    h.scopeOn = 0;
    h.scopeViewOff = 1;
}

int HeroUpdateScope(hero &h) {
    if (!h.scopeOn) {
        return 0;
    }
    if (!RowAllowsScope(h)) {
        HeroLeaveSniperScope(h);
        return 0;
    }
    if (h.scopeViewOff) {
        if (ClipEmptyIdle(h)) {
            return 0;
        }
        BroadcastMessage(h.msgRefs[HERO_MSG_SNIPER_SCOPE_ON], nullptr);
        ShowModels(h, false);
        h.scopeViewOff = 0;
        return 0;
    }
    if (ClipEmptyIdle(h) && (h.CanReload() || h.HasAnyAmmo())) {
        BroadcastMessage(h.msgRefs[HERO_MSG_SNIPER_SCOPE_OFF], nullptr);
        ShowModels(h, true);
        h.scopeViewOff = 1;
    }
    return 1;
}

namespace {

// The scoped eye sits this far behind and above the gun bone; the weapon
// hangs a little under it; the view looks this far ahead and the aim ray
// reaches this far.
const float kScopeEyeBack = 3.0f;
const float kScopeWeaponDrop = 0.4f;
const float kScopeLookReach = 10000.0f;
const float kScopeAimReach = 500.0f;
// Triangles the aim ray passes through: NoShoot and ShotPassThru.
const std::uint32_t kScopeAimRayMask = 0x801;
const std::uint8_t kScopeAxesGiven = SIMPLE_CAMERA_RIGHT_GIVEN | SIMPLE_CAMERA_UP_GIVEN | SIMPLE_CAMERA_AT_GIVEN;

Vector3 ScopeUnit(const Vector3 &v) {
    Vector3 u = v;
    return u.Normalize();
}

// v turned by a rotation whose rows are the images of the unit axes.
Vector3 ScopeTurn(const RzAffineMatrix &r, const Vector3 &v) {
    return ToVector3(r.right) * v.x + ToVector3(r.up) * v.y + ToVector3(r.at) * v.z;
}

// The world position of the bone in slot `slot` of the hero's bone ids in
// the posed skeleton; false without a skeleton or that bone.
bool ScopeBonePosition(const hero &h, int slot, Vector3 *out) {
    RzpHAnimSkeleton *skeleton = h.animController ? h.animController->activeSkeleton : nullptr;
    const RzAffineMatrix *matrices = skeleton ? RzpHAnimSkeletonGetMatrices(skeleton) : nullptr;
    if (!matrices || slot < 0 || slot >= HERO_BONE_COUNT) {
        return false;
    }
    const RzInt32 node = RzpHAnimIdToIndex(skeleton, h.boneIds[slot]);
    if (node < 0 || node >= skeleton->nodeCount) {
        return false;
    }
    *out = ToVector3(matrices[node].pos);
    return true;
}

// The gun bone the current row names; the head when it names none or the
// skeleton lacks it; the hero's own head point without a skeleton.
Vector3 ScopeGunPoint(const hero &h) {
    const HeroAnimDef *row = HeroCurrentRow(h.animController);
    const int gun = row && row->gunBone ? row->gunBone(HeroCurrentAnimTime(h.animController)) : HERO_GUN_BONE_NONE;
    Vector3 at;
    if ((gun == HERO_GUN_BONE_RIGHT || gun == HERO_GUN_BONE_LEFT) && ScopeBonePosition(h, gun, &at)) {
        return at;
    }
    if (ScopeBonePosition(h, HERO_BONE_HEAD, &at)) {
        return at;
    }
    return h.TargetPoint(1);
}

void ScopeTurnFrame(RzAffineMatrix &m, const Vector3 &axis, float angle) {
    RzAffineMatrix r;
    MatrixRotationAxis(&r, axis, angle);
    m.right = ToRzV3d(ScopeTurn(r, ToVector3(m.right)));
    m.up = ToRzV3d(ScopeTurn(r, ToVector3(m.up)));
    m.at = ToRzV3d(ScopeTurn(r, ToVector3(m.at)));
}

// The scoped view's base: looking from just above the gun at the point the
// aim ray found, level (no roll); looking nearly straight up or down the
// level sideways axis is taken from the look's own heading instead.
void BuildScopeBase(hero &h, const Vector3 &gun) {
    RzAffineMatrixSetIdentity(&h.eyeMatrix);
    const Vector3 camera = h.cameraRecord.at;
    const Vector3 facing{std::sin(h.heading), 0.0f, std::cos(h.heading)};
    Vector3 at = ScopeUnit(h.camera.lookPoint - (gun + Vector3{0.0f, kScopeEyeBack, 0.0f}));
    if (at.LengthSquared() == 0.0f) {
        at = camera.LengthSquared() > 0.0f ? ScopeUnit(camera) : facing;
    }
    const float d = at.y;
    Vector3 right;
    Vector3 up;
    float turn = 0.0f;
    if (d > -0.95f && d < 0.95f) {
        right = ScopeUnit({at.z, 0.0f, -at.x});
        up = ScopeUnit(at.Cross(right));
    } else {
        Vector3 flat = ScopeUnit({camera.x, 0.0f, camera.z});
        if (flat.LengthSquared() == 0.0f) {
            flat = facing;
        }
        // A look straight along the vertical has no heading of its own:
        // the camera's then stands in for it.
        Vector3 v = ScopeUnit({at.x, 0.0f, at.z});
        if (v.LengthSquared() == 0.0f) {
            v = flat;
        }
        if (d > 0.0f) {
            v = v * -1.0f;
        }
        right = ScopeUnit(v.Cross(at));
        up = ScopeUnit(at.Cross(right));
        float k = d > 0.0f ? -v.Dot(flat) : v.Dot(flat);
        k = std::fmax(-1.0f, std::fmin(1.0f, k));
        // Kept as the game had it, though suspect: the arc cosine is an
        // angle in radians, yet the turn reads it as degrees, so the frame
        // turns by a fiftyseventh of the angle between the two headings.
        turn = ClampedAcos(k) * herolocal::kDegree;
    }
    h.eyeMatrix.right = ToRzV3d(right);
    h.eyeMatrix.up = ToRzV3d(up);
    h.eyeMatrix.at = ToRzV3d(at);
    if (turn != 0.0f) {
        ScopeTurnFrame(h.eyeMatrix, {0.0f, 1.0f, 0.0f}, turn);
    }
    h.scopeRefPitch = h.camera.pitch;
    h.scopeRefYaw = h.camera.yaw;
    h.scopeBase = h.eyeMatrix;
}

} // namespace

void HeroUpdateScopeCamera(hero &h) {
    const Vector3 gun = ScopeGunPoint(h);
    if (h.scopeNeedsBase) {
        BuildScopeBase(h, gun);
        h.scopeNeedsBase = 0;
    }
    // The look stick steers the scope through the camera's angles.
    h.eyeMatrix = h.scopeBase;
    ScopeTurnFrame(h.eyeMatrix, ScopeUnit(ToVector3(h.scopeBase.right)), WrapAngle(h.camera.pitch - h.scopeRefPitch));
    ScopeTurnFrame(h.eyeMatrix, {0.0f, 1.0f, 0.0f}, WrapAngle(h.camera.yaw - h.scopeRefYaw));
    const Vector3 at = ScopeUnit(ToVector3(h.eyeMatrix.at));
    const Vector3 right = ScopeUnit(ToVector3(h.eyeMatrix.up).Cross(at));
    const Vector3 up = at.Cross(right);

    const Vector3 eye = gun - at * kScopeEyeBack + up * kScopeEyeBack;
    SimpleCameraSetup &camera = h.cameraRecord;
    camera.position = eye;
    camera.target = eye + at * kScopeLookReach;
    camera.right = right;
    camera.up = up;
    camera.at = at;
    const float zoom = h.scopeZoom >= 1.0f ? h.scopeZoom : 1.0f;
    camera.viewAngle = (h.weapons.kickAngle + h.camera.baseViewAngle) / zoom;
    camera.flags = kScopeAxesGiven;

    RzAffineMatrix held;
    RzAffineMatrixSetIdentity(&held);
    held.right = ToRzV3d(right);
    held.up = ToRzV3d(up);
    held.at = ToRzV3d(at);
    held.pos = ToRzV3d(eye - Vector3{0.0f, kScopeWeaponDrop, 0.0f});
    RzAffineMatrixMarkChanged(&held);
    if (h.weapons.held) {
        h.weapons.held->SetMatrix(&held);
    }

    const Vector3 from = ToVector3(held.pos);
    Vector3 to = from + at * kScopeAimReach;
    CollSceneryLineHit(&from, &to, kScopeAimRayMask);
    h.SendTargetingRay(from, &to);
    h.enemyInSightsOnBody = 0;
}
