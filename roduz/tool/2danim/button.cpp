// Buttons: read from the director stream, shown in their initial state, and
// driven by the pointer through the transition table.
#include "maestropriv.h"
#include "plcore/baerr.h"

namespace {

// Maps pointer moves and presses to what buttons show and which message lists they post.
// Rzt2dDirectorWalkButtons takes the buttons in the cel of each animation's current keyframe,
// forms a table index from the old and new over and pressed states, shows the entry's state
// objects and posts the list its mask selects. The table has four rows of old state by four new
// states, with over worth 2 and pressed 1, so entry 2 is the pointer arriving with its button up.
// The director's pressed flag must still hold the old value during the walk.
const Rzt2dButtonTransition kDefaultTransitions[RZT2D_TRANSITION_COUNT] = {
    {0, {1, 0, 0}},      {0, {1, 0, 0}},      {0x10, {0, 0, 1}},   {0, {0, 1, 0}},
    {0x400, {1, 0, 0}},  {0, {1, 0, 0}},      {0, {0, 0, 1}},      {0xA00, {0, 1, 0}},
    {0x20, {1, 0, 0}},   {0, {0, 0, 1}},      {0, {0, 0, 1}},      {0x40, {0, 1, 0}},
    {0, {1, 0, 0}},      {0x1100, {1, 0, 0}}, {0x80, {0, 0, 1}},   {0, {0, 1, 0}},
};

// Shows or hides the state objects the button has (flag bits 1 to 3; they
// are children 1, 2, ... of its object in that order).
void ShowStateObjects(const Rzt2dButton *button, Rzt2dObject *object, const RzInt32 visible[3]) {
    // The child number moves on only for states the button has: with flag bits 1 and 3 set,
    // visible[0] goes to child 1 and visible[2] to child 2.
    RzInt32 child = 1;
    for (RzInt32 bit = 1; bit <= 3; ++bit) {
        if (!(button->flags & (1 << bit))) continue;
        if (Rzt2dObject *state = Rzt2dAnimSceneChild(object, child)) {
            Rzt2dObjectSetVisible(state, visible[bit - 1] ? RZ_TRUE : RZ_FALSE);
        }
        ++child;
    }
}

// True when a pick region among the children of the object's child 0 holds
// the point (the search stops at the first).
bool PointerOver(Rzt2dObject *object, RzReal x, RzReal y) {
    Rzt2dObject *area = Rzt2dAnimSceneChild(object, 0);
    const RzInt32 n = area ? Rzt2dSceneChildCount(area) : 0;
    for (RzInt32 i = 0; i < n; ++i) {
        Rzt2dObject *region = Rzt2dSceneChild(area, i);
        if (region && region->type == RZT2D_OBJECT_PICK_REGION && Rzt2dPickRegionIsPointIn(region, x, y)) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Rzt2dButtonDefaultTransitions(Rzt2dButtonTransition *table) {
    for (RzInt32 i = 0; i < RZT2D_TRANSITION_COUNT; ++i) table[i] = kDefaultTransitions[i];
}

Rzt2dObject *Rzt2dAnimSceneChild(Rzt2dObject *scene, RzInt32 i) {
    if (!scene || scene->type != RZT2D_OBJECT_SCENE) return nullptr;
    return Rzt2dSceneChild(scene, i);
}

bool Rzt2dDirectorReadButtons(Rzt2dDirector *director, RzByteStream *stream) {
    RzInt32 n, ignored, k;
    if (!RzByteStreamReadInt32(stream, &n) || !RzByteStreamReadInt32(stream, &ignored) ||
        !RzByteStreamReadInt32(stream, &k)) {
        return false;
    }
    // k is the number of slot words stored per button; more than the record holds would write past
    // its slots.
    if (k < 0 || k > RZT2D_BUTTON_SLOTS) return RzErrorFalse(RZ_ERR_STREAM_READ);
    // Each button takes 12 bytes for id, object index and flags plus 4 for each slot: 20 bytes
    // when k is 2.
    if (!Rzt2dAnimCountFits(stream, n, 12 + 4 * static_cast<RzUInt32>(k))) return RzErrorFalse(RZ_ERR_STREAM_READ);
    for (RzInt32 i = 0; i < n; ++i) {
        Rzt2dButton *button = static_cast<Rzt2dButton *>(RzGrowArrayPush(director->buttons, kRzt2dDirectorHint));
        if (!button) return false;
        button->state = 0;
        // Slots past the k stored ones stay -1, which posts nothing.
        for (RzInt32 &slot : button->slots) slot = -1;
        if (!RzByteStreamReadInt32(stream, &button->id) || !RzByteStreamReadInt32(stream, &button->objectIndex) ||
            !RzByteStreamReadInt32(stream, &button->flags) ||
            !RzByteStreamReadInt32s(stream, button->slots, static_cast<RzUInt32>(k))) {
            return false;
        }
    }
    return true;
}

Rzt2dButton *Rzt2dDirectorButton(Rzt2dDirector *director, RzInt32 i) {
    RzGrowArray *buttons = director->buttons;
    if (!buttons || i < 0 || i >= RzGrowArrayCount(buttons)) return nullptr;
    return static_cast<Rzt2dButton *>(RzGrowArrayAt(buttons, i));
}

Rzt2dButton *Rzt2dButtonShowInitialState(Rzt2dButton *button, Rzt2dObject *animated) {
    if (!(button->flags & RZT2D_BUTTON_ACTIVE)) return button;
    static const RzInt32 initial[3] = {1, 0, 0};
    if (Rzt2dObject *object = Rzt2dAnimSceneChild(animated, button->objectIndex)) {
        ShowStateObjects(button, object, initial);
    }
    return button;
}

// A slot number is the rank of the mask's highest bit among the button's flag bits from bit 4 up.
// With flags 0x430 and mask 0x400 the top bit is 10, three flag bits (4, 5 and 10) are counted and
// the slot is 2. Gives -1 when the mask has no bit from 4 up or shares none with the flags.
RzInt32 Rzt2dButtonTransitionSlot(const Rzt2dButton *button, RzInt32 mask) {
    const RzUInt32 m = static_cast<RzUInt32>(mask), flags = static_cast<RzUInt32>(button->flags);
    if (m < 0x10 || !(m & flags)) return -1;
    RzInt32 top = 31;
    while (!(m & (1u << top))) --top;
    RzInt32 count = 0;
    for (RzInt32 bit = 4; bit <= top; ++bit) count += (flags >> bit) & 1u;
    return count - 1;
}

void Rzt2dDirectorWalkButtons(Rzt2dDirector *director, Rzt2dButtonEvent event, RzInt32 pressed) {
    const RzInt32 saved = director->currentAnimation;
    const RzInt32 n = Rzt2dDirectorAnimationCount(director);
    for (RzInt32 i = 0; i < n; ++i) {
        // Posted messages that name no target go to the current animation, so it follows the loop
        // and is put back at the end.
        director->currentAnimation = i;
        Rzt2dAnimSlot *slot = Rzt2dDirectorAnimationSlot(director, i);
        Rzt2dObject *animated = Rzt2dDirectorAnimationObject(director, i);
        const RzInt32 k = Rzt2dAnimCurrentFrame(&slot->animation);
        if (!animated || k < 0) continue;
        Rzt2dCel *cel = Rzt2dCelListCel(slot->cels, k);
        const RzInt32 count = Rzt2dCelButtonCount(cel);
        for (RzInt32 j = 0; j < count; ++j) {
            Rzt2dButton *button = Rzt2dDirectorButton(director, Rzt2dCelButtons(cel)[j]);
            if (!button || !(button->flags & RZT2D_BUTTON_ACTIVE)) continue;
            Rzt2dObject *object = Rzt2dAnimSceneChild(animated, button->objectIndex);
            if (!object) continue;
            const RzInt32 over = button->state & RZT2D_BUTTON_OVER;
            RzInt32 entry, state;
            if (event == RZT2D_BUTTON_EVENT_MOVED) {
                const RzInt32 now = PointerOver(object, director->pointerX, director->pointerY) ? 1 : 0;
                // Moving onto a button with the pointer up gives 4 * 0 + 2 + 0 = 2; the pressed
                // flag is the same before and after a move.
                entry = 4 * (2 * over + director->pressed) + 2 * now + director->pressed;
                state = (button->state & ~RZT2D_BUTTON_OVER) | now;
            } else {
                // A press does not test the position again but uses the over state left by the
                // last move: pressing over a button gives 4 * 2 + 2 + 1 = 11.
                entry = 4 * (2 * over + director->pressed) + 2 * over + pressed;
                state = (button->state & ~RZT2D_BUTTON_PRESSED) | (pressed ? RZT2D_BUTTON_PRESSED : 0);
            }
            const Rzt2dButtonTransition &transition = director->transitions[entry];
            ShowStateObjects(button, object, transition.visible);
            const RzInt32 list = Rzt2dButtonTransitionSlot(button, transition.mask);
            if (list >= 0 && button->slots[list] >= 0) Rzt2dDirectorPostMessageList(director, button->slots[list]);
            button->state = state;
        }
    }
    director->currentAnimation = saved;
}
