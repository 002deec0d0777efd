/*
 * Registers a light effect that adds one colour command to the base light. The base handles the
 * packet first, so the colour goes to whichever light it leaves in place, and the light enters the
 * main world last.
 */
#include "fxcolorlight.h"

#include <new>

#include "balight.h"
#include "commandpacketreader.h"
#include "entityclassregistration.h"

namespace {

CCommandHandler *CreateColorLight(const CCommandPacket &packet) { return new (std::nothrow) CFXColorLight(packet); }

const CEntityClassRegistration registration("CFXColorLight", CreateColorLight);

} // namespace

void CFXColorLight::ApplyCommands(const CCommandPacket &packet) {
    CFXBaseLight::ApplyCommands(packet);
    for (CCommandPacketReader r(packet, "CFXColorLight"); !r.AtEnd(); r.Next()) {
        std::uint32_t argb = 0;
        if (r.GetEntry().GetCommand() == 0 && Light() && r.GetEntry().GetUInt32(&argb)) {
            // Alpha is the top byte and blue the lowest: 0xFF804000 gives red 128/255, green
            // 64/255, blue 0 and alpha 1.
            const RzLightColour colour = {static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                                          static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                                          static_cast<float>(argb & 0xFF) / 255.0f,
                                          static_cast<float>(argb >> 24) / 255.0f};
            RzLightSourceSetColour(Light(), &colour);
        }
    }
    EnsureInWorld();
}
