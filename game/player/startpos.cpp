/*
 * Puts the hero at a marker and gives its body a skin once a level has loaded. The registration
 * lets a command packet create the handler, whose constructor makes the marker and links to the
 * load message. Commands only move the marker and store the skin index; the message hands both to
 * the hero and then ends the link. The texture change works on the model resource found by name,
 * not on the marker.
 */
#include "startpos.h"

#include <new>

#include "baclump.h"
#include "baframe.h"
#include "bageomet.h"
#include "bamateri.h"
#include "batextur.h"
#include "animcontroller.h"
#include "commandpacket.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "fwlog.h"
#include "gameutilities.h"
#include "hero.h"
#include "heroservices.h"
#include "message.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateStartPos(const CCommandPacket &packet) { return new (std::nothrow) StartPos(packet); }

const CEntityClassRegistration startPosClass("startpos", CreateStartPos);

const char *const kBodySkins[] = {"body_tan", "body_grey"};
const std::uint16_t kAfterLoadPriority = 0x8000;

struct TextureSwap {
    RzNamedTexture *from;
    RzNamedTexture *to;
};

// Run for each atomic of the model. Textures are matched by pointer, so materials with a different
// one keep it. The atomic is returned even without geometry, so that the walk goes on.
RzDrawableAtomic *SwapAtomicTexture(RzDrawableAtomic *atomic, void *data) {
    const TextureSwap *swap = static_cast<const TextureSwap *>(data);
    RzPolyGeometry *geometry = atomic->geometry;
    if (!geometry) {
        return atomic;
    }
    for (RzInt32 i = 0; i < geometry->materials.count; ++i) {
        RzSurfaceMaterial *material = geometry->materials.materials[i];
        if (material && material->texture == swap->from) {
            RzSurfaceMaterialSetTexture(material, swap->to);
        }
    }
    return atomic;
}

} // namespace

StartPos::StartPos(const CCommandPacket &packet) {
    marker_ = CreateClumpInWorldFromPacket(packet, this);
    afterLevelLoad_.Register("iMsgAfterLevelLoad", nullptr);
    Link(afterLevelLoad_, nullptr, kAfterLoadPriority);
    linked_ = true;
}

StartPos::~StartPos() {
    // The message handler may have unlinked already. The reference is unregistered last because
    // unlinking still needs it.
    if (linked_) {
        Unlink(afterLevelLoad_);
    }
    afterLevelLoad_.Unregister();
    if (marker_) {
        DestroyClump(marker_);
        marker_ = nullptr;
    }
}

void StartPos::ApplyCommands(const CCommandPacket &packet) {
    if (marker_) {
        ApplySystemCommandsToClump(marker_, packet);
    }
    for (CCommandPacketReader r(packet, "startpos"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t value = 0;
        // The last readable skin command wins. The index is stored unchecked; its range is tested
        // when the skin is applied.
        if (e.GetCommand() == STARTPOS_SKIN && e.GetInt32(&value)) {
            skin_ = value;
        }
    }
}

void StartPos::OnMessage(const CMessage *message) {
    // Without a hero the link stays, so a later load message can still do the work.
    if (!message || !linked_ || message->entry != afterLevelLoad_.GetEntry() || !TheHero) {
        return;
    }
    if (marker_) {
        TheHero->PlaceAtStart(RzFrameWorldMatrix(RzClumpModelFrame(marker_)));
    }
    TheHero->SetBodyTexture(skin_);
    Unlink(afterLevelLoad_);
    linked_ = false;
}

// Every check comes before the first change, so a bad index, a missing model or a missing texture
// leaves the body as it was.
void hero::SetBodyTexture(std::int32_t index) {
    if (index < 0 || index > 1) {
        LogPrintf(LOG_WARNING, "startpos: skin %d unknown (0 or 1); the body keeps its texture",
                  static_cast<int>(index));
        return;
    }
    RzClumpModel *model = FindClumpResourceByName("H001_run");
    RzDrawableAtomic *skinned = nullptr;
    if (model) {
        RzClumpModelEachAtomic(model, AtomicFindSkinned, &skinned);
    }
    RzPolyGeometry *geometry = skinned ? skinned->geometry : nullptr;
    if (!geometry || geometry->materials.count < 1 || !geometry->materials.materials[0]) {
        LogPrintf(LOG_WARNING, "startpos: no skinned \"H001_run\" model; the body keeps its texture");
        return;
    }
    RzNamedTexture *skin = RzNamedTextureLoad(kBodySkins[index], nullptr);
    if (!skin) {
        LogPrintf(LOG_WARNING, "startpos: no texture \"%s\"; the body keeps its texture", kBodySkins[index]);
        return;
    }
    // The first material's texture decides what is replaced. It is read before the walk, which
    // overwrites that material too.
    TextureSwap swap = {geometry->materials.materials[0]->texture, skin};
    if (swap.from != skin) {
        RzClumpModelEachAtomic(model, SwapAtomicTexture, &swap);
    }
    // The previously kept texture is released only after the swap, when the new one is already
    // loaded.
    if (bodyTexture) {
        RzNamedTextureRelease(bodyTexture);
    }
    bodyTexture = skin;
}
