/*
 * Breakable glass is held as separate triangles that hang still until a hit pushes some of them
 * out. Shatter turns the hit into movement by shifting the vertices in the current buffer only, so
 * the gap between the two buffers becomes the velocity that Step carries on. Step swaps the
 * buffers, moves the falling shards, and starts a fade at their first contact. DrawWith turns that
 * fade into alpha and retires a shard once it is used up, so the flags shared by all three decide
 * which shards each still handles.
 */
#include "glassshard.h"

#include "fysxsimplex.h"
#include "physhelpers.h"

namespace {

// Distance below the collision world's box at which a shard is dropped.
const float kFallLimit = 300.0f;

// The two coordinates of v other than the axis.
void Project(const Vector3 &v, int axis, float *s, float *t) {
    switch (axis) {
    case 0:
        *s = v.y;
        *t = v.z;
        break;
    case 1:
        *s = v.z;
        *t = v.x;
        break;
    default:
        *s = v.x;
        *t = v.y;
        break;
    }
}

} // namespace

void GlassShard::Init(const Vector3 &a, const Vector3 &b, const Vector3 &c, const float (*coords)[2]) {
    static const float kDefaultUv[3][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    const float (*source)[2] = coords != nullptr ? coords : kDefaultUv;
    fade = 0;
    const Vector3 points[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        // Equal positions in both buffers mean the shard starts with no velocity.
        vertices[0][i] = points[i];
        vertices[1][i] = points[i];
        uv[i][0] = source[i][0];
        uv[i][1] = source[i][1];
    }
    // Kept squared because SatisfyStick takes the squared rest length.
    restLengths[0] = (b - a).LengthSquared();
    restLengths[1] = (c - b).LengthSquared();
    restLengths[2] = (c - a).LengthSquared();
    normal = {0.0f, 0.0f, 0.0f};
    d = 0.0f;
}

void GlassShard::ComputePlane() {
    const Vector3 &a = vertices[0][0];
    normal = (vertices[0][1] - a).Cross(vertices[0][2] - a);
    normal.Normalize();
    d = normal.Dot(a);
}

bool GlassPointInTriangle(const Vector3 &n, const Vector3 &a, const Vector3 &b, const Vector3 &c, const Vector3 &p) {
    const int axis = DominantAxis(n);
    float as, at, bs, bt, cs, ct, ps, pt;
    Project(a, axis, &as, &at);
    Project(b, axis, &bs, &bt);
    Project(c, axis, &cs, &ct);
    Project(p, axis, &ps, &pt);
    // a + r (p − a) = b + e (c − b): solve for the ray parameter r and the
    // edge parameter e.
    const float rs = ps - as, rt = pt - at;
    const float es = cs - bs, et = ct - bt;
    // Cramer's rule with den as the determinant. For a (0, 0), b (4, 0), c (0, 4) and p (1, 1),
    // den is 8, r is 2 and e is 0.5, so p is inside.
    const float den = rs * et - rt * es;
    if (den == 0.0f) {
        return false;  // the ray runs parallel to the edge (or p is a)
    }
    const float qs = bs - as, qt = bt - at;
    const float r = (qs * et - qt * es) / den;
    const float e = (qs * rt - qt * rs) / den;
    return e >= 0.0f && e <= 1.0f && r >= 1.0f;
}

bool GlassShardSet::Shatter(const Vector3 &point, const Vector3 &velocity, float radius, const Vector3 &boundsCentre,
                            float boundsRadius) {
    // The first hit shows every shard, hidden ones included; later hits must keep the flags of
    // those already falling or gone.
    if (!broken) {
        for (std::uint32_t i = 0; i < count; ++i) {
            flags[i] = GLASS_SHARD_SHOWN;
        }
        broken = true;
    }
    const float r = radius < 0.0f ? 0.0f : radius;
    float c = (point - boundsCentre).LengthSquared();
    if (c < shardSize) {
        c = shardSize;
    }
    if (c > boundsRadius * boundsRadius) {
        c = boundsRadius * boundsRadius;
    }
    // The push fades with squared distance and ends at c + r². With c 1 and r 1, a vertex at
    // squared distance 1 gets half the share, and one at 2 or beyond stays put.
    const float k = 1.0f / (c + r * r);
    Vector3 separation = velocity;
    separation.Normalize();
    separation *= 0.01f;
    const Vector3 share = velocity * (1.0f / 60.0f);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Falling shards are still drawn, so another hit pushes them again and raises the hold
        // count once more.
        if ((flags[i] & GLASS_SHARD_DRAWN) == 0) {
            continue;
        }
        GlassShard &s = shards[i];
        bool moved = false;
        for (Vector3 &v : s.vertices[current]) {
            const float w = 1.0f - k * (v - point).LengthSquared();
            if (w > 0.0f) {
                v += share * w;
                moved = true;
            }
        }
        if (moved) {
            flags[i] = GLASS_SHARD_KNOCKED_OUT;
            ++holdCount;
            // Shifting both buffers alike moves the shard clear without adding velocity.
            for (int b = 0; b < 2; ++b) {
                for (Vector3 &v : s.vertices[b]) {
                    v += separation;
                }
            }
        }
    }
    return holdCount > 0;
}

void GlassShardSet::Step(float damping, float gravityStep, std::int32_t fadeStep, VertexContact contact,
                         void *context, bool hasBottom, float bottomY) {
    const int previous = current;
    current ^= 1;
    const float g = 1.0f - damping;
    for (std::uint32_t i = 0; i < count; ++i) {
        if ((flags[i] & GLASS_SHARD_FALLING) == 0) {
            continue;
        }
        GlassShard &s = shards[i];
        Vector3 *next = s.vertices[current];
        Vector3 *old = s.vertices[previous];
        for (int v = 0; v < 3; ++v) {
            // next[v] still holds the position before old.
            Vector3 p = old[v] + (old[v] - next[v]) * g;
            p.y += gravityStep;
            next[v] = p;
        }
        // Runs before the contact test, so a fade set to 1 below first grows in the next step.
        if (s.fade != 0) {
            s.fade += fadeStep;
        }
        SatisfyStick(&next[1], &next[0], s.restLengths[0]);
        SatisfyStick(&next[2], &next[1], s.restLengths[1]);
        SatisfyStick(&next[0], &next[2], s.restLengths[2]);
        bool hit = false;
        if (contact != nullptr) {
            for (int v = 0; v < 3; ++v) {
                // The call stands left of the || so that each vertex is collided even after one
                // has hit.
                hit = contact(context, &old[v], &next[v]) || hit;
            }
        }
        if (hit && s.fade == 0) {
            s.fade = 1;
        }
        if (hasBottom && next[0].y < bottomY - kFallLimit) {
            flags[i] = GLASS_SHARD_GONE;
        }
    }
    if (holdCount != 0) {
        --holdCount;
    }
}

std::uint32_t GlassShardSet::DrawWith(std::uint8_t alpha, DrawShard draw, void *context) {
    std::uint32_t drawn = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if ((flags[i] & GLASS_SHARD_DRAWN) == 0) {
            continue;
        }
        ++drawn;
        const GlassShard &s = shards[i];
        std::uint8_t shown = 0;
        // Alpha 200 with fade 50 draws at 150. A shard whose fade has reached alpha is still
        // passed on and counted this once, at 0.
        if (s.fade < static_cast<std::int32_t>(alpha)) {
            shown = static_cast<std::uint8_t>(alpha - s.fade);
        } else {
            flags[i] = GLASS_SHARD_GONE;
        }
        if (draw != nullptr) {
            draw(context, s, shown);
        }
    }
    return drawn;
}

bool GlassBreakSoundDue(GlassBreakStamp *stamp, std::uint32_t frame) {
    // After a sound at frame 10, frame 12 is refused and 13 allowed. The unsigned difference stays
    // right when the frame counter wraps, and a refusal leaves the stamp alone.
    if (stamp->set && frame - stamp->frame <= 2) {
        return false;
    }
    stamp->set = true;
    stamp->frame = frame;
    return true;
}
