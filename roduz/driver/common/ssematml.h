// SSE point and direction transforms that the driver installs as the vector
// module's routines on processors with SSE. Two sets that compute the same
// values and differ only in how they store the three result floats: one
// 8-byte and one 4-byte store, or three 4-byte stores. Matrix rows are
// loaded aligned when the matrix address is a multiple of 16, unaligned
// otherwise. In a build without SSE code generation the routines compute
// through the portable path, so they may be installed anywhere.
#ifndef SSEMATML_H
#define SSEMATML_H

#include "plcore/bavector.h"

// Set 1: 8-byte plus 4-byte stores.
RzV3d *RzSseTransformPoint(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);
RzV3d *RzSseTransformPoints(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix);
RzV3d *RzSseTransformVector(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);
RzV3d *RzSseTransformVectors(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix);

// Set 2: three 4-byte stores.
RzV3d *RzSseTransformPointSingleStores(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);
RzV3d *RzSseTransformPointsSingleStores(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix);
RzV3d *RzSseTransformVectorSingleStores(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);
RzV3d *RzSseTransformVectorsSingleStores(RzV3d *out, const RzV3d *in, RzInt32 n, const RzAffineMatrix *matrix);

// 1 when this build compiled the routines with SSE instructions.
RzBool RzSseTransformsCompiled(void);

#endif
