/*
 * Copies colours from a level's command packet straight into the shared weaponTuning, so they
 * outlast the entity, which holds no state of its own here.
 */
#include "bullettweak.h"

#include <new>

#include "argbcolour.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "weapondef.h"

namespace {
const CEntityClassRegistration registration("BulletTweak", BulletTweakCreate);
} // namespace

CCommandHandler *BulletTweakCreate(const CCommandPacket &) { return new (std::nothrow) BulletTweak(); }

// An entry that does not yield an integer is skipped and its colour stays as it was. When a packet
// names the same colour twice, the later entry wins. Only index 0 of the tracer colour arrays is
// written.
void BulletTweak::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader reader(packet, "BulletTweak"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        std::uint32_t argb = 0;
        if (!entry.GetUInt32(&argb)) {
            continue;
        }
        switch (entry.GetCommand()) {
        case BULLET_TWEAK_TRACER_HEAD_COLOUR:
            ArgbToRgba(argb, weaponTuning.TracerHeadColours[0]);
            break;
        case BULLET_TWEAK_TRACER_TAIL_COLOUR:
            ArgbToRgba(argb, weaponTuning.TracerTailColours[0]);
            break;
        case BULLET_TWEAK_MUZZLE_FLASH_COLOUR:
            ArgbToRgba(argb, weaponTuning.MuzzleFlashColour);
            break;
        default:
            break;
        }
    }
}

void BulletTweak::OnMessage(const CMessage *) {}
