/*
 * Runs a mounted gun that one user at a time takes hold of, aims and fires, and that also answers
 * shots aimed at it. Commands fill the mount and its turret state; the weapon type command
 * supplies the definition, without which neither Fire nor Tick does anything. Grab and Release set
 * and clear the user, while the aim calls change turret_. Each tick then advances spin or warm-up,
 * heat and sounds, and poses the model's frames from rest matrices saved at construction, but only
 * when the turret is marked dirty. All guns share one linked list, which FindNearestFree walks.
 */
#include "stationaryweapon.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "appshell.h"
#include "baclump.h"
#include "baframe.h"
#include "bulletmessage.h"
#include "colllasthit.h"
#include "commandpacketreader.h"
#include "crc32table.h"
#include "crcname.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fysxcollider.h"
#include "fysxqueries.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "heroface.h"
#include "wrapangle.h"
#include "physhelpers.h"
#include "lightbox.h"
#include "message.h"
#include "proxyclump.h"
#include "gamesound.h"
#include "surfacelist.h"
#include "systemcommands.h"
#include "weapondef.h"

namespace {

// Gives null when memory runs out, because the allocation does not throw.
CCommandHandler *CreateStationaryWeapon(const CCommandPacket &packet) {
    return new (std::nothrow) CStationaryWeapon(packet);
}

const CEntityClassRegistration registration("CStationaryWeapon", CreateStationaryWeapon);

const float kDegreesToRadians = 0.017453292f;
const float kRadiansToDegrees = 57.29578f;
// The proximity report runs about four times a second.
const float kProximityPeriod = 0.266667f - 0.025f;
// The impact on a mount: metal, and the bullet may ricochet.
const std::uint16_t kSurfaceMetal = 2;

// All mounted guns: a sentinel, so that any member may leave first.
ListNode &AllStationaryWeapons() {
    // Built on the first call, so the list exists before the first gun links itself. The sentinel
    // belongs to no gun: walks start after it and stop on reaching it again.
    static ListNode sentinel;
    return sentinel;
}

float Clamp(float v, float low, float high) { return v < low ? low : (v > high ? high : v); }

RzFrame *FindFrame(RzClumpModel *model, const char *name) {
    RzFrame *frame = nullptr;
    const std::int32_t crc = static_cast<std::int32_t>(CCrc32Table::Instance().HashString(name, 0));
    // A missing model and an unknown name both give null, which TurnFrame accepts, so a model may
    // lack any of these frames.
    return model && ClumpFindFrameByCrcName(model, crc, &frame) ? frame : nullptr;
}

// The seat offset (in the turret's frame) in the world: by the root frame's
// world matrix turned by yaw degrees about y.
Vector3 TransformSeat(const RzAffineMatrix &m, const Vector3 &offset, float yawDegrees) {
    // At 90 degrees c is 0 and s is 1, so an offset of (0, 0, 1) becomes (1, 0, 0): what lay ahead
    // swings to the right axis. The height y is untouched by the turn.
    const float a = yawDegrees * kDegreesToRadians;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const Vector3 local = {c * offset.x + s * offset.z, offset.y, -s * offset.x + c * offset.z};
    return ToVector3(m.right) * local.x + ToVector3(m.up) * local.y + ToVector3(m.at) * local.z + ToVector3(m.pos);
}

} // namespace

// A gun whose model or proxies could not be made is still constructed, so the other methods test
// both pointers before use.
CStationaryWeapon::CStationaryWeapon(const CCommandPacket &packet) : CWeapon(0.01f) {
    rounds_ = 9999;
    model_ = CreateClumpFromAttachedResources(packet);
    if (model_) {
        LightBoxAttachClump(model_, &lightRecord_);
    }
    FindFrames();
    proxies_ = new (std::nothrow) ProxyClump();
    if (proxies_) {
        if (model_) {
            proxies_->Build(model_, nullptr);
        }
        proxies_->UpdateBounds();
        FysxMakeProxyClumpStatic(proxies_);
        // The proxies keep a pointer to a member of this gun, so they must not outlive it; the
        // destructor deletes them.
        proxyForward_.weapon = this;
        proxies_->forwardTarget = &proxyForward_;
        // A mount without proxies stays out of the queries.
        if (proxies_->proxyCount > 0) {
            proxies_->SetState(2);
        }
    }
    turretTop_ = FindFrame(model_, "gun_turret_top");
    if (turretTop_) {
        // Copied before anything has turned the frame. TurnFrame starts from these rest matrices,
        // so taking them later would build an existing turn into every pose.
        turretRest_ = *RzFrameModellingMatrix(turretTop_);
        RzFrame *child = turretTop_->child;
        // The first two children of the turret top are taken as the barrels, in sibling order.
        // With fewer children the loop ends early, and the users of barrels_ pass over the empty
        // places.
        for (int i = 0; i < 2 && child; ++i, child = child->next) {
            barrels_[i] = child;
            barrelRest_[i] = *RzFrameModellingMatrix(child);
        }
    }
    minigunBarrel_ = FindFrame(model_, "minigunbarrel");
    if (minigunBarrel_) {
        minigunRest_ = *RzFrameModellingMatrix(minigunBarrel_);
    }
    // The back pointer is set before linking, since FindNearestFree reads it from each node it
    // meets.
    node_.weapon = this;
    AllStationaryWeapons().InsertBefore(&node_);
    spinUpSound_ = SoundGetId("Minigun Spin Up");
    spinDownSound_ = SoundGetId("Minigun Spin Down");
    mountSound_ = SoundGetId("Turret Mount");
    GameEventIdFromName(&smokingBarrel_, "iMsgSmokingBarrel");
    GameEventIdFromName(&updateOverheat_, "iMsgUpdateOverheat");
    GameEventIdFromName(&nearStationaryWeapon_, "iMsgNearStationaryWeapon");
    GameEventIdFromName(&bulletExplosion_, "BulletExplosion");
    enableOverheat_.Register("iMsgEnableOverheat", nullptr);
    disableOverheat_.Register("iMsgDisableOverheat", nullptr);
    // Makes the first tick that has a definition pose the frames, even if nobody has aimed the
    // gun.
    turret_.dirty = true;
    RegisterBulletTarget(this);
    RegisterShotAnswerer(this);
    proximityClockStart_ = static_cast<float>(std::rand());
    proximityClock_ = proximityClockStart_;
}

// Undoes the constructor's registrations so that no list or event keeps a pointer to a dead gun.
// The proxies are switched to state 0 first and deleted last.
CStationaryWeapon::~CStationaryWeapon() {
    if (proxies_) {
        proxies_->SetState(0);
    }
    node_.Unlink();
    UnregisterBulletTarget(this);
    UnregisterShotAnswerer(this);
    UnsubscribeGameEvent(this, &queryEvent_);
    enableOverheat_.Unregister();
    disableOverheat_.Unregister();
    // A handle of -1 means that no sound is held.
    for (int handle : {spinUpHandle_, spinDownHandle_, mountHandle_}) {
        if (handle != -1) {
            StopSound(handle);
        }
    }
    delete proxies_;
}

// Plain float fields go through the tables; only the query event and the weapon type need code of
// their own. The limits are derived once after the loop, so the order of entries in the packet
// does not matter to them.
void CStationaryWeapon::ApplyCommands(const CCommandPacket &packet) {
    if (model_) {
        ApplySystemCommandsToClump(model_, packet);
    }
    static const CommandField<CStationaryWeapon> kMountFields[] = {
        FloatField(STATIONARY_WEAPON_HOLD_VALUE_A, &CStationaryWeapon::holdValueA_),
        FloatField(STATIONARY_WEAPON_HOLD_VALUE_B, &CStationaryWeapon::holdValueB_),
    };
    static const CommandField<TurretState> kTurretFields[] = {
        FloatField(STATIONARY_WEAPON_YAW_CENTRE, &TurretState::yawCentre),
        FloatField(STATIONARY_WEAPON_BASE_PITCH, &TurretState::basePitch),
        FloatField(STATIONARY_WEAPON_PITCH_OFFSET_A, &TurretState::pitchOffsetA),
        FloatField(STATIONARY_WEAPON_PITCH_OFFSET_B, &TurretState::pitchOffsetB),
        FloatField(STATIONARY_WEAPON_YAW_OFFSET_A, &TurretState::yawOffsetA),
        FloatField(STATIONARY_WEAPON_YAW_OFFSET_B, &TurretState::yawOffsetB),
        FloatField(STATIONARY_WEAPON_HEAT_LIMIT, &TurretState::heatLimit),
        FloatField(STATIONARY_WEAPON_MAXIMUM_SPIN, &TurretState::maximumSpin),
        FloatField(STATIONARY_WEAPON_SPIN_RATE, &TurretState::spinRate),
        FloatField(STATIONARY_WEAPON_DROOP_SPEED_LIMIT, &TurretState::droopSpeedLimit),
        FloatField(STATIONARY_WEAPON_DROOP_DAMPING, &TurretState::droopDamping),
    };
    static const CommandField<Vector3> kSeatFields[] = {
        FloatField(STATIONARY_WEAPON_SEAT_OFFSET_Z, &Vector3::z),
        FloatField(STATIONARY_WEAPON_SEAT_OFFSET_X, &Vector3::x),
        FloatField(STATIONARY_WEAPON_SEAT_OFFSET_Y, &Vector3::y),
    };
    for (CCommandPacketReader r(packet, "CStationaryWeapon"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, kMountFields, this) || ApplyCommandField(e, kTurretFields, &turret_) ||
            ApplyCommandField(e, kSeatFields, &seatOffset_)) {
            continue;
        }
        std::int32_t i = 0;
        switch (e.GetCommand()) {
        case STATIONARY_WEAPON_QUERY_EVENT:
            ResubscribeGameEventByName(this, &queryEvent_, e.GetString());
            break;
        case STATIONARY_WEAPON_TYPE:
            // An entry that does not read as an integer leaves the old type and definition in
            // place. The type is copied into the turret state as well, and the two must stay
            // equal.
            if (e.GetInt32(&i)) {
                weaponType_ = i;
                turret_.weaponType = i;
                definition_ = WeaponGetDef(i);
            }
            break;
        default:
            break;
        }
    }
    // Only a free gun swings back to its centre. One in use keeps its aim when commands arrive.
    if (!user_) {
        turret_.yaw = turret_.previousYaw = turret_.yawCentre;
    }
    turret_.dirty = true;
    turret_.DeriveLimits();
}

void CStationaryWeapon::OnGameEvent(const std::uint32_t *eventId, void *data) {
    // Turning away id 0 also keeps an event field that is still zero from matching.
    if (eventId && *eventId != 0) {
        const std::uint32_t id = *eventId;
        if (id == runTickId_) {
            Tick();
        } else if (id == bulletExplosion_) {
            TestBulletMessage(static_cast<BulletMessage *>(data));
        } else if (id == queryEvent_ && !user_ && data) {
            // The sender's record passes from gun to gun, and each free one enters itself if its
            // seat is nearer than the best so far. The starting distance is therefore also a range
            // limit: 400 admits only seats less than 20 units away. On a tie the earlier gun
            // stays.
            StationaryWeaponQuery *q = static_cast<StationaryWeaponQuery *>(data);
            const float d = (q->enemyPosition - seatPoint_).LengthSquared();
            if (d < q->bestDistanceSquared) {
                q->bestDistanceSquared = d;
                q->best = this;
            }
        }
    }
    // The base class receives every event, including those handled above.
    CWeapon::OnGameEvent(eventId, data);
}

// The count of shots is zeroed first, so each early return reports that nothing was fired.
float CStationaryWeapon::Fire(const RzAffineMatrix *muzzle, const BulletShooter *, std::int32_t *fired, std::int32_t,
                              std::int32_t source) {
    *fired = 0;
    // Without its definition (no command 1) the gun does nothing.
    if (!definition_ || !muzzle) {
        return 0.0f;
    }
    if (weaponType_ == TURRET_TYPE_MINIGUN) {
        // Noted before the turret decides, so a minigun pull that yields no shot yet is still
        // recorded.
        lastShotFrame_ = FramesSinceLevelLoad;
    }
    if (!turret_.PullTrigger()) {
        return WeaponDef::GetCooldown(definition_);
    }
    // The gun passes itself as the shooter in place of the caller's. TestBulletMessage and
    // AnswerShot both ignore a message whose shooter is this gun.
    return CWeapon::Fire(muzzle, this, fired, 1, source);
}

bool CStationaryWeapon::Drop() {
    Release();
    return false;
}

// Refuses when anyone already holds the gun, even the same user. The hero must also face within
// the yaw limits, measured from the base yaw: with a base of 90 and limits of -45 and 45, a
// heading of 100 degrees gives 10 and is accepted, while 150 gives 60 and is refused. Other users
// skip that test.
bool CStationaryWeapon::Grab(CCommandHandler *user, bool isHero) {
    if (user_) {
        return false;
    }
    if (isHero && turret_.HasYawLimits()) {
        const float heading = WrapAngle(HeroHeading() - turret_.baseYaw * kDegreesToRadians) * kRadiansToDegrees;
        if (heading < turret_.minimumYaw || heading > turret_.maximumYaw) {
            return false;
        }
    }
    user_ = user;
    userIsHero_ = isHero ? 1 : 0;
    // The mount sound plays once per mounting.
    if (weaponType_ == TURRET_TYPE_CANNON && mountHandle_ == -1) {
        turret_.droopVelocity = 0.0f;
        const RzV3d top = ToRzV3d(TurretTopPosition());
        mountHandle_ = PlaySoundByIdRanged(mountSound_, &top, definition_ ? definition_->soundMinDistance : 0.0f,
                                           definition_ ? definition_->soundMaxDistance : 0.0f, 1.0f, 0);
    }
    if (isHero) {
        // Current heat figures go out before the enable message.
        SendOverheat();
        BroadcastMessage(enableOverheat_, nullptr);
    }
    return true;
}

// May be called with no user. The disable message has to go out before userIsHero_ is cleared, or
// the test would miss it. Forgetting the mount handle is what lets the next Grab play the sound
// again.
int CStationaryWeapon::Release() {
    if (userIsHero_) {
        BroadcastMessage(disableOverheat_, nullptr);
    }
    user_ = nullptr;
    userIsHero_ = 0;
    flags_ = 0;
    turret_.droopVelocity = 0.0f;
    mountHandle_ = -1;
    return 0;
}

// A gun the asker already holds is returned as soon as it is met, whatever its distance. Otherwise
// the free gun with the nearest seat wins, provided it lies strictly inside the radius: for 10, a
// squared distance of 64 passes and 100 does not. A null asker finds free guns only.
CStationaryWeapon *CStationaryWeapon::FindNearestFree(const CCommandHandler *asker, const Vector3 &point, float radius) {
    ListNode &list = AllStationaryWeapons();
    CStationaryWeapon *best = nullptr;
    float bestDistance = 0.0f;
    for (ListNode *n = list.Next(); n != &list; n = n->Next()) {
        CStationaryWeapon *w = static_cast<MountNode *>(n)->weapon;
        if (asker && w->user_ == asker) {
            return w;
        }
        if (w->user_) {
            continue;
        }
        const float d = (w->seatPoint_ - point).LengthSquared();
        if (!best || d < bestDistance) {
            best = w;
            bestDistance = d;
        }
    }
    return best && bestDistance < radius * radius ? best : nullptr;
}

float CStationaryWeapon::GetTurretHeight() const {
    return weaponType_ == TURRET_TYPE_MINIGUN || weaponType_ == TURRET_TYPE_CANNON ? 8.5f : 0.0f;
}

float CStationaryWeapon::GetTurretTilt() const { return weaponType_ == TURRET_TYPE_CANNON ? -0.0349066f : 0.0f; }

bool CStationaryWeapon::SetAimAngles(float worldYaw, float pitch, float *yawChange, float *yawOut, float *pitchOut) {
    return turret_.SetAimAngles(worldYaw, pitch, yawChange, yawOut, pitchOut);
}

bool CStationaryWeapon::ApplyAimInput(float dx, float dy, float *yawChange, float *yawOut, float *pitchOut) {
    return turret_.ApplyAimInput(dx, dy, yawChange, yawOut, pitchOut);
}

// The rest matrix is put back before each turn, so degrees counts from rest and repeated calls do
// not add up.
void CStationaryWeapon::TurnFrame(RzFrame *frame, const RzAffineMatrix &rest, const RzV3d &axis, float degrees) {
    if (!frame) {
        return;
    }
    RzFrameApplyMatrix(frame, &rest, 0);
    RzFrameRotateAboutAxis(frame, &axis, degrees, 1);
}

// Falls back to the model's position, and to the origin when there is no model.
Vector3 CStationaryWeapon::TurretTopPosition() const {
    if (turretTop_) {
        return ToVector3(RzFrameWorldMatrix(turretTop_)->pos);
    }
    RzV3d *p = model_ ? GetObjectWorldPosition(model_) : nullptr;
    return p ? ToVector3(*p) : Vector3{0.0f, 0.0f, 0.0f};
}

void CStationaryWeapon::UpdateTurret() {
    const RzV3d yAxis = {0.0f, 1.0f, 0.0f};
    const RzV3d xAxis = {1.0f, 0.0f, 0.0f};
    TurnFrame(turretTop_, turretRest_, yAxis, turret_.yaw);
    RzFrame *root = model_ ? RzClumpModelFrame(model_) : nullptr;
    if (root) {
        // The seat turns with previousYaw rather than yaw, so it trails the gun whenever the two
        // differ. SetYaw sets both for this reason before it calls here.
        seatPoint_ = TransformSeat(*RzFrameWorldMatrix(RzFrameRootOf(root)), seatOffset_, turret_.previousYaw);
    }
    for (int i = 0; i < 2; ++i) {
        TurnFrame(barrels_[i], barrelRest_[i], xAxis, turret_.pitch);
    }
}

// Takes a world heading in radians and stores it in degrees from the base yaw. The frames are
// posed at once if the yaw changed; otherwise the dirty flag leaves it to the next tick.
void CStationaryWeapon::SetYaw(float heading) {
    float y = WrapAngle(heading - turret_.baseYaw * kDegreesToRadians) * kRadiansToDegrees;
    if (turret_.HasYawLimits() && (y < turret_.minimumYaw || y > turret_.maximumYaw)) {
        // Outside the limits the nearer limit holds, by whole degrees round
        // the circle.
        const auto apart = [](float a, float b) {
            // The remainder of a negative number is negative in C++, hence the added 360 and
            // second remainder. With limits of -60 and 60, a yaw of 170 lies 130 from the lower
            // and 110 from the upper, so 60 is chosen. A tie takes the maximum.
            const int d = ((static_cast<int>(a) - static_cast<int>(b)) % 360 + 360) % 360;
            return d < 360 - d ? d : 360 - d;
        };
        y = apart(y, turret_.minimumYaw) < apart(y, turret_.maximumYaw) ? turret_.minimumYaw : turret_.maximumYaw;
    }
    const bool turned = y != turret_.yaw;
    turret_.yaw = y;
    turret_.previousYaw = y;
    turret_.pitch = 0.0f;
    if (turned) {
        UpdateTurret();
    }
    turret_.dirty = true;
}

// Points the frames at a world position and returns the heading to it in radians. The yaw and
// pitch in turret_ are left alone, so the next UpdateTurret replaces this pose.
float CStationaryWeapon::AimAt(const Vector3 &point) {
    const float h = (turret_.baseYaw + turret_.yaw) * kDegreesToRadians;
    const float sh = std::sin(h);
    const float ch = std::cos(h);
    const Vector3 top = TurretTopPosition();
    Vector3 d = {point.x - top.x, 0.0f, point.z - top.z};
    const float flat = d.Length();
    // A target straight above or below has no horizontal direction; the current heading stands in,
    // which gives a turn of zero.
    d = flat > 0.0f ? d * (1.0f / flat) : Vector3{sh, 0.0f, ch};
    // Rounding can push the dot product just past 1, where acos gives NaN.
    float a = std::acos(Clamp(sh * d.x + ch * d.z, -1.0f, 1.0f));
    // The arc cosine has no sign, so the side decides it. At heading 0 a target along +x gives 1
    // here and turns +90 degrees, while one along -x turns -90.
    if (ch * d.x - sh * d.z <= 0.0f) {
        a = -a;
    }
    const RzV3d yAxis = {0.0f, 1.0f, 0.0f};
    const RzV3d xAxis = {1.0f, 0.0f, 0.0f};
    TurnFrame(turretTop_, turretRest_, yAxis, a * kRadiansToDegrees + turret_.yaw);
    for (int i = 0; i < 2; ++i) {
        if (!barrels_[i]) {
            continue;
        }
        // Each barrel is first set to the stored pitch, and the tilt found below is added to that.
        // The top has to be turned already, since the barrels hang from it and their world
        // matrices follow.
        TurnFrame(barrels_[i], barrelRest_[i], xAxis, turret_.pitch);
        const RzAffineMatrix *fire = GetFireMatrix();
        if (!fire) {
            continue;
        }
        // In the barrel's frame, in the y/z plane about which it tilts: the
        // muzzle line's nearest point to the pivot (offset o, length r) and
        // the target t (length R). The tilt φ turns the line until it passes
        // through t, ahead of the muzzle; a line through the pivot itself
        // (r = 0, where the angle of o is undefined) simply turns onto t.
        RzAffineMatrix muzzle = {};
        MatrixRelativeTo(RzFrameWorldMatrix(barrels_[i]), &muzzle, fire);
        Vector3 local = {0.0f, 0.0f, 0.0f};
        MatrixToLocal(RzFrameWorldMatrix(barrels_[i]), &point, &local);
        const float dy = muzzle.at.y;
        const float dz = muzzle.at.z;
        const float dirLength = std::sqrt(dy * dy + dz * dz);
        const float R = std::sqrt(local.y * local.y + local.z * local.z);
        // No tilt can help when the muzzle points along the tilt axis or the target lies on it.
        // Written this way, the test also rejects NaN.
        if (!(dirLength > 0.0f) || !(R > 0.0f)) {
            continue;
        }
        const float uy = dy / dirLength;
        const float uz = dz / dirLength;
        // Taking away the part along the direction leaves the point nearest the pivot. A muzzle at
        // y 1, z 3 pointing along z has along 3, which leaves o at (1, 0) and r at 1.
        const float along = muzzle.pos.y * uy + muzzle.pos.z * uz;
        const float oy = muzzle.pos.y - uy * along;
        const float oz = muzzle.pos.z - uz * along;
        const float r = std::sqrt(oy * oy + oz * oz);
        const float targetAngle = std::atan2(local.z, local.y);
        float tilt = targetAngle - std::atan2(uz, uy);
        if (r > 1e-4f) {
            // The line stands at right angles to o, so cos k is r / R. With r 1, o along y and a
            // target at y 0, z 2, k is 60 degrees and base 90, giving turns of 30 and 150; only 30
            // keeps the target ahead. The cap at 1 covers a target closer to the pivot than r.
            const float k = std::acos(std::min(r / R, 1.0f));
            const float base = targetAngle - std::atan2(oz, oy);
            // Of the two turns that put the line through t, the one that
            // keeps t ahead of the muzzle.
            const auto ahead = [&](float phi) {
                const float c = std::cos(phi);
                const float s = std::sin(phi);
                return (uy * c - uz * s) * local.y + (uy * s + uz * c) * local.z;
            };
            tilt = ahead(base - k) >= ahead(base + k) ? base - k : base + k;
        }
        TurnFrame(barrels_[i], barrelRest_[i], xAxis, turret_.pitch + WrapAngle(tilt) * kRadiansToDegrees);
    }
    return a + h;
}

// Hero-held guns skip UpdateTurret here; for them SetYaw is the caller that poses the turret.
void CStationaryWeapon::UpdateMatrices() {
    if (weaponType_ == TURRET_TYPE_MINIGUN && minigunBarrel_) {
        const RzV3d zAxis = {0.0f, 0.0f, 1.0f};
        TurnFrame(minigunBarrel_, minigunRest_, zAxis, turret_.barrelAngle);
    }
    if (!userIsHero_) {
        UpdateTurret();
    }
    if (!user_) {
        if (const RzAffineMatrix *m = GetRandomFireMatrix()) {
            // Works the base yaw back from the muzzle: pointing at 100 degrees with a yaw of 10
            // gives 90. This must follow UpdateTurret, or the muzzle would still show the old yaw.
            // While someone holds the gun the base stays fixed.
            turret_.baseYaw = std::atan2(m->at.x, m->at.z) * kRadiansToDegrees - turret_.yaw;
        }
    }
}

// Measures the direction from the model to the point as an angle from world +z, positive toward
// +x. With limits of -60 and 60, an offset of (1, 0, 1) is at 45 and passes, while (-2, 0, 0) is
// at -90 and fails. A point on the model's own position passes.
bool CStationaryWeapon::CanBeUsedFrom(const Vector3 &point) const {
    RzV3d *p = model_ ? GetObjectWorldPosition(model_) : nullptr;
    const Vector3 from = p ? ToVector3(*p) : Vector3{0.0f, 0.0f, 0.0f};
    Vector3 v = point - from;
    const float length = v.Length();
    if (!(length > 0.0f)) {
        return true;
    }
    v = v * (1.0f / length);
    const float w = std::acos(v.z < -1.0f ? -1.0f : (v.z > 1.0f ? 1.0f : v.z));
    if (v.x > 0.0f) {
        return !(w > turret_.maximumYaw * kDegreesToRadians);
    }
    return !(turret_.minimumYaw * kDegreesToRadians > -w);
}

void CStationaryWeapon::SendOverheat() {
    // The two values add up to 1: a heat fraction of 0.25 sends 0.25 and 0.75.
    float data[2] = {turret_.HeatFraction(), 1.0f - turret_.HeatFraction()};
    SendGameEvent(&updateOverheat_, data);
}

void CStationaryWeapon::Tick() {
    // Nothing moves before command 1 has given the gun its definition.
    if (!definition_) {
        return;
    }
    if (!user_) {
        proximityClock_ += FrameTime;
        if (proximityClock_ >= proximityClockStart_ + kProximityPeriod) {
            proximityClock_ = proximityClockStart_;
            Vector3 hero = {0.0f, 0.0f, 0.0f};
            GetHeroPosition(&hero);
            const float heading =
                WrapAngle(HeroHeading() - turret_.baseYaw * kDegreesToRadians) * kRadiansToDegrees;
            // The hero must be within 10 units of the seat, compared squared, and facing strictly
            // between the yaw limits.
            if ((hero - seatPoint_).LengthSquared() <= 100.0f && heading > turret_.minimumYaw &&
                heading < turret_.maximumYaw) {
                RzV3d *p = GetPosition();
                Vector3 at = p ? ToVector3(*p) : seatPoint_;
                SendGameEventAt(&nearStationaryWeapon_, &at, ToRzV3d(at));
            }
        }
        turret_.Droop();
    }
    if (weaponType_ == TURRET_TYPE_MINIGUN) {
        // On a true result the handles are only forgotten, so PlayStateSounds finds nothing to
        // stop for them.
        if (turret_.TickSpin(IsTriggerPressed(), FrameTime)) {
            spinUpHandle_ = spinDownHandle_ = soundHandle_ = -1;
        }
    } else if (weaponType_ == TURRET_TYPE_CANNON) {
        turret_.TickWarmUp(IsTriggerHeld(), FrameTime);
    }
    if (turret_.TickHeat(FrameTime) && weaponType_ == TURRET_TYPE_MINIGUN && spinDownHandle_ != -1) {
        StopSound(spinDownHandle_);
        spinDownHandle_ = -1;
    }
    // Smoke is sent on every tick above seven tenths of the limit: for a limit of 10, from just
    // over 7.
    if (turret_.heat > 0.7f * turret_.heatLimit) {
        if (const RzAffineMatrix *m = GetRandomFireMatrix()) {
            Vector3 data[2] = {ToVector3(m->pos), {0.0f, 1.0f, 0.0f}};
            SendGameEventAt(&smokingBarrel_, data, m->pos);
        }
    }
    if (userIsHero_) {
        SendOverheat();
    }
    PlayStateSounds();
    if (turret_.dirty) {
        turret_.dirty = false;
        UpdateMatrices();
    }
    // Has to come after PlayStateSounds, which finds a change by comparing the two states.
    turret_.previousState = turret_.state;
}

// Acts only on the tick when the state changes, ending the old state's sound and starting the new
// one's. It reads definition_ unchecked, relying on Tick having returned early without one.
void CStationaryWeapon::PlayStateSounds() {
    const int from = turret_.previousState;
    const int to = turret_.state;
    if (from == to) {
        return;
    }
    auto stop = [](int *handle) {
        if (*handle != -1) {
            StopSound(*handle);
            *handle = -1;
        }
    };
    const RzV3d top = ToRzV3d(TurretTopPosition());
    const float nearDistance = definition_->soundMinDistance;
    const float farDistance = definition_->soundMaxDistance;
    switch (to) {
    case STATIONARY_FIRING: {
        // Firing can follow either spin state, so the state just left tells which sound to end.
        // Stopping a handle of -1 does nothing.
        stop(from == STATIONARY_SPINNING_UP ? &spinUpHandle_ : &spinDownHandle_);
        const RzAffineMatrix *m = GetRandomFireMatrix();
        soundHandle_ = PlaySoundByIdRanged(definition_->fireSound, m ? &m->pos : &top, nearDistance, farDistance, 1.0f,
                                           definition_->fireSoundLoops);
        break;
    }
    case STATIONARY_SPINNING_UP:
        stop(&spinDownHandle_);
        spinUpHandle_ = PlaySoundByIdRanged(spinUpSound_, &top, nearDistance, farDistance, 1.0f, 0);
        break;
    case STATIONARY_SPINNING_DOWN:
        stop(from == STATIONARY_FIRING ? &soundHandle_ : &spinUpHandle_);
        spinDownHandle_ = PlaySoundByIdRanged(spinDownSound_, &top, nearDistance, farDistance, 1.0f, 0);
        break;
    case STATIONARY_IDLE:
        // After a spin-down the sound is left to finish, and its handle is kept.
        if (from == STATIONARY_FIRING) {
            stop(&soundHandle_);
        }
        break;
    case STATIONARY_OVERHEATED:
        if (from == STATIONARY_FIRING) {
            stop(&soundHandle_);
        }
        // An overheated minigun sounds its spin-down from here. Tick cuts that sound short once
        // TickHeat returns true.
        if (weaponType_ == TURRET_TYPE_MINIGUN) {
            spinDownHandle_ = PlaySoundByIdRanged(spinDownSound_, &top, nearDistance, farDistance, 1.0f, 0);
        }
        break;
    default: break;
    }
}

// Hands the hit back unchanged: the gun itself loses nothing when struck.
ShotHit CStationaryWeapon::TakeHit(const ShotHit &hit, const Vector3 *, const Vector3 *, int, const BulletShooter *) {
    return hit;
}

int CStationaryWeapon::TestBulletMessage(BulletMessage *message) {
    if (!message) {
        return 0;
    }
    // A line shot is put to AnswerShot with an empty hit, so only this gun can come back as the
    // target.
    if (!message->sphere) {
        return AnswerShot(SHOT_QUESTION_BULLET, *message, ShotHit()).target == this ? 1 : 0;
    }
    if (!proxies_ || proxies_->state != 2 || message->shooter == this) {
        return 0;
    }
    const BoundingSphere &bounds = proxies_->bounds;
    const float r = message->Radius();
    const Vector3 toCentre = bounds.centre - message->start;
    if (!(toCentre.LengthSquared() < bounds.radius * bounds.radius + r * r)) {
        return 0;
    }
    // A message that is not live gets the same answer but does no blast.
    if (message->live) {
        TakeBlast(this, message->start, bounds.centre, message->weaponType);
    }
    return 1;
}

// Returns the nearest hit unchanged unless the shot strikes this gun's proxies, so the caller can
// pass one result along from target to target.
ShotHit CStationaryWeapon::AnswerShot(ShotQuestion question, const BulletMessage &shot, const ShotHit &nearest) {
    if (question != SHOT_QUESTION_BULLET || shot.sphere || !proxies_ || proxies_->state != 2 ||
        shot.shooter == this) {
        return nearest;
    }
    const BoundingSphere &bounds = proxies_->bounds;
    Vector3 start = shot.start;
    Vector3 end = shot.end;
    FysxLineQuery query;
    query.Init(&start, &end, 12, 0);
    query.fraction = nearest.fraction;
    // The cheap test against the bounding sphere comes first and spares the proxies a line that
    // passes wide.
    if (!bounds.HitsSegment(start, end) || !proxies_->TestLine(&query)) {
        return nearest;
    }
    ShotHit hit = CollShotHitOfQuery(&query, nearest);
    hit.target = this;
    hit.ownerFrame = turretTop_;
    hit.surfaceType = kSurfaceMetal;
    hit.surfaceFlags = SURFACE_SHOT_RICOCHET;
    return hit;
}
