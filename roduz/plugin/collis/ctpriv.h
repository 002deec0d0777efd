// What the collision plug-in's files share: the tree readers on a bounded
// container, so that the stream handlers know how much they consumed.
#ifndef CTPRIV_H
#define CTPRIV_H

#include "rzpcollis.h"
#include "bachkbnd.h"

// Finds the next tree chunk in the container and reads it; the bytes read are
// counted out of the container. As RzpCollisTreeRead.
RzpCollisTree *RzpCollisTreeReadIn(RzChunkBound *container);
// The older form after its first word, read from the body. As
// RzpCollisTreeReadOld.
RzpCollisTree *RzpCollisTreeReadOldIn(RzChunkBound *body, RzUInt32 firstWord, const RzBoundBox *box,
                                      RzBool *dropped);

#endif
