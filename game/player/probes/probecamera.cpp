/*
 * Answers two camera questions from the level's collision triangles: how near the closest geometry
 * in the view pyramid lies, and how far a frustum must shrink to clear what stands in it. Each
 * public function fills a context on its stack, runs one box pass with a triangle callback and
 * reads the answer back from the context. The callbacks only lower values, so the starting values
 * must be in place before the pass. The fit takes a triangle through up to five steps, each
 * working on the scale the earlier ones left.
 */
#include "probecamera.h"

#include <cmath>

#include "probecontext.h"
#include "probegeometry.h"
#include "surfacelist.h"
#include "worldrenderstate.h"

namespace {

const float kNearestClip = 0.1f;
// A fit shape's size never reaches 0: the shrink steps divide by it.
const float kSmallestSize = 1e-4f;

struct NearClipContext : ProbeContext {
    float best;
    const RzAffineMatrix *planes;
};

Vector3 FromPlane(const RzAffineMatrix &plane, const Vector3 &p) {
    return ToVector3(plane.right) * p.x + ToVector3(plane.up) * p.y + ToVector3(plane.at) * p.z;
}

// Cuts the triangle to the box, then to each side of the pyramid in turn, and takes the smallest z
// of what is left; the uncut corners could lie outside the view.
void NearClipTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *, const std::uint32_t *) {
    NearClipContext *n = static_cast<NearClipContext *>(base);
    Vector3 poly[kProbeClipPoints];
    int count = ClipTriangleToBox(poly, n->box, local);
    if (count < 3) {
        return;
    }
    for (int k = 0; k < 4; ++k) {
        const RzAffineMatrix &plane = n->planes[k];
        Vector3 inPlane[kProbeClipPoints];
        for (int i = 0; i < count; ++i) {
            // A rotation is enough because all four planes pass through the lens, the origin of
            // the probe frame. In plane axes y is the distance to the inner side, so the slab from
            // 0 up keeps the inside.
            inPlane[i] = ProbeDirToLocal(&plane, poly[i]);
        }
        Vector3 kept[kProbeClipPoints];
        const int keptCount = ClipPolygonToSlabY(kept, 0.0f, kProbeOpenBound, inPlane, count);
        if (keptCount < 3) {
            return;
        }
        for (int i = 0; i < keptCount; ++i) {
            poly[i] = FromPlane(plane, kept[i]);
        }
        count = keptCount;
    }
    for (int i = 0; i < count; ++i) {
        n->best = std::fmin(n->best, poly[i].z);
    }
}

struct FitContext : ProbeContext {
    float radius;
    float height;
    float taper;
    float vertical;
    float scale;
};

// False when the triangle lies wholly on the far side of one face of the
// shape's box at the current scale.
bool FitReject(const FitContext &f, const Vector3 *p) {
    // True means the triangle still matters. The upper bounds are exclusive, so a triangle that
    // only touches the top from above is dropped.
    const float r = f.scale * f.radius;
    const float top = f.scale * f.height;
    const auto all = [p](auto test) { return test(p[0]) && test(p[1]) && test(p[2]); };
    return !(all([](const Vector3 &v) { return v.y < 0.0f; }) || all([top](const Vector3 &v) { return v.y >= top; }) ||
             all([r](const Vector3 &v) { return v.x < -r; }) || all([r](const Vector3 &v) { return v.x >= r; }) ||
             all([r](const Vector3 &v) { return v.z < -r; }) || all([r](const Vector3 &v) { return v.z >= r; }));
}

void Lower(float *value, float candidate) {
    if (candidate < *value) {
        *value = candidate;
    }
}

// Both scales fall to a contact height y on the axis.
void LowerBoth(FitContext *f, float y) {
    // Divides by the unscaled height, so s is a full scale and not a factor on the current one: a
    // height of 2 and a contact at 1.5 give 0.75. Lowering both by the same s keeps vertical from
    // falling below scale.
    const float s = std::fmax(0.0f, y) / f->height;
    Lower(&f->scale, s);
    Lower(&f->vertical, s);
}

// A face over the axis, facing down: its height there caps the shape.
void FitTop(FitContext *f, const Vector3 *p) {
    // Each term is the y part of a cross b, and the three sum to the y part of the face normal.
    // None above 0 therefore means both that the axis lies outside no edge and that the face
    // points down or stands upright.
    for (int i = 0; i < 3; ++i) {
        const Vector3 &a = p[i];
        const Vector3 &b = p[(i + 1) % 3];
        if (a.z * b.x - a.x * b.z > 0.0f) {
            return;
        }
    }
    Vector3 n = (p[1] - p[0]).Cross(p[2] - p[0]);
    if (!(n.LengthSquared() > 0.0f)) {
        return;
    }
    n.Normalize();
    const float top = f->scale * f->height;
    if (n.y != 0.0f) {
        const float y0 = n.Dot(p[0]) / n.y;
        if (y0 >= 0.0f && y0 <= top) {
            LowerBoth(f, y0);
        }
        return;
    }
    // Upright face in a plane through the axis: the lowest height found on its edges counts. An
    // edge is followed by x, or by z when x does not change, and a vertical edge gives its lower
    // end.
    float best = top;
    for (int i = 0; i < 3; ++i) {
        const Vector3 &a = p[i];
        const Vector3 &b = p[(i + 1) % 3];
        float t;
        if (b.x != a.x) {
            t = -a.x / (b.x - a.x);
        } else if (b.z != a.z) {
            t = -a.z / (b.z - a.z);
        } else {
            t = b.y <= a.y ? 1.0f : 0.0f;
        }
        if (t >= 0.0f && t <= 1.0f) {
            best = std::fmin(best, std::fmax(0.0f, a.y + t * (b.y - a.y)));
        }
    }
    LowerBoth(f, best);
}

// Where the triangle cuts the base plane, nearest the axis.
void FitBase(FitContext *f, const Vector3 *p) {
    Vector3 cuts[2];
    int count = 0;
    for (int i = 0; i < 3 && count < 2; ++i) {
        const Vector3 &a = p[i];
        const Vector3 &b = p[(i + 1) % 3];
        if (b.y == a.y) {
            continue;
        }
        const float t = -a.y / (b.y - a.y);
        // The half-open range gives a corner on the base plane to the edge that starts there, so
        // it is not cut twice. With a.y = -1 and b.y = 3, t is 0.25.
        if (t >= 0.0f && t < 1.0f) {
            cuts[count++] = a + (b - a) * t;
        }
    }
    if (count == 0) {
        return;
    }
    Vector3 c = cuts[0];
    if (count == 2) {
        const float dx = cuts[1].x - cuts[0].x;
        const float dz = cuts[1].z - cuts[0].z;
        const float dd = dx * dx + dz * dz;
        float t = dd > 0.0f ? -(cuts[0].x * dx + cuts[0].z * dz) / dd : 0.0f;
        t = std::fmax(0.0f, std::fmin(1.0f, t));
        c = cuts[0] + (cuts[1] - cuts[0]) * t;
    }
    const float r = f->scale * f->radius;
    const float d2 = c.x * c.x + c.z * c.z;
    if (d2 < r * r) {
        // A cut at the base only narrows the shape: with radius 0.5 and a cut 0.3 from the axis,
        // scale falls to 0.6 and vertical stays.
        Lower(&f->scale, std::sqrt(d2) / f->radius);
    }
}

// Rays from the apex to the top rim: a triangle cut by one shortens the
// shape to the cut.
void FitRimRays(FitContext *f, const Vector3 *p) {
    Vector3 n = (p[1] - p[0]).Cross(p[2] - p[0]);
    if (!(n.LengthSquared() > 0.0f)) {
        return;
    }
    n.Normalize();
    const float k = n.Dot(p[0]);
    for (int i = 0; i < 36; ++i) {
        const float a = static_cast<float>(i) * 0.17453294f;
        // Worked out anew for each ray, because an earlier ray may have lowered the scale and
        // pulled the rim in.
        const float rim = f->scale * f->radius * f->taper;
        const Vector3 t = {std::cos(a) * rim, f->scale * f->height, std::sin(a) * rim};
        const float nt = n.Dot(t);
        if (nt == 0.0f) {
            continue;
        }
        const float m = k / nt;
        if (!(m > 0.0f && m < 1.0f)) {
            continue;
        }
        const Vector3 x = t * m;
        int sign = 0;
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e) {
            const Vector3 &a0 = p[e];
            const Vector3 &a1 = p[(e + 1) % 3];
            const int s = n.Dot((a1 - a0).Cross(x - a0)) >= 0.0f ? 1 : -1;
            if (sign == 0) {
                sign = s;
            } else if (s != sign) {
                inside = false;
            }
        }
        if (inside) {
            Lower(&f->scale, f->scale * m);
        }
    }
}

// A contact at height y and distance r from the axis.
void FitPoint(FitContext *f, float y, float r) {
    const float top = f->scale * f->height;
    if (!(y >= 0.0f && y <= top) || !(top > 0.0f)) {
        return;
    }
    const float share = y / top;
    if (r < f->scale * f->radius * f->taper * share) {
        LowerBoth(f, y);
        return;
    }
    // The frustum's radius at this height. With radius 1, height 2, taper 0.5 and scale 1, a point
    // at y = 1 has share 0.5, an inner cone of 0.25 and rho = 0.75: r = 0.2 lowers both scales to
    // 0.5, while r = 0.6 lowers only scale, to 0.85.
    const float rho = f->scale * f->radius * (1.0f - (1.0f - f->taper) * share);
    if (r < rho) {
        Lower(&f->scale, f->scale * (1.0f - (rho - r) / (f->scale * f->radius)));
    }
}

void FitVertices(FitContext *f, const Vector3 *p) {
    for (int i = 0; i < 3; ++i) {
        FitPoint(f, p[i].y, std::sqrt(p[i].x * p[i].x + p[i].z * p[i].z));
    }
}

void FitEdges(FitContext *f, const Vector3 *p) {
    for (int i = 0; i < 3; ++i) {
        const Vector3 &a = p[i];
        const Vector3 &b = p[(i + 1) % 3];
        const float dx = b.x - a.x;
        const float dz = b.z - a.z;
        const float dd = dx * dx + dz * dz;
        if (!(dd > 0.0f)) {
            continue;
        }
        const float t = -(a.x * dx + a.z * dz) / dd;
        // The ends are left to FitVertices, so only a foot strictly inside the edge is offered.
        if (!(t > 0.0f && t < 1.0f)) {
            continue;
        }
        const Vector3 c = a + (b - a) * t;
        FitPoint(f, c.y, std::sqrt(c.x * c.x + c.z * c.z));
    }
}

void FitTriangle(const Vector3 *local, ProbeContext *base, RzpCollisTriangle *, const std::uint32_t *surface) {
    FitContext *f = static_cast<FitContext *>(base);
    if (((*surface >> 16) & SURFACE_NO_CAMERA_COLLIDE) != 0) {
        return;
    }
    typedef void (*FitStep)(FitContext *, const Vector3 *);
    static const FitStep kSteps[] = {FitTop, FitBase, FitRimRays, FitVertices, FitEdges};
    for (FitStep step : kSteps) {
        // Tested again before each step, because the step before may have shrunk the shape clear
        // of the triangle.
        if (!FitReject(*f, local)) {
            return;
        }
        step(f, local);
    }
}

} // namespace

float ProbeNearClip(const RzAffineMatrix *frame, float viewAngle) {
    const float d = WorldRender().CurrentNearPlane;
    const float w = std::tan(viewAngle) * d;
    const float q = w / std::sqrt(2.0f);
    RzAffineMatrix planes[4] = {};
    const auto edge = [](float x, float y, float z) {
        Vector3 n = {x, y, z};
        n.Normalize();
        return n;
    };
    const Vector3 nr = edge(q, 0.0f, d);
    const Vector3 nl = edge(-q, 0.0f, d);
    const Vector3 nt = edge(0.0f, 0.75f * q, d);
    const Vector3 nb = edge(0.0f, -0.75f * q, d);
    // Each plane's up row points into the pyramid and its at row runs along the side face away
    // from the lens. For planes[0], the dot product of up and a point is at least 0 just where x
    // is at most q z / d.
    planes[0].right = {0, 1, 0};
    planes[0].at = ToRzV3d(nr);
    planes[0].up = {-nr.z, 0, nr.x};
    planes[1].right = {0, -1, 0};
    planes[1].at = ToRzV3d(nl);
    planes[1].up = {nl.z, 0, -nl.x};
    planes[2].right = {-1, 0, 0};
    planes[2].at = ToRzV3d(nt);
    planes[2].up = {0, -nt.z, nt.y};
    planes[3].right = {1, 0, 0};
    planes[3].at = ToRzV3d(nb);
    planes[3].up = {0, nb.z, -nb.y};
    NearClipContext context;
    context.best = d;
    context.planes = planes;
    // An angle of 0, or one whose tangent is negative or not finite, spans no pyramid; the answer
    // is then d, held to at least 0.1.
    if (std::isfinite(q) && q > 0.0f && d > 0.0f) {
        ProbeBoxPass(&context, frame, {-q, -0.75f * q, 0.0f}, {q, 0.75f * q, d}, NearClipTriangle);
    }
    return std::fmax(kNearestClip, std::fmin(context.best, d));
}

bool ProbeCameraFit(const RzAffineMatrix *frame, float radius, float height, float taper, float startScale,
                    float *verticalScale, float *scale) {
    FitContext context;
    context.radius = std::fmax(kSmallestSize, radius);
    context.height = std::fmax(kSmallestSize, height);
    context.taper = taper;
    context.vertical = startScale;
    context.scale = startScale;
    // The box is sized once, at the starting scale. That covers the whole run, since scale only
    // falls.
    const float r = context.radius * startScale;
    const float h = context.height * startScale;
    bool result = true;
    if (r > 0.0f && h > 0.0f && std::isfinite(r) && std::isfinite(h)) {
        result = ProbeBoxPass(&context, frame, {-r, 0.0f, -r}, {r, h, r}, FitTriangle);
    }
    *verticalScale = context.vertical;
    *scale = context.scale;
    return result;
}
