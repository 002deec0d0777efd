/*
 * Connects a simulated rope body to command packets and game events: packets set its anchor,
 * shape, looks and state, and an event can start it. ApplyCommands takes the matrices first and
 * then the rope's own commands in packet order, so coiling uses the new anchor. The body does the
 * motion, while the clump only carries the matrix. A rider object is created when a behaviour name
 * arrives, through a factory that has to be registered by then.
 */
#include "fysxrope.h"

#include <new>

#include "baclump.h"
#include "baworobj.h"
#include "batextur.h"
#include "commandmatrix.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwlog.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "im3d.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateFysxRope(const CCommandPacket &packet) { return new (std::nothrow) FysxRope(packet); }

// This static object registers the creator under the class name; when memory runs out the creator
// returns null.
const CEntityClassRegistration registration("FysxRope", CreateFysxRope);

// Zero before any constructor runs, so a rider system may register from its
// own static objects.
FysxRopeRiderFactory riderFactory = nullptr;

// Command 4 asks for n segments: n + 1 particles, within the body's 2..32
// (so that no count wraps or divides by zero).
std::uint32_t ParticlesForSegments(std::int32_t n) {
    // Widened to 64 bits so that the largest int32 cannot overflow: 8 gives 9 particles, -5 gives
    // 2 and 100 gives 32.
    const std::int64_t particles = static_cast<std::int64_t>(n) + 1;
    if (particles < FysxRopeBody::kMinParticles) {
        return FysxRopeBody::kMinParticles;
    }
    return particles > FysxRopeBody::kMaxParticles ? FysxRopeBody::kMaxParticles
                                                   : static_cast<std::uint32_t>(particles);
}

} // namespace

// Returns the factory held before, so a caller can put it back; ropes that already have a rider
// keep it.
FysxRopeRiderFactory FysxRopeSetRiderFactory(FysxRopeRiderFactory factory) {
    const FysxRopeRiderFactory before = riderFactory;
    riderFactory = factory;
    return before;
}

FysxRope::FysxRope(const CCommandPacket &packet)
    : clump_(nullptr), coilOnActivate_(0), nextBehaviourId_(0), activationEventId_(0), slideTarget_(0.0f),
      rider_(nullptr) {
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    // A clump that was put in a world is taken out at once; its frame still receives the rope's
    // matrix.
    if (clump_ != nullptr && RzClumpModelOwningWorld(clump_) != nullptr) {
        RzBspWorldWithdrawClump(RzClumpModelOwningWorld(clump_), clump_);
    }
}

FysxRope::~FysxRope() {
    // The rider was made with a pointer to this rope, so it goes first, while the rope is still
    // whole.
    delete rider_;
    rider_ = nullptr;
    UnsubscribeGameEvent(this, &activationEventId_);
    // The ribbon queue points into the particles.
    Im3dClearRibbons();
    DestroyClumpAndClear(&clump_);
}

float FysxRope::AdvanceSlide(float t, float speed) const { return body_.AdvanceSlide(t, speed, FrameTime); }

void FysxRope::ApplyCommands(const CCommandPacket &packet) {
    // Entries that are no matrix or cannot be read in full are skipped; of several matrices the
    // last one wins.
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        RzAffineMatrix matrix;
        if (r.GetEntry().GetCommand() != SYSTEM_MATRIX || !ReadCommandMatrix(r.GetEntry(), &matrix)) {
            continue;
        }
        const Vector3 anchor = ToVector3(matrix.pos);
        if (clump_ != nullptr) {
            SetFrameWorldMatrix(RzClumpModelFrame(clump_), &matrix);
        }
        body_.SetAnchor(anchor);
    }
    static const CommandField<FysxRope> fields[] = {
        FlagField(FYSX_ROPE_COIL_ON_ACTIVATE, &FysxRope::coilOnActivate_),
        FloatField(FYSX_ROPE_SLIDE_TARGET, &FysxRope::slideTarget_),
    };
    for (CCommandPacketReader r(packet, "FysxRope"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        if (ApplyCommandField(e, fields, this)) {
            continue;
        }
        std::int32_t i = 0;
        std::uint32_t u = 0;
        float f = 0.0f;
        const char *text = e.GetString();
        switch (e.GetCommand()) {
        case FYSX_ROPE_ACTIVATION_EVENT:
            if (text != nullptr) {
                // The unsubscribe call is given the old id, so it comes before the new name
                // replaces it.
                UnsubscribeGameEvent(this, &activationEventId_);
                GameEventIdFromName(&activationEventId_, text);
                SubscribeGameEvent(this, &activationEventId_);
            }
            break;
        case FYSX_ROPE_ACTIVE:
            if (e.GetInt32(&i)) {
                // A nonzero value coils the rope again even when it is already active, unlike the
                // event. The coil flag has to come earlier in the packet to count here.
                if (i != 0) {
                    body_.SetState(2);
                    if (coilOnActivate_) {
                        body_.ResetCoiled();
                    }
                } else {
                    body_.SetState(0);
                }
            }
            break;
        case FYSX_ROPE_COLLIDE_WITH_WORLD:
            if (e.GetInt32(&i)) {
                body_.SetCollideWithWorld(i != 0);
            }
            break;
        case FYSX_ROPE_SEGMENTS:
            if (e.GetInt32(&i)) {
                body_.SetSegmentCount(ParticlesForSegments(i));
            }
            break;
        case FYSX_ROPE_LENGTH:
            if (e.GetFloat(&f)) {
                // A value of 3 becomes 30. Setting the count again, though unchanged, makes the
                // spacing follow: with 16 particles it is 30 / 15 = 2.
                body_.SetLength(f * 10.0f);
                body_.SetSegmentCount(body_.ParticleCount());
            }
            break;
        case FYSX_ROPE_WIDTH:
            if (e.GetFloat(&f)) {
                body_.SetWidth(f * 10.0f);
            }
            break;
        case FYSX_ROPE_BEND_STIFFNESS:
            if (e.GetFloat(&f)) {
                body_.SetBendStiffness(f);
            }
            break;
        case FYSX_ROPE_COLOUR:
            if (e.GetUInt32(&u)) {
                body_.SetColour(u);
            }
            break;
        case FYSX_ROPE_TEXTURE:
            if (text != nullptr) {
                // A name that does not load keeps the texture held before;
                // a new one releases it.
                RzNamedTexture *texture = RzNamedTextureLoad(text, nullptr);
                if (texture != nullptr) {
                    body_.SetTexture(texture);
                }
            }
            break;
        case FYSX_ROPE_TEXTURE_REPEAT:
            if (e.GetFloat(&f)) {
                body_.SetTextureRepeat(f);
            }
            break;
        case FYSX_ROPE_BEHAVIOUR_NAME:
            if (text != nullptr) {
                // One rider serves all later names; if the factory returned null, it is asked
                // again at the next name.
                if (rider_ == nullptr && riderFactory != nullptr) {
                    rider_ = riderFactory(this);
                }
                if (rider_ != nullptr) {
                    rider_->SetName(text);
                } else {
                    LogPrintf(LOG_WARNING, "FysxRope: no rider for the behaviour name \"%s\"", text);
                }
            }
            break;
        case FYSX_ROPE_NEXT_BEHAVIOUR_EVENT:
            if (text != nullptr) {
                GameEventIdFromName(&nextBehaviourId_, text);
            }
            break;
        default:
            break;
        }
    }
}

void FysxRope::OnGameEvent(const std::uint32_t *eventId, void *) {
    // Id 0 means that no event was chosen. A rope at rest (state 1) is started again, while one in
    // state 2 is left alone, so it does not coil anew in mid-swing.
    if (activationEventId_ != 0 && *eventId == activationEventId_ && body_.State() != 2) {
        body_.SetState(2);
        if (coilOnActivate_) {
            body_.ResetCoiled();
        }
    }
}
