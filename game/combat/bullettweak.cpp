#include "bullettweak.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "weapondef.h"

namespace {
const CEntityClassRegistration registration("BulletTweak", BulletTweakCreate);

void StoreColour(std::uint8_t *rgba, std::uint32_t argb) {
    rgba[0] = static_cast<std::uint8_t>(argb >> 16);
    rgba[1] = static_cast<std::uint8_t>(argb >> 8);
    rgba[2] = static_cast<std::uint8_t>(argb);
    rgba[3] = static_cast<std::uint8_t>(argb >> 24);
}
} // namespace

CCommandHandler *BulletTweakCreate(const CCommandPacket &) { return new (std::nothrow) BulletTweak(); }

void BulletTweak::ApplyCommands(const CCommandPacket &packet) {
    for (CCommandPacketReader reader(packet, "BulletTweak"); !reader.AtEnd(); reader.Next()) {
        const CCommandEntry &entry = reader.GetEntry();
        std::uint32_t argb = 0;
        if (!entry.GetUInt32(&argb)) {
            continue;
        }
        switch (entry.GetCommand()) {
        case BULLET_TWEAK_TRACER_HEAD_COLOUR:
            StoreColour(weaponTuning.TracerHeadColours[0], argb);
            break;
        case BULLET_TWEAK_TRACER_TAIL_COLOUR:
            StoreColour(weaponTuning.TracerTailColours[0], argb);
            break;
        case BULLET_TWEAK_MUZZLE_FLASH_COLOUR:
            StoreColour(weaponTuning.MuzzleFlashColour, argb);
            break;
        default:
            break;
        }
    }
}

void BulletTweak::OnMessage(const CMessage *) {}
