#include "menupad.h"

#include <cmath>

#include "padinput.h"

namespace {

float Larger(float first, float second) { return std::fabs(second) > std::fabs(first) ? second : first; }

} // namespace

void MenuPadSticks(const PadRecord &record, float *vertical, float *horizontal) {
    // The record's four stick floats in order are the right stick's x and y,
    // then the left stick's x and y.
    *vertical = Larger(-record.leftStick[1], record.rightStick[1]);
    *horizontal = Larger(-record.leftStick[0], -record.rightStick[0]);
}

std::uint16_t MenuPadButtons(const PadRecord &record) {
    float v = 0.0f;
    float h = 0.0f;
    MenuPadSticks(record, &v, &h);
    std::uint16_t buttons = record.buttons;
    if (h < -0.3f) {
        buttons |= MENU_BUTTON_LEFT;
    }
    if (h > 0.3f) {
        buttons |= MENU_BUTTON_RIGHT;
    }
    if (v < -0.3f) {
        buttons |= MENU_BUTTON_UP;
    }
    if (v > 0.3f) {
        buttons |= MENU_BUTTON_DOWN;
    }
    return buttons;
}
