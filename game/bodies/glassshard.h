// The shards of breakable glass and what the clump glass and the panes do
// with them alike: the shard record, the flags, knocking shards out of the
// glass, the falling step, the fade when drawn, the ray-in-triangle test
// and the pacing of the break sound.
#ifndef GLASSSHARD_H
#define GLASSSHARD_H

#include <cstdint>

#include "vector3.h"

// Shard flags: bit 0 drawn, bit 1 intact (hit by queries), bit 2 falling.
enum : std::uint8_t {
    GLASS_SHARD_GONE = 0,
    GLASS_SHARD_DRAWN = 1,
    GLASS_SHARD_INTACT = 2,
    GLASS_SHARD_FALLING = 4,
    GLASS_SHARD_HIDDEN = GLASS_SHARD_INTACT,
    GLASS_SHARD_SHOWN = GLASS_SHARD_INTACT | GLASS_SHARD_DRAWN,
    GLASS_SHARD_KNOCKED_OUT = GLASS_SHARD_FALLING | GLASS_SHARD_DRAWN,
};

// The surface word of glass: type 9 with SeeThru, ShotPassThru, NoCover
// and NoDecal.
const std::uint32_t kGlassSurface = 0x69000009u;
// Glass flags in a query's exclusion mask that make it ignore glass.
const std::uint32_t kGlassExclusion = 0x6900u;

struct GlassShard {
    Vector3 normal;  // clump shards: unit normal of (B − A) × (C − A)
    float d;         // normal · A
    Vector3 vertices[2][3];
    float restLengths[3];  // squared: A-B, B-C, C-A
    std::int32_t fade;
    float uv[3][2];

    // Not faded; a, b and c in both buffers; the texture coordinates given,
    // else (0, 0), (1, 0), (1, 1); rest lengths from the points.
    void Init(const Vector3 &a, const Vector3 &b, const Vector3 &c, const float (*uv)[2]);
    // The plane of buffer 0's triangle (normal left as it is when its length
    // is 0).
    void ComputePlane();
};

// True when p, on the plane whose normal is n, lies in triangle (a, b, c).
// Worked in the two axes other than n's largest: the ray from a through p
// must cross the edge b-c between its ends, no nearer to a than p is.
bool GlassPointInTriangle(const Vector3 &n, const Vector3 &a, const Vector3 &b, const Vector3 &c, const Vector3 &p);

// The shards of one body and their state.
struct GlassShardSet {
    GlassShard *shards = nullptr;
    std::uint8_t *flags = nullptr;
    std::uint32_t count = 0;
    float shardSize = 1.0f;  // largest squared edge (at least 1) × 0.25
    int current = 0;
    bool broken = false;
    std::uint32_t holdCount = 0;

    // Knocks out the shards near point with velocity (see the source); the
    // body's bounds are given. Answers whether the hold count is above 0.
    bool Shatter(const Vector3 &point, const Vector3 &velocity, float radius, const Vector3 &boundsCentre,
                 float boundsRadius);
    // One step of the falling shards. fadeStep is 2 for clump glass and 1 for
    // panes; contact collides one vertex (may be null); hasBottom / bottomY
    // the collision world's box bottom.
    typedef bool (*VertexContact)(void *context, Vector3 *previous, Vector3 *current);
    void Step(float damping, float gravityStep, std::int32_t fadeStep, VertexContact contact, void *context,
              bool hasBottom, float bottomY);
    // The drawn shards, for drawing: each gives its alpha (colour alpha −
    // fade, or 0 once the fade reached it, when the shard goes). Answers the
    // number of drawn shards found.
    typedef void (*DrawShard)(void *context, const GlassShard &shard, std::uint8_t alpha);
    std::uint32_t DrawWith(std::uint8_t alpha, DrawShard draw, void *context);
};

// The frame of the last break sound of one kind of glass.
struct GlassBreakStamp {
    bool set = false;
    std::uint32_t frame = 0;
};
// True (and the stamp takes frame) when a break sound may play: none played
// yet or the last one more than 2 frames ago.
bool GlassBreakSoundDue(GlassBreakStamp *stamp, std::uint32_t frame);

#endif
