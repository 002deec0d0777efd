// Applying a change of one delta target's weight to its geometry.
#include <cmath>

#include "dmphpriv.h"

namespace {

// trunc(k x w) as an integer; only its low 8 bits matter, so weights far
// outside any sensible range are clamped rather than overflowing.
RzInt32 TruncScaled(RzUInt8 k, RzReal w) {
    // Rounds toward zero on both sides: 5 x 0.5 gives 2 and 5 x -0.5 gives -2.
    RzReal v = std::trunc(static_cast<RzReal>(k) * w);
    // At this limit the sum in ShiftChannel stays within about 2.0e9, which still fits a signed
    // 32-bit integer.
    if (v > 1.0e9f) v = 1.0e9f;
    if (v < -1.0e9f) v = -1.0e9f;
    return static_cast<RzInt32>(v);
}

// Takes out the old weight's truncated share and puts in the new one, so rounding does not build
// up. With k = 3, going 0 to 0.5 to 1 adds 1, then 2; truncating each step's difference would add
// only 1 and 1. Results wrap modulo 256 and therefore undo exactly: 250 plus 10 becomes 4, and
// taking 10 away again gives 250.
RzUInt8 ShiftChannel(RzUInt8 c, RzUInt8 k, RzReal w0, RzReal w) {
    return static_cast<RzUInt8>(static_cast<RzUInt32>(c - TruncScaled(k, w0) + TruncScaled(k, w)) & 0xFFu);
}

}  // namespace

// Works in place on arrays that already contain lastWeight's share, so the caller must pass the
// weight really applied last and record the new one afterwards. Going from 0.25 to 0.75 with a
// delta of 4 adds 2.
RzpDMorphTarget *RzpDMorphTargetApply(RzpDMorphTarget *target, RzReal lastWeight, RzReal weight) {
    RzPolyGeometry *geometry = target->geometry;
    if (geometry == nullptr) {
        return target;
    }
    const RzReal d = weight - lastWeight;
    // Every path from here reaches the matching close; the loop below leaves by break, not by
    // return.
    RzPolyGeometryOpenEdit(geometry, target->lockFlags);
    const RzUInt32 flags = target->dataFlags;
    RzMorphShape *base = geometry->morphTargetCount > 0 ? geometry->morphTargets : nullptr;
    // Each array is settled once here: a null pointer means the loop leaves that attribute alone,
    // whether the flag, the deltas or the geometry's array is missing.
    RzV3d *positions = (flags & RZP_DMORPH_POSITIONS) && base != nullptr && target->positions != nullptr
                           ? base->positions : nullptr;
    RzV3d *normals =
        (flags & RZP_DMORPH_NORMALS) && base != nullptr && target->normals != nullptr ? base->normals : nullptr;
    RzRGBA *prelit = (flags & RZP_DMORPH_PRELIT) && target->prelit != nullptr ? geometry->prelit : nullptr;
    RzTexCoords *uv = (flags & RZP_DMORPH_TEXCOORDS) && target->texCoords != nullptr ? geometry->texCoords[0] : nullptr;
    const RzUInt32 vertices = geometry->vertexCount > 0 ? static_cast<RzUInt32>(geometry->vertexCount) : 0;
    // v walks the geometry's vertices and p the delta points. A skipped run moves only v. The mask
    // 03 82 01 81 passes over vertices 0 to 2, gives points 0 and 1 to vertices 3 and 4, passes
    // over 5 and gives point 2 to vertex 6.
    RzUInt32 v = 0;
    RzUInt32 p = 0;
    for (RzUInt32 m = 0; m < target->maskLength; ++m) {
        const RzUInt8 byte = target->mask[m];
        const RzUInt32 n = byte & 0x7Fu;
        if ((byte & 0x80u) == 0) {
            v += n;
            continue;
        }
        for (RzUInt32 k = 0; k < n; ++k, ++v, ++p) {
            // A mask that covers more than there is stops at the arrays' end.
            if (v >= vertices || p >= target->pointCount) {
                // The break leaves only the inner loop; this ends the walk over the mask too.
                m = target->maskLength;
                break;
            }
            if (positions != nullptr) {
                positions[v].x += d * target->positions[p].x;
                positions[v].y += d * target->positions[p].y;
                positions[v].z += d * target->positions[p].z;
            }
            if (normals != nullptr) {
                normals[v].x += d * target->normals[p].x;
                normals[v].y += d * target->normals[p].y;
                normals[v].z += d * target->normals[p].z;
            }
            if (prelit != nullptr) {
                const RzRGBA &delta = target->prelit[p];
                // Colours need both weights rather than d, because each share is truncated
                // separately.
                prelit[v].red = ShiftChannel(prelit[v].red, delta.red, lastWeight, weight);
                prelit[v].green = ShiftChannel(prelit[v].green, delta.green, lastWeight, weight);
                prelit[v].blue = ShiftChannel(prelit[v].blue, delta.blue, lastWeight, weight);
                prelit[v].alpha = ShiftChannel(prelit[v].alpha, delta.alpha, lastWeight, weight);
            }
            if (uv != nullptr) {
                uv[v].u += d * target->texCoords[p].u;
                uv[v].v += d * target->texCoords[p].v;
            }
        }
    }
    RzPolyGeometryCloseEdit(geometry);
    return target;
}
