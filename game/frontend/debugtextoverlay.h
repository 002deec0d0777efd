// The debug text overlay of a level: made at its start, removed when it
// unloads.
#ifndef DEBUGTEXTOVERLAY_H
#define DEBUGTEXTOVERLAY_H

void DebugTextOverlayCreate();
void DebugTextOverlayDestroy();

#endif
