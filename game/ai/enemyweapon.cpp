// The weapon an enemy holds: its own gun from its rank, drawn, holstered,
// put away for a dialog and taken up again, a mounted gun manned in its
// place, the grenades it carries, and where its shots leave from.
#include <cmath>
#include <new>

#include "aimath.h"
#include "plcore/bamatrix.h"
#include "baclump.h"
#include "baworobj.h"
#include "commandpacketreader.h"
#include "cweapon.h"
#include "enemy.h"
#include "enemybody.h"
#include "enemyrank.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fysxpickup.h"
#include "fysxsimplex.h"
#include "gameutilities.h"
#include "messageref.h"
#include "scripttask.h"
#include "pickuprules.h"
#include "stationaryweapon.h"
#include "weapondef.h"

namespace {

constexpr std::int32_t kArmHighestHandWeapon = 20;
constexpr std::int32_t kArmAnimDetachGun = 148;
constexpr std::int32_t kArmAnimAttachGun = 155;
constexpr float kArmTracerWidth = 0.01f;
// The first grenade weapon type; the packet counts grenade types from it.
constexpr std::int32_t kArmFirstGrenadeType = 14;

enum ArmWeaponCommand : std::uint32_t {
    ENEMY_FLAT_GRENADE_ARC = 8,
    ENEMY_GRENADE_COUNT = 10,
    ENEMY_GRENADE_SET0_TYPE = 25,
    ENEMY_GRENADE_SET0_COUNT = 26,
    ENEMY_GRENADE_SET1_TYPE = 27,
    ENEMY_GRENADE_SET1_COUNT = 28,
};

CStationaryWeapon *ArmAsMountedGun(CWeapon *w) {
    return w != nullptr && w->IsStationary() != 0 ? static_cast<CStationaryWeapon *>(w) : nullptr;
}

// Carried grenades drop from the bones from the neck on; without a skeleton
// from this height over the feet.
constexpr int kArmFirstDropBone = 11;
constexpr float kArmDropHeight = 12.0f;

// The model, put into the world at the placement, becomes a tumbling pickup
// of one grenade of the type, which owns it from then on; a model that
// cannot move as a body (no simplex data) is destroyed.
void DropGrenadeModel(RzClumpModel *model, std::int32_t type, const RzAffineMatrix &placed) {
    if (RzClumpModelOwningWorld(model) == nullptr && MainWorld != nullptr) {
        RzBspWorldInsertClump(MainWorld, model);
    }
    FysxPickup *pickup = new (std::nothrow) FysxPickup(model);
    if (pickup == nullptr || pickup->Body() == nullptr) {
        if (pickup != nullptr) {
            pickup->ReleaseClump();
            delete pickup;
        }
        DestroyClumpInWorld(model);
        LogPrintf(LOG_WARNING, "Cenemy1: a carried grenade of type %d cannot fall (no simplex data)",
                  static_cast<int>(type));
        return;
    }
    pickup->SetContents(PICKUP_AMMUNITION, type);
    pickup->PlaceAt(&placed);
    pickup->Body()->SetState(2);
    pickup->SetState(2);
}

} // namespace

void Cenemy1::GiveWeapon(std::int32_t type) {
    if (type < 0 || type > kArmHighestHandWeapon) {
        type = kEnemyNoWeapon;
    }
    weaponType = type;
    if (type == kEnemyNoWeapon || type == kEnemyLostWeapon) {
        ownWeapon = weapon;
        return;
    }
    // A script task runs on a small stack of its own: the gun, with its
    // model copy, is made by the main program at the enemy's next update.
    if (TaskCurrent() != 0) {
        weaponPending = true;
        return;
    }
    weaponPending = false;
    CWeapon *made = new (std::nothrow) CWeapon(type, kArmTracerWidth);
    if (made == nullptr) {
        LogPrintf(LOG_WARNING, "Cenemy1: no memory for a weapon of type %d", static_cast<int>(type));
        weaponType = kEnemyNoWeapon;
        return;
    }
    if (ownWeapon != nullptr && ownWeapon != made && ArmAsMountedGun(ownWeapon) == nullptr) {
        delete ownWeapon;
    }
    // The enemy deletes its weapon itself: out of the level's sweep of all
    // handlers, which would delete it first and leave the enemy a dangling
    // one at unload.
    made->Unlink(MsgFindEventHandler);
    weapon = made;
    ownWeapon = made;
    weaponHolstered = false;
}

void Cenemy1::DrawWeapon() {
    if (weaponType == kEnemyLostWeapon) {
        return;
    }
    if (ownWeapon != nullptr) {
        weapon = ownWeapon;
    }
    if (weapon != nullptr) {
        weapon->Show();
        weaponType = weapon->GetWeaponType();
        weaponHolstered = false;
    } else {
        weaponType = kEnemyNoWeapon;
    }
}

void Cenemy1::HolsterWeapon() {
    if (CStationaryWeapon *gun = ArmAsMountedGun(weapon)) {
        gun->Release();
    }
    weapon = nullptr;
    weaponType = kEnemyNoWeapon;
    if (ownWeapon != nullptr) {
        ownWeapon->Hide();
    }
    weaponHolstered = true;
}

void Cenemy1::PutAwayWeapon() {
    if (weaponType == kEnemyNoWeapon || weaponType == kEnemyLostWeapon) {
        return;
    }
    AnimStateDispatch(kArmAnimDetachGun);
    // Without a body nothing plays, so there is nothing to wait for.
    if (bodySlot != nullptr) {
        WaitForAnimEnd();
    }
    HolsterWeapon();
}

bool Cenemy1::TakeStationaryWeapon(CStationaryWeapon *gun) {
    if (gun == nullptr || ArmAsMountedGun(weapon) != nullptr) {
        return false;
    }
    // A gun someone else mans stays theirs: the enemy keeps what it holds.
    if (!gun->Grab(this, false)) {
        LogPrintf(LOG_WARNING, "Cenemy1: the mounted gun is in use");
        return false;
    }
    HolsterWeapon();
    weapon = gun;
    weaponType = gun->GetWeaponType();
    weaponHolstered = false;
    return true;
}

void Cenemy1::ArmWeapon() {
    if (weaponType == kEnemyLostWeapon) {
        return;
    }
    if (CStationaryWeapon *gun = ArmAsMountedGun(weapon)) {
        gun->Release();
        weapon = nullptr;
        weaponType = kEnemyNoWeapon;
    }
    if (ownWeapon != nullptr) {
        DrawWeapon();
    } else if (weapon == nullptr) {
        GiveWeapon(EnemyRankWeaponType(rank));
    }
}

void Cenemy1::RearmWeapon() {
    if (CStationaryWeapon *gun = ArmAsMountedGun(weapon)) {
        gun->Release();
        weapon = nullptr;
        weaponType = kEnemyNoWeapon;
    }
    if (weaponType == kEnemyLostWeapon || weaponType == EnemyRankWeaponType(rank)) {
        return;
    }
    // With a body and no action under way the gun is taken up with its
    // animation: inside a script here, outside one as the weapon action's
    // own task. Otherwise (or when no task could start) it is simply armed.
    if (bodySlot != nullptr && !actionRunning) {
        if (TaskCurrent() != 0) {
            ArmWeapon();
            PlayAnim(kArmAnimAttachGun);
            WaitForAnimEnd();
            return;
        }
        if (RunActionScript([](Cenemy1 *e) { e->AttachWeaponAction(); }) != 0) {
            return;
        }
        actionRunning = false;
    }
    ArmWeapon();
}

void Cenemy1::SetRank(std::int32_t newRank) {
    PutAwayWeapon();
    rank = EnemyRankClamp(newRank);
    RearmWeapon();
}

int Cenemy1::IsWeaponReady() { return weapon == nullptr || weapon->IsStationary() != 0 ? 1 : 0; }

void Cenemy1::ArmOnAttach() {
    if (ownWeapon == nullptr && weaponType != kEnemyNoWeapon && weaponType != kEnemyLostWeapon) {
        GiveWeapon(EnemyRankWeaponType(rank));
    }
}

void Cenemy1::DeleteWeapons() {
    if (CStationaryWeapon *gun = ArmAsMountedGun(weapon)) {
        gun->Release();
        weapon = nullptr;
    }
    if (weapon != nullptr && weapon != ownWeapon) {
        delete weapon;
    }
    delete ownWeapon;
    weapon = nullptr;
    ownWeapon = nullptr;
}

void Cenemy1::DropWeapons() {
    // A mounted gun is let go where it stands and forgotten.
    if (CStationaryWeapon *gun = ArmAsMountedGun(weapon)) {
        gun->Release();
        weapon = nullptr;
    }
    weaponType = kEnemyLostWeapon;
    // Carried grenades are no longer the enemy's to throw.
    grenadeSets[0].count = 0;
    grenadeSets[1].count = 0;
    // The falls make pickups with bodies of their own: too much for a
    // script task's small stack (a death, a surrender), so from a task the
    // main program lets them fall at the enemy's next tick.
    if (TaskCurrent() != 0) {
        dropPending = true;
        return;
    }
    FinishDrop();
}

void Cenemy1::FinishDrop() {
    dropPending = false;
    // The enemy's own gun falls as a pickup that takes its model over (once:
    // the flag goes with it); the weapon object goes either way.
    if (ownWeapon != nullptr && mayDropWeapon) {
        ownWeapon->Drop();
        mayDropWeapon = false;
    }
    DeleteWeapons();
    // The carried grenades' models fall from the body.
    DropCarriedGrenades();
}

void Cenemy1::DropCarriedGrenades() {
    // Where the body carries them, one bone after another from the neck
    // down the arms and legs, each a pickup of one grenade of its set's
    // type.
    int bone = kArmFirstDropBone;
    for (GrenadeSet &set : grenadeSets) {
        for (RzClumpModel *&model : set.models) {
            if (model == nullptr) {
                continue;
            }
            RzAffineMatrix placed;
            RzAffineMatrixSetIdentity(&placed);
            if (const RzAffineMatrix *m = EnemyBodyBoneMatrix(bodySlot, EnemyBoneNames[bone])) {
                placed.pos = m->pos;
            } else {
                placed.pos = {position.x, position.y + kArmDropHeight, position.z};
            }
            bone = bone + 1 < kEnemyBoneCount ? bone + 1 : kArmFirstDropBone;
            DropGrenadeModel(model, set.type, placed);
            model = nullptr;
        }
    }
}

void Cenemy1::FreeCarriedGrenades() {
    for (GrenadeSet &set : grenadeSets) {
        for (RzClumpModel *&model : set.models) {
            if (model != nullptr) {
                DestroyClumpInWorld(model);
                model = nullptr;
            }
        }
    }
}

void Cenemy1::UpdateWeapon(float dt) {
    if (fireCooldown > 0.0f) {
        fireCooldown -= dt;
    }
    if (weaponPending && weapon == nullptr && ownWeapon == nullptr) {
        GiveWeapon(weaponType);
    }
    if (weapon == nullptr || ArmAsMountedGun(weapon) != nullptr) {
        return;
    }
    weapon->Update(dt);
    PlaceWeapon();
}

void Cenemy1::PlaceWeapon() {
    if (weapon == nullptr || ArmAsMountedGun(weapon) != nullptr) {
        return;
    }
    if (const RzAffineMatrix *hand = EnemyBodyBoneMatrix(bodySlot, kEnemyWeaponBone)) {
        weapon->SetMatrix(hand);
    } else {
        // Not at the shot matrix: that is the gun's own muzzle, and the gun
        // would creep forward by its length every frame.
        RzAffineMatrix placed;
        RzAffineMatrixSetIdentity(&placed);
        MatrixSetRotationY(&placed, heading);
        placed.pos = {position.x, position.y, position.z};
        placed.flags = RZ_MATRIX_TYPE_ORTHONORMAL;
        weapon->SetMatrix(&placed);
    }
}

void Cenemy1::GetShotMatrix(RzAffineMatrix *out) {
    if (weapon != nullptr) {
        if (const RzAffineMatrix *fire = weapon->GetFireMatrix()) {
            *out = *fire;
            return;
        }
    }
    if (bodySlot != nullptr && bodySlot->clump != nullptr) {
        if (const RzAffineMatrix *hand = EnemyBodyBoneMatrix(bodySlot, kEnemyWeaponBone)) {
            *out = *hand;
            return;
        }
    }
    RzAffineMatrixSetIdentity(out);
    MatrixSetRotationY(out, heading);
    out->pos = {position.x, position.y, position.z};
    out->flags = RZ_MATRIX_TYPE_ORTHONORMAL;
}

void Cenemy1::SetHeldGrenades(std::int32_t count, int set, std::int32_t type) {
    if (set < 0 || set > 1) {
        return;
    }
    GrenadeSet &held = grenadeSets[set];
    held.count = count;
    held.type = type;
    if (count <= 0 || type < kArmFirstGrenadeType) {
        return;
    }
    for (RzClumpModel *&model : held.models) {
        if (model != nullptr) {
            DestroyClumpInWorld(model);
            model = nullptr;
        }
    }
    // More grenades than a set shows drop as four: each model is one pickup.
    RzClumpModel *source = WeaponGetDef(type)->model;
    for (int k = 0; source != nullptr && k < count && k < kCarriedGrenadeModels; ++k) {
        held.models[k] = RzClumpModelCopy(source);
        if (held.models[k] == nullptr) {
            LogPrintf(LOG_WARNING, "Cenemy1: no memory for a carried grenade's model");
            break;
        }
    }
}

void Cenemy1::ApplyWeaponCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "Cenemy1"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t i = 0;
        if (!e.GetInt32(&i)) {
            continue;
        }
        switch (e.GetCommand()) {
        case ENEMY_FLAT_GRENADE_ARC: flatGrenadeArc = i != 0; break;
        case ENEMY_GRENADE_COUNT: grenadeCount = i; break;
        case ENEMY_GRENADE_SET0_TYPE:
        case ENEMY_GRENADE_SET1_TYPE: {
            const int set = e.GetCommand() == ENEMY_GRENADE_SET0_TYPE ? 0 : 1;
            // Only the four grenade types 14 to 17 are kept.
            if (i >= 0 && i <= 3) {
                SetHeldGrenades(grenadeSets[set].count, set, kArmFirstGrenadeType + i);
            } else {
                LogPrintf(LOG_WARNING, "Cenemy1: grenade type %d ignored", static_cast<int>(i));
            }
            break;
        }
        case ENEMY_GRENADE_SET0_COUNT:
        case ENEMY_GRENADE_SET1_COUNT: {
            const int set = e.GetCommand() == ENEMY_GRENADE_SET0_COUNT ? 0 : 1;
            SetHeldGrenades(i, set, grenadeSets[set].type);
            break;
        }
        default: break;
        }
    }
}
