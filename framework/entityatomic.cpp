/*
 * Clones the attached atomic into the world, applies the system commands and then the "CEntity"
 * section of a packet, and destroys the clone at the end. Transparency is not stored here but
 * passed on as a game event carrying the atomic.
 */
#include "entityatomic.h"

#include "commandpacketreader.h"
#include "entity.h"
#include "gameevents.h"
#include "systemcommands.h"

CEntityAtomic::CEntityAtomic(const CCommandPacket &packet) : atomic_(CreateAtomicInWorldFromPacket(packet, this)) {}

CEntityAtomic::~CEntityAtomic() { DestroyAtomic(atomic_); }

void CEntityAtomic::ApplyCommands(const CCommandPacket &packet) {
    if (atomic_) {
        ApplySystemCommandsToAtomic(atomic_, packet);
    }
    for (CCommandPacketReader r(packet, "CEntity"); !r.AtEnd(); r.Next()) {
        std::int32_t on = 0;
        if (r.GetEntry().GetCommand() == ENTITY_TRANSPARENT && r.GetEntry().GetInt32(&on)) {
            std::uint32_t id = 0;
            GameEventIdFromName(&id, on ? "AddAtomicToTransList" : "RemoveAtomicFromTransList");
            SendGameEvent(&id, atomic_);
        }
    }
}
