#include "fxcolorlight.h"

#include <new>

#include "balight.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "renderextensions.h"

namespace {

CCommandHandler *CreateColorLight(const CCommandPacket &packet) { return new (std::nothrow) CFXColorLight(packet); }

const CEntityClassRegistration registration("CFXColorLight", CreateColorLight);

} // namespace

void CFXColorLight::ApplyCommands(const CCommandPacket &packet) {
    CFXBaseLight::ApplyCommands(packet);
    for (CCommandPacketReader r(packet, "CFXColorLight"); !r.AtEnd(); r.Next()) {
        std::uint32_t argb = 0;
        const CCommandEntry &entry = r.GetEntry();
        LightBoxLightData *data = GetLightBoxLightData(Light());
        std::int32_t i = 0;
        float f = 0.0f;
        if (data && entry.GetCommand() >= 1 && entry.GetCommand() <= 8) {
            switch (entry.GetCommand()) {
            case 1: if (entry.GetInt32(&i)) data->castsShadow = i; break;
            case 2: if (entry.GetInt32(&i)) data->word3 = i; break;
            case 3: if (entry.GetFloat(&f)) data->word4 = f; break;
            case 4: if (entry.GetInt32(&i)) data->word5 = i; break;
            case 5: if (entry.GetFloat(&f)) data->word6 = f; break;
            case 6: if (entry.GetInt32(&i)) data->blurPasses = i; break;
            case 7: if (entry.GetInt32(&i)) data->filter = i; break;
            case 8:
                if (entry.GetUInt32(&argb)) {
                    data->shade[0] = static_cast<std::uint8_t>(255 - ((argb >> 16) & 0xFF));
                    data->shade[1] = static_cast<std::uint8_t>(255 - ((argb >> 8) & 0xFF));
                    data->shade[2] = static_cast<std::uint8_t>(255 - (argb & 0xFF));
                }
                break;
            default: break;
            }
        }
        if (entry.GetCommand() == 0 && Light() && entry.GetUInt32(&argb)) {
            const RzLightColour colour = {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                                          static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                                          static_cast<float>(argb & 0xFF) / 255.0f,
                                          static_cast<float>(argb >> 24) / 255.0f};
            RzLightSourceSetColour(Light(), &colour);
        }
    }
    EnsureInWorld();
}
