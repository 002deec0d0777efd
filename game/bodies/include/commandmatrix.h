// The 64-byte matrix of a "CSystemCommands" command 1, read word by word.
#ifndef COMMANDMATRIX_H
#define COMMANDMATRIX_H

#include "plcore/bamatrix.h"

class CCommandEntry;

// Fills out from the entry's sixteen words (right, flags, up, spare, at,
// spare, position, spare). False (out left alone) for a short entry.
bool ReadCommandMatrix(const CCommandEntry &entry, RzAffineMatrix *out);
// The identity matrix with the position p.
RzAffineMatrix MatrixIdentityAt(float x, float y, float z);

#endif
