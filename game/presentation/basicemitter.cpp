/*
 * Emits particles from a placed point, either on every run tick or in answer to a burst event, and
 * can play a sound there. Command packets set the values and choose the event names; OnGameEvent
 * then sorts incoming events by id, and both the tick and the burst end in Emit, sharing one
 * accumulator of particle fractions. Emitted particles point back to the emitter and into its
 * baked curve, so they are detached before either goes away. The source box follows the matrix
 * position, so code that moves the emitter must update the box as well.
 */
#include "basicemitter.h"

#include <cctype>
#include <cstring>
#include <new>

#include "bacamera.h"
#include "baframe.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "partspraysystem.h"
#include "particlesystem.h"
#include "gamesound.h"
#include "systemcommands.h"
#include "visbox.h"

namespace {

const float kTwoPi = 6.2831855f;
const float kDegrees = 0.017453292f;

// The nothrow form gives null when memory runs out instead of throwing. The constructor does not
// read the packet, so values from it take effect only through ApplyCommands.
CCommandHandler *CreateBasicEmitter(const CCommandPacket &packet) { return new (std::nothrow) BasicEmitter(packet); }

// Its constructor runs during static initialisation and ties the class name to the factory.
const CEntityClassRegistration registration("BasicEmitter", CreateBasicEmitter);

// The id is looked up once and shared by all emitters; while it is still 0 the lookup is tried
// again.
std::uint32_t RunTickId() {
    static std::uint32_t id = 0;
    if (!id) {
        GameEventIdFromName(&id, "RunTick");
    }
    return id;
}

// The only sound an emitter takes: "Torch", letter case ignored.
bool IsTorchSound(const char *name) {
    const char *torch = "torch";
    if (!name) {
        return false;
    }
    for (; *name && *torch; ++name, ++torch) {
        // The cast keeps negative char values away from tolower, for which they are undefined.
        // Only the name is folded, so the literal must stay in lower case.
        if (std::tolower(static_cast<unsigned char>(*name)) != *torch) {
            return false;
        }
    }
    // Both strings must end together, so "Tor" and "Torches" are both refused.
    return !*name && !*torch;
}

// Reads a position of three floats from event data.
void ReadPoint(const void *data, float out[3]) { std::memcpy(out, data, sizeof(float) * 3); }

} // namespace

// The matrix is set first because UpdateBox reads its position. The tick id is only stored here;
// Start does the subscribing.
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
    RestartSound(false);
    VisBoxForgetEmitter(this);
    // Particles read the baked curve through their cursor until they die.
    ParticleDetachOwner(this);
}

// running_ mirrors the tick subscription, so repeated calls cannot subscribe twice.
void BasicEmitter::Start() {
    if (!running_) {
        SubscribeGameEvent(this, &runTickId_);
        running_ = 1;
    }
}

// Ends only the tick. Live particles, the sound and the burst subscription carry on.
void BasicEmitter::Stop() {
    if (running_) {
        UnsubscribeGameEvent(this, &runTickId_);
        running_ = 0;
    }
}

void BasicEmitter::UpdateBox() { sourceBox_.Update(matrix_.pos); }

bool BasicEmitter::BoxOverlaps(const float minimum[3], const float maximum[3]) const {
    return sourceBox_.Overlaps(minimum, maximum);
}

void BasicEmitter::SetPosition(const float position[3]) {
    matrix_.pos = {position[0], position[1], position[2]};
    UpdateBox();
}

// A handle of -1 means no sound. The old sound is stopped before a new one starts, so the emitter
// never loses track of one that still plays.
void BasicEmitter::RestartSound(bool start) {
    if (soundHandle_ != -1) {
        StopSound(soundHandle_);
    }
    soundHandle_ = start ? PlaySoundByIdRanged(soundId_, &matrix_.pos, soundMinimum_, soundMaximum_, 1.0f, soundLoop_)
                         : -1;
}

// Plain values go through the table; commands with side effects go through the switch. Entries are
// applied in packet order, which matters where one case uses a value set by another.
void BasicEmitter::ApplyCommands(const CCommandPacket &packet) {
    // The last argument is the factor from file units to stored ones: per second to per tick of
    // 1/60 s, and degrees to radians. A rate of 30 is thus kept as 0.5 particles a tick.
    static const CommandField<BasicEmitter> fields[] = {
        Int32Field(BASIC_EMITTER_TIMED, &BasicEmitter::timed_),
        FloatField(BASIC_EMITTER_RATE, &BasicEmitter::ratePerTick_, 1.0f / 60.0f),
        FloatField(BASIC_EMITTER_SPEED, &BasicEmitter::speed_, 1.0f / 60.0f),
        FloatField(BASIC_EMITTER_CONE_ANGLE, &BasicEmitter::coneAngle_, kTwoPi * (1.0f / 360.0f)),
        Int32Field(BASIC_EMITTER_FACING_TEST, &BasicEmitter::facingTest_),
        FloatField(BASIC_EMITTER_SPIN, &BasicEmitter::spin_, kDegrees),
        FloatField(BASIC_EMITTER_SPIN_SPREAD, &BasicEmitter::spinSpread_),
        FloatField(BASIC_EMITTER_ROTATION, &BasicEmitter::rotation_, kDegrees),
        FloatField(BASIC_EMITTER_ROTATION_SPREAD, &BasicEmitter::rotationSpread_),
        Int32Field(BASIC_EMITTER_RANDOM_SPIN_DIRECTION, &BasicEmitter::randomSpinDirection_),
        FlagField(BASIC_EMITTER_ADDITIVE, &BasicEmitter::layer_),
        FloatField(BASIC_EMITTER_SOUND_MINIMUM, &BasicEmitter::soundMinimum_),
        FloatField(BASIC_EMITTER_SOUND_MAXIMUM, &BasicEmitter::soundMaximum_),
        Int32Field(BASIC_EMITTER_SOUND_LOOP, &BasicEmitter::soundLoop_),
    };
    if (ReadPlacedMatrix(packet, &matrix_)) {
        UpdateBox();
    }
    for (CCommandPacketReader r(packet, "BasicEmitter"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, fields, this)) {
            continue;
        }
        std::int32_t i = 0;
        float f = 0;
        // Both readings are tried, and the number cases act only if theirs succeeded, so an entry
        // of the wrong type changes nothing.
        const bool hasInt = e.GetInt32(&i);
        const bool hasFloat = e.GetFloat(&f);
        switch (e.GetCommand()) {
        case BASIC_EMITTER_START_EVENT:
            ResubscribeGameEventByName(this, &startId_, e.GetString());
            break;
        case BASIC_EMITTER_BURST_EVENT:
            ResubscribeGameEventByName(this, &burstId_, e.GetString());
            break;
        case BASIC_EMITTER_RUN:
            if (hasInt) {
                // Unlike the start event, this does not refill timer_.
                i ? Start() : Stop();
            }
            break;
        case BASIC_EMITTER_DURATION:
            // Sets both the time left and the value that a start event restores.
            if (hasFloat) timer_ = timerStart_ = f;
            break;
        case BASIC_EMITTER_LIFE_CURVE:
            // Live particles hold cursors into the old array: they go first.
            ParticleDetachOwner(this);
            curve_.SetFromAttributes(e.GetData(), e.GetDataSize());
            break;
        case BASIC_EMITTER_GROUP_LAYER:
            if (hasInt) groupSlot_.SetLayer(i);
            break;
        case BASIC_EMITTER_GROUP_MAXIMUM:
            if (hasInt) groupSlot_.SetMaximum(i);
            break;
        case BASIC_EMITTER_TEXTURE:
            groupSlot_.SetTexture(e.GetString());
            break;
        case BASIC_EMITTER_SOURCE_BLEND:
        case BASIC_EMITTER_DESTINATION_BLEND:
            if (hasInt) groupSlot_.SetBlend(e.GetCommand() == BASIC_EMITTER_DESTINATION_BLEND, i);
            break;
        case BASIC_EMITTER_OWN_GROUP:
            if (hasInt) groupSlot_.Enable(i);
            break;
        case BASIC_EMITTER_MANAGED:
            if (hasInt) {
                managed_ = i;
                // The visibility boxes have to gather the emitters again, since managed_ has
                // changed.
                VisBoxCollectAllEmitters();
            }
            break;
        case BASIC_EMITTER_UNUSED_WORD:  // accepted; nothing reads it
            break;
        case BASIC_EMITTER_EXTENT_X:
        case BASIC_EMITTER_EXTENT_Y:
        case BASIC_EMITTER_EXTENT_Z:
            if (hasFloat) {
                // Relies on the three extent commands having consecutive values: X gives index 0,
                // Y gives 1 and Z gives 2.
                sourceBox_.extents[e.GetCommand() - BASIC_EMITTER_EXTENT_X] = f;
                UpdateBox();
                VisBoxCollectAllEmitters();
            }
            break;
        case BASIC_EMITTER_SOUND:
            // Any other name leaves the current sound id in place.
            if (IsTorchSound(e.GetString())) soundId_ = SoundGetId(e.GetString());
            break;
        case BASIC_EMITTER_SOUND_ON:
            if (hasInt) {
                soundOn_ = i;
                // Starts with the sound id, range and loop flag as they stand now, so entries that
                // set those must come earlier in the packet.
                RestartSound(i != 0);
            }
            break;
        case BASIC_EMITTER_SOUND_ON_EVENT:
            ResubscribeGameEventByName(this, &soundOnId_, e.GetString());
            break;
        case BASIC_EMITTER_SOUND_OFF_EVENT:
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
    // An id of 0 would match any event slot that still holds 0, so it is dropped before the
    // comparisons.
    if (!id) {
        return;
    }
    if (id == runTickId_) {
        if (timed_) {
            timer_ -= FrameTime;
            if (timer_ < 0.0f) {
                // Stops later ticks only: the tick in which the timer falls below zero still
                // emits.
                Stop();
            }
        }
        // Up in the emitter's own space; Emit turns it by the matrix, so a tilted emitter sprays
        // along its tilt.
        const float up[3] = {0, 1, 0};
        Emit(up);
        if (SoundIsEnabled() && soundOn_) {
            SetSoundPosition(soundHandle_, &matrix_.pos);
        }
    } else if (id == burstId_) {
        if (!data) {
            return;
        }
        // The event data must hold six floats: the position, then the direction.
        float burst[6];
        std::memcpy(burst, data, sizeof burst);
        // Done before the facing test, so even a burst that is then dropped moves the emitter.
        SetPosition(burst);
        RzFrame *frame = MainCamera ? RzCameraFrame(MainCamera) : nullptr;
        if (facingTest_ && frame) {
            const RzAffineMatrix *m = RzFrameWorldMatrix(frame);
            // A positive dot product means that the burst points the same way as the camera's at
            // axis. With at (0,0,1), direction (0,0,1) gives 1 and is dropped, while (0,0,-1)
            // gives -1 and emits.
            if (burst[3] * m->at.x + burst[4] * m->at.y + burst[5] * m->at.z > 0.0f) {
                return;
            }
        }
        Emit(burst + 3);
    } else if (id == startId_) {
        // The position is optional; without data the emitter starts where it is.
        if (data) {
            float position[3];
            ReadPoint(data, position);
            SetPosition(position);
        }
        // Refilled even when already running, so a repeated start event extends the run.
        timer_ = timerStart_;
        Start();
    } else if (id == getPtrId_) {
        // The sender passes the address of a BasicEmitter pointer, which receives this object.
        if (data) {
            *static_cast<BasicEmitter **>(data) = this;
        }
    } else if (id == soundOnId_) {
        if (SoundIsEnabled()) {
            soundOn_ = 1;
            RestartSound(true);
        }
    } else if (id == soundOffId_) {
        if (SoundIsEnabled()) {
            soundOn_ = 0;
            RestartSound(false);
        }
    }
}

// Carries the fraction over between calls: at 1.5 a call, starting from 0, the first makes one
// particle and the second two. Bursts add the same amount, so at 0.5 only every second burst emits
// if no ticks come between. The direction is not normalised, so its length scales the speed.
void BasicEmitter::Emit(const float direction[3]) {
    accumulator_ += ratePerTick_;
    // A huge rate from level data would loop for ever once the sum is past
    // what subtracting 1 changes: at most a poolful a tick, the rest dropped.
    if (accumulator_ >= static_cast<float>(PARTICLE_POOL_SIZE + 1)) {
        accumulator_ = static_cast<float>(PARTICLE_POOL_SIZE);
    }
    while (accumulator_ >= 1.0f) {
        accumulator_ -= 1.0f;
        ParticleNode *node = ParticleAlloc(groupSlot_.group);
        if (!node) {
            // The whole unit is already spent, so particles that found no free node are dropped
            // and do not pile up for a later tick.
            continue;
        }
        const float a = RandUnit() * coneAngle_;
        const float b = RandUnit() * kTwoPi;
        float m[9];
        MakeEulerRotation(a, b, 0.0f, m);
        float v[3];
        for (int k = 0; k < 3; ++k) {
            // Multiplies the direction as a row vector by the 3x3 matrix, whose rows start at
            // m[0], m[3] and m[6].
            v[k] = speed_ * (direction[0] * m[k] + direction[1] * m[3 + k] + direction[2] * m[6 + k]);
        }
        ParticleEmitterState &s = node->state.emitter;
        // Clears what the node held before. It must precede the writes through s, which refers
        // into this same state.
        node->state = ParticleState{};
        // Turns the velocity from emitter space by the three axes; the position is left out
        // because a velocity has no place.
        s.velocity[0] = v[0] * matrix_.right.x + v[1] * matrix_.up.x + v[2] * matrix_.at.x;
        s.velocity[1] = v[0] * matrix_.right.y + v[1] * matrix_.up.y + v[2] * matrix_.at.y;
        s.velocity[2] = v[0] * matrix_.right.z + v[1] * matrix_.up.z + v[2] * matrix_.at.z;
        node->position[0] = matrix_.pos.x;
        node->position[1] = matrix_.pos.y;
        node->position[2] = matrix_.pos.z;
        node->layer = layer_;
        s.owner = this;
        // Life is the number of baked curve entries, and cursor below starts at the first of them,
        // so both must be taken from the same curve.
        s.life = curve_.bakedCount;
        node->update = ParticleDefaultUpdate;
        s.cursor = curve_.baked;
        s.spin = RandomJitter(spin_, spinSpread_);
        // Flips the sign for about half of the particles.
        if (randomSpinDirection_ && RandomFloat() < 0.5f) {
            s.spin = -s.spin;
        }
        node->rotation = RandomJitter(rotation_, rotationSpread_);
        // Handed over last, once every field is filled in.
        ParticleSubmit(node);
    }
}
