/*
 * Animates texture coordinates by editing one matrix that the selected materials point at, so a
 * single update per tick moves them together. Commands set the motion and pick the materials by
 * texture name; the tick event then drives Update, which first measures how far the motion has
 * come since its origin, then applies the end mode, then moves the offset. The offset is wrapped
 * while separate running totals are kept for the limits. Because materials hold a pointer into the
 * object, that link has to be undone before the list is emptied or the object goes away.
 */
#include "cuvanim.h"

#include <cmath>
#include <cstring>
#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gameevents.h"
#include "uvmaterials.h"

namespace {

CCommandHandler *CreateUVAnim(const CCommandPacket &) { return new (std::nothrow) CUVAnim(); }

const CEntityClassRegistration registration("CUVAnim", CreateUVAnim);

const char kSeparators[] = ";\n\f, ";
// Degrees to radians as the wave has always used it (not π/180).
const float kDegreesToRadians = 0.017444445f;

void ApplyMatrix(RzSurfaceMaterial *material, void *matrix) {
    UvMaterialApplyTransform(material, static_cast<const RzAffineMatrix *>(matrix));
}

// Unlike ApplyMatrix, passes a null transform, which takes the shared matrix away from the
// material.
void ClearMatrix(RzSurfaceMaterial *material, void *) { UvMaterialApplyTransform(material, nullptr); }

// The offset component keeps only its fraction once it leaves [-1, 1].
float WrapOffset(float value) { return value > 1.0f || value < -1.0f ? value - std::trunc(value) : value; }

// Makes v a unit vector; false (v unchanged) when it has no finite,
// non-zero length.
bool Normalize2(float *v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return false;
    }
    v[0] /= length;
    v[1] /= length;
    return true;
}

} // namespace

CUVAnim::CUVAnim() {
    // Zeroes the whole matrix, including any bookkeeping fields in it, before the three ones turn
    // it into the identity.
    std::memset(&matrix_, 0, sizeof matrix_);
    matrix_.right.x = 1.0f;
    matrix_.up.y = 1.0f;
    matrix_.at.z = 1.0f;
    SubscribeGameEventByName(this, &runTickId_, "RunTick");
    SubscribeGameEventByName(this, &removeEfxId_, "RemoveMaterialEfx");
}

CUVAnim::~CUVAnim() {
    // Materials outlive the animation: they must not keep pointing at its
    // matrix.
    materials_.ForEach(ClearMatrix, nullptr);
    // Must follow the ForEach above, which needs the list entries to reach the materials.
    materials_.Clear();
    UnsubscribeGameEvent(this, &startEventId_);
    UnsubscribeGameEvent(this, &removeEfxId_);
    UnsubscribeGameEvent(this, &runTickId_);
}

void CUVAnim::ApplyCommands(const CCommandPacket &packet) {
    // Plain assignments go through this table; commands that need a check or a side effect fall
    // through to the switch.
    static const CommandField<CUVAnim> fields[] = {
        FloatField(UV_ANIM_ACCELERATION, &CUVAnim::acceleration_),
        Int32Field(UV_ANIM_WAVE_AXIS, &CUVAnim::waveAxis_),
        FloatField(UV_ANIM_AMPLITUDE, &CUVAnim::amplitude_),
    };
    for (CCommandPacketReader r(packet, "CUVAnim"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        if (ApplyCommandField(entry, fields, this)) {
            continue;
        }
        std::int32_t i = 0;
        float f = 0.0f;
        const bool hasInt = entry.GetInt32(&i);
        const bool hasFloat = entry.GetFloat(&f);
        switch (entry.GetCommand()) {
        case UV_ANIM_MATERIALS:
            SetMaterials(entry.GetString());
            break;
        case UV_ANIM_RUN:
            if (hasInt) {
                // Any non-zero value runs the animation and restarts it even if it was already
                // running; zero freezes the offset where it is.
                running_ = i;
                if (i) {
                    Restart();
                }
            }
            break;
        case UV_ANIM_START_EVENT:
            ResubscribeGameEventByName(this, &startEventId_, entry.GetString());
            break;
        case UV_ANIM_KIND:
            if (hasInt && (i == 0 || i == 1)) {
                kind_ = i;
            }
            break;
        case UV_ANIM_END_MODE:
            if (hasInt && i >= 0 && i <= 2) {
                endMode_ = i;
            }
            break;
        case UV_ANIM_FORWARD:
            if (hasInt) {
                sign_ = i ? 1.0f : -1.0f;
            }
            break;
        case UV_ANIM_SPEED:
            if (hasFloat) {
                // Both speeds are set, so a new speed applies at once; acceleration matters just
                // for the braking and run-up around a turn in end mode 2.
                speed_ = targetSpeed_ = f;
            }
            break;
        case UV_ANIM_LIMIT_0:
        case UV_ANIM_LIMIT_1:
            if (hasFloat) {
                limit_[entry.GetCommand() - UV_ANIM_LIMIT_0] = f;
            }
            break;
        case UV_ANIM_DIRECTION_U:
        case UV_ANIM_DIRECTION_V:
            // A direction that would be zero (or not a number) has no unit
            // vector: refused, the previous direction stays.
            if (hasFloat) {
                // Each component is normalised together with the stored other one. From the
                // initial (0, 0), U = 1 gives (1, 0), and V = 1 after it gives (0.707, 0.707). U =
                // 0 sent first would be refused, and V = 1 would then give (0, 1).
                float candidate[2] = {direction_[0], direction_[1]};
                candidate[entry.GetCommand() - UV_ANIM_DIRECTION_U] = f;
                if (Normalize2(candidate)) {
                    direction_[0] = candidate[0];
                    direction_[1] = candidate[1];
                }
            }
            break;
        case UV_ANIM_RADIUS:
            // A radius of 0 (or not a number) would make the wave's step
            // infinite: refused.
            if (hasFloat && std::isfinite(f) && f != 0.0f) {
                radius_ = f;
                reciprocalRadius_ = 1.0f / f;
            }
            break;
        default:
            break;
        }
    }
}

void CUVAnim::OnMessage(const CMessage *) {}

void CUVAnim::OnGameEvent(const std::uint32_t *eventId, void *data) {
    const std::uint32_t id = eventId ? *eventId : 0;
    // Zero is the value of an id that was not set, such as startEventId_ before its command, so it
    // must not reach the comparisons below.
    if (id == 0) {
        return;
    }
    if (id == runTickId_) {
        Update(FrameTime);
    } else if (id == startEventId_) {
        // The current offset and angle become the new origin of the distance measurement, without
        // the jump back to zero that Restart makes.
        angleSum_ = angle_;
        startAngle_ = angle_;
        start_[0] = travelled_[0] = matrix_.pos.x;
        start_[1] = travelled_[1] = matrix_.pos.y;
        running_ = 1;
    } else if (id == removeEfxId_ && data) {
        materials_.Remove(static_cast<RzSurfaceMaterial *>(data));
    }
}

// Puts the offset back to zero and the distance back to none. angle_ keeps its phase and becomes
// the origin for the wave's angle limit.
void CUVAnim::Restart() {
    matrix_.right.x = 1.0f;
    matrix_.right.y = 0.0f;
    matrix_.up.x = 0.0f;
    matrix_.up.y = 1.0f;
    matrix_.pos.x = 0.0f;
    matrix_.pos.y = 0.0f;
    travelled_[0] = travelled_[1] = 0.0f;
    start_[0] = start_[1] = 0.0f;
    startAngle_ = angleSum_ = angle_;
}

void CUVAnim::SetMaterials(const char *text) {
    if (!text || !*text) {
        return;
    }
    // The old materials lose the matrix before the new names are looked up; otherwise one that is
    // not selected again would go on being moved by it.
    materials_.ForEach(ClearMatrix, nullptr);
    materials_.Clear();
    // The names are cut out by writing terminators into the text, so a private copy is used and
    // freed after the lookups.
    char *copy = MemCopyText(text);
    if (!copy) {
        return;
    }
    char *cursor = copy;
    for (;;) {
        char *name = cursor + std::strspn(cursor, kSeparators);
        if (!*name) {
            break;
        }
        char *end = name + std::strcspn(name, kSeparators);
        // Steps past the separator about to be overwritten, but stays on the final terminator so
        // that the next pass finds an empty name and ends the loop.
        cursor = *end ? end + 1 : end;
        *end = '\0';
        UvMaterialFindByTexture(name, &materials_);
    }
    MemFree(copy);
    materials_.ForEach(ApplyMatrix, &matrix_);
}

void CUVAnim::Update(float dt) {
    if (!running_) {
        return;
    }
    float d;
    // Progress is a straight-line distance for a scroll and an angle in degrees for a wave, so the
    // limits are read in the unit of the current kind.
    if (kind_ == 0) {
        const float du = travelled_[0] - start_[0];
        const float dv = travelled_[1] - start_[1];
        d = std::sqrt(du * du + dv * dv);
    } else {
        d = std::fabs(angleSum_ - startAngle_);
    }
    if (endMode_ == 0) {
        speed_ = targetSpeed_;
        // Tested before the step, so the motion ends on the tick after the limit is passed. With
        // limit 1 and steps of 0.3, the tick that sees 0.9 still moves to 1.2, and the next one
        // halts there.
        if (d > limit_[0]) {
            running_ = 0;
            return;
        }
    } else if (endMode_ == 1) {
        speed_ = targetSpeed_;
    } else {
        // Within the current leg, the speed climbs towards the target. Past its limit, it brakes
        // first and turns once the speed reaches zero. With speed 2, acceleration 4 and dt 0.25,
        // the first tick past the limit slows to 1, the second reaches 0 and turns, and the next
        // two run at 1 and 2.
        if (d <= limit_[limitIndex_]) {
            if (speed_ != targetSpeed_) {
                speed_ += dt * acceleration_;
                if (speed_ > targetSpeed_) {
                    speed_ = targetSpeed_;
                }
            }
        } else {
            bool turn = true;
            if (acceleration_ <= 0.0f) {
                // Without a positive acceleration there is no braking: the direction flips on this
                // tick at full speed.
                speed_ = targetSpeed_;
            } else {
                speed_ -= dt * acceleration_;
                if (speed_ > 0.0f) {
                    turn = false;
                } else {
                    speed_ = 0.0f;
                }
            }
            if (turn) {
                // The turning point becomes the origin of the next leg, which is measured against
                // the other limit, so the way out and the way back can differ in length.
                start_[0] = travelled_[0] = matrix_.pos.x;
                start_[1] = travelled_[1] = matrix_.pos.y;
                sign_ = -sign_;
                startAngle_ = angleSum_;
                limitIndex_ ^= 1;
            }
        }
    }
    const float s = sign_ * speed_;
    if (kind_ == 0) {
        const float du = dt * s * direction_[0];
        const float dv = dt * s * direction_[1];
        matrix_.pos.x += du;
        matrix_.pos.y += dv;
        // Accumulates the unwrapped offset. matrix_.pos loses its whole part below and could not
        // serve for measuring distances above 1.
        travelled_[0] += du;
        travelled_[1] += dv;
    } else {
        // The step in degrees is the speed divided by the radius. Until a radius is set the
        // reciprocal is 0, so the wave stands still.
        const float a = dt * s * reciprocalRadius_;
        angle_ += a;
        angleSum_ += a;
        // angle_ is brought back towards 0 to 360 for the sine, while angleSum_ keeps growing so
        // that the limits can exceed a full turn.
        if (angle_ > 360.0f) {
            angle_ -= 360.0f;
        } else if (angle_ < 0.0f) {
            angle_ += 360.0f;
        }
        // The radius cancels out here: a is already divided by it, so the radius changes how fast
        // the wave swings but not how fast it advances. With speed 10 and dt 0.1, radius 2 gives a
        // = 0.5 and an arc of about 0.0174, the same as radius 1.
        const float arc = a * radius_ * kDegreesToRadians;
        const float w = amplitude_ * std::sin(angle_ * kDegreesToRadians);
        // One axis is set outright from the sine and the other accumulates the arc.
        if (waveAxis_ == 0) {
            matrix_.pos.x = w;
            matrix_.pos.y += arc;
        } else {
            matrix_.pos.y = w;
            matrix_.pos.x += arc;
        }
        travelled_[0] = matrix_.pos.x;
        travelled_[1] = matrix_.pos.y;
    }
    matrix_.pos.x = WrapOffset(matrix_.pos.x);
    matrix_.pos.y = WrapOffset(matrix_.pos.y);
    // The fields were written directly, so the matrix has to be told that its contents changed.
    RzAffineMatrixMarkChanged(&matrix_);
}
