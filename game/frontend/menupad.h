// The pad as the menus read it: the button word of the "iMsgPadRawData"
// record with bits for the directions, and the two stick values.
#ifndef MENUPAD_H
#define MENUPAD_H

#include <cstdint>

struct PadRecord;

// Direction bits of the menus' button word and the select and back masks.
enum : std::uint16_t {
    MENU_BUTTON_UP = 0x1000,
    MENU_BUTTON_DOWN = 0x2000,
    MENU_BUTTON_LEFT = 0x4000,
    MENU_BUTTON_RIGHT = 0x8000,
    MENU_BUTTON_SELECT = 0x0041,
    MENU_BUTTON_BACK = 0x0082,
};

// The vertical value (positive down the list) and the horizontal value
// (positive right) of the record's sticks: each the larger in magnitude of
// its two candidates, the first on a tie.
void MenuPadSticks(const PadRecord &record, float *vertical, float *horizontal);
// The record's buttons with the sticks folded in: beyond ±0.3 a stick adds
// its direction bit.
std::uint16_t MenuPadButtons(const PadRecord &record);

#endif
