// "water": a rectangular pool surface placed in a level. Its damped wave
// grid (WaterGrid) lies flat at height 0 of the placement's own axes, over
// width × 10 along x and depth × 10 along z, with y pointing up out of the
// water. Each vertex is shaded from the grid's normal there, and the
// normals also shift the texture; the surface draws with the transparent
// objects.
#ifndef WATER_H
#define WATER_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "gameeventlistener.h"
#include "messageref.h"
#include "plcore/bamatrix.h"
#include "watergrid.h"

struct BulletMessage;
struct RzClumpModel;
struct RzNamedTexture;

// One vertex of the drawn surface.
struct WaterVertex {
    Vector3 position;     // world space
    std::uint32_t colour; // 0xAARRGGBB
    float u;
    float v;
};

// The commands of the "water" section.
enum WaterCommand : std::uint32_t {
    WATER_WIDTH = 0,                  // int, extent along local x (× 10)
    WATER_DEPTH = 1,                  // int, extent along local z (× 10)
    WATER_DAMPING = 2,                // float
    WATER_NEIGHBOUR_FACTOR = 3,       // float
    WATER_SPLASH_LEVEL = 4,           // float
    WATER_NORMAL_TEXTURE_OFFSET = 5,  // float
    WATER_TEXTURE_TILING = 6,         // float
    WATER_ALPHA = 7,                  // int, 0 to 255
    WATER_CELLS_PER_UNIT_X = 8,       // float
    WATER_CELLS_PER_UNIT_Z = 9,       // float
    WATER_STEP_RATE = 10,             // float
    WATER_EDGE_WAVE_AMPLITUDE = 11,   // float
    WATER_CELL_OFFSET_X = 12,         // int
    WATER_CELL_OFFSET_Z = 13,         // int
    WATER_TEXTURE = 14,               // name
};

class water : public CCommandHandler, public CEventHandler, public CGameEventListener {
public:
    explicit water(const CCommandPacket &packet);
    ~water() override;

    // "CSystemCommands" apply to the marker model; its matrix is also kept
    // as the placement matrix. A new grid size reallocates the grid at the
    // next tick; new wave settings clear it.
    void ApplyCommands(const CCommandPacket &packet) override;
    // "iMsgSetPausedMode": the surface is recorded for the paused frame.
    void OnMessage(const CMessage *message) override;
    // "RunTick": simulate and record; "PausedTick": record only. Bullets
    // ("BulletCollision") and explosions ("BulletExplosion") that meet the
    // surface over the grid splash it and send "WaterSplash" or
    // "ExplosionSplash" with {world point, (0, 1, 0)}.
    void OnGameEvent(const std::uint32_t *eventId, void *data) override;

    // The cell under a point: with transform the point is first taken into
    // the surface's local space. Fails above the surface or off the grid.
    bool WorldToCell(const Vector3 &point, int *x, int *z, bool transform) const;
    // Where a segment (local space) meets the surface plane: fails when the
    // segment's extent misses the rectangle or it runs parallel to the
    // surface. The point lies exactly on the plane (y = 0).
    bool IntersectLocalRay(const Vector3 &start, const Vector3 &end, Vector3 *out) const;

    // Where a bullet meets the surface, in local space: a ray where its
    // line crosses the plane (see IntersectLocalRay), an explosion at its
    // centre's projection; other kinds fail.
    bool IntersectBullet(const BulletMessage &message, Vector3 *out) const;

    // Vertex (column j, row) of the drawn surface.
    WaterVertex BuildVertex(int column, int row) const;

    // The simulation tick without drawing (the tick runs it, then records).
    void Simulate();
    // Records the surface as one sorted batch of the batcher, one triangle
    // strip per row, at most once per frame. Rows that no longer fit in the
    // batcher's vertex buffer are left out; when not even one fits nothing
    // is recorded.
    void Render();
    // Frames in which the surface was recorded (for tests).
    unsigned GetRenderCount() const { return renderCount_; }

    WaterGrid &Grid() { return grid_; }
    const RzAffineMatrix &Placement() const { return placement_; }
    float StepRate() const { return stepRate_; }
    float StepAccumulator() const { return stepAccumulator_; }
    int Alpha() const { return alpha_; }
    RzNamedTexture *Texture() const { return texture_; }

private:
    bool Enabled() const { return grid_.width > 0 && grid_.depth > 0; }
    void OnBullet(const BulletMessage &message, const std::uint32_t *splashEvent);

    RzClumpModel *clump_ = nullptr;
    bool reallocate_ = false;
    bool clear_ = false;
    WaterGrid grid_;
    float normalTextureOffset_ = 0.0f;
    float textureTiling_ = 1.0f;
    int alpha_ = 255;
    float stepRate_ = 0.0f;
    RzNamedTexture *texture_ = nullptr;
    float stepAccumulator_ = 0.0f;
    RzAffineMatrix placement_;
    std::uint32_t runTick_ = 0;
    std::uint32_t pausedTick_ = 0;
    std::uint32_t waterSplash_ = 0;
    std::uint32_t lastRenderedFrame_ = 0;
    unsigned renderCount_ = 0;
    std::uint32_t explosionSplash_ = 0;
    CMessageRef setPausedMode_;
};

#endif
