/*
 * Holds the controller default tables and language names, and turns settings into key and value
 * text for ProfileWriteString. The selected section is shared state: a writer calls
 * SelectSettingsSection first, and every following SettingsWriteUInt or SettingsWriteGuid lands in
 * the section selected last. Numbers and hexadecimal digits pass through static buffers, so these
 * functions must not run on two threads at once.
 */
#include "lssettings.h"

#include "lsprofile.h"

#include <cstdio>
#include <cstring>


namespace launcher {

// Movement on the first stick (axes 0 and 1) in every table; the digital
// move and aim slots are unbound.
#define LS_JOYSTICK_TABLE(aimX, aimY, dive, bash, action, grenade, crouch, fire, sniper, nextWeapon, prevWeapon, \
                          nextGrenade, prevGrenade, reload, pause, accept, crouchAnalog, fireAnalog)              \
    {0, 0, 0, 0, 0x80, 0x81, 0, 0, 0, 0, aimX, aimY, dive, bash, action, grenade, crouch, fire, sniper,          \
     nextWeapon, prevWeapon, nextGrenade, prevGrenade, reload, pause, accept, crouchAnalog, fireAnalog}

// A reference to the reader's array, not a copy, so the two cannot drift apart. It keeps the array
// type, so sizeof still gives the size of all 28 codes.
const std::int32_t (&GenericJoystickBindings)[JOYSTICK_BINDING_COUNT] = ::DefaultJoystickBindings;

// DirectInput product GUIDs: vendor and product id in the first field, the
// fixed tail "PIDVID" in the last eight bytes.
#define LS_PRODUCT_GUID(data1) {data1, 0, 0, {0, 0, 0x50, 0x49, 0x44, 0x56, 0x49, 0x44}}

// In the first row aimX 0x83 is axis 3, dive 0x42 is button 2 and nextWeapon 0x21 is hat right. A
// 0 leaves a slot unbound: the last two rows have no crouch or fire button and use axes 2 and 3
// through the analogue slots instead.
const ProductJoystickTable ProductJoystickDefaults[PRODUCT_TABLE_COUNT] = {
    {LS_PRODUCT_GUID(0x11288631u),
     LS_JOYSTICK_TABLE(0x83, 0x82, 0x42, 0x41, 0x40, 0x43, 0x46, 0x47, 0x4B, 0x21, 0x20, 0x22, 0x23, 0x45, 0x49,
                       0x48, 0, 0)},
    {LS_PRODUCT_GUID(0xC216046Du),
     LS_JOYSTICK_TABLE(0x82, 0x83, 0x41, 0x42, 0x43, 0x40, 0x44, 0x45, 0x4B, 0x21, 0x20, 0x22, 0x23, 0x47, 0x48,
                       0x49, 0, 0)},
    {LS_PRODUCT_GUID(0xC20A046Du),
     LS_JOYSTICK_TABLE(0x83, 0x86, 0x40, 0x41, 0x42, 0x43, 0x46, 0x47, 0x44, 0x21, 0x20, 0x22, 0x23, 0x45, 0x48, 0,
                       0, 0)},
    {LS_PRODUCT_GUID(0x11903427u),
     LS_JOYSTICK_TABLE(0x82, 0x83, 0x42, 0x41, 0x40, 0x43, 0x46, 0x47, 0x4A, 0x4D, 0x4F, 0x4C, 0x4E, 0x45, 0x4B,
                       0x48, 0, 0)},
    {LS_PRODUCT_GUID(0x0289045Eu),
     LS_JOYSTICK_TABLE(0x84, 0x85, 0x40, 0x41, 0x43, 0x42, 0, 0, 0x49, 0x21, 0x20, 0x22, 0x23, 0x44, 0x46, 0x47,
                       0x82, 0x83)},
    {LS_PRODUCT_GUID(0x0202045Eu),
     LS_JOYSTICK_TABLE(0x84, 0x85, 0x40, 0x41, 0x43, 0x42, 0, 0, 0x49, 0x21, 0x20, 0x22, 0x23, 0x44, 0x46, 0x47,
                       0x82, 0x83)},
};

#undef LS_PRODUCT_GUID
#undef LS_JOYSTICK_TABLE

// The position is the language index and the text is what the file stores, so reordering or
// translating these names changes what a saved setting means. Entry 0 is also the fallback of
// SettingsWriteLanguage.
const char *const LanguageNames[LANGUAGE_COUNT] = {"English", "French", "German", "Italian", "Spanish"};

namespace {

// The longest number, 4294967295, takes 11 bytes with its terminator.
char numberText[16];
char hexByteText[3];

const char kHexDigits[] = "0123456789ABCDEF";

bool GuidsEqual(const SettingsGuid &a, const SettingsGuid &b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

bool WriteSelected(const char *key, const char *value) {
    // A failed write leaves the file as it was; the writers go on.
    ProfileWriteString(GetSettingsFilePath(), SelectedSettingsSection(), key, value);
    return true;
}

// keyFormat must hold exactly one %i, which receives the slot number: "k%i" with slot 3 gives
// "k3". The section stays selected afterwards.
void WriteCodes(const char *section, const char *keyFormat, const std::int32_t *codes, int count) {
    SelectSettingsSection(section);
    char key[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(key, sizeof key, keyFormat, i);
        // The cast wraps negative values: −1 would be stored as 4294967295.
        SettingsWriteUInt(key, static_cast<std::uint32_t>(codes[i]));
    }
}

} // namespace

// These are slots 4, 5, 10, 11, 26 and 27; an index outside the table answers false.
bool IsAnalogueJoystickSlot(int slot) {
    return slot == JOY_MOVE_HORIZONTALLY_ANALOG || slot == JOY_MOVE_VERTICALLY_ANALOG ||
           slot == JOY_AIM_HORIZONTALLY_ANALOG || slot == JOY_AIM_VERTICALLY_ANALOG || slot == JOY_CROUCH_ANALOG ||
           slot == JOY_FIRE_ANALOG;
}

SettingsGuid BindingTableGuid(const InputBindingTable &table) {
    SettingsGuid guid;
    // The GUID lies as raw bytes over entries 33 to 36, so these four must not be treated as
    // binding codes. Copying bytes avoids reading the integers through a pointer of another type.
    std::memcpy(&guid, &table.entries[InputBindingTable::GUID_FIRST], sizeof guid);
    return guid;
}

void SetBindingTableGuid(InputBindingTable *table, const SettingsGuid &guid) {
    std::memcpy(&table->entries[InputBindingTable::GUID_FIRST], &guid, sizeof guid);
}

// The answer points into a constant table that lives as long as the program, so it needs no
// release; a caller that wants to change codes works on a copy.
const std::int32_t *JoystickDefaultsForProduct(const SettingsGuid &product) {
    for (const ProductJoystickTable &entry : ProductJoystickDefaults) {
        if (GuidsEqual(entry.product, product)) {
            return entry.bindings;
        }
    }
    return GenericJoystickBindings;
}

void DefaultInputBindings(InputBindingTable *table) {
    // The source's size sets the length of each copy, so a default array must match its part of
    // the table exactly. The mouse part starts at 23, the GUID at 33 and the controller part at
    // 37; a longer array would overwrite its neighbour.
    std::memcpy(&table->entries[InputBindingTable::KEYBOARD_FIRST], DefaultKeyboardBindings,
                sizeof DefaultKeyboardBindings);
    std::memcpy(&table->entries[InputBindingTable::MOUSE_FIRST], DefaultMouseBindings, sizeof DefaultMouseBindings);
    SetBindingTableGuid(table, SettingsGuid{});
    std::memcpy(&table->entries[InputBindingTable::JOYSTICK_FIRST], GenericJoystickBindings,
                sizeof GenericJoystickBindings);
}

bool SettingsFileExists() { return ProfileFileExists(GetSettingsFilePath()); }

bool SettingsWriteUInt(const char *key, std::uint32_t value) {
    std::snprintf(numberText, sizeof numberText, "%u", static_cast<unsigned>(value));
    return WriteSelected(key, numberText);
}

const char *HexByteText(std::uint8_t value) {
    // The high half comes first, so 0x4B gives "4B".
    hexByteText[0] = kHexDigits[value >> 4];
    hexByteText[1] = kHexDigits[value & 0xF];
    hexByteText[2] = '\0';
    return hexByteText;
}

bool SettingsWriteGuid(const char *key, const SettingsGuid &guid) {
    // The first three fields are numbers and are split from the highest byte down, which makes the
    // text independent of the machine's byte order; data4 is already in text order. The product
    // with data1 0xC216046D becomes {C216046D-0000-0000-0000-504944564944}.
    const std::uint8_t bytes[16] = {
        static_cast<std::uint8_t>(guid.data1 >> 24), static_cast<std::uint8_t>(guid.data1 >> 16),
        static_cast<std::uint8_t>(guid.data1 >> 8),  static_cast<std::uint8_t>(guid.data1),
        static_cast<std::uint8_t>(guid.data2 >> 8),  static_cast<std::uint8_t>(guid.data2),
        static_cast<std::uint8_t>(guid.data3 >> 8),  static_cast<std::uint8_t>(guid.data3),
        guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
        guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7],
    };
    // Hyphens before bytes 4, 6, 8 and 10.
    char text[39];
    // 32 digits, 4 hyphens and 2 braces make 38 characters; the terminator takes the last place of
    // text.
    int length = 0;
    text[length++] = '{';
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text[length++] = '-';
        }
        const char *digits = HexByteText(bytes[i]);
        // Both digits are copied out before the next HexByteText call overwrites its buffer.
        text[length++] = digits[0];
        text[length++] = digits[1];
    }
    text[length++] = '}';
    text[length] = '\0';
    return WriteSelected(key, text);
}

bool SettingsReadAudio(std::int32_t *eax) {
    SelectSettingsSection("audio");
    *eax = ReadSettingsInt("eax", 0) != 0 ? 1 : 0;
    return true;
}

bool SettingsWriteDisplay(const DisplaySettings &display) {
    SelectSettingsSection("display");
    SettingsWriteUInt("width", static_cast<std::uint32_t>(display.width));
    SettingsWriteUInt("height", static_cast<std::uint32_t>(display.height));
    SettingsWriteUInt("windowed", static_cast<std::uint32_t>(display.windowed));
    return true;
}

bool SettingsWriteLanguage(std::int32_t language) {
    SelectSettingsSection("language");
    const bool known = language >= 0 && language < LANGUAGE_COUNT;
    return WriteSelected("language", LanguageNames[known ? language : 0]);
}

bool SettingsWriteAudio(std::int32_t eax) {
    SelectSettingsSection("audio");
    return SettingsWriteUInt("eax", eax != 0 ? 1u : 0u);
}

// Makes 62 separate key writes (23 + 10 + 1 + 28); one that fails does not stop the rest.
bool SettingsWriteControls(const InputBindingTable &table) {
    WriteCodes("keyboard", "k%i", &table.entries[InputBindingTable::KEYBOARD_FIRST], KEYBOARD_BINDING_COUNT);
    WriteCodes("mouse", "m%i", &table.entries[InputBindingTable::MOUSE_FIRST], MOUSE_BINDING_COUNT);
    // The mouse section is still selected here, so without this line the guid would be written
    // into [mouse].
    SelectSettingsSection("joystick");
    SettingsWriteGuid("guid", BindingTableGuid(table));
    WriteCodes("joystick", "j%i", &table.entries[InputBindingTable::JOYSTICK_FIRST], JOYSTICK_BINDING_COUNT);
    return true;
}

} // namespace launcher
