#include "basicemitter.h"

#include <cstring>
#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "batextur.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "partspraysystem.h"
#include "particlesystem.h"
#include "visbox.h"

namespace {

const float kTwoPi = 6.2831855f;
const float kDegrees = 0.017453292f;

CCommandHandler *CreateBasicEmitter(const CCommandPacket &packet) { return new (std::nothrow) BasicEmitter(packet); }

const CEntityClassRegistration registration("BasicEmitter", CreateBasicEmitter);

std::uint32_t RunTickId() {
    static std::uint32_t id = 0;
    if (!id) {
        GameEventIdFromName(&id, "RunTick");
    }
    return id;
}

// Reads a position of three floats from event data.
void ReadPoint(const void *data, float out[3]) { std::memcpy(out, data, sizeof(float) * 3); }

} // namespace

BasicEmitter::BasicEmitter(const CCommandPacket &) {
    RzAffineMatrixSetIdentity(&matrix_);
    runTickId_ = RunTickId();
    SubscribeGameEventByName(this, &getPtrId_, "GetBasicEmitterPtr");
    UpdateBox();
}

BasicEmitter::~BasicEmitter() {
    UnsubscribeGameEvent(this, &getPtrId_);
    UnsubscribeGameEvent(this, &startId_);
    UnsubscribeGameEvent(this, &burstId_);
    UnsubscribeGameEvent(this, &soundOnId_);
    UnsubscribeGameEvent(this, &soundOffId_);
    Stop();
    VisBoxForgetEmitter(this);
    // Particles read the baked curve through their cursor until they die.
    ParticleDetachOwner(this);
    if (texture_) {
        RzNamedTextureRelease(texture_);
        texture_ = nullptr;
    }
    ReleaseGroup();
}

void BasicEmitter::Start() {
    if (!running_) {
        SubscribeGameEvent(this, &runTickId_);
        running_ = 1;
    }
}

void BasicEmitter::Stop() {
    if (running_) {
        UnsubscribeGameEvent(this, &runTickId_);
        running_ = 0;
    }
}

void BasicEmitter::UpdateBox() {
    const float position[3] = {matrix_.pos.x, matrix_.pos.y, matrix_.pos.z};
    for (int i = 0; i < 3; ++i) {
        boxMaximum_[i] = (position[i] + 1.0f) * extents_[i];
        boxMinimum_[i] = (position[i] - 1.0f) * extents_[i];
    }
}

bool BasicEmitter::BoxOverlaps(const float minimum[3], const float maximum[3]) const {
    for (int i = 0; i < 3; ++i) {
        if (boxMaximum_[i] < minimum[i] || boxMinimum_[i] > maximum[i]) {
            return false;
        }
    }
    return true;
}

void BasicEmitter::SetPosition(const float position[3]) {
    matrix_.pos = {position[0], position[1], position[2]};
    UpdateBox();
}

void BasicEmitter::AcquireGroup() {
    group_ = ParticleGroupAcquire(groupMaximum_, PARTICLE_TANK_FLAGS, texture_, sourceBlend_, destinationBlend_,
                                  groupLayer_);
}

void BasicEmitter::ReleaseGroup() {
    // Particles of a shared group outlive this emitter's reference: they
    // were detached with the curve they read.
    ParticleGroupRelease(group_);
    group_ = nullptr;
}

void BasicEmitter::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (e.GetCommand() == 1 && e.GetDataSize() >= sizeof(RzAffineMatrix)) {
            float v[16];
            for (std::uint32_t i = 0; i < 16; ++i) {
                e.GetFloat(&v[i], i);
            }
            matrix_.right = {v[0], v[1], v[2]};
            matrix_.up = {v[4], v[5], v[6]};
            matrix_.at = {v[8], v[9], v[10]};
            matrix_.pos = {v[12], v[13], v[14]};
            std::uint32_t flags = 0;
            e.GetUInt32(&flags, 3);
            matrix_.flags = flags;
            UpdateBox();
        }
    }
    for (CCommandPacketReader r(packet, "BasicEmitter"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t i = 0;
        float f = 0;
        const bool hasInt = e.GetInt32(&i);
        const bool hasFloat = e.GetFloat(&f);
        switch (e.GetCommand()) {
        case 0:
            ResubscribeGameEventByName(this, &startId_, e.GetString());
            break;
        case 1:
            ResubscribeGameEventByName(this, &burstId_, e.GetString());
            break;
        case 2:
            if (hasInt) {
                i ? Start() : Stop();
            }
            break;
        case 3:
            if (hasInt) timed_ = i;
            break;
        case 4:
            if (hasFloat) timer_ = timerStart_ = f;
            break;
        case 5:
            if (hasFloat) ratePerTick_ = f / 60.0f;
            break;
        case 6:
            if (hasFloat) speed_ = f / 60.0f;
            break;
        case 7:
            if (hasFloat) coneAngle_ = f * kTwoPi * (1.0f / 360.0f);
            break;
        case 8:
            if (hasInt) facingTest_ = i;
            break;
        case 9:
            if (hasFloat) spin_ = f * kDegrees;
            break;
        case 10:
            if (hasFloat) spinSpread_ = f;
            break;
        case 11:
            if (hasFloat) rotation_ = f * kDegrees;
            break;
        case 12:
            if (hasFloat) rotationSpread_ = f;
            break;
        case 13:
            if (hasInt) randomSpinDirection_ = i;
            break;
        case 14:
            if (hasInt) layer_ = i ? PARTICLE_LAYER_ADDITIVE : PARTICLE_LAYER_NORMAL;
            break;
        case 15:
            // Live particles hold cursors into the old array: they go first.
            ParticleDetachOwner(this);
            curve_.SetFromAttributes(e.GetData(), e.GetDataSize());
            break;
        case 16:
            if (hasInt) {
                groupLayer_ = i;
                if (group_) group_->SetLayer(i);
            }
            break;
        case 17:
            if (hasInt) {
                groupMaximum_ = i;
                if (group_ && i) {
                    ReleaseGroup();
                    AcquireGroup();
                }
            }
            break;
        case 18: {
            const char *name = e.GetString();
            if (!name || !*name) break;
            if (texture_) RzNamedTextureRelease(texture_);
            texture_ = RzNamedTextureLoad(name, nullptr);
            if (group_ && !group_->SetTexture(texture_)) {
                ReleaseGroup();
                AcquireGroup();
            }
            break;
        }
        case 19:
        case 20:
            if (hasInt) {
                (e.GetCommand() == 19 ? sourceBlend_ : destinationBlend_) = ParticleBlendFromIndex(i);
                if (group_ && !group_->SetBlend(sourceBlend_, destinationBlend_)) {
                    ReleaseGroup();
                    AcquireGroup();
                }
            }
            break;
        case 21:
            if (hasInt) {
                ReleaseGroup();
                if (i && groupMaximum_) AcquireGroup();
            }
            break;
        case 22:
            if (hasInt) {
                managed_ = i;
                VisBoxCollectAllEmitters();
            }
            break;
        case 23:
            if (hasInt) storedWord_ = i;
            break;
        case 24:
        case 25:
        case 26:
            if (hasFloat) {
                extents_[e.GetCommand() - 24] = f;
                UpdateBox();
                VisBoxCollectAllEmitters();
            }
            break;
        case 28:
            if (hasFloat) soundMinimum_ = f;
            break;
        case 29:
            if (hasFloat) soundMaximum_ = f;
            break;
        case 30:
            if (hasInt) soundLoop_ = i;
            break;
        case 31:
            if (hasInt) soundOn_ = i;
            break;
        case 32:
            ResubscribeGameEventByName(this, &soundOnId_, e.GetString());
            break;
        case 33:
            ResubscribeGameEventByName(this, &soundOffId_, e.GetString());
            break;
        default:
            break;
        }
    }
}

void BasicEmitter::OnMessage(const CMessage *) {}

void BasicEmitter::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    if (!id) {
        return;
    }
    if (id == runTickId_) {
        if (timed_) {
            timer_ -= FrameTime;
            if (timer_ < 0.0f) {
                Stop();
            }
        }
        const float up[3] = {0, 1, 0};
        Emit(up);
    } else if (id == burstId_) {
        if (!data) {
            return;
        }
        float burst[6];
        std::memcpy(burst, data, sizeof burst);
        SetPosition(burst);
        RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
        if (facingTest_ && frame) {
            const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
            if (burst[3] * m->at.x + burst[4] * m->at.y + burst[5] * m->at.z > 0.0f) {
                return;
            }
        }
        Emit(burst + 3);
    } else if (id == startId_) {
        if (data) {
            float position[3];
            ReadPoint(data, position);
            SetPosition(position);
        }
        timer_ = timerStart_;
        Start();
    } else if (id == getPtrId_) {
        if (data) {
            *static_cast<BasicEmitter **>(data) = this;
        }
    } else if (id == soundOnId_) {
        soundOn_ = 1;
    } else if (id == soundOffId_) {
        soundOn_ = 0;
        soundHandle_ = -1;
    }
}

void BasicEmitter::Emit(const float direction[3]) {
    accumulator_ += ratePerTick_;
    while (accumulator_ >= 1.0f) {
        accumulator_ -= 1.0f;
        ParticleNode *node = ParticleAlloc(group_);
        if (!node) {
            continue;
        }
        const float a = RandUnit() * coneAngle_;
        const float b = RandUnit() * kTwoPi;
        float m[9];
        MakeEulerRotation(a, b, 0.0f, m);
        float v[3];
        for (int k = 0; k < 3; ++k) {
            v[k] = speed_ * (direction[0] * m[k] + direction[1] * m[3 + k] + direction[2] * m[6 + k]);
        }
        ParticleEmitterState &s = node->state.emitter;
        node->state = ParticleState{};
        s.velocity[0] = v[0] * matrix_.right.x + v[1] * matrix_.up.x + v[2] * matrix_.at.x;
        s.velocity[1] = v[0] * matrix_.right.y + v[1] * matrix_.up.y + v[2] * matrix_.at.y;
        s.velocity[2] = v[0] * matrix_.right.z + v[1] * matrix_.up.z + v[2] * matrix_.at.z;
        node->position[0] = matrix_.pos.x;
        node->position[1] = matrix_.pos.y;
        node->position[2] = matrix_.pos.z;
        node->layer = layer_;
        s.owner = this;
        s.life = curve_.bakedCount;
        node->update = ParticleDefaultUpdate;
        s.cursor = curve_.baked;
        s.spin = RandomJitter(spin_, spinSpread_);
        if (randomSpinDirection_ && RandomFloat() < 0.5f) {
            s.spin = -s.spin;
        }
        node->rotation = RandomJitter(rotation_, rotationSpread_);
        ParticleSubmit(node);
    }
}
