/*
 * Creates a glass clump from a command packet and feeds later packets to its body. The clump made
 * here is owned here, while the body only refers to it, so the two must be taken apart in order.
 */
#include "glassclump.h"

#include <new>

#include "baclump.h"
#include "commandmatrix.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "gameevents.h"
#include "gameutilities.h"
#include "systemcommands.h"

namespace {

CCommandHandler *CreateGlassClump(const CCommandPacket &packet) { return new (std::nothrow) GlassClump(packet); }

const CEntityClassRegistration registration("GlassClump", CreateGlassClump);

} // namespace

GlassClump::GlassClump(const CCommandPacket &packet) : clump_(nullptr) {
    clump_ = CreateClumpInWorldFromPacket(packet, this);
    if (clump_ == nullptr) {
        return;
    }
    std::uint32_t addClumpToTransListId = 0;
    SendGameEvent(GameEventIdFromName(&addClumpToTransListId, "AddClumpToTransList"), clump_);
    // Index 1 is the second attached clump. When there is none, the visible clump supplies the
    // shards too.
    RzClumpModel *model = static_cast<RzClumpModel *>(FindAttachedResourceOfType(packet, "rzID_CLUMP", 1));
    body_.Attach(clump_, model != nullptr ? model : clump_);
}

// As a member, body_ is destroyed only after this function ends, so it must be detached by hand.
GlassClump::~GlassClump() {
    // The body lets go of the clump before the clump goes.
    body_.Attach(nullptr, nullptr);
    DestroyClumpAndClear(&clump_);
}

void GlassClump::ApplyCommands(const CCommandPacket &packet) {
    // Placement rebuilds the glass and sets state 2, so it runs first; otherwise it would undo an
    // inactive command in the same packet.
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        RzAffineMatrix matrix;
        if (e.GetCommand() != SYSTEM_MATRIX || !ReadCommandMatrix(e, &matrix)) {
            continue;
        }
        body_.PlaceAt(&matrix);
    }
    for (CCommandPacketReader r(packet, "GlassClump"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t i = 0;
        const char *text = e.GetString();
        switch (e.GetCommand()) {
        case GLASS_CLUMP_ACTIVE:
            if (e.GetInt32(&i)) {
                body_.SetState(i != 0 ? 2 : 0);
            }
            break;
        case GLASS_CLUMP_REPAIR:
            if (e.GetInt32(&i) && i != 0) {
                // Build also sets state 2, so a repair that follows an inactive command makes the
                // glass live again.
                body_.Build();
            }
            break;
        case GLASS_CLUMP_BREAK_SOUNDS:
            if (text != nullptr) {
                body_.SetBreakSounds(text);
            }
            break;
        default:
            break;
        }
    }
}
