// Processor features and the x87 routines of the Direct3D 9 driver.
//
// The feature tests ask the processor identification instruction. The x87
// routines do their sums on the FPU stack with the driver's control word in
// force (single precision, all exceptions masked); the driver plugs them in
// as the engine's matrix product, and as its vector transforms where SSE is
// missing. x86 only (both Windows targets are x86).
#ifndef CPUEXT_H
#define CPUEXT_H

#include "rztypes.h"
#include "plcore/bamatrix.h"
#include "plcore/bavector.h"

// Each returns 1 when the processor has the feature, else 0 (also when it
// has no identification instruction at all).
RzBool RzCpuHasMmx(void);
RzBool RzCpuHasSse(void);   // SSE or SSE2
RzBool RzCpuHasSse2(void);
RzBool RzCpuHas3dNow(void);

// Each input's x, y and z scale the matrix's right, up and at rows, summed;
// the point forms also add the position row.
// A count of 0 writes nothing. out may equal in. Return out.
RzV3d *RzX87TransformPoints(RzV3d *out, const RzV3d *in, RzInt32 count, const RzAffineMatrix *matrix);
RzV3d *RzX87TransformVectors(RzV3d *out, const RzV3d *in, RzInt32 count, const RzAffineMatrix *matrix);
RzV3d *RzX87TransformPoint(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);
RzV3d *RzX87TransformVector(RzV3d *out, const RzV3d *in, const RzAffineMatrix *matrix);

// d := a × b for the twelve reals of the four rows; the flags word and the
// fill words of d stay untouched. d may alias a or b.
void RzX87MatrixMultiply(RzAffineMatrix *d, const RzAffineMatrix *a, const RzAffineMatrix *b);

// The x87 control word of the calling thread.
RzUInt32 RzFpuControlWord(void);
void RzFpuSetControlWord(RzUInt32 word);
// Saves the control word, then sets single (24-bit) precision by clearing
// bits 8-9 and masks all exceptions by setting bits 0-5; the rounding mode
// stays.
void RzFpuSetSinglePrecisionSaved(void);
// The same change without saving (every camera begin).
void RzFpuSetSinglePrecision(void);
// Saves the control word without changing it (taken before the device is
// created, because creating a device already switches to single precision).
void RzFpuSaveControlWord(void);
// Loads the saved control word.
void RzFpuRestore(void);
// The saved control word.
RzUInt32 RzFpuSavedControlWord(void);

// The flush-to-zero bit (0x8000) of MXCSR; only call on processors with SSE.
void RzSseSetFlushToZero(RzBool on);
RzUInt32 RzSseControlStatus(void);

#endif
