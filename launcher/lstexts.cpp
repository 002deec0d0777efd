/*
 * Finds the launcher's texts and binding names by language and puts texts onto a dialog. Each
 * table is flat, one block of texts per language, so an entry sits at language × count + element.
 * An unknown language falls back to block 0, and an index beyond a block gives a placeholder or
 * empty text.
 */
#include "lstexts.h"

namespace launcher {

// Read at each LauncherTextFor call, so a change shows only in texts fetched afterwards.
std::int32_t LauncherLanguage = 0;

const char UnboundBindingText[] = "---";

namespace {

std::int32_t KnownLanguage(std::int32_t language) {
    return language >= 0 && language < LANGUAGE_TEXT_COUNT ? language : 0;
}

// Name element of a table with count names per language, or "---" when
// the element is beyond the table.
const char *ElementName(const char *const *names, int count, std::int32_t language, std::uint32_t element) {
    if (element >= static_cast<std::uint32_t>(count)) {
        return UnboundBindingText;
    }
    // With 3 names per language, language 2 and element 1 give index 7.
    return names[KnownLanguage(language) * count + static_cast<int>(element)];
}

} // namespace

const char *LauncherTextFor(int index) {
    if (index < 0 || index >= LAUNCHER_TEXT_COUNT) {
        return "";
    }
    return LauncherTextTable[KnownLanguage(LauncherLanguage) * LAUNCHER_TEXT_COUNT + index];
}

const char *MouseBindingName(std::uint32_t code, std::int32_t language) {
    const std::uint32_t element = code & 0xFu;
    if (code & 0x40u) {
        return ElementName(MouseAxisNames, MOUSE_AXIS_NAME_COUNT, language, element);
    }
    if (code & 0x80u) {
        return ElementName(MouseButtonNames, MOUSE_BUTTON_NAME_COUNT, language, element);
    }
    return UnboundBindingText;
}

const char *JoystickBindingName(std::uint32_t code, std::int32_t language) {
    const std::uint32_t element = code & 0xFu;
    // The flags are the reverse of the mouse's: 0x81 is axis 1 here but button 1 there. If several
    // flags are set, the highest wins.
    if (code & 0x80u) {
        return ElementName(JoystickAxisNames, JOYSTICK_AXIS_NAME_COUNT, language, element);
    }
    if (code & 0x40u) {
        return ElementName(JoystickButtonNames, JOYSTICK_BUTTON_NAME_COUNT, language, element);
    }
    if (code & 0x20u) {
        return ElementName(HatDirectionNames, HAT_DIRECTION_NAME_COUNT, language, element);
    }
    return UnboundBindingText;
}

void LocaliseTexts(LocalisableDialog &dialog, int titleIndex, const TextBinding *table) {
    if (titleIndex >= 0) {
        dialog.SetTitle(LauncherTextFor(titleIndex));
    }
    if (table == nullptr) {
        return;
    }
    // The table must end with a row whose controlId is 0, or the loop runs past it.
    for (const TextBinding *row = table; row->controlId != 0; ++row) {
        dialog.SetControlText(row->controlId, LauncherTextFor(row->textIndex));
    }
}

} // namespace launcher
