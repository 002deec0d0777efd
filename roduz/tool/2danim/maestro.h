// 2D animation directors: a director owns a 2D scene, one animation per
// animated scene object, named string labels, buttons that react to a
// pointer through a state-transition table, the message lists buttons post,
// a queue of 64 messages and the handler that carries messages out.
// Directors are read from streams ("2DMAESTRO" resources) while the 2D
// toolkit is bound to a camera. Nothing takes messages off the queue yet:
// callers run the handler themselves.
#ifndef MAESTRO_H
#define MAESTRO_H

#include "rztypes.h"
#include "anim.h"
#include "object.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"

// Chunk holding a director's scene.
#define RZT2D_CHUNK_DIRECTOR_SCENE 0x1A5

// Button flags: bit 0 active, bits 1-3 state objects 1-3 present, bits 4 and
// up the transitions that have a message list.
#define RZT2D_BUTTON_ACTIVE 0x1
#define RZT2D_BUTTON_SLOTS 32
// Button state: bit 0 the pointer is over it, bit 1 pressed.
#define RZT2D_BUTTON_OVER 0x1
#define RZT2D_BUTTON_PRESSED 0x2

// Message types.
#define RZT2D_MESSAGE_END 0
#define RZT2D_MESSAGE_STOP 1
#define RZT2D_MESSAGE_PLAY 2
#define RZT2D_MESSAGE_NEXT_FRAME 3
#define RZT2D_MESSAGE_PREVIOUS_FRAME 4
#define RZT2D_MESSAGE_GOTO_FRAME 5
#define RZT2D_MESSAGE_GOTO_LABEL 6
#define RZT2D_MESSAGE_POST_LIST 8
#define RZT2D_MESSAGE_POINTER_MOVED 10
#define RZT2D_MESSAGE_POINTER_BUTTON 11
#define RZT2D_MESSAGE_SET_TARGET 12
#define RZT2D_MESSAGE_BUTTON_TRANSITION 13
#define RZT2D_MESSAGE_TYPE_COUNT 17

#define RZT2D_QUEUE_SIZE 64
#define RZT2D_TRANSITION_COUNT 16
// Where a new director's pointer is: far outside any region.
#define RZT2D_POINTER_FAR 4294967296.0f

struct Rzt2dStringLabel {
    RzInt32 kind;
    RzInt32 name;   // offset into the label names, -1 none
    RzInt32 value;  // an animation index or a keyframe number, per use
    RzInt32 reserved;
};

struct Rzt2dButton {
    RzInt32 id;
    RzInt32 objectIndex;  // the button's child in the animated object
    RzInt32 flags;
    RzInt32 state;
    RzInt32 slots[RZT2D_BUTTON_SLOTS];  // message lists, -1 none
};

struct Rzt2dMessage {
    RzInt32 type;
    RzInt32 target;  // -1 the current animation, else a label whose value is the animation
    RzInt32 parameter1;
    RzInt32 parameter2;
};

struct Rzt2dMessageQueue {
    Rzt2dMessage messages[RZT2D_QUEUE_SIZE];
    RzInt32 position;
    RzInt32 count;
};

struct Rzt2dButtonTransition {
    RzInt32 mask;
    RzInt32 visible[3];  // state objects 1, 2, 3
};

struct Rzt2dDirector;
typedef Rzt2dMessage *(*Rzt2dMessageHandler)(Rzt2dDirector *director, Rzt2dMessage *message);

struct Rzt2dDirector {
    RzInt32 reserved[2];
    RzGrowArray *animations;  // of Rzt2dAnimSlot
    RzGrowArray *labels;      // of Rzt2dStringLabel
    RzGrowArray *buttons;     // of Rzt2dButton
    RzGrowArray *messages;    // of Rzt2dMessage: every list, each ending with a type-0 message
    RzGrowArray *lists;       // of int32: the first message of each list
    RzGrowArray *labelNames;  // of bytes: every label name, each terminated
    Rzt2dMessageQueue *queue;
    Rzt2dObject *scene;  // or null
    Rzt2dMessageHandler handler;
    RzReal pointerX;  // last pointer position in 2D units
    RzReal pointerY;
    RzInt32 pressed;  // 1 while the pointer's button is down
    RzReal pointerScaleY;  // pixels to 2D units
    RzReal pointerScaleX;
    RzReal pointerScaleX2;
    RzInt32 currentAnimation;  // the animation being served, -1 outside
    RzInt32 values[4];         // from the stream; nothing reads them
    Rzt2dButtonTransition transitions[RZT2D_TRANSITION_COUNT];
};

// Hooks of a message type; read is called for each message read from a
// stream and returns it on success.
struct Rzt2dMessageTypeHooks {
    Rzt2dMessage *(*read)(Rzt2dDirector *director, Rzt2dMessage *message, RzByteStream *stream);
    void *unused[2];
};

// A new director from its pool (Rzt2dDirectorInit), or null with nothing
// left.
Rzt2dDirector *Rzt2dDirectorCreate(void);
// Empty arrays, a new queue, no scene, the default handler, the pointer far
// away and not pressed, pointer scales from the camera the 2D toolkit is
// bound to (1 / raster height; 0 unbound), no current animation, the
// default transitions. Null when memory ran out (what it made is freed).
Rzt2dDirector *Rzt2dDirectorInit(Rzt2dDirector *director);
// Reads a director (into the one given, else a new one). Null on a short
// read, a missing chunk, no memory, a message type outside 0..16, or counts
// and indices naming nothing: a director made here is deleted then; one
// given stays the caller's to delete. The 2D toolkit must be bound to a
// camera (shapes take its world matrix).
Rzt2dDirector *Rzt2dDirectorReadStream(Rzt2dDirector *director, RzByteStream *stream);
// Frees everything the director holds, its scene included, and the record.
// 1 (0 for null).
RzBool Rzt2dDirectorDelete(Rzt2dDirector *director);

// Label i, button i, animation slot i: null outside them.
Rzt2dStringLabel *Rzt2dDirectorLabel(Rzt2dDirector *director, RzInt32 i);
Rzt2dButton *Rzt2dDirectorButton(Rzt2dDirector *director, RzInt32 i);
Rzt2dAnimSlot *Rzt2dDirectorAnimationSlot(Rzt2dDirector *director, RzInt32 i);
RzInt32 Rzt2dDirectorAnimationCount(const Rzt2dDirector *director);
// The object animation i animates: the scene for i <= 0, else child (slot's
// object index) of its parent's object. Null when it does not resolve.
Rzt2dObject *Rzt2dDirectorAnimationObject(Rzt2dDirector *director, RzInt32 i);
// Queues message list n with the current animation as default target. Null
// when the queue has no room for it, or n names no list ending in a type-0
// message.
Rzt2dDirector *Rzt2dDirectorPostMessageList(Rzt2dDirector *director, RzInt32 n);
// Walks the active buttons for the pointer at (x, y) in 2D units.
void Rzt2dDirectorPointerMoved(Rzt2dDirector *director, RzReal x, RzReal y);
// Carries out a message (types 1-11 and 13); returns it, or null for type
// 12, a type without a case, or a target naming no animation.
Rzt2dMessage *Rzt2dDirectorDefaultHandler(Rzt2dDirector *director, Rzt2dMessage *message);
// Message 13: posts the list of the transition (parameter 2) of the button
// with id parameter 1 in the target animation's current cel. Null for a
// negative id.
Rzt2dMessage *Rzt2dDirectorButtonTransitionMessage(Rzt2dDirector *director, Rzt2dMessage *message);

// An active button shows state object 1 and hides 2 and 3 (those present)
// among the children of its object in `animated`. Returns button.
Rzt2dButton *Rzt2dButtonShowInitialState(Rzt2dButton *button, Rzt2dObject *animated);
// The message-list slot of a transition mask for a button, -1 when the mask
// names no transition of it.
RzInt32 Rzt2dButtonTransitionSlot(const Rzt2dButton *button, RzInt32 mask);

// Queue operations: the queue, or null when count + n exceeds 64 (nothing is
// added). Type-12 messages change the target of those after them and are
// not queued; a target of -1 becomes it, a target k >= 0 the value of label k.
Rzt2dMessageQueue *Rzt2dMessageQueueAddList(Rzt2dDirector *director, Rzt2dMessageQueue *queue,
                                            const Rzt2dMessage *messages, RzInt32 n, RzInt32 current);
// The target a type-12 message makes of t.
RzInt32 Rzt2dMessageResolveTarget(Rzt2dDirector *director, const Rzt2dMessage *message, RzInt32 t);
// Hooks of a type, null outside 0..16.
const Rzt2dMessageTypeHooks *Rzt2dMessageTypeHooksOf(RzInt32 type);
// The read hook of every type: reads nothing more. Returns message.
Rzt2dMessage *Rzt2dMessageStreamHook(Rzt2dDirector *director, Rzt2dMessage *message, RzByteStream *stream);

#endif
