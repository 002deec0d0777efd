#include "helicopter.h"

#include <cmath>
#include <new>

#include "animcontroller.h"
#include "baclump.h"
#include "baframe.h"
#include "bulletfire.h"
#include "colllasthit.h"
#include "commandpacketreader.h"
#include "crc32table.h"
#include "crcname.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "gamesound.h"
#include "heroface.h"
#include "im3dmatrix.h"
#include "rzphanim.h"
#include "rztanim.h"
#include "weapondef.h"

namespace {

CCommandHandler *CreateHelicopter(const CCommandPacket &packet) { return new (std::nothrow) helicopter(packet); }

const CEntityClassRegistration helicopterRegistration("helicopter", CreateHelicopter);

// The slot sounds of the helicopter and its gun play in this category.
const int kSoundCategory = 5;
// Animation frames are thirtieths of a second.
const float kFrameSeconds = 1.0f / 30.0f;
// The mounted machine gun's weapon type: its bullets and their speed.
const std::int32_t kGunWeaponType = 12;
// The gun aims this far above the hero's feet unless it aims low.
const float kAimRaise = 10.0f;
// The dust line reaches this far below the gun.
const float kDustReach = 200.0f;

// Both counters are shared by every helicopter of the level: the first
// counts shot turns (it picks the muzzle and the turns with a sound), the
// second the bullets fired (every third a tracer).
struct HelicopterCounters {
    std::int32_t turns = 0;
    std::int32_t bullets = 0;
};
HelicopterCounters counters;

std::uint32_t windEvent = 0;

const std::uint32_t *DustSmokeId() {
    static const std::uint32_t id = [] {
        std::uint32_t v = 0;
        return *GameEventIdFromName(&v, "dustSmoke");
    }();
    return &id;
}

const std::uint32_t *RunTickId() {
    static const std::uint32_t id = [] {
        std::uint32_t v = 0;
        return *GameEventIdFromName(&v, "RunTick");
    }();
    return &id;
}

RzFrame *FindFrameNamed(RzClumpModel *clump, const char *name) {
    RzFrame *frame = nullptr;
    const std::int32_t crc = static_cast<std::int32_t>(CCrc32Table::Instance().HashString(name, 0));
    return clump && ClumpFindFrameByCrcName(clump, crc, &frame) ? frame : nullptr;
}

// How far the controller's playing animation has run, in seconds.
float HelicopterAnimTime(const AnimController *c) {
    const RzpHAnimSkeleton *s = c->mainSkeleton;
    return s && s->interpolator ? s->interpolator->currentTime : 0.0f;
}

Vector3 FramePosition(RzFrame *frame) { return ToVector3(RzFrameWorldMatrix(frame)->pos); }

// The data of "dustSmoke": where the dust rises and which way.
struct DustRecord {
    Vector3 point;
    Vector3 up;
};

} // namespace

helicopter::helicopter(const CCommandPacket &packet) : AnimBustable(packet, kSoundCategory) {
    GameEventIdFromName(&windEvent, "WindFromHelicopter");
    DustSmokeId();
    if (SoundIsEnabled()) {
        gunSound_ = SoundGetId("MGTurret_A");
    }
}

helicopter::~helicopter() {
    UnsubscribeGameEvent(this, &startFireEvent_);
    UnsubscribeGameEvent(this, &stopFireEvent_);
}

void helicopter::ApplyCommands(const CCommandPacket &packet) {
    AnimBustable::ApplyCommands(packet);
    for (CCommandPacketReader r(packet, "helicopter"); !r.AtEnd(); r.Next()) {
        ApplyHelicopterCommand(r.GetEntry());
    }
}

void helicopter::ApplyHelicopterCommand(const CCommandEntry &e) {
    static const CommandField<helicopter> fields[] = {
        FloatField(HELICOPTER_FIRE_WINDOW_START, &helicopter::fireWindowStart_, kFrameSeconds),
        FloatField(HELICOPTER_FIRE_WINDOW_END, &helicopter::fireWindowEnd_, kFrameSeconds),
        FloatField(HELICOPTER_UNUSED_FRAMES, &helicopter::unusedFrames_, kFrameSeconds),
        FloatField(HELICOPTER_FIRE_RATE, &helicopter::fireRate_),
        FloatField(HELICOPTER_SPREAD, &helicopter::spread_, 10.0f),
        FlagField(HELICOPTER_AIM_LOW, &helicopter::aimLow_),
        Int32Field(HELICOPTER_FIRING, &helicopter::firing_),
    };
    if (ApplyCommandField(e, fields, this)) {
        return;
    }
    const char *text = e.GetString();
    float f = 0.0f;
    switch (e.GetCommand()) {
    case HELICOPTER_AIM_CONE:
        if (e.GetFloat(&f)) {
            aimCone_ = std::cos(f);
        }
        break;
    case HELICOPTER_START_FIRE_EVENT: ResubscribeGameEventByName(this, &startFireEvent_, text); break;
    case HELICOPTER_STOP_FIRE_EVENT: ResubscribeGameEventByName(this, &stopFireEvent_, text); break;
    case HELICOPTER_REPORT_EVENT: GameEventIdFromName(&reportEvent_, text); break;
    case HELICOPTER_REPORT_FRAME:
        if (text && *text) {
            reportFrame_ = FindFrameNamed(GetSlotClump(GetShownSlot()), text);
            if (!reportFrame_) {
                LogPrintf(LOG_WARNING, "helicopter: no frame \"%s\" to report; no report is sent", text);
            }
        }
        break;
    default: break;
    }
}

void helicopter::OnGameEvent(const std::uint32_t *eventId, void *data) {
    AnimBustable::OnGameEvent(eventId, data);
    if (!eventId || *eventId == 0) {
        return;
    }
    const std::uint32_t id = *eventId;
    if (id == startFireEvent_) {
        firing_ = 1;
    } else if (id == stopFireEvent_) {
        firing_ = 0;
    } else if (id == *RunTickId()) {
        Tick();
    }
}

RzFrame *helicopter::FindOnce(RzFrame **slot, bool *looked, const char *name) {
    if (!*looked) {
        *looked = true;
        *slot = FindFrameNamed(GetSlotClump(GetShownSlot()), name);
    }
    return *slot;
}

void helicopter::Tick() {
    // The report: without its frame the place to report is unknown, and
    // nothing is sent.
    if (reportEvent_ != 0 && reportFrame_) {
        Vector3 position = FramePosition(reportFrame_);
        SendGameEventAt(&reportEvent_, &position, ToRzV3d(position));
    }
    AnimController *c = GetSlotController(GetSelectedSlot());
    const bool animated = c && c->slots && c->slotCount > 0 && c->slots[0].animation;
    // AnimBustable stops or forgets the slot's sound; one still held is
    // kept at the gun.
    RzFrame *gun = animated ? FindOnce(&fireFrame_, &fireLooked_, "fire") : fireFrame_;
    if (GetSoundHandle() != -1 && gun) {
        const RzV3d at = ToRzV3d(FramePosition(gun));
        SetSoundPosition(GetSoundHandle(), &at);
    }
    if (!animated) {
        return;
    }
    const float t = HelicopterAnimTime(c);
    if (gun) {
        const Vector3 at = FramePosition(gun);
        BlowWind();
        RaiseDust(at);
    } else if (!missingFireLogged_) {
        // The wind and the dust belong to a model with a gun frame: a model
        // without one blows and raises nothing.
        missingFireLogged_ = true;
        LogPrintf(LOG_WARNING, "helicopter: the model has no frame \"fire\"; no wind or dust");
    }
    RunGun(t);
}

void helicopter::BlowWind() {
    // An answering entity writes the address of its placement here.
    RzAffineMatrix *reply = nullptr;
    SendGameEvent(&windEvent, &reply);
    if (!reply) {
        return;
    }
    Vector3 hero;
    GetHeroPosition(&hero);
    Vector3 away = {reply->pos.x - hero.x, 0.0f, reply->pos.z - hero.z};
    if (away.x == 0.0f && away.z == 0.0f) {
        away = {1.0f, 0.0f, 0.0f};
    }
    away.Normalize();
    reply->up = ToRzV3d(away);
}

void helicopter::RaiseDust(const Vector3 &gun) {
    const Vector3 below = {gun.x, gun.y - kDustReach, gun.z};
    const CollWorldHit ground = CollWorldLineHit(&gun, &below, 0);
    if (ground.hit) {
        DustRecord dust = {ground.point, {0.0f, 1.0f, 0.0f}};
        SendGameEventAt(DustSmokeId(), &dust, ToRzV3d(ground.point));
    }
}

void helicopter::RunGun(float t) {
    // A rate of zero (or less) would make the time between shots endless:
    // such a gun never fires.
    if (firing_ != 1 || !(fireWindowStart_ < t && t < fireWindowEnd_) || !(fireRate_ > 0.0f)) {
        return;
    }
    shotTimer_ -= FrameTime;
    if (shotTimer_ >= 0.0f) {
        return;
    }
    ++counters.turns;
    shotTimer_ += 1.0f / fireRate_;
    if ((counters.turns & 1) == 0) {
        if (RzFrame *muzzle = FindOnce(&fireFrame_, &fireLooked_, "fire")) {
            Shoot(muzzle, HELICOPTER_MUZZLE_FIRE, t);
        }
    } else if (RzFrame *muzzle = FindOnce(&secondFireFrame_, &secondFireLooked_, "fire1")) {
        Shoot(muzzle, HELICOPTER_MUZZLE_FIRE1, t);
    }
}

void helicopter::Shoot(RzFrame *muzzle, int which, float t) {
    RzAffineMatrix m = *RzFrameWorldMatrix(muzzle);
    const Vector3 from = ToVector3(m.pos);
    Vector3 aim;
    GetHeroPosition(&aim);
    aim.x += RandomRange(-spread_, spread_);
    aim.y += RandomRange(-spread_, spread_);
    aim.z += RandomRange(-spread_, spread_);
    if (!aimLow_) {
        aim.y += kAimRaise;
    }
    Vector3 direction = aim - from;
    direction.Normalize();
    if (ToVector3(m.at).Dot(direction) < aimCone_) {
        return;  // the hero is outside what the gun can turn to
    }
    m.at = ToRzV3d(direction);
    MatrixRebuildAxes(&m, 2);
    ++counters.bullets;
    const bool sound = (counters.turns & 8) != 0;
    if (sound) {
        PlaySoundByIdInCategory(gunSound_, &m.pos, kSoundCategory, 1.0f, 0);
    }
    const bool tracer = counters.bullets % 3 == 0;
    FireBullet(&m, this, WeaponGetSpeed(kGunWeaponType), kGunWeaponType,
               tracer ? 1 : 0, 1, 0.05f, 1, 1);
    ++shotsFired_;
    lastShot_ = {which, sound, tracer};
    LogPrintf(LOG_DEBUG, "helicopter: shot %d from \"%s\" at %.3f s along (%.4f, %.4f, %.4f)", shotsFired_,
              which == HELICOPTER_MUZZLE_FIRE ? "fire" : "fire1", t, direction.x, direction.y, direction.z);
}
