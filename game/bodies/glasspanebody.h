// GlassPaneBody: a flat rectangular pane of glass that cracks into a random
// triangulation of a jittered grid. While intact it draws one textured quad;
// once hit its shards are knocked out near the hit, fall, fade and vanish.
// The crack pattern depends only on where the pane stands.
#ifndef GLASSPANEBODY_H
#define GLASSPANEBODY_H

#include <cstdint>

#include "glassbody.h"
#include "plcore/bamatrix.h"

struct RzNamedTexture;

class GlassPaneBody : public GlassBody {
public:
    // In the "Glass" list: 1 × 1, no grid, white, no textures, no shards,
    // state 0.
    GlassPaneBody();
    // Releases both textures.
    ~GlassPaneBody() override;

    std::int32_t State() const { return state; }

    // Copies the matrix; bounds centred on its position with the radius of
    // the rectangle's half diagonal; the place in the static quadtree
    // follows. The shards are not rebuilt.
    void PlaceAt(const RzAffineMatrix *matrix) override;
    RzAffineMatrix *GetMatrix() override { return &matrix_; }
    // The falling shards of a broken live pane; the hold count drops.
    void Step() override;
    // The intact quad, the colour flash of a rebuilt pane's break, or the
    // shards; a broken pane with no shard left goes inactive.
    void Render(RzCamera *camera) override;
    // The intact shards crossed by the segment (queries that exclude any
    // glass flag see none).
    bool TestLine(FysxLineQuery *query) override;
    // Each intact shard the sphere reaches goes to the callback as it is
    // and reversed; false when the callback stops the query. Queries that
    // exclude a glass flag see no glass and go on past it.
    bool TestSphere(FysxSphereQuery *query) override;

    // Builds the pane whole from its numbers and its place: grid columns
    // and rows clamped to 2..16, the crack pattern seeded with the bits of
    // |position|², shards intact, not broken. A pane that had shards flashes
    // on its next break. False (and no shards) when memory runs out.
    bool Build();

    // Knocks out the shards near point (see GlassShardSet::Shatter) and
    // plays a break sound there when one is due (hold count above 0 and the
    // panes' last break sound more than 2 frames before frame); answers
    // whether it played.
    bool Shatter(const Vector3 &point, const Vector3 &velocity, float radius, std::uint32_t frame) override;

    void SetSize(float width, float height) {
        width_ = width;
        height_ = height;
    }
    void SetWidth(float width) { width_ = width; }
    void SetHeight(float height) { height_ = height; }
    void SetGrid(std::int32_t columns, std::int32_t rows) {
        columns_ = columns;
        rows_ = rows;
    }
    void SetColumns(std::int32_t columns) { columns_ = columns; }
    void SetRows(std::int32_t rows) { rows_ = rows; }
    // Clamped to 0..0.999.
    void SetRegularity(float value);
    void SetColour(std::uint32_t argb);
    // Keep the texture; the one held before is released.
    void SetPaneTexture(RzNamedTexture *texture);
    void SetShardTexture(RzNamedTexture *texture);

    float Regularity() const { return regularity_; }
    float Width() const { return width_; }
    float Height() const { return height_; }
    const Vector3 &PlaneNormal() const { return planeNormal_; }
    float PlaneD() const { return planeD_; }
    const Vector3 &BoundsCentre() const { return bounds.centre; }
    float BoundsRadius() const { return bounds.radius; }
    std::uint32_t FlashCount() const { return flashCount_; }
    void DropFlash() {
        if (flashCount_ != 0) {
            --flashCount_;
        }
    }
    RzNamedTexture *PaneTexture() const { return paneTexture_; }
    // The shard texture, or the pane texture without one.
    RzNamedTexture *ShardTexture() const { return shardTexture_ != nullptr ? shardTexture_ : paneTexture_; }

    // The crossing of the segment from start to end with the pane plane at a
    // fraction not beyond limit, inside an intact shard: fraction and point
    // written, true. The first such shard gives the hit.
    bool TestSegment(const Vector3 &start, const Vector3 &end, float limit, float *fraction, Vector3 *point) const;
    // Calls visit for every intact shard the sphere reaches (see the glass
    // sphere test); stops and answers false when visit does.
    typedef bool (*ShardVisit)(void *context, std::uint32_t shard);
    bool VisitShardsInSphere(const Vector3 &centre, float radius, ShardVisit visit, void *context) const;

private:
    bool CrossIntact(const Vector3 &start, const Vector3 &end, float limit, float *fraction, Vector3 *point,
                     Vector3 *normal) const override;

    RzAffineMatrix matrix_;
    Vector3 planeNormal_;
    float planeD_;
    RzNamedTexture *paneTexture_;
    RzNamedTexture *shardTexture_;
    float width_;
    float height_;
    std::int32_t columns_;
    std::int32_t rows_;
    float regularity_;
    std::uint32_t flashCount_;
};

// True when the sphere reaches the shard: the centre within the radius of
// the plane (normal n, d) and a vertex inside the sphere, or the centre's
// projection inside the triangle, or the nearest point of the nearest edge
// it lies outside of inside the sphere.
bool GlassSphereReachesShard(const Vector3 &n, float d, const Vector3 *v, const Vector3 &centre, float radius);

#endif
