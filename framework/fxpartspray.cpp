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
#include "systemcommands.h"

namespace {

CCommandHandler *CreatePartSpray(const CCommandPacket &packet) { return new (std::nothrow) CFXPartSpray(packet); }

const CEntityClassRegistration registration("CFXPartSpray", CreatePartSpray);

const char *const kDataTypes[6] = {"RzUInt32", "RzBool*", "RzFrame*", nullptr, nullptr, "RzCamera*"};
const float kRadians = 0.017453292f;
const float kFramesPerSecond = 60.0f;

// A colour command's 0xAARRGGBB: the packed colour and the four base channels.
void SetGroupColour(PartSprayPropertyGroup &g, std::uint32_t argb) {
    g.packed = RzRGBA{static_cast<RzUInt8>(argb >> 16), static_cast<RzUInt8>(argb >> 8), static_cast<RzUInt8>(argb),
                      static_cast<RzUInt8>(argb >> 24)};
    g.channels[0] = g.packed.red;
    g.channels[2] = g.packed.green;
    g.channels[4] = g.packed.blue;
    g.channels[6] = g.packed.alpha;
}

std::uint32_t Frames(float seconds) { return seconds > 0.0f ? static_cast<std::uint32_t>(seconds * kFramesPerSecond) : 0u; }

struct TextureSearch {
    const char *name;
    RzNamedTexture *found;
};

RzSurfaceMaterial *MatchTexture(RzSurfaceMaterial *material, void *data) {
    TextureSearch *search = static_cast<TextureSearch *>(data);
    if (material && material->texture && std::strcmp(material->texture->name, search->name) == 0) {
        search->found = material->texture;
        return nullptr;
    }
    return material;
}

} // namespace

CFXPartSpray::CFXPartSpray(const CCommandPacket &packet) : atomic_(CreateAtomicInWorldFromPacket(packet, this)) {
    RzAffineMatrixSetIdentity(&local_);
}

CFXPartSpray::~CFXPartSpray() {
    for (CMessageRef &ref : messages_) {
        Unlink(ref);
        ref.Unregister();
    }
    DestroyAtomic(atomic_);
}

void CFXPartSpray::Relink(int which, const char *name) {
    CMessageRef &ref = messages_[which];
    Unlink(ref);
    ref.Unregister();
    ref.Register(name, kDataTypes[which]);
    LinkWithPriority(ref, kDataTypes[which], which == kRender ? renderPriority_ : 0x8000);
}

void CFXPartSpray::SetAngles(float a, float b) {
    // About z by the command-11 angle, then about the result's right row by
    // the command-12 angle.
    const RzV3d z = {0.0f, 0.0f, 1.0f};
    RzAffineMatrix m;
    RzAffineMatrixRotateDegrees(&m, &z, b, RZ_COMBINE_REPLACE);
    const RzV3d right = m.right;
    RzAffineMatrixRotateDegrees(&m, &right, a, RZ_COMBINE_AFTER);
    local_.right = m.right;
    local_.up = m.up;
    local_.at = m.at;
    localChanged_ = true;
}

void CFXPartSpray::UpdateMatrix() {
    if (localChanged_) {
        local_.pos = localPosition_;
        RzAffineMatrixMarkChanged(&local_);
        localChanged_ = false;
    }
}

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
    PartSprayProps &p = system_.props;
    for (CCommandPacketReader r(packet, "CFXPartSpray"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        const std::uint32_t c = e.GetCommand();
        std::int32_t i = 0;
        std::uint32_t u = 0;
        float f = 0.0f;
        const bool hasInt = e.GetInt32(&i);
        e.GetUInt32(&u);
        e.GetFloat(&f);
        if (c <= 5) {
            Relink(static_cast<int>(c == 0 ? kRate : c == 1 ? kEnable : c == 2 ? kAttach : c == 3 ? kEmit : c == 4 ? kUpdate : kRender),
                   e.GetString());
        } else if (c == 6 && hasInt) {
            renderPriority_ = static_cast<std::uint16_t>(u);
            if (messages_[kRender].IsRegistered()) {
                Unlink(messages_[kRender]);
                LinkWithPriority(messages_[kRender], kDataTypes[kRender], renderPriority_);
            }
        } else if (c == 7 && hasInt) {
            system_.SetRenderMode(i);  // an undefined mode is ignored
        } else if ((c == 8 || c == 9) && hasInt) {
            system_.SetBlend(c == 9, i);
        } else if (c == 10) {
            e.GetFloat(&localPosition_.x, 0);
            e.GetFloat(&localPosition_.y, 1);
            e.GetFloat(&localPosition_.z, 2);
            localChanged_ = true;
        } else if (c == 11 || c == 12) {
            angles_[c - 11] = f;
            SetAngles(angles_[1], angles_[0]);
        } else if (c == 13 && hasInt) {
            system_.Resize(i);
        } else if (c == 14) {
            p.emitBase = u;
        } else if (c == 15) {
            p.emitExtra = u;
        } else if (c == 16) {
            p.lifeBase = Frames(f);
        } else if (c == 17) {
            p.lifeRange = Frames(f);
        } else if (c == 18) {
            for (std::uint32_t k = 0; k < 3; ++k) {
                e.GetFloat(&p.jitter[k], k);
            }
        } else if (c == 19) {
            p.cone1 = f * kRadians;
        } else if (c == 20) {
            p.cone2 = f * kRadians;
        } else if (c == 21) {
            system_.SetTexture(FindTexture(e.GetString()));
        } else if (c == 22 && hasInt) {
            p.SetFrameGrid(u);  // an undefined grid is ignored
        } else if (c >= 23 && c <= 35) {
            PartSprayPropertyGroup &g = p.groups[0];
            switch (c) {
            case 23: g.speed = f; break;
            case 24: g.speedSpread = f; break;
            case 25: g.gravity = f; break;
            case 26: g.drag = 1.0f - f; break;
            case 27: SetGroupColour(g, u); break;
            case 28: case 29: case 30: case 31: g.channels[2 * (c - 28) + 1] = u; break;
            case 32: g.size = f; break;
            case 33: g.sizeSpread = f; break;
            case 34: p.startMin[0] = u; break;
            default: p.startMax[0] = u; break;
            }
        } else if ((c >= 36 && c <= 56) || (c >= 64 && c <= 103)) {
            // Groups 1 and 3 (36-56, 83-103) and group 2 (64-82) share one layout.
            const std::uint32_t base = c <= 56 ? 36 : (c <= 82 ? 64 : 83);
            const int group = base == 36 ? 1 : (base == 64 ? 2 : 3);
            const int phase = group == 1 ? 0 : 1;
            PartSprayPropertyGroup &g = p.groups[group];
            auto bit = [&](std::uint32_t b) { g.bits = u ? (g.bits | b) : (g.bits & ~b); };
            switch (c - base) {
            case 0: bit(PART_SPRAY_SPEED); break;
            case 1: g.speed = f; break;
            case 2: g.speedSpread = f; break;
            case 3: bit(PART_SPRAY_GRAVITY); break;
            case 4: g.gravity = f; break;
            case 5: bit(PART_SPRAY_DRAG); break;
            case 6: g.drag = 1.0f - f; break;
            case 7: bit(PART_SPRAY_COLOUR); break;
            case 8: SetGroupColour(g, u); break;
            case 9: case 10: case 11: case 12: g.channels[2 * (c - base - 9) + 1] = u; break;
            case 13: bit(PART_SPRAY_SIZE); break;
            case 14: g.size = f; break;
            case 15: g.sizeSpread = f; break;
            case 16: bit(PART_SPRAY_FRAMES); break;
            case 17: (group == 2 ? p.startMin[1] : p.endMin[phase]) = u; break;
            case 18: (group == 2 ? p.startMax[1] : p.endMax[phase]) = u; break;
            case 19: if (group != 2) p.frameSpeed[phase] = f; break;
            case 20: if (group != 2) p.frameSpeedSpread[phase] = f; break;
            default: break;
            }
        } else if (c == 57) {
            p.phaseFlag = static_cast<std::uint8_t>(u);
        } else if (c == 58) {
            p.phaseAge = Frames(f);
        } else if (c == 59) {
            p.childBase = u;
        } else if (c == 60) {
            p.childExtra = u;
        } else if (c == 61) {
            p.childAgeRange = Frames(f);
        } else if (c == 62) {
            p.childConeMin = f * kRadians;
        } else if (c == 63) {
            p.childConeMax = f * kRadians;
        }
        p.Rescale();
    }
}

void CFXPartSpray::OnMessage(const CMessage *message) {
    const CMessageEntry *entry = message->entry;
    if (!entry) {
        return;
    }
    if (entry == messages_[kUpdate].GetEntry()) {
        system_.Update();
    }
    if (entry == messages_[kAttach].GetEntry()) {
        RzFrame *frame = static_cast<RzFrame *>(message->data);
        RzFrame *own = atomic_ ? RzDrawableAtomicFrame(atomic_) : nullptr;
        if (frame && own) {
            UpdateMatrix();
            RzAffineMatrixProduct(RzFrameModellingMatrix(own), &local_, RzFrameWorldMatrix(frame));
            RzFrameMarkDirty(own);
        }
    }
    if (entry == messages_[kEnable].GetEntry()) {
        const std::uint8_t *flag = static_cast<const std::uint8_t *>(message->data);
        system_.props.enabled = flag ? *flag : static_cast<std::uint8_t>(!system_.props.enabled);
    }
    if (entry == messages_[kRate].GetEntry() && message->data) {
        system_.props.rateScale = static_cast<float>(*static_cast<const std::uint32_t *>(message->data)) * 0.01f;
        system_.props.Rescale();
    }
    if (entry == messages_[kEmit].GetEntry()) {
        RzFrame *own = atomic_ ? RzDrawableAtomicFrame(atomic_) : nullptr;
        if (own) {
            const RzAffineMatrix *m = RzFrameWorldMatrix(own);
            PartSprayProps &p = system_.props;
            p.position = m->pos;
            RzV3dUnitOf(&p.up, &m->up);
            RzV3dUnitOf(&p.right, &m->right);
            RzV3dUnitOf(&p.at, &m->at);
        }
        system_.Emit();
    }
    if (entry == messages_[kRender].GetEntry()) {
        RzCamera *camera = static_cast<RzCamera *>(message->data);
        if (camera) {
            RzBspWorld *world = MainWorld && !RzCameraOwningWorld(camera) ? MainWorld : nullptr;
            if (world) {
                RzBspWorldInsertCamera(world, camera);
            }
            if (RzFrame *frame = RzCameraFrame(camera)) {
                RzFrameModellingMatrix(frame)->flags |= 3;
            }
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
