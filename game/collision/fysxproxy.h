// FysxProxy: one convex collision hull authored on a frame of a model
// (".CProxyString" text), following its frame or a skeleton node. Lives in
// the "Proxy" list and is stepped by its ProxyClump, never by the manager.
#ifndef FYSXPROXY_H
#define FYSXPROXY_H

#include <cstdint>

#include "fysxobject.h"
#include "plcore/bamatrix.h"
#include "vector3.h"

struct RzFrame;
struct RzpHAnimSkeleton;

class FysxProxy : public FysxObject {
public:
    // Empty, in the "Proxy" list, scale 1, identity poses.
    FysxProxy();
    ~FysxProxy() override;

    // Reads one proxy at the cursor (line breaks already removed): bone id,
    // optional "s" material list, vertices, faces. Owner frame = frame. The
    // cursor is left after the last face. False for a missing or negative
    // count, a missing number, a face of fewer than 3 vertices, a vertex
    // index ≥ the vertex count, a material index ≥ the material count, a
    // count larger than the text could hold, or no memory.
    bool Build(RzFrame *frame, const char **cursor);
    // Follows node (bone id) of whatever skeleton *reference holds. A bone
    // the skeleton does not have leaves the proxy on its frame. True.
    bool BindToSkeleton(RzpHAnimSkeleton **reference);
    // Current pose := the node matrix, else the owner frame's world matrix,
    // else the identity.
    void UpdateMatrix();
    // Radius and vertices scaled to the new scale (relative to the current).
    void SetScale(float newScale);

    void Step() override;
    void PlaceAt(const RzAffineMatrix *) override {}
    RzAffineMatrix *GetMatrix() override { return &pose_[current_]; }
    RzFrame *GetOwner() override { return ownerFrame; }
    bool TestThickLine(FysxThickLineQuery *query) override;
    bool TestLine(FysxLineQuery *query) override;
    bool TestBox(FysxBoxQuery *query) override;
    bool TestSphere(FysxSphereQuery *query) override;
    // The exact hull test of the segment S-E in world space.
    bool TestLineConvex(const Vector3 &s, const Vector3 &e, FysxLineQuery *query);

    int BoneId() const { return user; }
    const RzAffineMatrix *PreviousMatrix() const { return &pose_[current_ ^ 1]; }

    RzpHAnimSkeleton **skeletonRef = nullptr;
    int nodeIndex = -1;
    RzFrame *ownerFrame = nullptr;
    float scale = 1.0f;
    int vertexCount = 0;
    int faceCount = 0;
    float *localPlanes = nullptr;  // four floats a face
    Vector3 *localVertices = nullptr;
    std::uint16_t *faces = nullptr;  // n, type, flags, n indices; per face
    int *faceStart = nullptr;        // word offset of each face record
    float *worldPlanes = nullptr;
    Vector3 *worldVertices = nullptr;

private:
    void FreeArrays();
    void ComputeLocalPlanes();
    void UpdateWorld();
    // Calls the query callback with each fan triangle of a face; false when
    // the callback ended the query.
    bool ForEachTriangle(int face, bool (*callback)(const struct FysxQueryTriangle *, void *), void *context) const;
    bool FaceTouchesBox(int face, const FysxBoxQuery *query) const;
    bool FaceTouchesSphere(int face, const FysxSphereQuery *query) const;
    bool PointInFace(int face, const Vector3 &p) const;

    RzAffineMatrix pose_[2];
    int current_ = 0;
    bool worldValid_ = false;
};

#endif
