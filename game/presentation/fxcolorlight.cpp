/*
 * Makes the "CFXColorLight" class creatable by name and turns its command packets into settings on
 * the engine light. Each packet goes through the base class first, then entry by entry: plain
 * fields are matched against a table, while shade and colour are unpacked by hand from packed
 * integers.
 */
#include "fxcolorlight.h"

#include <new>

#include "balight.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"
#include "renderextensions.h"

namespace {

// Returns null when the allocation fails, since the nothrow form of new does not throw.
CCommandHandler *CreateColorLight(const CCommandPacket &packet) { return new (std::nothrow) CFXColorLight(packet); }

const CEntityClassRegistration registration("CFXColorLight", CreateColorLight);

} // namespace

void CFXColorLight::ApplyCommands(const CCommandPacket &packet) {
    // Maps a command straight to the member it fills, so a further plain int or float setting
    // needs only a row here.
    static const CommandField<LightBoxLightData> fields[] = {
        Int32Field(COLOR_LIGHT_CASTS_SHADOW, &LightBoxLightData::castsShadow),
        Int32Field(COLOR_LIGHT_SPARE_SETTING, &LightBoxLightData::spareSetting),
        FloatField(COLOR_LIGHT_SPARE_FACTOR, &LightBoxLightData::spareFactor),
        Int32Field(COLOR_LIGHT_SPARE_FLAG, &LightBoxLightData::spareFlag),
        FloatField(COLOR_LIGHT_TENFOLD_SETTING, &LightBoxLightData::tenfoldSetting),
        Int32Field(COLOR_LIGHT_BLUR_PASSES, &LightBoxLightData::blurPasses),
        Int32Field(COLOR_LIGHT_FILTER, &LightBoxLightData::filter),
    };
    // Runs before the loop so that whatever the base does with the packet is already in effect
    // when Light() is asked for below.
    CFXBaseLight::ApplyCommands(packet);
    for (CCommandPacketReader r(packet, "CFXColorLight"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &entry = r.GetEntry();
        LightBoxLightData *data = GetLightBoxLightData(Light());
        if (data && ApplyCommandField(entry, fields, data)) {
            continue;
        }
        std::uint32_t argb = 0;
        if (entry.GetCommand() == COLOR_LIGHT_SHADE && data && entry.GetUInt32(&argb)) {
            // Stored inverted: 0x00FF8000 gives the bytes 0, 127 and 255.
            data->shade[0] = static_cast<std::uint8_t>(255 - ((argb >> 16) & 0xFF));
            data->shade[1] = static_cast<std::uint8_t>(255 - ((argb >> 8) & 0xFF));
            data->shade[2] = static_cast<std::uint8_t>(255 - (argb & 0xFF));
        } else if (entry.GetCommand() == COLOR_LIGHT_COLOUR && Light() && entry.GetUInt32(&argb)) {
            // Scales each byte to 0 to 1 with alpha taken from the top byte: 0x80FF4000 gives red
            // 1.0, green 0.251, blue 0 and alpha 0.502.
            const RzLightColour colour = {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                                          static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                                          static_cast<float>(argb & 0xFF) / 255.0f,
                                          static_cast<float>(argb >> 24) / 255.0f};
            RzLightSourceSetColour(Light(), &colour);
        }
    }
    EnsureInWorld();
}
