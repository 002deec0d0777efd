// Collision proxies: reading the hull text, following the pose, the exact
// line, box and sphere tests.
#include "fysxproxy.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "baframe.h"
#include "collgeometry.h"
#include "fwmath.h"
#include "fwtext.h"
#include "fysxstate.h"
#include "fysxqueries.h"
#include "physhelpers.h"
#include "plcore/bavector.h"
#include "rzphanim.h"
#include "surfacelist.h"

namespace {

// 2D cross product on the two axes other than the dominant one.
struct Plane2 {
    // Axis numbers as Axis takes them: 0 is x, 1 is y, 2 is z.
    int u, v;
};

// Dropping the dominant axis keeps the projected face from collapsing to a line. The pairs are in
// cyclic order, so a 2D cross product has the sign of the normal's component on the dropped axis;
// for y that means z before x.
Plane2 AxesFor(const Vector3 &normal) {
    switch (DominantAxis(normal)) {
    case 0:
        return {1, 2};
    case 1:
        return {2, 0};
    default:
        return {0, 1};
    }
}

float Axis(const Vector3 &p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

} // namespace

FysxProxy::FysxProxy() : FysxObject(&Fysx().proxyList) {
    RzAffineMatrixSetIdentity(&pose_[0]);
    RzAffineMatrixSetIdentity(&pose_[1]);
}

FysxProxy::~FysxProxy() { FreeArrays(); }

// Pointers and counts are reset along with the memory, so the proxy is a valid empty hull
// afterwards and the call can be repeated.
void FysxProxy::FreeArrays() {
    MemFree(localPlanes);
    MemFree(localVertices);
    MemFree(faces);
    MemFree(faceStart);
    MemFree(worldPlanes);
    MemFree(worldVertices);
    localPlanes = worldPlanes = nullptr;
    localVertices = worldVertices = nullptr;
    faces = nullptr;
    faceStart = nullptr;
    vertexCount = faceCount = 0;
    worldValid_ = false;
}

// Reads a bone id, an optional material list, the vertices and then the faces. Everything is
// parsed into local vectors first, so malformed text leaves the proxy with no hull, though the
// owner frame and perhaps the bone id are already set. A previous hull is gone either way.
bool FysxProxy::Build(RzFrame *frame, const char **cursor) {
    FreeArrays();
    ownerFrame = frame;
    char word[TEXT_WORD_BUFFER];
    int bone = 0;
    if (!TextReadNextInt(cursor, &bone) || !TextReadNextWord(cursor, word)) {
        return false;
    }
    user = bone;
    std::vector<std::uint32_t> materials;
    int v = 0;
    // The second word is either the marker of a material list or already the vertex count. The
    // text 7 8 means bone 7 with eight vertices and no materials.
    if (word[0] == 's') {
        int m = 0;
        if (!TextReadNextInt(cursor, &m) || !TextCountFits(m, *cursor)) {
            return false;
        }
        materials.resize(static_cast<std::size_t>(m));
        for (int i = 0; i < m; ++i) {
            std::uint32_t surface = 0;
            if (!TextReadNextWord(cursor, word)) {
                return false;
            }
            SurfaceList::ParseMaterialName(word, &surface);
            materials[static_cast<std::size_t>(i)] = surface;
        }
        if (!TextReadNextInt(cursor, &v)) {
            return false;
        }
    } else {
        // A word that is not a number gives 0, which the check below rejects.
        v = std::atoi(word);
    }
    if (v < 1 || !TextCountFits(v, *cursor)) {
        return false;
    }
    std::vector<Vector3> vertices(static_cast<std::size_t>(v));
    float radiusSquared = 0.0f;
    for (Vector3 &p : vertices) {
        if (!TextReadNextFloat(cursor, &p.x) || !TextReadNextFloat(cursor, &p.y) || !TextReadNextFloat(cursor, &p.z)) {
            return false;
        }
        // The radius is measured from the local origin, not the middle of the vertices, because
        // Step places the sphere's centre at the pose's position.
        radiusSquared = p.LengthSquared() > radiusSquared ? p.LengthSquared() : radiusSquared;
    }
    int f = 0;
    if (!TextReadNextInt(cursor, &f) || !TextCountFits(f, *cursor)) {
        return false;
    }
    std::vector<std::uint16_t> records;
    std::vector<int> starts(static_cast<std::size_t>(f));
    for (int i = 0; i < f; ++i) {
        int n = 0;
        // Three corners are needed to compute a plane, and the count has to fit the 16-bit record.
        if (!TextReadNextInt(cursor, &n) || n < 3 || !TextCountFits(n, *cursor) || n > 0xFFFF) {
            return false;
        }
        std::uint32_t surface = 0;
        // Faces carry a material index only when the list has entries; otherwise the surface stays
        // 0.
        if (!materials.empty()) {
            int material = 0;
            if (!TextReadNextInt(cursor, &material) || material < 0 || material >= static_cast<int>(materials.size())) {
                return false;
            }
            surface = materials[static_cast<std::size_t>(material)];
        }
        // A face record is the corner count, the surface type from the low half of the surface
        // word, the flags from the high half, then the vertex indices. A quad takes seven entries,
        // so a face after it starts seven further on.
        starts[static_cast<std::size_t>(i)] = static_cast<int>(records.size());
        records.push_back(static_cast<std::uint16_t>(n));
        records.push_back(static_cast<std::uint16_t>(surface & 0xFFFFu));
        records.push_back(static_cast<std::uint16_t>(surface >> 16));
        for (int k = 0; k < n; ++k) {
            int index = 0;
            if (!TextReadNextInt(cursor, &index) || index < 0 || index >= v) {
                return false;
            }
            records.push_back(static_cast<std::uint16_t>(index));
        }
    }
    const std::size_t vBytes = sizeof(Vector3) * static_cast<std::size_t>(v);
    // Room for at least one plane keeps the size above zero, so a null pointer below means a
    // failed allocation and not a hull without faces.
    const std::size_t pBytes = sizeof(float) * 4 * static_cast<std::size_t>(f > 0 ? f : 1);
    localVertices = static_cast<Vector3 *>(MemAlloc(vBytes));
    worldVertices = static_cast<Vector3 *>(MemAlloc(vBytes));
    localPlanes = static_cast<float *>(MemAlloc(pBytes));
    worldPlanes = static_cast<float *>(MemAlloc(pBytes));
    faces = static_cast<std::uint16_t *>(MemAlloc(sizeof(std::uint16_t) * (records.size() + 1)));
    faceStart = static_cast<int *>(MemAlloc(sizeof(int) * static_cast<std::size_t>(f > 0 ? f : 1)));
    if (!localVertices || !worldVertices || !localPlanes || !worldPlanes || !faces || !faceStart) {
        FreeArrays();
        return false;
    }
    // World vertices start as a copy of the local ones. worldValid_ is still false, so the first
    // Step transforms them whatever the pose.
    std::memcpy(static_cast<void *>(localVertices), vertices.data(), vBytes);
    std::memcpy(static_cast<void *>(worldVertices), vertices.data(), vBytes);
    if (!records.empty()) {
        std::memcpy(faces, records.data(), sizeof(std::uint16_t) * records.size());
    }
    if (f > 0) {
        std::memcpy(faceStart, starts.data(), sizeof(int) * static_cast<std::size_t>(f));
    }
    vertexCount = v;
    faceCount = f;
    bounds.radius = std::sqrt(radiusSquared);
    // Needs the arrays and faceCount in place, so it comes after the copies; the world planes are
    // then copied from its result.
    ComputeLocalPlanes();
    std::memcpy(worldPlanes, localPlanes, sizeof(float) * 4 * static_cast<std::size_t>(f));
    return true;
}

// Each plane is a normal and a distance d, with normal · x = d on the face. The first three
// corners fix the normal, and their winding decides which side is the front. If those corners lie
// on one line, normal and distance are both zero and the line test skips the face.
void FysxProxy::ComputeLocalPlanes() {
    for (int i = 0; i < faceCount; ++i) {
        const std::uint16_t *face = faces + faceStart[i];
        const Vector3 &a = localVertices[face[3]];
        Vector3 normal = (localVertices[face[4]] - a).Cross(localVertices[face[5]] - a);
        if (normal.LengthSquared() > 0.0f) {
            normal.Normalize();
        }
        float *plane = localPlanes + 4 * i;
        plane[0] = normal.x;
        plane[1] = normal.y;
        plane[2] = normal.z;
        plane[3] = normal.Dot(a);
    }
}

// Keeps the address of the skeleton pointer, not the skeleton, so UpdateMatrix sees whatever that
// pointer holds at the time; the pointer itself must outlive the proxy. Once bound, the frame is
// dropped, and a skeleton that goes away leaves the identity pose.
bool FysxProxy::BindToSkeleton(RzpHAnimSkeleton **reference) {
    const RzpHAnimSkeleton *skeleton = reference ? *reference : nullptr;
    const int index = skeleton ? RzpHAnimIdToIndex(skeleton, user) : -1;
    if (index < 0) {
        return true;  // no such bone: the proxy stays on its frame
    }
    skeletonRef = reference;
    ownerFrame = nullptr;
    nodeIndex = index;
    return true;
}

void FysxProxy::UpdateMatrix() {
    RzAffineMatrix &pose = pose_[current_];
    const RzpHAnimSkeleton *skeleton = skeletonRef ? *skeletonRef : nullptr;
    RzAffineMatrix *matrices = skeleton ? RzpHAnimSkeletonGetMatrices(skeleton) : nullptr;
    // The index is checked again on each update because the skeleton behind the reference may have
    // changed since binding.
    if (matrices && nodeIndex >= 0 && nodeIndex < skeleton->nodeCount) {
        pose = matrices[nodeIndex];
    } else if (ownerFrame) {
        pose = *RzFrameWorldMatrix(ownerFrame);
    } else {
        RzAffineMatrixSetIdentity(&pose);
    }
}

void FysxProxy::UpdateWorld() {
    const RzAffineMatrix *m = &pose_[current_];
    for (int i = 0; i < vertexCount; ++i) {
        const RzV3d local = ToRzV3d(localVertices[i]);
        RzV3d world;
        RzV3dApplyToPoint(&world, &local, m);
        worldVertices[i] = ToVector3(world);
    }
    for (int i = 0; i < faceCount; ++i) {
        const float *local = localPlanes + 4 * i;
        float *world = worldPlanes + 4 * i;
        const RzV3d n = {local[0], local[1], local[2]};
        RzV3d rotated;
        RzV3dApplyToVector(&rotated, &n, m);
        world[0] = rotated.x;
        world[1] = rotated.y;
        world[2] = rotated.z;
        // A rotated normal knows nothing of translation, so the distance is taken again from the
        // face's first world corner. A face at z = 2 facing up, moved up by 5, gets distance 7.
        world[3] = ToVector3(rotated).Dot(worldVertices[faces[faceStart[i] + 3]]);
    }
    worldValid_ = true;
}

void FysxProxy::Step() {
    // The two poses take turns: the one just used becomes the previous pose, which the moving line
    // test needs, and the older one is overwritten.
    current_ ^= 1;
    UpdateMatrix();
    bounds.centre = ToVector3(pose_[current_].pos);
    // An equal pose is not enough: after Build or SetScale the world arrays are out of date even
    // if the body has not moved.
    if (worldValid_ && MatrixEquals(&pose_[current_], &pose_[current_ ^ 1])) {
        return;  // the world arrays still hold
    }
    if (vertexCount > 0) {
        UpdateWorld();
    }
}

void FysxProxy::SetScale(float newScale) {
    // With no vertices, or with an old scale of 0 that cannot be divided by, only the number is
    // stored.
    if (!(scale != 0.0f) || vertexCount == 0) {
        scale = newScale;
        return;
    }
    // The vertices already carry the old scale, so they are multiplied by the ratio: going from 2
    // to 3 turns a coordinate of 4 into 6.
    const float factor = newScale / scale;
    bounds.radius *= factor;
    for (int i = 0; i < vertexCount; ++i) {
        localVertices[i] *= factor;
    }
    for (int i = 0; i < faceCount; ++i) {
        float *plane = localPlanes + 4 * i;
        const Vector3 n = {plane[0], plane[1], plane[2]};
        // Uniform scaling leaves the normals alone and changes only the distances.
        plane[3] = n.Dot(localVertices[faces[faceStart[i] + 3]]);
    }
    scale = newScale;
    // The world arrays keep the old size until the next Step rebuilds them.
    worldValid_ = false;
}

// Expects a point on the face's plane, since the dominant coordinate is ignored.
bool FysxProxy::PointInFace(int face, const Vector3 &p) const {
    const std::uint16_t *record = faces + faceStart[face];
    const float *plane = worldPlanes + 4 * face;
    const Plane2 axes = AxesFor(Vector3{plane[0], plane[1], plane[2]});
    const Vector3 &a = worldVertices[record[3]];
    const float ax = Axis(a, axes.u), ay = Axis(a, axes.v);
    const float dx = Axis(p, axes.u) - ax, dy = Axis(p, axes.v) - ay;
    const int n = record[0];
    // Fan from the first vertex: the ray from it through the point must
    // meet an edge (v[k−1], v[k]) at or beyond the point.
    for (int k = 2; k < n; ++k) {
        const Vector3 &b = worldVertices[record[3 + k - 1]];
        const Vector3 &c = worldVertices[record[3 + k]];
        const float bx = Axis(b, axes.u) - ax, by = Axis(b, axes.v) - ay;
        const float ex = Axis(c, axes.u) - Axis(b, axes.u), ey = Axis(c, axes.v) - Axis(b, axes.v);
        const float denom = dx * ey - dy * ex;
        // The ray runs parallel to this edge, so there is no crossing to divide for.
        if (denom == 0.0f) {
            continue;
        }
        // Here r is how far along the ray the edge lies, in units of the distance to the point,
        // and u is the position on the edge. In the triangle (0,0), (4,0), (0,4) the point (1,1)
        // gives r = 2 and u = 0.5, so it is inside; (3,3) gives r = 2/3, so it is beyond the edge.
        const float r = (bx * ey - by * ex) / denom;
        const float u = (bx * dy - by * dx) / denom;
        if (u >= 0.0f && u <= 1.0f && r >= 1.0f) {
            return true;
        }
    }
    return false;
}

// Stops at the first face accepted: a segment enters a convex hull from outside through its front
// only once, so no other face needs comparing.
bool FysxProxy::TestLineConvex(const Vector3 &s, const Vector3 &e, FysxLineQuery *query) {
    for (int i = 0; i < faceCount; ++i) {
        const std::uint16_t *record = faces + faceStart[i];
        // A face that shares a flag with the mask is ignored; the box and sphere tests follow the
        // same rule.
        if ((record[2] & query->mask) != 0) {
            continue;
        }
        const float *plane = worldPlanes + 4 * i;
        const Vector3 n = {plane[0], plane[1], plane[2]};
        const float ds = n.Dot(s) - plane[3];
        const float de = n.Dot(e) - plane[3];
        // Only a segment going from the front of the face to its back counts, so a line leaving
        // the hull does not hit. Equal distances here mean both are 0, a segment lying in the
        // plane, which would divide zero by zero.
        if (!(ds >= 0.0f && de <= 0.0f) || ds == de) {
            continue;
        }
        // With the start 3 in front and the end 1 behind, t is 3 / 4 = 0.75.
        const float t = ds / (ds - de);
        // Another body may already have a nearer hit in this query; it must not be replaced by a
        // farther one.
        if (t > query->fraction) {
            continue;
        }
        const Vector3 p = s + (e - s) * t;
        if (PointInFace(i, p)) {
            query->fraction = t;
            query->hitPoint = p;
            query->hitNormal = n;
            query->surfaceType = record[1];
            query->surfaceFlags = record[2];
            query->hitObject = this;
            return true;
        }
    }
    return false;
}

bool FysxProxy::TestLine(FysxLineQuery *query) {
    // In this mode the bounding sphere stands in for the hull, so there is no face to take a
    // surface from and it is reported as 0.
    if (query->flags & FYSX_QUERY_PROXY_SPHERES) {
        Vector3 motion = {0.0f, 0.0f, 0.0f};
        if (query->flags & FYSX_QUERY_MOVING_PROXIES) {
            motion = ToVector3(pose_[current_].pos) - ToVector3(pose_[current_ ^ 1].pos);
        }
        if (SphereTestLine(&bounds, query, &motion)) {
            query->hitObject = this;
            query->surfaceType = 0;
            query->surfaceFlags = 0;
            return true;
        }
        return false;
    }
    if (vertexCount == 0) {
        return false;
    }
    Vector3 s = *query->start;
    bool moved = false;
    if ((query->flags & FYSX_QUERY_MOVING_PROXIES) && !MatrixEquals(&pose_[current_], &pose_[current_ ^ 1])) {
        // Carries the start along with the body's motion: into the space of the previous pose,
        // then out through the current one. If the body moved by 2 along x, a start at x = 0
        // becomes x = 2. The end stays put because the world arrays hold the current pose. The
        // fraction and hit point then refer to this shifted segment.
        MatrixToLocalInPlace(&pose_[current_ ^ 1], &s);
        MatrixTransformPoint(&pose_[current_], &s);
        moved = true;
    }
    const bool hit = TestLineConvex(s, *query->end, query);
    if (hit && moved) {
        query->moving = 1;
    }
    return hit;
}

bool FysxProxy::TestThickLine(FysxThickLineQuery *query) {
    // Thick lines are tested against the bounding sphere only, so without this flag a proxy does
    // not answer them.
    if (!(query->flags & FYSX_QUERY_PROXY_SPHERES)) {
        return false;
    }
    if (SphereTestThickLine(&bounds, query)) {
        query->hitObject = this;
        query->surfaceType = 0;
        query->surfaceFlags = 0;
        return true;
    }
    return false;
}

// Splits a face into a fan of n - 2 triangles; a quad gives corners 0, 1, 2 and 0, 2, 3. The
// triangle's pointers lead into the world arrays, which the next UpdateWorld overwrites, so a
// callback has to copy what it wants to keep. False, also given for a null callback, ends the
// whole query.
bool FysxProxy::ForEachTriangle(int face, bool (*callback)(const FysxQueryTriangle *, void *), void *context) const {
    const std::uint16_t *record = faces + faceStart[face];
    const int n = record[0];
    for (int k = 1; k + 1 < n; ++k) {
        FysxQueryTriangle triangle;
        triangle.vertices[0] = &worldVertices[record[3]];
        triangle.vertices[1] = &worldVertices[record[3 + k]];
        triangle.vertices[2] = &worldVertices[record[3 + k + 1]];
        triangle.plane = worldPlanes + 4 * face;
        triangle.surfaceType = record[1];
        triangle.surfaceFlags = record[2];
        if (!callback || !callback(&triangle, context)) {
            return false;
        }
    }
    return true;
}

bool FysxProxy::FaceTouchesBox(int face, const FysxBoxQuery *query) const {
    struct Face {
        const FysxProxy *proxy;
        int index;
        // The captureless lambdas below reach the face through this local, so the polygon must not
        // be used after the function returns.
        const std::uint16_t *record;
    } context = {this, face, faces + faceStart[face]};
    const float *plane = worldPlanes + 4 * face;
    BoxPolygon polygon;
    polygon.context = &context;
    polygon.n = context.record[0];
    polygon.corner = [](const void *c, int k) -> const Vector3 & {
        const Face *f = static_cast<const Face *>(c);
        return f->proxy->worldVertices[f->record[3 + k]];
    };
    polygon.inside = [](const void *c, const Vector3 &p) {
        const Face *f = static_cast<const Face *>(c);
        return f->proxy->PointInFace(f->index, p);
    };
    polygon.normal = {plane[0], plane[1], plane[2]};
    polygon.d = plane[3];
    return PolygonTouchesBox(polygon, query->min, query->max);
}

bool FysxProxy::TestBox(FysxBoxQuery *query) {
    if (vertexCount == 0) {
        return true;
    }
    std::uint8_t shared = 0x3F;
    for (int i = 0; i < vertexCount; ++i) {
        // Keeps only the bits that all vertices have in common. One left over means the whole hull
        // lies beyond the same side of the box, so no face can touch it.
        shared &= BoxOutcode(worldVertices[i], query->min, query->max);
    }
    if (shared) {
        // True lets the query go on to other bodies; it does not report a contact.
        return true;
    }
    for (int i = 0; i < faceCount; ++i) {
        if ((faces[faceStart[i] + 2] & query->mask) != 0 || !FaceTouchesBox(i, query)) {
            continue;
        }
        if (!ForEachTriangle(i, query->callback, query->context)) {
            return false;
        }
    }
    return true;
}

// A face touches when the sphere reaches its plane and then a corner, the interior or an edge,
// tried in that order from cheap to costly.
bool FysxProxy::FaceTouchesSphere(int face, const FysxSphereQuery *query) const {
    const std::uint16_t *record = faces + faceStart[face];
    const int n = record[0];
    const float *plane = worldPlanes + 4 * face;
    const Vector3 normal = {plane[0], plane[1], plane[2]};
    const Vector3 &c = query->centre;
    const float r = query->radius;
    const float distance = normal.Dot(c) - plane[3];
    if (distance > r || distance < -r) {
        return false;
    }
    for (int k = 0; k < n; ++k) {
        if ((worldVertices[record[3 + k]] - c).LengthSquared() <= r * r) {
            return true;
        }
    }
    // The centre's projection against each edge, in the plane of the two
    // non-dominant axes, edges oriented by the sign of the dominant normal
    // component.
    const Vector3 p = c - normal * distance;
    const int dominant = DominantAxis(normal);
    const Plane2 axes = AxesFor(normal);
    // Seen along a negative axis the corners run the other way round, so the sign turns the edge
    // test to match.
    const float sign = Axis(normal, dominant) >= 0.0f ? 1.0f : -1.0f;
    bool inside = true;
    float nearest = -1.0f;
    for (int k = 0; k < n; ++k) {
        const Vector3 &a = worldVertices[record[3 + k]];
        const Vector3 &b = worldVertices[record[3 + (k + 1) % n]];
        const float ex = Axis(b, axes.u) - Axis(a, axes.u), ey = Axis(b, axes.v) - Axis(a, axes.v);
        const float px = Axis(p, axes.u) - Axis(a, axes.u), py = Axis(p, axes.v) - Axis(a, axes.v);
        // The projected centre is on the inner side of this edge, so the edge cannot put it
        // outside.
        if (sign * (ex * py - ey * px) >= 0.0f) {
            continue;
        }
        inside = false;
        const Vector3 edge = b - a;
        const float length = edge.LengthSquared();
        // The closest point is held to the edge's ends; an edge of zero length uses its first
        // corner.
        float t = length > 0.0f ? (p - a).Dot(edge) / length : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        // Measured from the centre itself and not from its projection, so the height above the
        // plane counts. A centre 3 above the plane and 4 outside the edge gives 9 + 16 = 25, which
        // touches from radius 5 upward.
        const float d = (a + edge * t - c).LengthSquared();
        // Negative stands for no edge measured yet.
        nearest = nearest < 0.0f || d < nearest ? d : nearest;
    }
    return inside || (nearest >= 0.0f && nearest <= r * r);
}

// Without a hull faceCount is 0, so the loop is skipped and the query goes on.
bool FysxProxy::TestSphere(FysxSphereQuery *query) {
    for (int i = 0; i < faceCount; ++i) {
        if ((faces[faceStart[i] + 2] & query->mask) != 0 || !FaceTouchesSphere(i, query)) {
            continue;
        }
        if (!ForEachTriangle(i, query->callback, query->context)) {
            return false;
        }
    }
    return true;
}
