// GlassClumpBody: breakable glass shaped by an authored model. Its shards
// are the triangles of a model's geometry placed with the clump; while
// intact the clump itself is drawn, once hit the shards near the hit are
// knocked out, fall, fade and vanish. Bullets pass through it.
#ifndef GLASSCLUMPBODY_H
#define GLASSCLUMPBODY_H

#include <cstdint>

#include "glassbody.h"

struct RzClumpModel;
struct RzNamedTexture;
struct RzPolyGeometry;

class GlassClumpBody : public GlassBody {
public:
    // In the "Glass" list, no clump, no shards, white, state 0.
    GlassClumpBody();
    ~GlassClumpBody() override = default;

    // Keeps clump (drawn while intact); the shards are the triangles of the
    // first atomic of model, textured and coloured by its first material.
    // False when model has no geometry or memory runs out (no shards).
    bool Attach(RzClumpModel *clump, RzClumpModel *model);
    // The glass whole again where the clump stands now: shards placed with
    // the clump's matrix, all intact, the clump drawn, state 2. False
    // without geometry or triangles.
    bool Build();

    // The clump frame takes the matrix; the glass is rebuilt there.
    void PlaceAt(const RzAffineMatrix *matrix) override;
    // The clump frame's modelling matrix; null without a clump.
    RzAffineMatrix *GetMatrix() override;
    // The falling shards of a broken live body; the hold count drops.
    void Step() override;
    // Nothing while intact (the clump draws itself); else the drawn shards,
    // and state 0 once none is left.
    void Render(RzCamera *camera) override;
    // The nearest intact shard crossed by the segment (queries that exclude
    // any glass flag see none).
    bool TestLine(FysxLineQuery *query) override;
    // Each intact shard the sphere reaches goes to the callback as it is
    // and reversed; false when the callback stops the query. Queries that
    // exclude a glass flag see no glass and go on past it.
    bool TestSphere(FysxSphereQuery *query) override;
    // The first break stops drawing the clump.
    bool Shatter(const Vector3 &point, const Vector3 &velocity, float radius, std::uint32_t frame) override;

    RzClumpModel *Clump() const { return clump_; }
    RzPolyGeometry *Geometry() const { return geometry_; }

    // The nearest crossing of the segment with an intact shard at a
    // fraction not beyond limit: fraction, point and the shard written.
    bool TestSegment(const Vector3 &start, const Vector3 &end, float limit, float *fraction, Vector3 *point,
                     std::uint32_t *shard) const;

private:
    bool CrossIntact(const Vector3 &start, const Vector3 &end, float limit, float *fraction, Vector3 *point,
                     Vector3 *normal) const override;

    RzClumpModel *clump_;
    RzPolyGeometry *geometry_;
    RzNamedTexture *texture_;
};

#endif
