// What the director's modules share: the readers of the director stream's
// sections and the hints.
#ifndef MAESTROPRIV_H
#define MAESTROPRIV_H

#include "rzt2danim.h"

const RzMemoryHint kRzt2dRecordHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2DANIM_HINT_RECORD);
const RzMemoryHint kRzt2dDirectorHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, RZT2DANIM_HINT_DIRECTOR);

// True when count items of `each` bytes can still be in the stream (always
// for a stream that cannot tell); false for a negative count.
bool Rzt2dAnimCountFits(RzByteStream *stream, RzInt32 count, RzUInt32 each);

// Section readers of the director stream: true, or false with the error
// pending (what was read stays in the director).
bool Rzt2dDirectorReadLabels(Rzt2dDirector *director, RzByteStream *stream);
bool Rzt2dDirectorReadButtons(Rzt2dDirector *director, RzByteStream *stream);
// Message lists, then the messages; list starts must name a message
// followed by a type-0 one, and targets existing labels.
bool Rzt2dDirectorReadMessages(Rzt2dDirector *director, RzByteStream *stream);

// A child of a scene, null for another object, a null one or an index
// outside its children.
Rzt2dObject *Rzt2dAnimSceneChild(Rzt2dObject *scene, RzInt32 i);

// What the active buttons are walked for.
enum Rzt2dButtonEvent { RZT2D_BUTTON_EVENT_MOVED, RZT2D_BUTTON_EVENT_PRESS };
// Walks the active buttons of every animation's current cel: picks each
// one's transition, shows its state objects, posts the transition's list
// and updates its state. For a press, pressed is the new value.
void Rzt2dDirectorWalkButtons(Rzt2dDirector *director, Rzt2dButtonEvent event, RzInt32 pressed);

// The default transition table.
void Rzt2dButtonDefaultTransitions(Rzt2dButtonTransition *table);

#endif
