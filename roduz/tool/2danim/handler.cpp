// The default message handler: stopping, playing and moving animations,
// posting lists, and the pointer's moves and button.
#include "maestropriv.h"
#include "plcore/baerr.h"

// Goes to keyframe k of the slot's animation and marks the slot moved.
static void GotoFrame(Rzt2dAnimSlot *slot, RzInt32 k) {
    Rzt2dAnimGotoFrame(&slot->animation, &slot->properties, k);
    slot->state |= RZT2D_ANIM_SLOT_MOVED;
}

void Rzt2dDirectorPointerMoved(Rzt2dDirector *director, RzReal x, RzReal y) {
    // The position is stored first because the walk tests it against the pick regions.
    director->pointerX = x;
    director->pointerY = y;
    Rzt2dDirectorWalkButtons(director, RZT2D_BUTTON_EVENT_MOVED, director->pressed);
}

// Posts a button's list on request of a message: target is the animation slot, parameter1 the
// button id and parameter2 the transition mask. The state objects and the button's own state stay
// as they are. Only a negative id gives null; a slot, button or list that is not there still
// counts as handled.
Rzt2dMessage *Rzt2dDirectorButtonTransitionMessage(Rzt2dDirector *director, Rzt2dMessage *message) {
    if (message->parameter1 < 0) return nullptr;
    Rzt2dAnimSlot *slot = Rzt2dDirectorAnimationSlot(director, message->target);
    if (!slot) return message;
    // Without a current keyframe the index is -1, which gives no cel and so a count of 0.
    Rzt2dCel *cel = Rzt2dCelListCel(slot->cels, Rzt2dAnimCurrentFrame(&slot->animation));
    const RzInt32 count = Rzt2dCelButtonCount(cel);
    for (RzInt32 j = 0; j < count; ++j) {
        Rzt2dButton *button = Rzt2dDirectorButton(director, Rzt2dCelButtons(cel)[j]);
        if (!button || button->id != message->parameter1) continue;
        const RzInt32 list = Rzt2dButtonTransitionSlot(button, message->parameter2);
        if (list >= 0 && button->slots[list] >= 0) {
            // The list's messages without a target of their own must go to this slot.
            const RzInt32 saved = director->currentAnimation;
            director->currentAnimation = message->target;
            Rzt2dDirectorPostMessageList(director, button->slots[list]);
            director->currentAnimation = saved;
        }
        break;
    }
    return message;
}

// The first switch takes the types that can do without a valid target slot, the second those that
// act on that slot. Null means the message was not handled: an unknown type, no such slot or a
// negative button id.
Rzt2dMessage *Rzt2dDirectorDefaultHandler(Rzt2dDirector *director, Rzt2dMessage *message) {
    switch (message->type) {
        case RZT2D_MESSAGE_POINTER_MOVED:
            // y is turned over: parameter2 0 gives 1, and 25 at a scale of 0.01 gives 0.75.
            Rzt2dDirectorPointerMoved(
                director, static_cast<RzReal>(message->parameter1) * director->pointerScaleX * director->pointerScaleX2,
                1.0f - static_cast<RzReal>(message->parameter2) * director->pointerScaleY);
            return message;
        case RZT2D_MESSAGE_POINTER_BUTTON: {
            const RzInt32 pressed = message->parameter1 != 0 ? 1 : 0;
            Rzt2dDirectorWalkButtons(director, RZT2D_BUTTON_EVENT_PRESS, pressed);
            // Stored after the walk, which reads the old value to find its table row.
            director->pressed = pressed;
            return message;
        }
        case RZT2D_MESSAGE_BUTTON_TRANSITION:
            return Rzt2dDirectorButtonTransitionMessage(director, message);
        case RZT2D_MESSAGE_POST_LIST:
            Rzt2dDirectorPostMessageList(director, message->parameter1);
            return message;
        // Types 7 and 9 count as handled but change nothing, whatever their target.
        case 7:
        case 9:
            return message;
        default:
            break;
    }
    // The rest act on the target's animation.
    Rzt2dAnimSlot *slot = Rzt2dDirectorAnimationSlot(director, message->target);
    if (!slot) return nullptr;
    Rzt2dAnim *animation = &slot->animation;
    switch (message->type) {
        case RZT2D_MESSAGE_STOP:
            slot->state &= ~RZT2D_ANIM_SLOT_PLAYING;
            return message;
        case RZT2D_MESSAGE_PLAY:
            slot->state |= RZT2D_ANIM_SLOT_PLAYING;
            return message;
        case RZT2D_MESSAGE_NEXT_FRAME: {
            // Without a next keyframe this is the keyframe count, so the test fails and the
            // animation stays.
            const RzInt32 next = Rzt2dAnimNextFrame(animation);
            if (next < Rzt2dAnimFrameCount(animation)) GotoFrame(slot, next);
            return message;
        }
        case RZT2D_MESSAGE_PREVIOUS_FRAME: {
            // On the first keyframe this is -1 and with none current -2, so nothing moves.
            const RzInt32 previous = Rzt2dAnimCurrentFrame(animation) - 1;
            if (previous >= 0) GotoFrame(slot, previous);
            return message;
        }
        case RZT2D_MESSAGE_GOTO_FRAME:
            GotoFrame(slot, message->parameter1);
            return message;
        case RZT2D_MESSAGE_GOTO_LABEL: {
            // A label that is not there moves nothing.
            const Rzt2dStringLabel *label = Rzt2dDirectorLabel(director, message->parameter1);
            if (label) GotoFrame(slot, label->value);
            return message;
        }
        default:
            return nullptr;
    }
}
