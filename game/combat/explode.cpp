/*
 * Turns the settings of a level command packet into explosions. ApplyCommands stores the settings,
 * after which two events drive the object: the trigger event detonates at the point it carries,
 * and "RunTick" runs the repeat timer and fades the light. Detonate passes the point on to the
 * camera shake, the light flash, a self-deleting blast sphere and two particle bursts. The light
 * is shared through one global record, so code that uses it first tests it for null. Particles
 * hold pointers into the baked curves of the object that threw them and have to be detached before
 * those curves change or go away.
 */
#include "explode.h"

#include <cmath>
#include <cstring>
#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "balight.h"
#include "baworobj.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "explosionblast.h"
#include "frameloop.h"
#include "fwlog.h"
#include "fwmath.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "gameutilities.h"
#include "heroface.h"
#include "lightbox.h"
#include "partspraysystem.h"
#include "particlesystem.h"
#include "systemcommands.h"
#include "weapondef.h"

ExplosionState explosions;

namespace {

const float kTwoPi = 6.2831855f;

CCommandHandler *CreateExplode(const CCommandPacket &) { return new (std::nothrow) Explode(); }

// Constructed during static initialisation, which ties the section name to the factory without any
// call from elsewhere.
const CEntityClassRegistration registration("Explode", CreateExplode);

// Needs an existing light: the pointer is passed on unchecked, so callers test it first.
void SetLightColour(const float rgba[4]) {
    const RzLightColour c = {rgba[0], rgba[1], rgba[2], rgba[3]};
    RzLightSourceSetColour(explosions.ExplosionLight, &c);
}

// On failure the shared pointer stays null, and the next Explode constructed tries again.
void CreateExplosionLight() {
    RzLightSource *light = CreatePointLightWithFrame(RzLightColour{1.0f, 1.0f, 1.0f, 1.0f});
    if (!light) {
        return;
    }
    if (MainWorld) {
        RzBspWorldInsertLight(MainWorld, light);
    }
    LightBoxExcludeLight(light);
    explosions.ExplosionLight = light;
}

// Undoes CreateExplosionLight: the light box exclusion is lifted while the light still exists. The
// pointer is nulled at the end, so a second call does nothing.
void DestroyExplosionLight() {
    if (RzLightSource *light = explosions.ExplosionLight) {
        LightBoxIncludeLight(light);
        DestroyLightWithFrame(light);
        explosions.ExplosionLight = nullptr;
    }
}

} // namespace

void ExplosionStateReset() {
    // Comes first because overwriting the record would lose the pointer to a light that still
    // exists.
    DestroyExplosionLight();
    explosions = ExplosionState{};
}

// The point at the event data, or the fallback when there is none.
Vector3 ExplodeEventPoint(const void *data, const RzAffineMatrix &own) {
    Vector3 p = {own.pos.x, own.pos.y, own.pos.z};
    if (data) {
        // The event data is untyped, so its bytes are copied rather than read through a cast
        // pointer.
        std::memcpy(&p, data, sizeof(p));
    }
    return p;
}

// A repeat timer: true on the tick on which the countdown passes 0.
bool ExplodeRepeatDue(std::int32_t *countdown) {
    // The old value is tested, not the decremented one. A countdown that starts at 180 gives false
    // for 180 calls and true on the 181st, which puts it back to 180.
    const std::int32_t n = (*countdown)--;
    if (n == 0) {
        *countdown = kExplodeRepeatTicks - 1;
        return true;
    }
    return false;
}

// Fills a node of an explosion or shock wave and hands it over.
void ExplodeSubmitParticle(ParticleNode *node, const ParticleLifeCurve &curve, std::int32_t j, std::int32_t layer,
                    const Vector3 &position, const float velocity[3], const CCommandHandler *owner) {
    // The whole state is cleared first, so nothing from an earlier use of the node survives in
    // fields not set below.
    node->state = ParticleState{};
    ParticleEmitterState &s = node->state.emitter;
    node->position[0] = position.x;
    node->position[1] = position.y;
    node->position[2] = position.z;
    node->layer = layer;
    s.owner = owner;
    // Life and cursor are shifted by the same j, which keeps the cursor inside the curve. With 40
    // baked entries and j = 15 the life is 25: 24 updates read entries 15 to 38, and the 25th ends
    // the particle before it reads anything.
    s.life = curve.bakedCount - j;
    // A curve shorter than the offset gives a particle that dies at once.
    s.cursor = curve.baked && j < curve.bakedCount ? curve.baked + j : curve.baked;
    s.velocity[0] = velocity[0];
    s.velocity[1] = velocity[1];
    s.velocity[2] = velocity[2];
    node->update = ExplodeParticleUpdate;
    ParticleSubmit(node);
}

// Moves a particle by one update and takes its size and colour from the current curve entry.
// Returns 0 when the particle is finished and 1 while it lives.
std::uint8_t ExplodeParticleUpdate(ParticleNode *node) {
    ParticleEmitterState &s = node->state.emitter;
    // Life is counted down before the cursor is read, so the last update touches no entry. The
    // null test covers a curve that has no baked entries.
    if (--s.life <= 0 || !s.cursor) {
        return 0;
    }
    for (int k = 0; k < 3; ++k) {
        node->position[k] += s.velocity[k];
    }
    const ParticleCurveEntry &e = *s.cursor;
    node->width = e.size;
    node->height = e.size;
    std::memcpy(node->colour, e.colour, sizeof(node->colour));
    // Gravity comes before drag, so drag damps this update's gravity too. An upward speed of 2
    // with gravity 0.5 and drag 0.9 becomes 1.35, which first moves the particle on the next
    // update.
    s.velocity[1] -= e.gravity;
    for (int k = 0; k < 3; ++k) {
        s.velocity[k] *= e.drag;
    }
    ++s.cursor;
    return 1;
}

Explode::Explode() {
    RzAffineMatrixSetIdentity(&matrix);
    GameEventIdFromName(&runTickId_, "RunTick");
    SubscribeGameEvent(this, &runTickId_);
    // If this leaves the id at 0, the places that send the shake look it up again.
    GameEventIdFromName(&shakeId, "SetCameraShake");
    if (!explosions.ExplosionLight) {
        CreateExplosionLight();
    }
}

// Runs before the members are destroyed, so the curves still exist while the particles are
// detached. Other Explode objects may outlive the light; they find the pointer null and skip their
// flash.
Explode::~Explode() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &triggerId);
    DestroyExplosionLight();
    // The particles read the baked curves through their cursors.
    ParticleDetachOwner(this);
}

// Handles the entries in packet order. Entries that match one of the two field tables are stored
// directly and skip the switch; the rest need conversion or have side effects. Order matters for
// the fade commands, which use the duration known at that moment.
void Explode::ApplyCommands(const CCommandPacket &packet) {
    // The commands that only store their value.
    static const CommandField<Explode> kFields[] = {
        Int32Field(EXPLODE_REPEAT, &Explode::repeat),
        FloatField(EXPLODE_BLAST_RADIUS, &Explode::blastRadius, 10.0f),
        FloatField(EXPLODE_BLAST_DURATION, &Explode::blastDuration, 10.0f),
        Int32Field(EXPLODE_SHAKE, &Explode::shakeFlag),
        Int32Field(EXPLODE_FLASH, &Explode::flashFlag),
        FloatField(EXPLODE_LIGHT_RADIUS, &Explode::lightRadius, 10.0f),
        FloatField(EXPLODE_LIGHT_DURATION, &Explode::lightDuration),
        FloatField(EXPLODE_LIGHT_FADE, &Explode::lightFade),
        UInt32Field(EXPLODE_VIBRATION, &Explode::vibration),
    };
    // A separate table because these members belong to the shake record and not to Explode.
    static const CommandField<CameraShakeRecord> kShakeFields[] = {
        FloatField(EXPLODE_SHAKE_DURATION, &CameraShakeRecord::duration),
        FloatField(EXPLODE_SHAKE_AMPLITUDE, &CameraShakeRecord::amplitude),
    };
    ReadPlacedMatrix(packet, &matrix);
    for (CCommandPacketReader r(packet, "Explode"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, kFields, this) || ApplyCommandField(e, kShakeFields, &shake)) {
            continue;
        }
        std::int32_t i = 0;
        float f = 0.0f;
        // Both readings are tried up front and each case tests the one it needs, so an entry of
        // the wrong type leaves the old setting in place.
        const bool hasInt = e.GetInt32(&i);
        const bool hasFloat = e.GetFloat(&f);
        const std::uint32_t command = e.GetCommand();
        // The burst of a burst command: the first when it is the first's.
        const auto burstOf = [&](ExplodeCommand first) -> ExplodeBurst & { return bursts[command == first ? 0 : 1]; };
        switch (command) {
        case EXPLODE_TRIGGER_EVENT:
            if (e.GetString()) {
                ResubscribeGameEventByName(this, &triggerId, e.GetString());
            }
            break;
        case EXPLODE_FIRST_BURST_COUNT:
        case EXPLODE_SECOND_BURST_COUNT:
            if (hasFloat) {
                bool clamped = false;
                // The count arrives as a float from level data, and a plain cast of a value
                // outside the integer range would be undefined. The warning reports the value that
                // was kept.
                burstOf(EXPLODE_FIRST_BURST_COUNT).count = SaturatedFloatCast<std::int32_t>(f, &clamped);
                if (clamped) {
                    LogPrintf(LOG_WARNING, "Explode: burst count %g is not a whole number of particles, %d kept",
                              static_cast<double>(f), static_cast<int>(burstOf(EXPLODE_FIRST_BURST_COUNT).count));
                }
            }
            break;
        case EXPLODE_FIRST_BURST_SPEED:
        case EXPLODE_SECOND_BURST_SPEED:
            // Units per second become units per update at 60 updates a second: 120 is stored as 2.
            if (hasFloat) burstOf(EXPLODE_FIRST_BURST_SPEED).speed = f / 60.0f;
            break;
        case EXPLODE_FIRST_BURST_CONE_ANGLE:
        case EXPLODE_SECOND_BURST_CONE_ANGLE:
            // Degrees to radians: 90 is stored as about 1.571.
            if (hasFloat) burstOf(EXPLODE_FIRST_BURST_CONE_ANGLE).coneAngle = f * kTwoPi * (1.0f / 360.0f);
            break;
        case EXPLODE_FIRST_BURST_CURVE:
        case EXPLODE_SECOND_BURST_CURVE:
            // Live particles read the old curve's entries: they go first.
            ParticleDetachOwner(this);
            burstOf(EXPLODE_FIRST_BURST_CURVE).curve.SetFromAttributes(e.GetData(), e.GetDataSize());
            break;
        case EXPLODE_BLAST_WEAPON_TYPE:
            // Maps 0 to -1 for no weapon, 1 to WEAPON_TYPE_GRENADE, 2 to the type after it, and so
            // on.
            if (hasInt) blastWeaponType = i == 0 ? -1 : i + (WEAPON_TYPE_GRENADE - 1);
            break;
        case EXPLODE_SHAKE_NOW:
            if (!hasInt) break;
            if (i) {
                // Sends the member record itself, where Shake sends a weakened copy. The zero
                // branch clears the active flag in that same record and sends no event.
                shake.active = 1;
                shake.elapsed = 0.0f;
                if (!shakeId) {
                    GameEventIdFromName(&shakeId, "SetCameraShake");
                }
                SendGameEvent(&shakeId, &shake);
            } else {
                shake.active = 0;
            }
            break;
        case EXPLODE_SHAKE_FADE_IN:
            // With a duration of 2 s and a share of 0.25 the fade-in lasts 0.5 s. A duration
            // command that comes later does not rescale it.
            if (hasFloat) shake.fadeIn = shake.duration * f;
            break;
        case EXPLODE_SHAKE_FADE_OUT:
            // Stored as a start time, not a length: a duration of 2 s and a share of 0.25 start
            // the fade-out at 1.5 s.
            if (hasFloat) shake.fadeOutStart = shake.duration - shake.duration * f;
            break;
        case EXPLODE_SHAKE_FULL_DISTANCE:
            // Scaled by 10 and then squared, so that Shake can compare it with a squared distance
            // without a root: 3 becomes 30 and is stored as 900.
            if (hasFloat) shakeFullSquared = (f * 10.0f) * (f * 10.0f);
            break;
        case EXPLODE_LIGHT_COLOUR:
            if (hasInt) {
                // Unpacks one byte per channel into the range 0 to 1: 0xFF8000 gives 1.0, about
                // 0.502 and 0. An existing light takes the new colour at once.
                const std::uint32_t rgb = static_cast<std::uint32_t>(i);
                lightColour[0] = static_cast<float>((rgb >> 16) & 0xff) / 255.0f;
                lightColour[1] = static_cast<float>((rgb >> 8) & 0xff) / 255.0f;
                lightColour[2] = static_cast<float>(rgb & 0xff) / 255.0f;
                lightColour[3] = 1.0f;
                if (explosions.ExplosionLight) {
                    SetLightColour(lightColour);
                }
            }
            break;
        case EXPLODE_VIBRATION_FULL_DISTANCE:
            if (hasFloat) vibrationFullSquared = (f * 10.0f) * (f * 10.0f);
            break;
        default:
            break;
        }
    }
}

// The trigger id is 0 until a trigger command sets it, and the extra test keeps that 0 from
// matching an event.
void Explode::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (*eventId == runTickId_) {
        Tick();
    } else if (triggerId && *eventId == triggerId) {
        Detonate(ExplodeEventPoint(data, matrix));
    }
}

void Explode::Tick() {
    // The countdown runs only while repeat is set; otherwise it holds its value.
    if (repeat && ExplodeRepeatDue(&countdown)) {
        Detonate(Vector3{matrix.pos.x, matrix.pos.y, matrix.pos.z});
    }
    RzLightSource *light = explosions.ExplosionLight;
    // The time left belongs to this object although the light is shared, so an object with no
    // flash running leaves the light alone here.
    if (light && lightTimeLeft > 0.0f) {
        // The fade covers the last part of the flash. With a duration of 2 s and a fade of 0.25
        // the span is 0.5 s, so 0.25 s before the end the colour is at half. A span of 0 keeps
        // full colour to the end.
        const float span = lightFade * lightDuration;
        const float f = span > 0.0f ? lightTimeLeft / span : 1.0f;
        if (f < 1.0f) {
            const float faded[4] = {f * lightColour[0], f * lightColour[1], f * lightColour[2], lightColour[3]};
            SetLightColour(faded);
        }
        lightTimeLeft -= FrameTime;
        if (lightTimeLeft <= 0.0f) {
            // Clearing the flags and the radius switches the light off but keeps it for the next
            // Flash.
            light->object.object.flags = 0;
            RzLightSourceSetRadius(light, 0.0f);
            lightTimeLeft = 0.0f;
        }
    }
}

// The shake and the flash can be turned off by their flags; the blast and both bursts are started
// regardless. The blast's pointer is dropped because the blast deletes itself.
void Explode::Detonate(const Vector3 &point) {
    if (shakeFlag) {
        Shake(point);
    }
    if (flashFlag) {
        Flash(point);
    }
    ExplosionBlastCreate(&point, blastRadius, blastWeaponType, blastDuration);
    Burst(bursts[0], PARTICLE_LAYER_NORMAL, point);
    Burst(bursts[1], PARTICLE_LAYER_ADDITIVE, point);
}

void Explode::Burst(const ExplodeBurst &burst, std::int32_t layer, const Vector3 &point) {
    // Past a poolful each new particle only takes over one of the burst's
    // own, so a larger count (bad level data) stops there instead of
    // looping for minutes.
    const std::int32_t count = burst.count < PARTICLE_POOL_SIZE ? burst.count : PARTICLE_POOL_SIZE;
    // A zero or negative count throws nothing, and a failed allocation skips just that particle.
    for (std::int32_t n = 0; n < count; ++n) {
        ParticleNode *node = ParticleAlloc(nullptr);
        if (!node) {
            continue;
        }
        const float a = RandUnit() * burst.coneAngle;
        // Gives 0 to 15, so the particles start at different entries of the curve and do not
        // change size and colour in step.
        const std::int32_t j = RandWrapper() & 15;
        const float b = RandUnit() * kTwoPi;
        const float s = RandUnit() * burst.speed;
        float m[9];
        MakeEulerRotation(a, b, 0.0f, m);
        // The direction is the second row of the rotation built from a random tilt, scaled by the
        // cone angle, and a random turn, scaled by a full circle. Its length is the random speed
        // s.
        const float velocity[3] = {s * m[3], s * m[4], s * m[5]};
        ExplodeSubmitParticle(node, burst.curve, j, layer, point, velocity, this);
    }
}

// Weakens shake and vibration with the square of the hero's distance and leaves them whole within
// their full distances. As the pad is driven from here, clearing the shake flag silences the
// vibration too.
void Explode::Shake(const Vector3 &point) {
    Vector3 heroPosition;
    GetHeroPosition(&heroPosition);
    const float d2 = (heroPosition - point).LengthSquared();
    // At the point itself the hero takes the full strength.
    const float k = d2 > 0.0f ? 1.0f / d2 : 0.0f;
    // A copy, so that the weakening for this distance does not wear down the stored amplitude.
    CameraShakeRecord record = shake;
    record.active = 1;
    // With a full distance of 30 (stored as 900) and the hero 60 away (3600), the factor is 900 /
    // 3600, a quarter of the amplitude. A full distance of 0 leaves no shake away from the point.
    if (d2 > 0.0f && k * shakeFullSquared < 1.0f) {
        record.amplitude = shake.amplitude * k * shakeFullSquared;
    }
    std::uint32_t strength = vibration;
    if (d2 > 0.0f && k * vibrationFullSquared < 1.0f) {
        // Below vibration, but a strength near 2^32 can round up to it.
        strength = SaturatedFloatCast<std::uint32_t>(static_cast<float>(vibration) * k * vibrationFullSquared);
    }
    if (!shakeId) {
        GameEventIdFromName(&shakeId, "SetCameraShake");
    }
    SendGameEvent(&shakeId, &record);
    // Only the low 8 bits are passed on, so strengths up to 255 arrive unchanged. The pad runs for
    // the shake's duration.
    HeroQueryVibrate(static_cast<std::uint8_t>(strength & 0xff), shake.duration);
}

void Explode::Flash(const Vector3 &point) {
    RzLightSource *light = explosions.ExplosionLight;
    if (!light) {
        return;
    }
    const RzV3d to = ToRzV3d(point);
    // Replaces the old translation; adding to it would offset each flash from the one before.
    RzFrameTranslateBy(RzLightSourceFrame(light), &to, RZ_COMBINE_REPLACE);
    light->object.object.flags = RZ_LIGHT_LIGHTS_ATOMICS | RZ_LIGHT_LIGHTS_WORLD;
    RzLightSourceSetRadius(light, lightRadius);
    lightTimeLeft = lightDuration;
    // Sets the full colour again, because the last fade, or another Explode, may have left a
    // different one.
    SetLightColour(lightColour);
}
