/*
 * Registers a command handler under "shadowManager" and turns its command packets into writes on
 * the shared ShadowState. The object keeps no settings itself: ApplyCommands writes straight into
 * Shadows(), and the destructor undoes the level's choices through ShadowSettingsReset.
 */
#include "shadowmanager.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "shadowsystem.h"

namespace {

CCommandHandler *CreateShadowManager(const CCommandPacket &packet) {
    // The nothrow form gives null when memory runs out, so this factory can return null instead of
    // throwing.
    return new (std::nothrow) shadowManager(packet);
}

const CEntityClassRegistration registration("shadowManager", CreateShadowManager);

} // namespace

shadowManager::shadowManager(const CCommandPacket &) {}

shadowManager::~shadowManager() { ShadowSettingsReset(); }

void shadowManager::OnMessage(const CMessage *) {}

void shadowManager::ApplyCommands(const CCommandPacket &packet) {
    static const CommandField<ShadowState> stateFields[] = {
        FloatField(SHADOW_MANAGER_DARKNESS, &ShadowState::ShadowDarkness),
        Int32Field(SHADOW_MANAGER_ENABLE, &ShadowState::ShadowsEnabled),
    };
    static const CommandField<ShadowSettings> settingFields[] = {
        Int32Field(SHADOW_MANAGER_SPARE_FLAG, &ShadowSettings::spareFlag),
        FloatField(SHADOW_MANAGER_TENFOLD, &ShadowSettings::tenfoldSetting, 10.0f),
        Int32Field(SHADOW_MANAGER_BLUR_PASSES, &ShadowSettings::blurPasses),
        Int32Field(SHADOW_MANAGER_FILTER, &ShadowSettings::filter),
    };
    ShadowState &shadows = Shadows();
    for (CCommandPacketReader r(packet, "shadowManager"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        // The state table is tried first, then the settings table; an entry that neither one takes
        // falls through to the shade test.
        if (ApplyCommandField(e, stateFields, &shadows) || ApplyCommandField(e, settingFields, &shadows.settings)) {
            continue;
        }
        std::uint32_t u = 0;
        if (e.GetCommand() == SHADOW_MANAGER_SHADE && e.GetUInt32(&u)) {
            // Each channel is stored inverted, red first: 0x00FF8000 becomes 0, 127, 255.
            shadows.settings.shade[0] = static_cast<std::uint8_t>(255u - ((u >> 16) & 0xFFu));
            shadows.settings.shade[1] = static_cast<std::uint8_t>(255u - ((u >> 8) & 0xFFu));
            shadows.settings.shade[2] = static_cast<std::uint8_t>(255u - (u & 0xFFu));
        }
    }
}
