/*
 * Runs a particle emitter that is configured by commands and driven by six messages named in the
 * level data. ApplyCommands fills the particle system's properties, plain numbers through field
 * tables and the rest through ApplyCommand and ApplyGroupCommand. An attach message places the
 * emitter atomic relative to a frame; an emit message copies that atomic's world position and axes
 * into the properties and fires, so a burst starts where the last attach put the emitter. Update
 * and render messages are passed to the particle system, the latter between the start and finish
 * of a camera's rendering.
 */
#include "fxpartspray.h"

#include <cstring>
#include <new>

#include "bacamera.h"
#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "batextur.h"
#include "baworobj.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwmath.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreatePartSpray(const CCommandPacket &packet) { return new (std::nothrow) CFXPartSpray(packet); }

const CEntityClassRegistration registration("CFXPartSpray", CreatePartSpray);

// The data type of each message, by its naming command.
const char *const kDataTypes[] = {"RzUInt32", "RzBool*", "RzFrame*", nullptr, nullptr, "RzCamera*"};
// Degrees to radians: a cone command of 90 is stored as about 1.571.
const float kRadians = 0.017453292f;
const float kFramesPerSecond = 60.0f;

// A colour command's 0xAARRGGBB: the packed colour and the four base channels.
void SetGroupColour(PartSprayPropertyGroup &g, std::uint32_t argb) {
    // Each cast keeps the low byte after the shift: 0x80FF4000 gives red 255, green 64, blue 0 and
    // alpha 128.
    g.packed = RzRGBA{static_cast<RzUInt8>(argb >> 16), static_cast<RzUInt8>(argb >> 8), static_cast<RzUInt8>(argb),
                      static_cast<RzUInt8>(argb >> 24)};
    // Bases sit at even places and spreads at odd ones, so a new colour leaves the spreads as they
    // were.
    g.channels[0] = g.packed.red;
    g.channels[2] = g.packed.green;
    g.channels[4] = g.packed.blue;
    g.channels[6] = g.packed.alpha;
}

// Seconds of level data as whole frames: 0 for none, NaN or negative, the
// largest count for more than it holds.
std::uint32_t Frames(float seconds) { return SaturatedFloatCast<std::uint32_t>(seconds * kFramesPerSecond); }

// Carries the wanted name into the material walk and the first match out of it.
struct TextureSearch {
    const char *name;
    RzNamedTexture *found;
};

// Returning null ends the walk at the first match; returning the material lets it go on. The
// comparison is case-sensitive, and materials without a texture are passed over.
RzSurfaceMaterial *MatchTexture(RzSurfaceMaterial *material, void *data) {
    TextureSearch *search = static_cast<TextureSearch *>(data);
    if (material && material->texture && std::strcmp(material->texture->name, search->name) == 0) {
        search->found = material->texture;
        return nullptr;
    }
    return material;
}

} // namespace

// The atomic is made before the members declared after it, so the creating call must not use the
// spray it is given. The result may be null, which is why the other methods test atomic_.
CFXPartSpray::CFXPartSpray(const CCommandPacket &packet) : atomic_(CreateAtomicInWorldFromPacket(packet, this)) {
    RzAffineMatrixSetIdentity(&local_);
}

CFXPartSpray::~CFXPartSpray() {
    for (CMessageRef &ref : messages_) {
        Unlink(ref);
        ref.Unregister();
    }
    // Destroyed only after all six messages are unlinked, so that none of them finds the atomic
    // gone.
    DestroyAtomic(atomic_);
}

// Takes the old link off before registering the new name, so naming a message again replaces it
// instead of adding a second one. The message number indexes both the references and their data
// types.
void CFXPartSpray::Relink(std::uint32_t message, const char *name) {
    CMessageRef &ref = messages_[message];
    Unlink(ref);
    ref.Unregister();
    ref.Register(name, kDataTypes[message]);
    LinkWithPriority(ref, kDataTypes[message], message == FX_SPRAY_RENDER_MESSAGE ? renderPriority_ : 0x8000);
}

void CFXPartSpray::SetAngles(float pitch, float roll) {
    // Rolled about z first; the pitch then turns about the rolled right row.
    const RzV3d z = {0.0f, 0.0f, 1.0f};
    RzAffineMatrix m;
    RzAffineMatrixRotateDegrees(&m, &z, roll, RZ_COMBINE_REPLACE);
    // Copied because the next call rewrites m while using this row as its axis. With a roll of 90
    // degrees the row lies along the y axis, so the pitch turns about y instead of x.
    const RzV3d right = m.right;
    RzAffineMatrixRotateDegrees(&m, &right, pitch, RZ_COMBINE_AFTER);
    local_.right = m.right;
    local_.up = m.up;
    local_.at = m.at;
    localChanged_ = true;
}

// Brings the offset into the matrix only when an attach message needs it. The flag starts true and
// is set again by position and angle commands; the rows are written directly, hence the call that
// marks the matrix changed.
void CFXPartSpray::UpdateMatrix() {
    if (localChanged_) {
        local_.pos = localPosition_;
        RzAffineMatrixMarkChanged(&local_);
        localChanged_ = false;
    }
}

// Gives null for a null or empty name, a missing atomic or geometry, or no match, and the caller
// passes that null on to SetTexture.
RzNamedTexture *CFXPartSpray::FindTexture(const char *name) const {
    TextureSearch search = {name, nullptr};
    if (name && name[0] && atomic_ && atomic_->geometry) {
        RzPolyGeometryEachMaterial(atomic_->geometry, MatchTexture, &search);
    }
    return search.found;
}

void CFXPartSpray::ApplyCommands(const CCommandPacket &packet) {
    if (atomic_) {
        ApplySystemCommandsToAtomic(atomic_, packet);
    }
    static const CommandField<PartSprayProps> kFields[] = {
        UInt32Field(FX_SPRAY_EMIT_COUNT, &PartSprayProps::emitBase),
        UInt32Field(FX_SPRAY_EMIT_EXTRA, &PartSprayProps::emitExtra),
        FloatField(FX_SPRAY_CONE_RIGHT, &PartSprayProps::coneRight, kRadians),
        FloatField(FX_SPRAY_CONE_AT, &PartSprayProps::coneAt, kRadians),
        UInt32Field(FX_SPRAY_CHILD_COUNT, &PartSprayProps::childBase),
        UInt32Field(FX_SPRAY_CHILD_EXTRA, &PartSprayProps::childExtra),
        FloatField(FX_SPRAY_CHILD_CONE_MIN, &PartSprayProps::childConeMin, kRadians),
        FloatField(FX_SPRAY_CHILD_CONE_MAX, &PartSprayProps::childConeMax, kRadians),
    };
    static const CommandField<PartSprayPropertyGroup> kStartFields[] = {
        FloatField(FX_SPRAY_START_SPEED, &PartSprayPropertyGroup::speed),
        FloatField(FX_SPRAY_START_SPEED_SPREAD, &PartSprayPropertyGroup::speedSpread),
        FloatField(FX_SPRAY_START_GRAVITY, &PartSprayPropertyGroup::gravity),
        FloatField(FX_SPRAY_START_SIZE, &PartSprayPropertyGroup::size),
        FloatField(FX_SPRAY_START_SIZE_SPREAD, &PartSprayPropertyGroup::sizeSpread),
    };
    PartSprayProps &p = system_.props;
    for (CCommandPacketReader r(packet, "CFXPartSpray"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        // The tables are tried in order and the first to take the command ends the search; only
        // what neither takes reaches ApplyCommand.
        if (!ApplyCommandField(e, kFields, &p) && !ApplyCommandField(e, kStartFields, &p.groups[0])) {
            ApplyCommand(e);
        }
        // Any command may have changed a count the rate scales.
        p.Rescale();
    }
}

void CFXPartSpray::ApplyCommand(const CCommandEntry &e) {
    PartSprayProps &p = system_.props;
    const std::uint32_t command = e.GetCommand();
    // Commands 0 to 5 double as indices into messages_, so this test is also the bounds check for
    // Relink.
    if (command <= FX_SPRAY_RENDER_MESSAGE) {
        Relink(command, e.GetString());
        return;
    }
    if (command == FX_SPRAY_POSITION) {
        e.GetFloat(&localPosition_.x, 0);
        e.GetFloat(&localPosition_.y, 1);
        e.GetFloat(&localPosition_.z, 2);
        localChanged_ = true;
        return;
    }
    if (command == FX_SPRAY_JITTER) {
        for (std::uint32_t k = 0; k < 3; ++k) {
            e.GetFloat(&p.jitter[k], k);
        }
        return;
    }
    if (command == FX_SPRAY_TEXTURE) {
        system_.SetTexture(FindTexture(e.GetString()));
        return;
    }
    // Subtracting the first command gives the place in the group: command 44 is place 8, the
    // colour. Group 1 runs from 36 to 56, group 2 from 64 to 82 and group 3 from 83 to 103.
    if (command >= FX_SPRAY_END_GROUP && command < FX_SPRAY_PHASE_CHANGE) {
        ApplyGroupCommand(e, 1, command - FX_SPRAY_END_GROUP);
        return;
    }
    if (command >= FX_SPRAY_PHASE2_START_GROUP && command < FX_SPRAY_PHASE2_END_GROUP) {
        ApplyGroupCommand(e, 2, command - FX_SPRAY_PHASE2_START_GROUP);
        return;
    }
    if (command >= FX_SPRAY_PHASE2_END_GROUP && command <= FX_SPRAY_LAST_COMMAND) {
        ApplyGroupCommand(e, 3, command - FX_SPRAY_PHASE2_END_GROUP);
        return;
    }
    // The rest carry one number.
    std::int32_t i = 0;
    std::uint32_t u = 0;
    float f = 0.0f;
    // An entry that yields no integer is dropped. Otherwise the same entry is read in all three
    // forms, and each case uses the one it needs.
    if (!e.GetInt32(&i)) {
        return;
    }
    e.GetUInt32(&u);
    e.GetFloat(&f);
    PartSprayPropertyGroup &start = p.groups[0];
    switch (command) {
    case FX_SPRAY_RENDER_PRIORITY:
        // Only the low 16 bits are kept, so 65537 becomes 1. A render message already named is
        // linked again at the new priority; one named later picks up the stored value in Relink,
        // so the two commands may come in either order.
        renderPriority_ = static_cast<std::uint16_t>(u);
        if (messages_[FX_SPRAY_RENDER_MESSAGE].IsRegistered()) {
            Unlink(messages_[FX_SPRAY_RENDER_MESSAGE]);
            LinkWithPriority(messages_[FX_SPRAY_RENDER_MESSAGE], kDataTypes[FX_SPRAY_RENDER_MESSAGE], renderPriority_);
        }
        break;
    case FX_SPRAY_RENDER_MODE: system_.SetRenderMode(i); break;  // an undefined mode is ignored
    case FX_SPRAY_SOURCE_BLEND: system_.SetBlend(false, i); break;
    case FX_SPRAY_DESTINATION_BLEND: system_.SetBlend(true, i); break;
    case FX_SPRAY_ROLL:
    case FX_SPRAY_PITCH:
        (command == FX_SPRAY_ROLL ? rollDegrees_ : pitchDegrees_) = f;
        // Both angles are kept because SetAngles rebuilds the rotation from scratch, the pitch
        // axis depending on the roll.
        SetAngles(pitchDegrees_, rollDegrees_);
        break;
    case FX_SPRAY_CAPACITY: system_.Resize(i); break;
    // Times are stored as update counts: 0.5 seconds becomes 30.
    case FX_SPRAY_LIFE: p.lifeBase = Frames(f); break;
    case FX_SPRAY_LIFE_RANGE: p.lifeRange = Frames(f); break;
    case FX_SPRAY_FRAME_GRID: p.SetFrameGrid(u); break;  // an undefined grid is ignored
    // Stored as one minus the level's value, so 0.1 is kept as 0.9; the other groups do the same.
    case FX_SPRAY_START_DRAG: start.drag = 1.0f - f; break;
    case FX_SPRAY_START_COLOUR: SetGroupColour(start, u); break;
    case FX_SPRAY_START_RED_SPREAD:
    case FX_SPRAY_START_GREEN_SPREAD:
    case FX_SPRAY_START_BLUE_SPREAD:
    // Commands 28 to 31 write places 1, 3, 5 and 7, next to the base of their own channel.
    case FX_SPRAY_START_ALPHA_SPREAD: start.channels[2 * (command - FX_SPRAY_START_RED_SPREAD) + 1] = u; break;
    case FX_SPRAY_START_FRAME_MIN: p.startMin[0] = u; break;
    case FX_SPRAY_START_FRAME_MAX: p.startMax[0] = u; break;
    case FX_SPRAY_PHASE_CHANGE: p.phaseFlag = static_cast<std::uint8_t>(u); break;
    case FX_SPRAY_PHASE_AGE: p.phaseAge = Frames(f); break;
    case FX_SPRAY_CHILD_AGE_RANGE: p.childAgeRange = Frames(f); break;
    default: break;
    }
}

void CFXPartSpray::ApplyGroupCommand(const CCommandEntry &e, int group, std::uint32_t which) {
    std::uint32_t u = 0;
    float f = 0.0f;
    if (!e.GetUInt32(&u)) {
        return;
    }
    e.GetFloat(&f);
    PartSprayProps &p = system_.props;
    PartSprayPropertyGroup &g = p.groups[group];
    // Groups 1 and 3 end a phase: their frames are where the animation ends,
    // with its speed. Group 2 starts the second phase and its run stops at
    // its frame range.
    const bool ends = group != 2;
    // Group 1 belongs to the first phase, index 0, and groups 2 and 3 to the second, index 1. A
    // frame maximum thus goes to endMax[0], startMax[1] or endMax[1] for groups 1, 2 and 3.
    const int phase = group == 1 ? 0 : 1;
    // Sets or clears one property's bit and leaves the others alone. The property's values are
    // stored whether or not its bit is set, so switch and values may come in any order.
    auto setBit = [&](std::uint32_t bit) { g.bits = u ? (g.bits | bit) : (g.bits & ~bit); };
    switch (which) {
    case FX_SPRAY_GROUP_SPEED_ON: setBit(PART_SPRAY_SPEED); break;
    case FX_SPRAY_GROUP_SPEED: g.speed = f; break;
    case FX_SPRAY_GROUP_SPEED_SPREAD: g.speedSpread = f; break;
    case FX_SPRAY_GROUP_GRAVITY_ON: setBit(PART_SPRAY_GRAVITY); break;
    case FX_SPRAY_GROUP_GRAVITY: g.gravity = f; break;
    case FX_SPRAY_GROUP_DRAG_ON: setBit(PART_SPRAY_DRAG); break;
    case FX_SPRAY_GROUP_DRAG: g.drag = 1.0f - f; break;
    case FX_SPRAY_GROUP_COLOUR_ON: setBit(PART_SPRAY_COLOUR); break;
    case FX_SPRAY_GROUP_COLOUR: SetGroupColour(g, u); break;
    case FX_SPRAY_GROUP_RED_SPREAD:
    case FX_SPRAY_GROUP_GREEN_SPREAD:
    case FX_SPRAY_GROUP_BLUE_SPREAD:
    case FX_SPRAY_GROUP_ALPHA_SPREAD: g.channels[2 * (which - FX_SPRAY_GROUP_RED_SPREAD) + 1] = u; break;
    case FX_SPRAY_GROUP_SIZE_ON: setBit(PART_SPRAY_SIZE); break;
    case FX_SPRAY_GROUP_SIZE: g.size = f; break;
    case FX_SPRAY_GROUP_SIZE_SPREAD: g.sizeSpread = f; break;
    case FX_SPRAY_GROUP_FRAMES_ON: setBit(PART_SPRAY_FRAMES); break;
    case FX_SPRAY_GROUP_FRAME_MIN: (ends ? p.endMin[phase] : p.startMin[1]) = u; break;
    case FX_SPRAY_GROUP_FRAME_MAX: (ends ? p.endMax[phase] : p.startMax[1]) = u; break;
    // Group 2 does not get here, as its run ends at place 18; only the groups that end a phase set
    // the speeds.
    case FX_SPRAY_GROUP_FRAME_SPEED: p.frameSpeed[phase] = f; break;
    case FX_SPRAY_GROUP_FRAME_SPEED_SPREAD: p.frameSpeedSpread[phase] = f; break;
    default: break;
    }
}

// There is no return after a match, so a message that matches several references does all their
// work in the order below. Attach stands before emit, which lets the emitter move before the burst
// is fired.
void CFXPartSpray::OnMessage(const CMessage *message) {
    const CMessageEntry *entry = message->entry;
    if (!entry) {
        return;
    }
    if (entry == messages_[FX_SPRAY_UPDATE_MESSAGE].GetEntry()) {
        system_.Update();
    }
    if (entry == messages_[FX_SPRAY_ATTACH_MESSAGE].GetEntry()) {
        RzFrame *frame = static_cast<RzFrame *>(message->data);
        RzFrame *own = atomic_ ? RzDrawableAtomicFrame(atomic_) : nullptr;
        if (frame && own) {
            UpdateMatrix();
            // Puts the offset into the target's world space and writes the result as the emitter's
            // own modelling matrix, which is right only while the emitter's frame has no parent.
            // It is a snapshot: the emitter follows the target only as long as attach messages
            // keep coming. The frame is marked dirty because its matrix was written directly.
            RzAffineMatrixProduct(RzFrameModellingMatrix(own), &local_, RzFrameWorldMatrix(frame));
            RzFrameMarkDirty(own);
        }
    }
    if (entry == messages_[FX_SPRAY_ENABLE_MESSAGE].GetEntry()) {
        const std::uint8_t *flag = static_cast<const std::uint8_t *>(message->data);
        // With data the byte is taken as it is; without data the state flips between 0 and 1.
        system_.props.enabled = flag ? *flag : static_cast<std::uint8_t>(!system_.props.enabled);
    }
    if (entry == messages_[FX_SPRAY_RATE_MESSAGE].GetEntry() && message->data) {
        // The rate is a percentage: 50 gives a scale of 0.5 and 150 gives 1.5. Rescale must follow
        // for the scaled counts to change.
        system_.props.rateScale = static_cast<float>(*static_cast<const std::uint32_t *>(message->data)) * 0.01f;
        system_.props.Rescale();
    }
    if (entry == messages_[FX_SPRAY_EMIT_MESSAGE].GetEntry()) {
        RzFrame *own = atomic_ ? RzDrawableAtomicFrame(atomic_) : nullptr;
        if (own) {
            const RzAffineMatrix *m = RzFrameWorldMatrix(own);
            PartSprayProps &p = system_.props;
            p.position = m->pos;
            // The axes are brought to unit length so that a scale in the frame does not carry into
            // the emission directions. Without a frame the burst uses the values stored last.
            RzV3dUnitOf(&p.up, &m->up);
            RzV3dUnitOf(&p.right, &m->right);
            RzV3dUnitOf(&p.at, &m->at);
        }
        system_.Emit();
    }
    if (entry == messages_[FX_SPRAY_RENDER_MESSAGE].GetEntry()) {
        RzCamera *camera = static_cast<RzCamera *>(message->data);
        if (camera) {
            // Stays null when the camera already belongs to a world, so the withdrawal below
            // undoes only an insertion made here.
            RzBspWorld *world = MainWorld && !RzCameraOwningWorld(camera) ? MainWorld : nullptr;
            if (world) {
                RzBspWorldInsertCamera(world, camera);
            }
            if (RzFrame *frame = RzCameraFrame(camera)) {
                RzFrameModellingMatrix(frame)->flags |= 3;
            }
            // If rendering cannot start, drawing and finishing are both skipped, but a camera
            // inserted above is still withdrawn.
            if (RzCameraStartRender(camera)) {
                system_.Render();
                RzCameraFinishRender(camera);
            }
            if (world) {
                RzBspWorldWithdrawCamera(world, camera);
            }
        }
    }
}
