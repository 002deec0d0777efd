// Without a Direct3D 9 driver the engine's own render states are all there
// is: nothing more to set at a frame's start.
#include "../../fwos.h"

void OsResetFrameStates() {}
