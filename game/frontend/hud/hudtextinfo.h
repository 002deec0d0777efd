// The text style a HudText hands to the level manager's loading screen on
// "iMsgGetTextInfo": filled in the manager's text block, which the loading
// screen then draws its text with. The font is the manager's own: the
// widget leaves it alone.
#ifndef HUDTEXTINFO_H
#define HUDTEXTINFO_H

#include <cstdint>

#include "gamesystem.h"
#include "hudfont.h"
#include "hudrenderer.h"

struct HudTextInfo {
    std::int32_t filled;  // 1 once a widget answered
    char text[80];
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
    std::uint8_t alpha;
    HudFont font;
    float scale;
    HudPosition position;
    HudPlacement placement;
    std::int32_t sourceBlend;
    std::int32_t destinationBlend;
    std::int32_t centre;
    float xScale;
    float scaleAgain;
    std::int32_t spare;
};
static_assert(sizeof(HudTextInfo) == (sizeof(void *) == 8 ? 232 : 200), "the text style record's size");
static_assert(sizeof(HudTextInfo) <= LOADING_TEXT_BLOCK_SIZE, "the style fits the level manager's block");

// Draws the loading screen's text in the style of the block, with the
// loading screen's fonts (draw->fonts).
void HudTextBlockDraw(const LoadingTextDraw &draw);

#endif
