// The shader world matrix and its derived object-space values (see
// d3d9shaderworld.h).
#include "d3d9shaderworld.h"

namespace {

// Holds the current object's world matrix and answers requests for values in its object space.
// Setting a world copies it into 4x4 form and clears three flags; the inverse, direction and
// renormalised matrices are then built on first use and reused until the next set. The public
// functions mostly test for a missing or identity world first, then pick a short route for
// orthonormal matrices or a general one for the rest. Results meant for shader registers are
// transposed on the way out. All of it is one shared state, so a set affects every later call.
struct ShaderWorld {
    const RzAffineMatrix *world;
    RzD3D9Matrix4 world4;
    bool haveInverse;
    RzD3D9Matrix4 inverse;
    bool haveDirection;
    RzD3D9Matrix4 direction;
    bool haveRenormalised;
    RzD3D9Matrix4 renormalised;
};

// Zero-initialised, so world is null and the functions act as for the identity until the first
// set. world4 is all zeros until then, not an identity, and must not be used before a null test.
ShaderWorld gWorld = {};

// The null test comes first and guards the flag read. Passing this check is also what lets callers
// use the helpers below, which read the world without testing it.
bool NoWorld() { return gWorld.world == nullptr || (gWorld.world->flags & RZ_MATRIX_TYPE_IDENTITY) != 0; }

// The type is a mask, so all of its bits must be set; a partial match is not enough. The world
// must not be null.
bool Orthonormal() {
    return (gWorld.world->flags & RZ_MATRIX_TYPE_ORTHONORMAL) == RZ_MATRIX_TYPE_ORTHONORMAL;
}

// Builds the inverse once per set world and returns a reference into the shared state, whose
// contents change after the next set.
const RzD3D9Matrix4 &Inverse() {
    if (!gWorld.haveInverse) {
        RzD3D9Matrix4 &inv = gWorld.inverse;
        const RzAffineMatrix *w = gWorld.world;
        if (NoWorld()) {
            RzD3D9Matrix4Identity(&inv);
        } else if (Orthonormal()) {
            // Transposed rotation; the position is minus the position
            // dotted with each row.
            const RzV3d *rows[3] = {&w->right, &w->up, &w->at};
            for (int i = 0; i < 3; i++) {
                inv.m[0][i] = rows[i]->x;
                inv.m[1][i] = rows[i]->y;
                inv.m[2][i] = rows[i]->z;
                // With right (0, 1, 0), up (-1, 0, 0) and position (5, 0, 0), the x and y of this
                // row are 0 and 5. The world point (5, 0, 0) then maps to the object origin, as it
                // should.
                inv.m[3][i] = -RzV3dDot(&w->pos, rows[i]);
                inv.m[i][3] = 0.0f;
            }
            inv.m[3][3] = 1.0f;
        } else {
            RzAffineMatrix general;
            RzAffineMatrixInverseGeneral(&general, w);
            RzD3D9Matrix4FromAffine(&inv, &general);
        }
        gWorld.haveInverse = true;
    }
    return gWorld.inverse;
}

// The world's renormalised form, for worlds that are not orthonormal.
const RzD3D9Matrix4 &Renormalised() {
    if (!gWorld.haveRenormalised) {
        RzAffineMatrix r;
        RzAffineMatrixRenormalise(&r, gWorld.world);
        RzD3D9Matrix4FromAffine(&gWorld.renormalised, &r);
        gWorld.haveRenormalised = true;
    }
    return gWorld.renormalised;
}

// The matrix whose rotation takes world directions into object space.
const RzD3D9Matrix4 &Direction() {
    if (!gWorld.haveDirection) {
        if (Orthonormal()) {
            gWorld.direction = Inverse();
        } else {
            // A world scaled by 2 has an inverse that halves lengths, which would shorten
            // directions. Renormalising the inverse removes that scale while keeping the rotation.
            RzAffineMatrix general;
            RzAffineMatrix r;
            RzAffineMatrixInverseGeneral(&general, gWorld.world);
            RzAffineMatrixRenormalise(&r, &general);
            RzD3D9Matrix4FromAffine(&gWorld.direction, &r);
        }
        gWorld.haveDirection = true;
    }
    return gWorld.direction;
}

// W' of the environment and rotation matrices.
const RzD3D9Matrix4 &WorldPrime() { return Orthonormal() ? gWorld.world4 : Renormalised(); }

// Applied after a transpose, where the last row is the product's former fourth column.
RzD3D9Matrix4 *LastRowUnit(RzD3D9Matrix4 *out) {
    out->m[3][0] = 0.0f;
    out->m[3][1] = 0.0f;
    out->m[3][2] = 0.0f;
    out->m[3][3] = 1.0f;
    return out;
}

}  // namespace

RzD3D9Matrix4 *RzD3D9Matrix4Identity(RzD3D9Matrix4 *out) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            out->m[i][j] = i == j ? 1.0f : 0.0f;
        }
    }
    return out;
}

RzD3D9Matrix4 *RzD3D9Matrix4Multiply(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *a, const RzD3D9Matrix4 *b) {
    // The product is built in a local because out may be a or b; writing straight to out would
    // overwrite inputs still to be read. RzD3D9ShaderEnvViewMatrixOf relies on this.
    RzD3D9Matrix4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
        }
    }
    *out = r;
    return out;
}

RzD3D9Matrix4 *RzD3D9Matrix4Transpose(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *a) {
    RzD3D9Matrix4 r;
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            r.m[i][j] = a->m[j][i];
        }
    }
    *out = r;
    return out;
}

RzD3D9Matrix4 *RzD3D9Matrix4FromAffine(RzD3D9Matrix4 *out, const RzAffineMatrix *a) {
    const RzV3d *rows[4] = {&a->right, &a->up, &a->at, &a->pos};
    for (int i = 0; i < 4; i++) {
        out->m[i][0] = rows[i]->x;
        out->m[i][1] = rows[i]->y;
        out->m[i][2] = rows[i]->z;
        // Only the position row gets 1 in the fourth column, so points pick up the translation and
        // directions do not.
        out->m[i][3] = i == 3 ? 1.0f : 0.0f;
    }
    return out;
}

void RzD3D9ShaderSetWorld(const RzAffineMatrix *world) {
    // Only the pointer is kept, and the flags are read through it on later calls, while world4 is
    // a copy taken now. A matrix edited in place must be set again, or the copy and the derived
    // matrices no longer match it.
    gWorld.world = world;
    if (world != nullptr) {
        RzD3D9Matrix4FromAffine(&gWorld.world4, world);
    } else {
        RzD3D9Matrix4Identity(&gWorld.world4);
    }
    // Without these resets the next object would be lit with the previous object's matrices.
    gWorld.haveInverse = false;
    gWorld.haveDirection = false;
    gWorld.haveRenormalised = false;
}

const RzAffineMatrix *RzD3D9ShaderWorld(void) { return gWorld.world; }

RzD3D9Matrix4 *RzD3D9ShaderInverseWorld(RzD3D9Matrix4 *out) {
    *out = Inverse();
    return out;
}

RzV3d *RzD3D9ShaderObjectDirection(const RzV3d *v, RzV3d *out) {
    if (NoWorld()) {
        *out = *v;
        return out;
    }
    const RzD3D9Matrix4 &d = Direction();
    const RzV3d in = *v;
    // Row vector times the upper 3x3 part only: a direction has no position, so row 3 is left out.
    return RzV3dSet(out, in.x * d.m[0][0] + in.y * d.m[1][0] + in.z * d.m[2][0],
                    in.x * d.m[0][1] + in.y * d.m[1][1] + in.z * d.m[2][1],
                    in.x * d.m[0][2] + in.y * d.m[1][2] + in.z * d.m[2][2]);
}

RzV3d *RzD3D9ShaderObjectPoint(const RzV3d *v, RzV3d *out) {
    if (NoWorld()) {
        *out = *v;
        return out;
    }
    const RzD3D9Matrix4 &i = Inverse();
    // Working from a copy lets out be the same vector as v.
    const RzV3d in = *v;
    return RzV3dSet(out, in.x * i.m[0][0] + in.y * i.m[1][0] + in.z * i.m[2][0] + i.m[3][0],
                    in.x * i.m[0][1] + in.y * i.m[1][1] + in.z * i.m[2][1] + i.m[3][1],
                    in.x * i.m[0][2] + in.y * i.m[1][2] + in.z * i.m[2][2] + i.m[3][2]);
}

RzReal RzD3D9ShaderObjectRadius(RzReal radius) {
    if (NoWorld() || Orthonormal()) {
        return radius;
    }
    // Distances in object space are world distances over the world's scale.
    const RzReal k = 0.57735026f;
    const RzAffineMatrix *w = gWorld.world;
    RzV3d u;
    // Pushes the unit diagonal through the rotation rows; its new length is the scale. For a
    // uniform scale of 2 each component is about 1.1547 and the length 2, so a radius of 10
    // becomes about 5. For uneven scales this is one blended value, not a scale per axis.
    RzV3dSet(&u, k * (w->right.x + w->up.x + w->at.x), k * (w->right.y + w->up.y + w->at.y),
             k * (w->right.z + w->up.z + w->at.z));
    return radius * RzFastInverseSqrt(RzV3dDot(&u, &u));
}

RzD3D9Matrix4 *RzD3D9ShaderWorldRotation(RzD3D9Matrix4 *out) {
    if (NoWorld()) {
        return RzD3D9Matrix4Identity(out);
    }
    return RzD3D9Matrix4Transpose(out, &WorldPrime());
}

RzD3D9Matrix4 *RzD3D9ShaderObjectMatrix(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *m) {
    if (NoWorld()) {
        RzD3D9Matrix4Transpose(out, m);
    } else {
        RzD3D9Matrix4 p;
        // Vectors are rows, so the world stands on the left and is applied before m.
        RzD3D9Matrix4Multiply(&p, &gWorld.world4, m);
        RzD3D9Matrix4Transpose(out, &p);
    }
    return LastRowUnit(out);
}

RzD3D9Matrix4 *RzD3D9ShaderEnvFrameMatrix(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *m) {
    if (NoWorld()) {
        RzD3D9Matrix4Transpose(out, m);
    } else {
        RzD3D9Matrix4 p;
        // Same steps as the object matrix, but with the renormalised world when the world is not
        // orthonormal, so its scale does not reach the result.
        RzD3D9Matrix4Multiply(&p, &WorldPrime(), m);
        RzD3D9Matrix4Transpose(out, &p);
    }
    return LastRowUnit(out);
}

RzD3D9Matrix4 *RzD3D9ShaderEnvViewMatrixOf(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *view, const RzD3D9Matrix4 *m) {
    RzD3D9Matrix4 p;
    RzD3D9Matrix4Multiply(&p, view, m);
    if (!NoWorld()) {
        // p is both input and output here, which the multiply allows. The world goes on the left
        // because it acts before the view.
        RzD3D9Matrix4Multiply(&p, &WorldPrime(), &p);
    }
    // Setting the fourth column before the transpose has the same effect as LastRowUnit after it.
    p.m[0][3] = 0.0f;
    p.m[1][3] = 0.0f;
    p.m[2][3] = 0.0f;
    p.m[3][3] = 1.0f;
    return RzD3D9Matrix4Transpose(out, &p);
}

RzD3D9Matrix4 *RzD3D9ShaderWorldViewProjOf(RzD3D9Matrix4 *out, const RzD3D9Matrix4 *viewProjection) {
    // Only null is tested here, so an identity-flagged world still goes through the multiply. The
    // last row is kept as computed, because a perspective projection carries its w there.
    if (gWorld.world == nullptr) {
        return RzD3D9Matrix4Transpose(out, viewProjection);
    }
    RzD3D9Matrix4 p;
    RzD3D9Matrix4Multiply(&p, &gWorld.world4, viewProjection);
    return RzD3D9Matrix4Transpose(out, &p);
}
