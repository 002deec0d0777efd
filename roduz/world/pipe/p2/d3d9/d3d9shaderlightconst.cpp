// The light block and fog values of generated vertex shaders (see
// d3d9shaderlightconst.h).
#include "d3d9shaderlightconst.h"

#include "d3d9shaderworld.h"

namespace {

// Turns collected lights and fog settings into shader constant registers of four floats. The
// writer sorts the lights by kind, writes each kind through small helpers that return the next
// free register, and stores the counts in the shader key. The scaler later decodes those counts to
// walk the same layout, so the key must belong to the buffer and any change of layout must be made
// in both. Positions, directions and radii are converted through the shader world, which has to be
// set for the object before the block is written.
const RzInt32 kMaxPerKind = RZ_D3D9_KEY_MAX_LIGHTS;

// Fills one register and returns the address of the next, which lets callers chain writes without
// tracking an index.
RzReal *Put(RzReal *at, RzReal x, RzReal y, RzReal z, RzReal w) {
    at[0] = x;
    at[1] = y;
    at[2] = z;
    at[3] = w;
    return at + 4;
}

RzReal *PutColour(RzReal *at, const RzD3D9ShaderLight *light) {
    return Put(at, light->red, light->green, light->blue, 0.0f);
}

RzReal *PutPoint(RzReal *at, const RzV3d *worldPoint) {
    RzV3d p;
    RzD3D9ShaderObjectPoint(worldPoint, &p);
    return Put(at, p.x, p.y, p.z, 0.0f);
}

RzReal *PutDirection(RzReal *at, const RzV3d *worldDirection) {
    RzV3d v;
    RzD3D9ShaderObjectDirection(worldDirection, &v);
    return Put(at, v.x, v.y, v.z, 0.0f);
}

bool IsSpot(RzInt32 kind) { return kind == RZ_D3D9_LIGHT_SPOT || kind == RZ_D3D9_LIGHT_SOFT_SPOT; }

// Local lights of one group kind in groups of four: a reciprocal-radius
// register at the start of each group, then each light's registers.
RzReal *PutLocalGroups(RzReal *at, const RzD3D9ShaderLight *const *lights, RzInt32 count, bool spots) {
    RzReal *group = nullptr;
    for (RzInt32 i = 0; i < count; i++) {
        const RzD3D9ShaderLight *light = lights[i];
        // The radius register comes before its lights but is filled as they are visited, so it is
        // zeroed first and unused components stay 0. Five point lights take 1 + 4 x 2 + 1 + 1 x 2
        // = 12 registers.
        if (i % 4 == 0) {
            group = at;
            at = Put(at, 0.0f, 0.0f, 0.0f, 0.0f);
        }
        at = PutPoint(at, &light->position);
        if (spots) {
            at = PutDirection(at, &light->direction);
            RzReal x;
            RzReal y;
            RzD3D9ShaderSpotCone(light->kind, light->coneCosine, &x, &y);
            // w = 1 is the upper bound of the cone factor.
            at = Put(at, x, y, 0.5f, 1.0f);
        }
        at = PutColour(at, light);
        // A light of radius 0 reaches nothing: a huge reciprocal makes its
        // falloff 0 everywhere instead of dividing by zero.
        const RzReal radius = RzD3D9ShaderObjectRadius(light->radius);
        group[i % 4] = radius > 0.0f ? 1.0f / radius : 1e30f;
    }
    return at;
}

}  // namespace

// The pair describes the line x * c + y over a cosine c, which is 0 at the cone's edge. For a soft
// spot with g = 0.5 it is x = 2, y = -1, rising to 1 at c = 1. A hard spot uses a slope near 1000,
// so the rise is almost a step. Sending g >= 0.999 the same way also keeps 1 - g from reaching
// zero.
void RzD3D9ShaderSpotCone(RzInt32 kind, RzReal g, RzReal *x, RzReal *y) {
    if (kind == RZ_D3D9_LIGHT_SPOT || g >= 0.999f) {
        *x = 999.99994f;
        *y = -g * 999.99994f;
    } else {
        *x = 1.0f / (1.0f - g);
        *y = *x * -g;
    }
}

RzReal *RzD3D9ShaderLightBlockWrite(const RzD3D9ShaderLight *lights, RzInt32 count, RzUInt32 formatFlags,
                                    RzReal *buffer, RzD3D9VertexShaderKey *key) {
    *key &= ~0x0FFFu;  // byte 0 and the low nibble of byte 1
    // The colour starts at zero because ambient lights are summed into it below.
    Put(buffer, 0.0f, 0.0f, 0.0f, (formatFlags & RZ_D3D9_FORMAT_PRELIT) ? 0.0f : 1.0f);
    RzReal *at = buffer + 4;
    if (!(formatFlags & RZ_D3D9_FORMAT_LIGHT) || lights == nullptr) {
        return at;
    }
    // Lights arrive in list order but the block is grouped by kind, so pointers are gathered first
    // and written afterwards. The pointers refer to the caller's array, and nothing is kept after
    // the return.
    const RzD3D9ShaderLight *directional[kMaxPerKind];
    const RzD3D9ShaderLight *points[kMaxPerKind];
    const RzD3D9ShaderLight *spots[kMaxPerKind];
    RzInt32 d = 0;
    RzInt32 p = 0;
    RzInt32 s = 0;
    for (RzInt32 i = 0; i < count; i++) {
        const RzD3D9ShaderLight *light = &lights[i];
        if (light->kind == RZ_D3D9_LIGHT_AMBIENT) {
            buffer[0] += light->red;
            buffer[1] += light->green;
            buffer[2] += light->blue;
        } else if (light->kind == RZ_D3D9_LIGHT_DIRECTIONAL) {
            // A full list drops further lights of its kind. This protects the fixed arrays and
            // keeps each count small enough for its field in the key.
            if (d < kMaxPerKind) directional[d++] = light;
        } else if (light->kind == RZ_D3D9_LIGHT_POINT) {
            if (p < kMaxPerKind) points[p++] = light;
        } else if (IsSpot(light->kind)) {
            if (s < kMaxPerKind) spots[s++] = light;
        }
    }
    for (RzInt32 i = 0; i < d; i++) {
        at = PutDirection(at, &directional[i]->direction);
        at = PutColour(at, directional[i]);
    }
    at = PutLocalGroups(at, points, p, false);
    at = PutLocalGroups(at, spots, s, true);
    *key |= static_cast<RzUInt32>(d) << RZ_D3D9_KEY_DIRECTIONAL_SHIFT;
    *key |= static_cast<RzUInt32>(p) << RZ_D3D9_KEY_POINT_SHIFT;
    *key |= static_cast<RzUInt32>(s) << RZ_D3D9_KEY_SPOT_SHIFT;
    return at;
}

// Scales in place, so a second call on the same buffer multiplies the colours again. The fourth
// component of each register is left alone.
RzInt32 RzD3D9ShaderLightBlockScale(RzReal *buffer, RzD3D9VertexShaderKey key, RzReal ambientScale,
                                    RzReal lightScale) {
    RzD3D9VertexShaderKeyFields f;
    RzD3D9VertexShaderKeyDecode(key, &f);
    auto scaleColour = [lightScale](RzReal *reg) {
        reg[0] *= lightScale;
        reg[1] *= lightScale;
        reg[2] *= lightScale;
    };
    buffer[0] *= ambientScale;
    buffer[1] *= ambientScale;
    buffer[2] *= ambientScale;
    RzReal *reg = buffer + 4;
    for (RzInt32 i = 0; i < f.directional; i++) {
        // A directional light is two registers, direction then colour, so its colour starts 4
        // floats in and the next light 8 floats on.
        scaleColour(reg + 4);
        reg += 8;
    }
    // Point lights: position, colour; spot lights: position, direction,
    // cone, colour; a group register before every four.
    const RzInt32 kinds[2][2] = {{f.point, 2}, {f.spot, 4}};
    for (const auto &kind : kinds) {
        for (RzInt32 i = 0; i < kind[0]; i++) {
            if (i % 4 == 0) {
                reg += 4;
            }
            // The colour is the last register of a light: 4 floats in for a point light, 12 for a
            // spot.
            scaleColour(reg + 4 * (kind[1] - 1));
            reg += 4 * kind[1];
        }
    }
    return RzD3D9ShaderLightRegisters(key);
}

RzBool RzD3D9ShaderFogValues(RzInt32 fogType, RzReal farDistance, RzReal fogDistance, RzReal density,
                             RzReal out[4]) {
    switch (fogType) {
    case 1: {
        // With far distance 100 and fog distance 20 the range is 80, giving x = -0.0125 and y =
        // 1.25. The line x * d + y is then 1 at distance 20 and 0 at distance 100.
        const RzReal range = farDistance - fogDistance;
        if (range == 0.0f) {
            Put(out, 0.0f, 1.0f, 0.0f, 1.0f);
        } else {
            Put(out, -1.0f / range, farDistance / range, 0.0f, 1.0f);
        }
        return 1;
    }
    case 2:
        Put(out, density * 1.442695f, 0.0f, 0.0f, 1.0f);
        return 1;
    case 3:
        // Density 0.5 gives about 0.60056, whose square 0.36067 equals 0.25 x 1.442695.
        Put(out, density * 1.2011224f, 0.0f, 0.0f, 1.0f);
        return 1;
    default:
        // Any other type leaves out untouched, so its contents count only when the result is 1.
        return 0;
    }
}
