/*
 * Emits dust particles from a box around a placed matrix and moves each one through its life.
 * Commands fill in the settings; on every tick a running storm updates its sound and its group's
 * rotation, then turns the elapsed time into a number of new particles. Each particle keeps a
 * pointer to its storm, and its update reads the storm's curve, sizes and run state through it, so
 * the particles must be detached before the storm goes or its curve changes. The box has to be
 * refreshed whenever the position or the extents change.
 */
#include "duststorm.h"

#include <cmath>
#include <cstring>
#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "gameevents.h"
#include "gamerandom.h"
#include "heroface.h"
#include "particlesystem.h"
#include "gamesound.h"
#include "systemcommands.h"
#include "vector3.h"
#include "visbox.h"

namespace {

const float kTwoPi = 6.2831855f;
const float kDegrees = 0.017453292f;
const float kRandomScale = 1.0f / 139968.0f;

CCommandHandler *CreateDustStorm(const CCommandPacket &packet) { return new (std::nothrow) CDustStorm(packet); }

const CEntityClassRegistration registration("CDustStorm", CreateDustStorm);

// Scales one random draw down to a fraction; the callers treat it as lying between 0 and 1.
float NextUnit() { return static_cast<float>(RandomNext()) * kRandomScale; }

} // namespace

CDustStorm::CDustStorm(const CCommandPacket &) {
    RzAffineMatrixSetIdentity(&matrix_);
    // The on and off events start with these default names; a command can replace either of them
    // later.
    SubscribeGameEventByName(this, &runTickId_, "RunTick");
    SubscribeGameEventByName(this, &onId_, "DustStormOn");
    SubscribeGameEventByName(this, &offId_, "DustStormOff");
    SubscribeGameEventByName(this, &getPtrId_, "GetDustStormPtr");
    UpdateBox();
}

CDustStorm::~CDustStorm() {
    UnsubscribeGameEvent(this, &runTickId_);
    UnsubscribeGameEvent(this, &onId_);
    UnsubscribeGameEvent(this, &offId_);
    UnsubscribeGameEvent(this, &matrixQueryId_);
    UnsubscribeGameEvent(this, &getPtrId_);
    EndSound();
    VisBoxForgetStorm(this);
    // Dust particles read this storm at every update.
    ParticleDetachOwner(this);
}

void CDustStorm::UpdateBox() { sourceBox_.Update(matrix_.pos); }

bool CDustStorm::BoxOverlaps(const float minimum[3], const float maximum[3]) const {
    return sourceBox_.Overlaps(minimum, maximum);
}

// A handle of -1 means no sound. An earlier sound is stopped first, because overwriting its handle
// would leave nothing to stop it with. A null position is passed when the sound belongs to the
// listener.
void CDustStorm::StartSound() {
    if (soundHandle_ != -1) {
        StopSound(soundHandle_);
    }
    soundHandle_ = PlaySoundByIdRanged(soundId_, atListener_ ? nullptr : &matrix_.pos, 5000.0f, 10000.0f, 1.0f, 1);
}

// Can be called repeatedly: the handle goes back to -1, so a second call does nothing.
void CDustStorm::EndSound() {
    if (soundHandle_ != -1) {
        SetSoundLooping(soundHandle_, 0);
        StopSound(soundHandle_);
        soundHandle_ = -1;
    }
}

// Restarts the timer even if the storm is already running, so a second on event prolongs a timed
// storm.
void CDustStorm::On() {
    running_ = 1;
    elapsed_ = 0;
    if (soundId_ != -1) {
        StartSound();
    }
}

void CDustStorm::Off() {
    running_ = 0;
    elapsed_ = 0;
    EndSound();
}

// Placement is read first, then the storm's own commands in packet order. The spin and rotation
// bases are converted from degrees to radians, while their spreads are stored as given.
void CDustStorm::ApplyCommands(const CCommandPacket &packet) {
    static const CommandField<CDustStorm> fields[] = {
        Int32Field(DUST_STORM_FOLLOW_HERO, &CDustStorm::followHero_),
        FloatField(DUST_STORM_FOLLOW_DISTANCE, &CDustStorm::followDistance_),
        FloatField(DUST_STORM_DURATION, &CDustStorm::duration_),
        Int32Field(DUST_STORM_KEEP_PARTICLES, &CDustStorm::keepParticles_),
        FloatField(DUST_STORM_RIGHT_SIZE, &CDustStorm::rightSize_),
        FloatField(DUST_STORM_RIGHT_SPREAD, &CDustStorm::rightSpread_),
        FloatField(DUST_STORM_AT_SIZE, &CDustStorm::atSize_),
        FloatField(DUST_STORM_AT_SPREAD, &CDustStorm::atSpread_),
        FloatField(DUST_STORM_UP_SIZE, &CDustStorm::upSize_),
        FloatField(DUST_STORM_UP_SPREAD, &CDustStorm::upSpread_),
        FloatField(DUST_STORM_DIRECTION_RADIUS, &CDustStorm::directionRadius_),
        FloatField(DUST_STORM_DIRECTION_VERTICAL, &CDustStorm::directionVertical_),
        FloatField(DUST_STORM_SPEED, &CDustStorm::speed_),
        FloatField(DUST_STORM_SPEED_SPREAD, &CDustStorm::speedSpread_),
        FloatField(DUST_STORM_LIFE_SPREAD, &CDustStorm::lifeSpread_),
        FloatField(DUST_STORM_SPIN, &CDustStorm::spin_, kDegrees),
        FloatField(DUST_STORM_SPIN_SPREAD, &CDustStorm::spinSpread_),
        FloatField(DUST_STORM_ROTATION, &CDustStorm::rotation_, kDegrees),
        FloatField(DUST_STORM_ROTATION_SPREAD, &CDustStorm::rotationSpread_),
        Int32Field(DUST_STORM_RANDOM_SPIN_DIRECTION, &CDustStorm::randomSpinDirection_),
        Int32Field(DUST_STORM_MATRIX_ROTATION, &CDustStorm::matrixRotation_),
        Int32Field(DUST_STORM_FIXED_SIZE, &CDustStorm::fixedSize_),
    };
    if (ReadPlacedMatrix(packet, &matrix_)) {
        UpdateBox();
    }
    for (CCommandPacketReader r(packet, "CDustStorm"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, fields, this)) {
            continue;
        }
        const std::uint32_t command = e.GetCommand();
        std::int32_t i = 0;
        float f = 0;
        const bool hasInt = e.GetInt32(&i);
        const bool hasFloat = e.GetFloat(&f);
        switch (command) {
        case DUST_STORM_RUN:
            if (hasInt) {
                running_ = i;
                // Drops the saved-up fraction of a particle, so the storm starts with an empty
                // emission timer.
                accumulator_ = 0;
                elapsed_ = 0;
            }
            break;
        case DUST_STORM_ON_EVENT:
            ResubscribeGameEventByName(this, &onId_, e.GetString());
            break;
        case DUST_STORM_OFF_EVENT:
            ResubscribeGameEventByName(this, &offId_, e.GetString());
            break;
        case DUST_STORM_TIMED:
            if (hasInt) {
                timed_ = i;
                elapsed_ = 0;
            }
            break;
        case DUST_STORM_LIFE:
            // A life base of 0 would divide the curve's key times.
            if (hasFloat && f > 0.0f && std::isfinite(f)) life_ = f;
            break;
        case DUST_STORM_GROUP_LAYER:
            if (hasInt) groupSlot_.SetLayer(i);
            break;
        case DUST_STORM_GROUP_MAXIMUM:
            if (hasInt) groupSlot_.SetMaximum(i);
            break;
        case DUST_STORM_TEXTURE:
            groupSlot_.SetTexture(e.GetString());
            break;
        case DUST_STORM_SOURCE_BLEND:
        case DUST_STORM_DESTINATION_BLEND:
            // The flag is true for the destination blend and false for the source blend.
            if (hasInt) groupSlot_.SetBlend(command == DUST_STORM_DESTINATION_BLEND, i);
            break;
        case DUST_STORM_FACING:
            if (hasInt) {
                // 0 selects the ordinary flags; 1 to 3 select axis facing with axis kinds 0 to 2.
                // Other values leave the flags as they were.
                if (i == 0) {
                    groupSlot_.tankFlags = PARTICLE_TANK_FLAGS;
                } else if (i >= 1 && i <= 3) {
                    groupSlot_.tankFlags = PARTICLE_TANK_FLAGS_AXIS;
                    groupSlot_.axisKind = i - 1;
                }
                // A group already held is given up and taken again, so that it is set up with the
                // new facing.
                if (groupSlot_.group) {
                    groupSlot_.Release();
                    groupSlot_.Acquire();
                }
            }
            break;
        case DUST_STORM_OWN_GROUP:
            if (hasInt) groupSlot_.Enable(i);
            break;
        case DUST_STORM_SOUND_AT_LISTENER:
            if (hasInt && (i == 0 || i == 1)) atListener_ = i;
            if (soundId_ != -1) StartSound();
            break;
        case DUST_STORM_SOUND:
            // A name that is not found leaves the storm silent.
            soundId_ = SoundGetId(e.GetString());
            if (soundId_ != -1) StartSound();
            break;
        case DUST_STORM_MATRIX_QUERY_EVENT:
            ResubscribeGameEventByName(this, &matrixQueryId_, e.GetString());
            break;
        case DUST_STORM_MANAGED:
            if (hasInt) {
                managed_ = i;
                // Whether a storm is managed bears on the visibility boxes' list of storms, so the
                // list is collected again.
                VisBoxCollectAllStorms();
            }
            break;
        case DUST_STORM_UNUSED_WORD:  // accepted; nothing reads it
            break;
        case DUST_STORM_EXTENT_X:
        case DUST_STORM_EXTENT_Y:
        case DUST_STORM_EXTENT_Z:
            if (hasFloat) {
                // The offset from the X command is the array index, so the three extent commands
                // must stay consecutive in the order x, y, z.
                sourceBox_.extents[command - DUST_STORM_EXTENT_X] = f;
                UpdateBox();
                VisBoxCollectAllStorms();
            }
            break;
        // Stored as the time between two particles: a rate of 50 per second becomes 0.02.
        case DUST_STORM_RATE:
            // A rate of 0 or less (or not finite) emits nothing: the
            // interval stays 0 instead of looping without end.
            interval_ = hasFloat && f > 0.0f && std::isfinite(f) ? 1.0f / f : 0.0f;
            break;
        case DUST_STORM_FIXED_WIDTH:
        case DUST_STORM_FIXED_HEIGHT:
            if (hasFloat) {
                ParticleGroupSlot &g = groupSlot_;
                (command == DUST_STORM_FIXED_WIDTH ? g.fixedWidth : g.fixedHeight) = f;
                // The sizes are kept in the slot in every case; a live group needs them passed on
                // at once only if it is axis-facing.
                if (g.group && g.tankFlags == PARTICLE_TANK_FLAGS_AXIS) {
                    g.group->SetFacingAxis(g.axisKind, g.fixedWidth, g.fixedHeight);
                }
            }
            break;
        case DUST_STORM_LIFE_CURVE:
            // Particles interpolate the keys at every update: the live ones
            // go before the keys change.
            ParticleDetachOwner(this);
            curve_.SetFromAttributes(e.GetData(), e.GetDataSize());
            break;
        default:
            break;
        }
    }
}

void CDustStorm::OnMessage(const CMessage *) {}

void CDustStorm::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // An id of 0 stands for an event that was not set, such as matrixQueryId_ before its command,
    // and must not match it.
    if (!id) {
        return;
    }
    if (id == runTickId_) {
        if (!running_) {
            return;
        }
        if (soundHandle_ != -1) {
            // The position is passed again each tick, so the sound follows a storm that moves with
            // the hero.
            SetSoundPosition(soundHandle_, atListener_ ? nullptr : &matrix_.pos);
        }
        ParticleGroup *group = groupSlot_.group;
        if (group && groupSlot_.tankFlags == PARTICLE_TANK_FLAGS_AXIS) {
            if (matrixRotation_) {
                // The rotation is extracted from a copy, which keeps matrix_ out of reach of the
                // call.
                RzAffineMatrix copy = matrix_;
                RzV3d axis = {0, 0, 1};
                RzReal degrees = 0;
                RzV3d point;
                RzAffineMatrixExtractRotation(&copy, &axis, &degrees, &point);
                group->SetExtraRotation(axis.x, axis.y, axis.z, degrees);
            } else {
                // Zero degrees clears any rotation left from a time when matrixRotation_ was set.
                group->SetExtraRotation(0, 0, 1, 0);
            }
        }
        Emit();
        // Checked after emission, so the tick that ends the storm still emits. With duration 1 and
        // ticks of 0.25, the first four ticks raise elapsed_ to 1 and the fifth emits and then
        // switches off.
        if (timed_) {
            if (elapsed_ >= duration_) {
                Off();
            } else {
                elapsed_ += FrameTime;
            }
        }
    } else if (id == onId_) {
        On();
    } else if (id == offId_) {
        Off();
    } else if (id == matrixQueryId_) {
        // Hands out the address of the live matrix, not a copy, so the pointer is good only as
        // long as the storm exists.
        if (data) *static_cast<RzAffineMatrix **>(data) = &matrix_;
    } else if (id == getPtrId_) {
        if (data) *static_cast<CDustStorm **>(data) = this;
    }
}

// Time left over from one tick counts towards the next, which keeps the average rate independent
// of the tick length. With interval 0.25 and ticks of 0.625, the first tick emits 2 and keeps
// 0.125; the second has 0.75 and emits 3.
void CDustStorm::Emit() {
    accumulator_ += FrameTime;
    std::int32_t n = 0;
    if (interval_ > 0.0f) {
        // A huge rate from level data gives an interval so small that the
        // subtraction no longer lowers the sum: at most a poolful a tick,
        // and what is left over is dropped.
        while (accumulator_ >= interval_ && n < PARTICLE_POOL_SIZE) {
            accumulator_ -= interval_;
            ++n;
        }
        if (accumulator_ >= interval_) {
            accumulator_ = 0.0f;
        }
    }
    if (accumulator_ < 0.0f) {
        accumulator_ = 0.0f;
    }
    // Done before the particles are placed, so this tick's dust already starts from the new
    // position. The storm sits followDistance_ back along its own up axis: with up = (0, 1, 0) and
    // a distance of 300, it is 300 below the target point. If no point is available, it stays
    // where it was.
    if (followHero_) {
        Vector3 chest = {matrix_.pos.x, matrix_.pos.y, matrix_.pos.z};
        if (HeroGetTargetPoint(0, &chest)) {
            Vector3 up = {matrix_.up.x, matrix_.up.y, matrix_.up.z};
            up.Normalize();
            matrix_.pos = {chest.x - up.x * followDistance_, chest.y - up.y * followDistance_,
                           chest.z - up.z * followDistance_};
            UpdateBox();
        }
    }
    // The axes are used without normalising, so any scale in the matrix stretches both the source
    // volume and the speeds.
    const Vector3 right = {matrix_.right.x, matrix_.right.y, matrix_.right.z};
    const Vector3 up = {matrix_.up.x, matrix_.up.y, matrix_.up.z};
    const Vector3 at = {matrix_.at.x, matrix_.at.y, matrix_.at.z};
    for (std::int32_t k = 0; k < n; ++k) {
        ParticleNode *node = ParticleAlloc(groupSlot_.group);
        // No node means that this particle is skipped; the count is not carried over to a later
        // tick.
        if (!node) {
            continue;
        }
        // Drawn in the order right, up, at.
        const float sizes[3][2] = {{rightSize_, rightSpread_}, {upSize_, upSpread_}, {atSize_, atSpread_}};
        float offset[3];
        for (int axis = 0; axis < 3; ++axis) {
            // The size itself is varied first, then a point is drawn evenly across it, centred on
            // the storm. A size of 200 and a draw of 0.75 give 150 - 100 = 50.
            const float s = RandomJitter(sizes[axis][0], sizes[axis][1]);
            offset[axis] = s * NextUnit() - s * 0.5f;
        }
        // The direction has a fixed vertical part and a random horizontal part of up to
        // directionRadius_, at any angle around the vertical. A vertical part of 1 with r = 1
        // leans 45 degrees. Normalising leaves the length to the speed below.
        const float r = NextUnit() * directionRadius_;
        const float theta = static_cast<float>(RandomNext()) * kTwoPi * kRandomScale;
        Vector3 w = {r * std::cos(theta), directionVertical_, r * std::sin(theta)};
        w.Normalize();
        const float s = RandomJitter(speed_, speedSpread_);
        // Clears what an earlier user of the node left in its state before the dust fields are
        // filled in.
        node->state = ParticleState{};
        ParticleDustState &d = node->state.dust;
        for (int c = 0; c < 3; ++c) {
            // Indexing from x relies on x, y and z lying next to each other as floats. The local
            // offset and direction are turned into world space one component at a time.
            const float rc = (&right.x)[c], uc = (&up.x)[c], ac = (&at.x)[c];
            node->position[c] = (&matrix_.pos.x)[c] + offset[0] * rc + offset[1] * uc + offset[2] * ac;
            d.velocity[c] = s * (w.x * rc + w.y * uc + w.z * ac);
        }
        d.owner = this;
        d.age = 0;
        // Each particle gets its own life, which ParticleUpdate compares with life_ to stretch the
        // curve.
        d.life = RandomJitter(life_, lifeSpread_);
        node->layer = PARTICLE_LAYER_NORMAL;
        node->update = &CDustStorm::ParticleUpdate;
        d.spin = RandomJitter(spin_, spinSpread_);
        // The extra random draw happens only when the flag is set, so the flag also shifts the
        // random sequence for what follows.
        if (randomSpinDirection_ && NextUnit() < 0.5f) {
            d.spin = -d.spin;
        }
        node->rotation = RandomJitter(rotation_, rotationSpread_);
        // Comes last, once the position, owner, update function and rotation are all in place.
        ParticleSubmit(node);
    }
}

// Returns 0 when the particle is finished and 1 while it goes on. A stopped storm ends its
// particles at their next update unless keepParticles_ is set.
std::uint8_t CDustStorm::ParticleUpdate(ParticleNode *node) {
    ParticleDustState &d = node->state.dust;
    const CDustStorm *storm = static_cast<const CDustStorm *>(d.owner);
    if (!storm || (!storm->running_ && !storm->keepParticles_)) {
        return 0;
    }
    d.age += FrameTime;
    const ParticleLifeCurve &curve = storm->curve_;
    // Bounds the count to 0 to 6 before it is used as an index into the keys.
    const std::int32_t keys = curve.keyCount < 0 ? 0 : (curve.keyCount > 6 ? 6 : curve.keyCount);
    // The test on life_ also protects the division that gives stretch.
    if (d.age >= d.life || keys == 0 || storm->life_ <= 0.0f) {
        return 0;
    }
    for (int c = 0; c < 3; ++c) {
        node->position[c] += FrameTime * d.velocity[c];
    }
    // Key times are written for a life of life_, so they are scaled to this particle's own life.
    // With life_ = 2 and a life of 3, stretch is 1.5 and a key at 1 second takes effect at 1.5.
    const float stretch = d.life / storm->life_;
    // The last key is the fallback: an age that falls in none of the intervals uses its values
    // without blending.
    const ParticleLifeCurveKey *a = &curve.keys[keys - 1];
    const ParticleLifeCurveKey *b = nullptr;
    float f = 0;
    for (std::int32_t i = 0; i + 1 < keys; ++i) {
        const float t0 = curve.keys[i].time * stretch;
        const float t1 = curve.keys[i + 1].time * stretch;
        // The interval includes its start and excludes its end, so an age exactly on a key belongs
        // to the interval that begins there.
        if (t0 <= d.age && d.age < t1) {
            a = &curve.keys[i];
            b = &curve.keys[i + 1];
            // Fraction of the way from a to b: age 1.5 between key times 1 and 3 gives 0.25.
            f = t1 == t0 ? 0.0f : (d.age - t0) / (t1 - t0);
            break;
        }
    }
    float push = a->gravity;
    float size = a->size;
    if (b) {
        for (int c = 0; c < 4; ++c) {
            // The conversion drops the fraction: 100 to 200 at f = 0.375 is 137.5 and is stored as
            // 137.
            node->colour[c] = static_cast<std::uint8_t>(a->colour[c] + f * (b->colour[c] - a->colour[c]));
        }
        push = a->gravity + f * (b->gravity - a->gravity);
        size = a->size + f * (b->size - a->size);
    } else {
        std::memcpy(node->colour, a->colour, 4);
    }
    // A fixed size overrides the curve's size and allows a width different from the height.
    if (storm->fixedSize_) {
        node->width = storm->groupSlot_.fixedWidth;
        node->height = storm->groupSlot_.fixedHeight;
    } else {
        node->width = node->height = size;
    }
    node->rotation += FrameTime * d.spin;
    // One turn is taken off or added per update, which keeps the angle small as long as a single
    // step stays below a full turn.
    if (node->rotation >= kTwoPi) {
        node->rotation -= kTwoPi;
    } else if (node->rotation <= -kTwoPi) {
        node->rotation += kTwoPi;
    }
    d.velocity[1] -= 2.0f * push;
    for (int c = 0; c < 3; ++c) {
        node->position[c] += FrameTime * d.velocity[c];
    }
    return 1;
}
