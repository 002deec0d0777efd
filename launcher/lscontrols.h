// The control settings pages without their windows: the action rows of the
// keyboard, mouse and joystick pages, the texts their buttons show, the
// choice of the active controller, and the captures: each waits until the
// player presses a key, a mouse or controller button, a hat direction or
// moves an axis, and writes what it saw into the launcher's binding table. The captures poll the input
// layer in a tight loop on the calling (dialog) thread.
#ifndef LSCONTROLS_H
#define LSCONTROLS_H

#include <cstddef>
#include <cstdint>

#include "lssettings.h"
#include "plinputmanager.h"

namespace launcher {

// One action row: its label text, the fixed (keyboard, mouse) or analogue
// (joystick) flag, and the ids of its button and label. Row i is binding
// slot i of the page's section.
struct BindingActionRow {
    std::int32_t textIndex;
    std::int32_t flag;
    std::int32_t buttonId;
    std::int32_t labelId;
};

extern const BindingActionRow KeyboardActionTable[KEYBOARD_BINDING_COUNT];
extern const BindingActionRow MouseActionTable[MOUSE_BINDING_COUNT];
extern const BindingActionRow JoystickActionTable[JOYSTICK_BINDING_COUNT];

// The row whose button has the id, or −1.
int ActionRowOfButton(const BindingActionRow *table, int rows, std::int32_t buttonId);

// Room of a keyboard row's key-name buffer.
enum : std::size_t { KEY_NAME_ROOM = 256 };

// The text of a keyboard binding: "---" for 0 or a key without a name, else
// the keyboard's name of the key copied (cut to the room) into buffer and
// lower-cased. keyboard may be null (no keyboard device).
const char *KeyboardBindingText(std::int32_t code, plKeyboardBase *keyboard, char (&buffer)[KEY_NAME_ROOM]);

// The joystick page's drop-down: entry 0 is "Disabled", entry n + 1 the
// n-th controller of the manager (list order). The entry of the stored
// controller: the last controller whose product GUID equals the stored one
// (the captures use the first, StoredJoystick). Without one the stored GUID
// becomes all zero and j0..j27 the generic table; the answer is then 0.
int SelectStoredJoystick(const plInputManager &manager, InputBindingTable *table);

// The user chose entry n of the drop-down: a different controller (or
// "Disabled") is stored with its product's default table; the same one
// keeps its bindings. Entries that name nothing (CB_ERR among them) are
// ignored. Answers whether the table changed.
bool ChooseJoystick(const plInputManager &manager, InputBindingTable *table, int entry);

// The controller of the stored product GUID, or null (also for the zero
// GUID).
plJoystickBase *StoredJoystick(const plInputManager &manager, const InputBindingTable &table);

// What a capture polls with. poll reads every device once (the system's
// updates the manager's devices); answering false stops the capture as
// cancelled, which only tests use to end a script.
class CapturePoller {
  public:
    virtual bool poll() = 0;

  protected:
    ~CapturePoller() = default;
};

enum CaptureResult : int {
    CAPTURE_BOUND,       // the row has the new code
    CAPTURE_REFUSED,     // a fixed row holds the code: nothing bound
    CAPTURE_CANCELLED,   // Escape released (mouse, joystick) or the poller stopped
    CAPTURE_UNAVAILABLE, // no keyboard (every capture needs it), no mouse, no stored controller
};

// The capture frame's start and end for the window: unacquire every device,
// make the layer active on the window (full-screen mode: exclusive mouse),
// set the levels, acquire and read once to flush what was buffered; at the
// end the layer goes inactive and every device is unacquired.
void BeginCapture(plInputManager &manager, void *window);
void EndCapture(plInputManager &manager);

// The captures of row r (the frame is the caller's). The conflict rule: every
// other row holding the captured code is cleared unless fixed; a fixed one
// refuses the new binding (the walk still clears the others).
CaptureResult CaptureKey(plInputManager &manager, CapturePoller &poller, InputBindingTable *table, int row);
CaptureResult CaptureMouseButton(plInputManager &manager, CapturePoller &poller, InputBindingTable *table, int row);
CaptureResult CaptureJoystickInput(plInputManager &manager, CapturePoller &poller, InputBindingTable *table, int row);

} // namespace launcher

#endif
