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
#include "fwmath.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "gameutilities.h"
#include "hero.h"
#include "heroservices.h"
#include "lightbox.h"
#include "partspraysystem.h"
#include "particlesystem.h"
#include "systemcommands.h"

RzLightSource *ExplosionLight = nullptr;

namespace {

const float kTwoPi = 6.2831855f;

CCommandHandler *CreateExplode(const CCommandPacket &) { return new (std::nothrow) Explode(); }

const CEntityClassRegistration registration("Explode", CreateExplode);

std::uint32_t RunTickId() {
    static std::uint32_t id = 0;
    if (!id) {
        GameEventIdFromName(&id, "RunTick");
    }
    return id;
}

void SetLightColour(const float rgba[4]) {
    const RzLightColour c = {rgba[0], rgba[1], rgba[2], rgba[3]};
    RzLightSourceSetColour(ExplosionLight, &c);
}

void CreateExplosionLight() {
    RzLightSource *light = RzLightSourceNew(RZ_LIGHT_POINT);
    if (!light) {
        return;
    }
    RzFrame *frame = RzFrameNew();
    if (!frame) {
        RzLightSourceDelete(light);
        return;
    }
    RzFrameResetMatrix(frame);
    RzFramedObjectAttach(&light->object, frame);
    const RzLightColour white = {1.0f, 1.0f, 1.0f, 1.0f};
    RzLightSourceSetColour(light, &white);
    light->object.object.flags = 0;
    if (MainWorld) {
        RzBspWorldInsertLight(MainWorld, light);
    }
    LightBoxExcludeLight(light);
    ExplosionLight = light;
}

void DestroyExplosionLight() {
    if (ExplosionLight) {
        LightBoxIncludeLight(ExplosionLight);
        DestroyLightWithFrame(ExplosionLight);
        ExplosionLight = nullptr;
    }
}

} // namespace

// The point at the event data, or the fallback when there is none.
Vector3 ExplodeEventPoint(const void *data, const RzAffineMatrix &own) {
    Vector3 p = {own.pos.x, own.pos.y, own.pos.z};
    if (data) {
        std::memcpy(&p, data, sizeof(p));
    }
    return p;
}

// A repeat timer: true on the tick on which the countdown passes 0.
bool ExplodeRepeatDue(std::int32_t *countdown) {
    const std::int32_t n = (*countdown)--;
    if (n == 0) {
        *countdown = 180;
        return true;
    }
    return false;
}

// Fills a node of an explosion or shock wave and hands it over.
void ExplodeSubmitParticle(ParticleNode *node, const ParticleLifeCurve &curve, std::int32_t j, std::int32_t layer,
                    const Vector3 &position, const float velocity[3], const void *owner) {
    node->state = ParticleState{};
    ParticleEmitterState &s = node->state.emitter;
    node->position[0] = position.x;
    node->position[1] = position.y;
    node->position[2] = position.z;
    node->layer = layer;
    s.owner = owner;
    s.life = curve.bakedCount - j;
    // A curve shorter than the offset gives a particle that dies at once.
    s.cursor = curve.baked && j < curve.bakedCount ? curve.baked + j : curve.baked;
    s.velocity[0] = velocity[0];
    s.velocity[1] = velocity[1];
    s.velocity[2] = velocity[2];
    node->update = ExplodeParticleUpdate;
    ParticleSubmit(node);
}

std::uint8_t ExplodeParticleUpdate(ParticleNode *node) {
    ParticleEmitterState &s = node->state.emitter;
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
    s.velocity[1] -= e.gravity;
    for (int k = 0; k < 3; ++k) {
        s.velocity[k] *= e.drag;
    }
    ++s.cursor;
    return 1;
}

Explode::Explode() {
    RzAffineMatrixSetIdentity(&matrix);
    runTickId_ = RunTickId();
    SubscribeGameEvent(this, &runTickId_);
    GameEventIdFromName(&shakeId, "SetCameraShake");
    if (!ExplosionLight) {
        CreateExplosionLight();
    }
}

Explode::~Explode() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &triggerId);
    DestroyExplosionLight();
    // The particles read the baked curves through their cursors.
    ParticleDetachOwner(this);
}

void Explode::ApplyCommands(const CCommandPacket &packet) {
    ReadPlacedMatrix(packet, &matrix);
    for (CCommandPacketReader r(packet, "Explode"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t i = 0;
        float f = 0.0f;
        const bool hasInt = e.GetInt32(&i);
        const bool hasFloat = e.GetFloat(&f);
        switch (e.GetCommand()) {
        case 0:
            if (e.GetString()) {
                ResubscribeGameEventByName(this, &triggerId, e.GetString());
            }
            break;
        case 1:
            if (hasInt) repeat = i;
            break;
        case 2:
        case 6:
            if (hasFloat) bursts[e.GetCommand() == 2 ? 0 : 1].count = static_cast<std::int32_t>(f);
            break;
        case 3:
        case 7:
            if (hasFloat) bursts[e.GetCommand() == 3 ? 0 : 1].speed = f / 60.0f;
            break;
        case 4:
        case 10:
            if (hasFloat) bursts[e.GetCommand() == 4 ? 0 : 1].coneAngle = f * kTwoPi * (1.0f / 360.0f);
            break;
        case 5:
        case 11:
            ParticleDetachOwner(this);
            bursts[e.GetCommand() == 5 ? 0 : 1].curve.SetFromAttributes(e.GetData(), e.GetDataSize());
            break;
        case 8:
            if (hasFloat) blastRadius = f * 10.0f;
            break;
        case 9:
            if (hasFloat) blastDuration = f * 10.0f;
            break;
        case 12:
            if (hasInt) blastWeaponType = i == 0 ? -1 : i + 13;
            break;
        case 13:
            if (hasInt) shakeFlag = i;
            break;
        case 14:
            if (!hasInt) break;
            if (i) {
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
        case 15:
            if (hasFloat) shake.duration = f;
            break;
        case 16:
            if (hasFloat) shake.fadeIn = shake.duration * f;
            break;
        case 17:
            if (hasFloat) shake.fadeOutStart = shake.duration - shake.duration * f;
            break;
        case 18:
            if (hasFloat) shake.amplitude = f;
            break;
        case 19:
            if (hasFloat) shakeFullSquared = (f * 10.0f) * (f * 10.0f);
            break;
        case 20:
            if (hasInt) flashFlag = i;
            break;
        case 21:
            if (hasInt) {
                const std::uint32_t rgb = static_cast<std::uint32_t>(i);
                lightColour[0] = static_cast<float>((rgb >> 16) & 0xff) / 255.0f;
                lightColour[1] = static_cast<float>((rgb >> 8) & 0xff) / 255.0f;
                lightColour[2] = static_cast<float>(rgb & 0xff) / 255.0f;
                lightColour[3] = 1.0f;
                if (ExplosionLight) {
                    SetLightColour(lightColour);
                }
            }
            break;
        case 22:
            if (hasFloat) lightRadius = f * 10.0f;
            break;
        case 23:
            if (hasFloat) lightDuration = f;
            break;
        case 24:
            if (hasFloat) lightFade = f;
            break;
        case 25:
            if (hasInt) vibration = static_cast<std::uint32_t>(i);
            break;
        case 26:
            if (hasFloat) vibrationFullSquared = (f * 10.0f) * (f * 10.0f);
            break;
        default:
            break;
        }
    }
}

void Explode::OnGameEvent(const std::uint32_t *eventId, void *data) {
    if (*eventId == runTickId_) {
        Tick();
    } else if (triggerId && *eventId == triggerId) {
        Detonate(ExplodeEventPoint(data, matrix));
    }
}

void Explode::Tick() {
    if (repeat && ExplodeRepeatDue(&countdown)) {
        Detonate(Vector3{matrix.pos.x, matrix.pos.y, matrix.pos.z});
    }
    if (ExplosionLight && lightTimeLeft > 0.0f) {
        const float span = lightFade * lightDuration;
        const float f = span > 0.0f ? lightTimeLeft / span : 1.0f;
        if (f < 1.0f) {
            const float faded[4] = {f * lightColour[0], f * lightColour[1], f * lightColour[2], lightColour[3]};
            SetLightColour(faded);
        }
        lightTimeLeft -= FrameTime;
        if (lightTimeLeft <= 0.0f) {
            ExplosionLight->object.object.flags = 0;
            RzLightSourceSetRadius(ExplosionLight, 0.0f);
            lightTimeLeft = 0.0f;
        }
    }
}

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
    for (std::int32_t n = 0; n < burst.count; ++n) {
        ParticleNode *node = ParticleAlloc(nullptr);
        if (!node) {
            continue;
        }
        const float a = RandUnit() * burst.coneAngle;
        const std::int32_t j = RandWrapper() & 15;
        const float b = RandUnit() * kTwoPi;
        const float s = RandUnit() * burst.speed;
        float m[9];
        MakeEulerRotation(a, b, 0.0f, m);
        const float velocity[3] = {s * m[3], s * m[4], s * m[5]};
        ExplodeSubmitParticle(node, burst.curve, j, layer, point, velocity, this);
    }
}

void Explode::Shake(const Vector3 &point) {
    Vector3 heroPosition;
    GetHeroPosition(&heroPosition);
    const float d2 = (heroPosition - point).LengthSquared();
    // At the point itself the hero takes the full strength.
    const float k = d2 > 0.0f ? 1.0f / d2 : 0.0f;
    CameraShakeRecord record = shake;
    record.active = 1;
    if (d2 > 0.0f && k * shakeFullSquared < 1.0f) {
        record.amplitude = shake.amplitude * k * shakeFullSquared;
    }
    std::uint32_t strength = vibration;
    if (d2 > 0.0f && k * vibrationFullSquared < 1.0f) {
        strength = static_cast<std::uint32_t>(static_cast<float>(vibration) * k * vibrationFullSquared);
    }
    if (!shakeId) {
        GameEventIdFromName(&shakeId, "SetCameraShake");
    }
    SendGameEvent(&shakeId, &record);
    if (Hero) {
        Hero->RequestVibration(0, 0, static_cast<std::uint8_t>(strength & 0xff), shake.duration);
    }
}

void Explode::Flash(const Vector3 &point) {
    if (!ExplosionLight) {
        return;
    }
    const RzV3d to = {point.x, point.y, point.z};
    RzFrameTranslateBy(RzLightSourceFrame(ExplosionLight), &to, RZ_COMBINE_REPLACE);
    ExplosionLight->object.object.flags = RZ_LIGHT_LIGHTS_ATOMICS | RZ_LIGHT_LIGHTS_WORLD;
    RzLightSourceSetRadius(ExplosionLight, lightRadius);
    lightTimeLeft = lightDuration;
    SetLightColour(lightColour);
}
