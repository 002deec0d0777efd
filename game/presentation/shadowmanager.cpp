#include "shadowmanager.h"

#include <new>

#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "shadowsystem.h"

namespace {

CCommandHandler *CreateShadowManager(const CCommandPacket &packet) {
    return new (std::nothrow) shadowManager(packet);
}

const CEntityClassRegistration registration("shadowManager", CreateShadowManager);

} // namespace

shadowManager::shadowManager(const CCommandPacket &) {}

shadowManager::~shadowManager() { ShadowSettingsReset(); }

void shadowManager::OnMessage(const CMessage *) {}

void shadowManager::ApplyCommands(const CCommandPacket &packet) {
    ShadowSettings *s = GetShadowSettings();
    for (CCommandPacketReader r(packet, "shadowManager"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t i = 0;
        std::uint32_t u = 0;
        float f = 0.0f;
        switch (e.GetCommand()) {
        case 0: if (e.GetFloat(&f)) ShadowDarkness = f; break;
        case 1: if (e.GetInt32(&i)) s->command1 = i; break;
        case 2: if (e.GetFloat(&f)) s->scaledValue = f * 10.0f; break;
        case 3: if (e.GetInt32(&i)) s->blurPasses = i; break;
        case 4: if (e.GetInt32(&i)) s->filter = i; break;
        case 5: if (e.GetInt32(&i)) ShadowsEnabled = i; break;
        case 6:
            if (e.GetUInt32(&u)) {
                s->shade[0] = static_cast<std::uint8_t>(255u - ((u >> 16) & 0xFFu));
                s->shade[1] = static_cast<std::uint8_t>(255u - ((u >> 8) & 0xFFu));
                s->shade[2] = static_cast<std::uint8_t>(255u - (u & 0xFFu));
            }
            break;
        default: break;
        }
    }
}
