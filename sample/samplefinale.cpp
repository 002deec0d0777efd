/*
 * Hands the level writer one chain-reaction entity whose packet pairs the level-ending message
 * with the credits event and its delay.
 */
#include "samplefinale.h"

#include <string>

#include "levelwriter.h"

namespace sample {

const char *const kShowCreditsEvent = "iMsgShowCredits";

void AddDemoFinale(LevelWriter &level, std::int32_t id) {
    // std::to_string prints a float with six decimals, so the text becomes
    // "iMsgShowCredits;1.000000".
    const std::string chain = std::string(kShowCreditsEvent) + ";" + std::to_string(kCreditsDelay);
    level.CreateEntity(PacketWriter()
                           .Class("CChainReaction")
                           .Id(id)
                           .Class("CChainReaction")
                           .Text(0, "iMsgEndOfLevel")
                           .Text(2, chain.c_str())
                           .Finish());
}

} // namespace sample
