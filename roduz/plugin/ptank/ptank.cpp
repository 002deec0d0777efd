// The per-frame work of particle tanks: the instance walk and the family of
// small callbacks that turn property arrays into vertex components. Each
// member runs one loop over the particles without per-particle tests; the
// choice between them is made once, from the data flags.
#include <cmath>
#include <cstring>

#include "rzpptank.h"

namespace {

// The index is widened to ptrdiff_t before the multiply, so on 64-bit builds a large particle
// index times the stride does not overflow a 32-bit int.
const RzUInt8 *Element(const RzpPTankLock &array, RzInt32 i) {
    return static_cast<const RzUInt8 *>(array.data) + static_cast<std::ptrdiff_t>(i) * array.stride;
}

// Same addressing on the output side, but v counts vertices, not particles: particle i of a quad
// tank owns vertices 4 * i to 4 * i + 3, and the stride is whatever the setup callback put in the
// lock.
RzUInt8 *Vertex(const RzpPTankLock *out, RzInt32 v) {
    return static_cast<RzUInt8 *>(out->data) + static_cast<std::ptrdiff_t>(v) * out->stride;
}

// Goes through memcpy because an element's address depends only on base and stride, so it need not
// be aligned for T, and a cast pointer would also break the aliasing rules.
template <typename T>
T Read(const RzUInt8 *at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

template <typename T>
void Write(RzUInt8 *at, const T &value) {
    std::memcpy(at, &value, sizeof value);
}

// Returns p + sa * a + sb * b. Every corner, rotated axis and centre offset in quad form comes
// from this one expression; passing a zero p gives a plain blend of two axes.
RzV3d Combine(const RzV3d &p, RzReal sa, const RzV3d &a, RzReal sb, const RzV3d &b) {
    return RzV3d{p.x + sa * a.x + sb * b.x, p.y + sa * a.y + sb * b.y, p.z + sa * a.z + sb * b.z};
}

// Writes corners P - a - b, P + a - b, P + a + b, P - a + b.
void WriteQuad(const RzpPTankLock *out, RzInt32 i, const RzV3d &p, const RzV3d &a, const RzV3d &b) {
    // The order runs round the quad, and WriteRectangle and the per-corner colour writers rely on
    // the same index k: corner 0 is the -a, -b one and takes (u0, v1), corner 2 is the opposite
    // one and takes (u1, v0).
    Write(Vertex(out, 4 * i + 0), Combine(p, -1, a, -1, b));
    Write(Vertex(out, 4 * i + 1), Combine(p, 1, a, -1, b));
    Write(Vertex(out, 4 * i + 2), Combine(p, 1, a, 1, b));
    Write(Vertex(out, 4 * i + 3), Combine(p, -1, a, 1, b));
}

// The billboard members: per-particle size and rotation and the centre
// offset chosen at compile time.
template <bool kSized, bool kRotated, bool kCentred>
void QuadPositions(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count, RzpPTankData *tank) {
    // All three arrays are looked up in every variant, but only the ones the template arguments
    // ask for are tested and read; the others may have null data. A missing needed array leaves
    // the output vertices unwritten.
    const RzpPTankLock &positions = tank->properties[RZP_PTANK_INDEX_POSITION];
    const RzpPTankLock &sizes = tank->properties[RZP_PTANK_INDEX_SIZE];
    const RzpPTankLock &rotations = tank->properties[RZP_PTANK_INDEX_ROTATION];
    if (positions.data == nullptr || (kSized && sizes.data == nullptr) || (kRotated && rotations.data == nullptr)) {
        return;
    }
    const RzReal cx = tank->constCentre[0], cy = tank->constCentre[1];
    // Half extents, since WriteQuad steps from the centre to both sides: a constant size of 1 by 1
    // gives corners at -0.5 and +0.5 along each axis. In the sized variants these starting values
    // are replaced for each particle.
    RzReal halfW = tank->constSize[0] * 0.5f, halfH = tank->constSize[1] * 0.5f;
    RzV3d r = *right, u = *up;
    for (RzInt32 i = 0; i < count; ++i) {
        RzV3d p = Read<RzV3d>(Element(positions, i));
        if (kSized) {
            // A size element is two consecutive reals, width then height.
            const RzUInt8 *wh = Element(sizes, i);
            halfW = Read<RzReal>(wh) * 0.5f;
            halfH = Read<RzReal>(wh + sizeof(RzReal)) * 0.5f;
        }
        // Both axes are rebuilt from the caller's right and up for each particle, so one
        // particle's angle never carries into the next. The angle is in radians: at a quarter turn
        // c is 0 and s is 1, which makes r = -up and u = right.
        if (kRotated) {
            const RzReal theta = Read<RzReal>(Element(rotations, i));
            const RzReal c = std::cos(theta), s = std::sin(theta);
            r = Combine(RzV3d{0, 0, 0}, c, *right, -s, *up);
            u = Combine(RzV3d{0, 0, 0}, s, *right, c, *up);
        }
        // Must come after the rotation, because the offset is measured along the particle's own
        // turned axes. It uses r and u before they are scaled by the half size, so the same centre
        // offset moves small and large particles equally far.
        if (kCentred) p = Combine(p, cx, r, cy, u);
        RzV3d a, b;
        RzV3dScale(&a, &r, halfW);
        RzV3dScale(&b, &u, halfH);
        WriteQuad(out, i, p, a, b);
    }
}

// Each particle brings its own axes and position, so size and rotation are whatever its matrix
// holds and the camera axes play no part. The factors are halves because a right axis of length 2
// is to give a quad 2 wide, from -1 to +1.
template <bool kCentred>
void QuadMatrix(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    const RzpPTankLock &matrices = tank->properties[RZP_PTANK_INDEX_MATRIX];
    if (matrices.data == nullptr) return;
    const RzReal cx = tank->constCentre[0], cy = tank->constCentre[1];
    for (RzInt32 i = 0; i < count; ++i) {
        const RzAffineMatrix m = Read<RzAffineMatrix>(Element(matrices, i));
        const RzV3d p = kCentred ? Combine(m.pos, cx, m.right, cy, m.up) : m.pos;
        // Corner order of the matrix form: p + a - b, p - a - b, p - a + b, p + a + b.
        Write(Vertex(out, 4 * i + 0), Combine(p, 0.5f, m.right, -0.5f, m.up));
        // Texture and colour writers go by corner index alone. Corner 0 here lies on the +right
        // side, while in WriteQuad it lies on the -a side, so the two forms run round the quad in
        // opposite directions.
        Write(Vertex(out, 4 * i + 1), Combine(p, -0.5f, m.right, -0.5f, m.up));
        Write(Vertex(out, 4 * i + 2), Combine(p, -0.5f, m.right, 0.5f, m.up));
        Write(Vertex(out, 4 * i + 3), Combine(p, 0.5f, m.right, 0.5f, m.up));
    }
}

// Writes one vertex per particle. With no axes passed in, the centre offset is added straight to x
// and y of the position instead of along right and up.
template <bool kSized, bool kCentred>
void PointPositions(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    const RzpPTankLock &positions = tank->properties[RZP_PTANK_INDEX_POSITION];
    const RzpPTankLock &sizes = tank->properties[RZP_PTANK_INDEX_SIZE];
    if (positions.data == nullptr || (kSized && sizes.data == nullptr)) return;
    const RzReal cx = tank->constCentre[0], cy = tank->constCentre[1];
    // The point size shares the vertex with the position, at a byte offset that depends on the
    // data flags. It is the same for the whole tank, so it is worked out once before the loop.
    const RzInt32 sizeOffset = RzpPTankPointSizeOffset(tank->dataFlags);
    for (RzInt32 i = 0; i < count; ++i) {
        RzV3d p = Read<RzV3d>(Element(positions, i));
        if (kCentred) {
            p.x += cx;
            p.y += cy;
        }
        RzUInt8 *v = Vertex(out, i);
        Write(v, p);
        // Only the first real of the size element, the width, is used: a point has a single size,
        // so the height is ignored.
        if (kSized) Write(v + sizeOffset, Read<RzReal>(Element(sizes, i)));
    }
}

// Copies one element of `size` bytes per particle to `perParticle`
// consecutive vertices.
void Spread(const RzpPTankLock *out, const RzpPTankLock &in, std::size_t size, RzInt32 perParticle, RzInt32 count) {
    // With no source array the component is left unwritten rather than filled with a default.
    if (in.data == nullptr) return;
    for (RzInt32 i = 0; i < count; ++i) {
        const RzUInt8 *e = Element(in, i);
        for (RzInt32 k = 0; k < perParticle; ++k) std::memcpy(Vertex(out, perParticle * i + k), e, size);
    }
}

// Unlike Spread this converts: the array holds RzRGBA values and the vertex takes one packed
// 32-bit colour. The conversion is done once per particle and the result is then written
// perParticle times.
void SpreadColour(const RzpPTankLock *out, const RzpPTankLock &in, RzInt32 perParticle, RzInt32 count) {
    if (in.data == nullptr) return;
    for (RzInt32 i = 0; i < count; ++i) {
        const RzUInt32 argb = RzpPTankArgb(Read<RzRGBA>(Element(in, i)));
        for (RzInt32 k = 0; k < perParticle; ++k) Write(Vertex(out, perParticle * i + k), argb);
    }
}

// Corners of a rectangle (u0, v0, u1, v1): (u0, v1), (u1, v1), (u1, v0), (u0, v0).
void WriteRectangle(const RzpPTankLock *out, RzInt32 i, const RzReal *rect) {
    // The rectangle (0, 0, 1, 1) gives (0, 1), (1, 1), (1, 0), (0, 0). The v coordinate is flipped
    // against the up axis of WriteQuad, so the v0 edge of the texture lands on the +b side.
    const RzReal corners[4][2] = {{rect[0], rect[3]}, {rect[2], rect[3]}, {rect[2], rect[1]}, {rect[0], rect[1]}};
    for (RzInt32 k = 0; k < 4; ++k) std::memcpy(Vertex(out, 4 * i + k), corners[k], sizeof corners[k]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Positions

void RzpPTankQuadPositions(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                           RzpPTankData *tank) {
    // Each combination of template arguments gets an ordinary function, since the tank stores
    // plain callback pointers and RzpPTankUsePointCallbacks recognises the chosen variant by
    // comparing these addresses.
    QuadPositions<false, false, false>(out, right, up, count, tank);
}
void RzpPTankQuadPositionsCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                                  RzpPTankData *tank) {
    QuadPositions<false, false, true>(out, right, up, count, tank);
}
void RzpPTankQuadPositionsSized(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                                RzpPTankData *tank) {
    QuadPositions<true, false, false>(out, right, up, count, tank);
}
void RzpPTankQuadPositionsSizedCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up,
                                       RzInt32 count, RzpPTankData *tank) {
    QuadPositions<true, false, true>(out, right, up, count, tank);
}
void RzpPTankQuadPositionsRotated(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up, RzInt32 count,
                                  RzpPTankData *tank) {
    QuadPositions<false, true, false>(out, right, up, count, tank);
}
void RzpPTankQuadPositionsRotatedCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up,
                                         RzInt32 count, RzpPTankData *tank) {
    QuadPositions<false, true, true>(out, right, up, count, tank);
}
void RzpPTankQuadPositionsSizedRotated(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up,
                                       RzInt32 count, RzpPTankData *tank) {
    QuadPositions<true, true, false>(out, right, up, count, tank);
}
void RzpPTankQuadPositionsSizedRotatedCentred(const RzpPTankLock *out, const RzV3d *right, const RzV3d *up,
                                              RzInt32 count, RzpPTankData *tank) {
    QuadPositions<true, true, true>(out, right, up, count, tank);
}
// The axis parameters stay unnamed because the matrix forms take theirs from each particle; they
// are there only so that the signature matches the position callback.
void RzpPTankQuadPositionsMatrix(const RzpPTankLock *out, const RzV3d *, const RzV3d *, RzInt32 count,
                                 RzpPTankData *tank) {
    QuadMatrix<false>(out, count, tank);
}
void RzpPTankQuadPositionsMatrixCentred(const RzpPTankLock *out, const RzV3d *, const RzV3d *, RzInt32 count,
                                        RzpPTankData *tank) {
    QuadMatrix<true>(out, count, tank);
}
// The point forms also ignore the axes. They write count vertices, not 4 * count, so they fit only
// a setup that locked one vertex per particle.
void RzpPTankPointPositions(const RzpPTankLock *out, const RzV3d *, const RzV3d *, RzInt32 count, RzpPTankData *tank) {
    PointPositions<false, false>(out, count, tank);
}
void RzpPTankPointPositionsCentred(const RzpPTankLock *out, const RzV3d *, const RzV3d *, RzInt32 count,
                                   RzpPTankData *tank) {
    PointPositions<false, true>(out, count, tank);
}
void RzpPTankPointPositionsSized(const RzpPTankLock *out, const RzV3d *, const RzV3d *, RzInt32 count,
                                 RzpPTankData *tank) {
    PointPositions<true, false>(out, count, tank);
}
void RzpPTankPointPositionsSizedCentred(const RzpPTankLock *out, const RzV3d *, const RzV3d *, RzInt32 count,
                                        RzpPTankData *tank) {
    PointPositions<true, true>(out, count, tank);
}

// ---------------------------------------------------------------------------
// Colours, texture coordinates, normals

void RzpPTankQuadColours(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    SpreadColour(out, tank->properties[RZP_PTANK_INDEX_COLOUR], 4, count);
}

void RzpPTankPointColours(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    SpreadColour(out, tank->properties[RZP_PTANK_INDEX_COLOUR], 1, count);
}

void RzpPTankQuadVertexColours(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    const RzpPTankLock &in = tank->properties[RZP_PTANK_INDEX_VERTEX_COLOURS];
    if (in.data == nullptr) return;
    for (RzInt32 i = 0; i < count; ++i) {
        // An element is four RzRGBA values of 4 bytes each, one per corner in the order of the
        // position writer, so corner k is read at byte 4 * k.
        const RzUInt8 *e = Element(in, i);
        for (RzInt32 k = 0; k < 4; ++k) Write(Vertex(out, 4 * i + k), RzpPTankArgb(Read<RzRGBA>(e + 4 * k)));
    }
}

void RzpPTankQuadConstVertexColours(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    // The four constants are packed once, ahead of the loop, as they are the same for all
    // particles.
    RzUInt32 argb[4];
    for (RzInt32 k = 0; k < 4; ++k) argb[k] = RzpPTankArgb(tank->constVertexColours[k]);
    for (RzInt32 i = 0; i < count; ++i)
        for (RzInt32 k = 0; k < 4; ++k) Write(Vertex(out, 4 * i + k), argb[k]);
}

void RzpPTankQuadConstColour(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    const RzUInt32 argb = RzpPTankArgb(tank->constColour);
    // All corners share one value, so the loop runs over vertices instead of particles: 10
    // particles mean 40 writes.
    for (RzInt32 v = 0; v < 4 * count; ++v) Write(Vertex(out, v), argb);
}

void RzpPTankQuadUV2(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    const RzpPTankLock &in = tank->properties[RZP_PTANK_INDEX_VERTEX_TEXRECT];
    if (in.data == nullptr) return;
    for (RzInt32 i = 0; i < count; ++i) {
        // The rectangle is copied to a local array first, so that WriteRectangle can index it as
        // reals whatever the alignment of the source element.
        RzReal rect[4];
        std::memcpy(rect, Element(in, i), sizeof rect);
        WriteRectangle(out, i, rect);
    }
}

void RzpPTankQuadConstUV2(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    for (RzInt32 i = 0; i < count; ++i) WriteRectangle(out, i, tank->constTexCoords);
}

// The pairs form gives each corner its own (u, v), 8 bytes apiece and 32 per particle. They are
// copied in order without the rectangle's rearranging, so the data must already follow the corner
// order of the position callback in use.
void RzpPTankQuadUV4(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    const RzpPTankLock &in = tank->properties[RZP_PTANK_INDEX_VERTEX_TEXPAIRS];
    if (in.data == nullptr) return;
    for (RzInt32 i = 0; i < count; ++i) {
        const RzUInt8 *e = Element(in, i);
        for (RzInt32 k = 0; k < 4; ++k) std::memcpy(Vertex(out, 4 * i + k), e + 8 * k, 8);
    }
}

void RzpPTankQuadConstUV4(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    // The constTexCoords array has two readings: four (u, v) pairs here, but u0, v0, u1, v1 in its
    // first four places for RzpPTankQuadConstUV2. The data flags decide which one applies, and
    // RzpPTankSetConstantTexCoords fills it to match.
    const RzReal *uv = tank->constTexCoords;
    for (RzInt32 i = 0; i < count; ++i)
        for (RzInt32 k = 0; k < 4; ++k) std::memcpy(Vertex(out, 4 * i + k), uv + 2 * k, 8);
}

void RzpPTankQuadNormals(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    Spread(out, tank->properties[RZP_PTANK_INDEX_NORMAL], sizeof(RzV3d), 4, count);
}

void RzpPTankPointNormals(const RzpPTankLock *out, RzInt32 count, RzpPTankData *tank) {
    Spread(out, tank->properties[RZP_PTANK_INDEX_NORMAL], sizeof(RzV3d), 1, count);
}

// ---------------------------------------------------------------------------
// Choice and the instance walk

RzpPTankData *RzpPTankChooseCallbacks(RzpPTankData *tank) {
    // Works from the data flags alone, so it has to run again if they change. Where flags overlap,
    // the first test that matches wins.
    const RzUInt32 f = tank->dataFlags;
    const bool centred = (f & RZP_PTANK_CENTRE_OFFSET) != 0;
    const bool sized = (f & RZP_PTANK_SIZE) != 0;
    const bool rotated = (f & RZP_PTANK_ROTATION) != 0;
    // Per-particle matrices come first because they already carry position, size and rotation; any
    // size or rotation flag set beside them is ignored.
    if (f & RZP_PTANK_MATRIX) {
        tank->position = centred ? RzpPTankQuadPositionsMatrixCentred : RzpPTankQuadPositionsMatrix;
    } else if ((f & RZP_PTANK_CONST_MATRIX) || (!sized && !rotated)) {
        // A constant matrix also ends up here, so per-particle size and rotation arrays are not
        // read with it: size plus rotation plus constant matrix still picks the plain form, which
        // uses constSize and the axes the setup callback supplies.
        tank->position = centred ? RzpPTankQuadPositionsCentred : RzpPTankQuadPositions;
    } else if (rotated && sized) {
        tank->position = centred ? RzpPTankQuadPositionsSizedRotatedCentred : RzpPTankQuadPositionsSizedRotated;
    } else if (rotated) {
        tank->position = centred ? RzpPTankQuadPositionsRotatedCentred : RzpPTankQuadPositionsRotated;
    } else {
        tank->position = centred ? RzpPTankQuadPositionsSizedCentred : RzpPTankQuadPositionsSized;
    }

    // Per-particle data goes before constants, and rectangles before pairs. A null callback makes
    // RzpPTankInstance skip the component.
    if (f & RZP_PTANK_VERTEX_TEXRECT) {
        tank->texCoords = RzpPTankQuadUV2;
    } else if (f & RZP_PTANK_VERTEX_TEXPAIRS) {
        tank->texCoords = RzpPTankQuadUV4;
    } else if (f & RZP_PTANK_CONST_TEXRECT) {
        tank->texCoords = RzpPTankQuadConstUV2;
    } else if (f & RZP_PTANK_CONST_TEXPAIRS) {
        tank->texCoords = RzpPTankQuadConstUV4;
    } else {
        tank->texCoords = nullptr;
    }

    if (f & RZP_PTANK_COLOUR) {
        tank->colour = RzpPTankQuadColours;
    } else if (f & RZP_PTANK_VERTEX_COLOURS) {
        tank->colour = RzpPTankQuadVertexColours;
    } else if (f & RZP_PTANK_CONST_VERTEX_COLOURS) {
        tank->colour = RzpPTankQuadConstVertexColours;
    } else {
        // There is no null case for colour: without any of the flags above, every vertex gets
        // constColour, provided the setup offers a colour output.
        tank->colour = RzpPTankQuadConstColour;
    }

    tank->normal = (f & RZP_PTANK_NORMAL) ? RzpPTankQuadNormals : nullptr;
    // Clears both, so a create callback has to install its setup and finish after this call, not
    // before.
    tank->setup = nullptr;
    tank->finish = nullptr;
    return tank;
}

RzpPTankData *RzpPTankUsePointCallbacks(RzpPTankData *tank) {
    // Maps the quad choice to its point counterpart, so RzpPTankChooseCallbacks must have run
    // first. Only the four unrotated, non-matrix forms have one; a rotated or matrix tank gets
    // null and no positions are written.
    const RzpPTankPositionCallback p = tank->position;
    if (p == RzpPTankQuadPositions) {
        tank->position = RzpPTankPointPositions;
    } else if (p == RzpPTankQuadPositionsCentred) {
        tank->position = RzpPTankPointPositionsCentred;
    } else if (p == RzpPTankQuadPositionsSized) {
        tank->position = RzpPTankPointPositionsSized;
    } else if (p == RzpPTankQuadPositionsSizedCentred) {
        tank->position = RzpPTankPointPositionsSizedCentred;
    } else {
        tank->position = nullptr;  // no point form: nothing a point could show
    }
    tank->normal = tank->normal ? RzpPTankPointNormals : nullptr;
    // A point has one vertex, so only one colour per particle carries over; constant and
    // per-corner colours become null. The texCoords callback is not touched here, and its quad
    // forms write four vertices per particle, so a point setup has to leave texCoordsOut empty.
    tank->colour = tank->colour == RzpPTankQuadColours ? RzpPTankPointColours : nullptr;
    return tank;
}

RzBool RzpPTankInstance(RzDrawableAtomic *atomic, RzpPTankData *tank, RzInt32 count, RzUInt32 updateBits) {
    RzpPTankInstanceContext context;
    // Zeroing makes all the output flags false, so a component is written only if the setup
    // callback claimed it.
    std::memset(&context, 0, sizeof context);
    // Without a setup callback this counts as success, yet nothing is written, because all outputs
    // are still empty.
    RzBool ok = tank->setup ? tank->setup(&context, atomic, tank, count, updateBits) : RZ_TRUE;
    if (ok) {
        // The right and up axes come from the context too, which is why the setup has to fill them
        // before any quad position callback runs.
        if (tank->position && context.positionsOut) {
            tank->position(&context.positions, &context.right, &context.up, count, tank);
        }
        if (tank->texCoords && context.texCoordsOut) tank->texCoords(&context.texCoords, count, tank);
        if (tank->colour && context.coloursOut) tank->colour(&context.colours, count, tank);
        if (tank->normal && context.normalsOut) tank->normal(&context.normals, count, tank);
    }
    // Runs even when the setup failed, so a finish callback must cope with a context whose outputs
    // are empty. The result is false if either of the two reports failure.
    if (tank->finish && !tank->finish(&context, atomic, tank)) ok = RZ_FALSE;
    return ok;
}
