// The 2D toolkit (plug-in id 0x190): resolution-independent 2D graphics drawn
// in front of one engine camera through immediate-mode 3D. One global
// toolkit: opened once on a camera after the engine has started, closed
// before the engine stops. This header brings in the whole toolkit.
#ifndef RZT2D_H
#define RZT2D_H

#include "rztypes.h"
#include "gstate.h"
#include "path.h"
#include "tri.h"
#include "brush.h"
#include "font.h"
#include "object.h"

struct RzCamera;

// Opens the sub-modules (triangulation, paths, brushes, fonts, objects, then the
// state) and binds the camera; the result is the binding's (1, or 0 for a
// null camera or one without a colour raster). A sub-module that fails to open does not change
// the result (its operations then refuse with 0x80000001), except the state:
// without its transform stack nothing of the toolkit can work, so open then
// closes what it opened and returns 0. Started engine only.
RzBool Rzt2dToolkitOpen(RzCamera *camera);
// Frees the transform stack and the fill scratch, closes the sub-modules in
// reverse order and unbinds the camera. Safe after a failed or partial open.
// Returns 1.
RzBool Rzt2dToolkitClose(void);

// Binds the camera that 2D is drawn in front of. Null unbinds and returns 0.
// A camera without a colour raster returns 0 and keeps the previous binding.
// Otherwise takes the raster's size and twice the view window, marks the
// view and the tolerance stale and returns 1. The toolkit keeps a plain
// pointer: the camera must outlive the binding.
RzBool Rzt2dDeviceSetCamera(RzCamera *camera);

#endif
