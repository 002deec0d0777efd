// Vertex element packing between floats and the Direct3D 9 declaration types.
// Multi-byte values are written little-endian byte by byte, as the device
// reads them, so the same code serves every target.
#include "d3d9vertexdeclaration.h"

#include <cmath>
#include <cstring>

// Turns float vectors, colours, weights, bone indices and tangents into packed vertex elements,
// and reads such elements back. Most packers build four floats per vertex and hand them to
// PackOne, which scales, rounds and stores them; the normalised weight forms have their own paths,
// so that the rounded parts still add up. The destination moves by stride, so separate calls with
// different start pointers can fill one interleaved vertex. For tangents the caller starts from
// zeroed sums, runs RzD3D9AccumulateTangents over the index data, then RzD3D9PackTangents once.
// The size table is indexed by type number and must keep the order of RzD3D9DeclType.
static const RzInt32 kTypeSize[RZ_DECLTYPE_COUNT] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
static_assert(sizeof(kTypeSize) / sizeof(kTypeSize[0]) == RZ_DECLTYPE_COUNT, "one size per declaration type");

RzInt32 RzD3D9DeclTypeSize(RzInt32 type) {
    return (type >= 0 && type < RZ_DECLTYPE_COUNT) ? kTypeSize[type] : 0;
}

namespace {

// Rounds halves away from zero, so 127.5 becomes 128. The NaN result of 0 lies inside each range
// the callers pass.
long RoundClamp(RzReal value, long lo, long hi) {
    if (!(value == value)) {  // NaN packs as 0
        return 0;
    }
    // The limits are tested as floats before std::lround, because a value too large for long, or
    // an infinity, has no defined rounded result.
    if (value <= static_cast<RzReal>(lo)) return lo;
    if (value >= static_cast<RzReal>(hi)) return hi;
    const long r = std::lround(value);
    return r < lo ? lo : (r > hi ? hi : r);
}

void Put16(RzUInt8 *p, RzUInt32 v) {
    p[0] = static_cast<RzUInt8>(v);
    p[1] = static_cast<RzUInt8>(v >> 8);
}

void Put32(RzUInt8 *p, RzUInt32 v) {
    p[0] = static_cast<RzUInt8>(v);
    p[1] = static_cast<RzUInt8>(v >> 8);
    p[2] = static_cast<RzUInt8>(v >> 16);
    p[3] = static_cast<RzUInt8>(v >> 24);
}

RzUInt32 Get16(const RzUInt8 *p) { return static_cast<RzUInt32>(p[0]) | static_cast<RzUInt32>(p[1]) << 8; }

RzUInt32 Get32(const RzUInt8 *p) {
    return static_cast<RzUInt32>(p[0]) | static_cast<RzUInt32>(p[1]) << 8 | static_cast<RzUInt32>(p[2]) << 16 |
           static_cast<RzUInt32>(p[3]) << 24;
}

// The bits go through memcpy and an integer, which avoids aliasing trouble and lets p have no
// particular alignment.
void PutFloat(RzUInt8 *p, RzReal v) {
    RzUInt32 bits;
    std::memcpy(&bits, &v, sizeof(bits));
    Put32(p, bits);
}

RzReal GetFloat(const RzUInt8 *p) {
    const RzUInt32 bits = Get32(p);
    RzReal v;
    std::memcpy(&v, &bits, sizeof(v));
    return v;
}

// Keeps the low ten bits of the two's complement value: -511 becomes 0x201. Without the mask the
// sign bits of a negative component would overwrite the fields above it.
RzUInt32 Field10(long value) { return static_cast<RzUInt32>(value) & 0x3FFu; }

// Each argument must already be within 0 to 255, since nothing is masked here. Stored through
// Put32, the bytes in memory run b, g, r, a.
RzUInt32 Colour(long r, long g, long b, long a) {
    return static_cast<RzUInt32>(a) << 24 | static_cast<RzUInt32>(r) << 16 | static_cast<RzUInt32>(g) << 8 |
           static_cast<RzUInt32>(b);
}

// Writes one element of four components (the caller has filled the missing
// ones with 0 and the type's one).
void PackOne(RzInt32 type, RzUInt8 *p, const RzReal v[4]) {
    switch (type) {
    case RZ_DECLTYPE_FLOAT1:
    case RZ_DECLTYPE_FLOAT2:
    case RZ_DECLTYPE_FLOAT3:
    case RZ_DECLTYPE_FLOAT4:
        // The float types are numbered 0 to 3, so type + 1 is the component count: FLOAT3 is 2 and
        // writes v[0] to v[2].
        for (RzInt32 i = 0; i <= type; ++i) PutFloat(p + 4 * i, v[i]);
        break;
    case RZ_DECLTYPE_D3DCOLOR:
        // x, y and z take the red, green and blue places. The range has no negative half, so a
        // component of -0.5 is stored as 0 and 0.5 as 128.
        Put32(p, Colour(RoundClamp(v[0] * 255.0f, 0, 255), RoundClamp(v[1] * 255.0f, 0, 255),
                        RoundClamp(v[2] * 255.0f, 0, 255), RoundClamp(v[3] * 255.0f, 0, 255)));
        break;
    case RZ_DECLTYPE_UBYTE4:
        for (RzInt32 i = 0; i < 4; ++i) p[i] = static_cast<RzUInt8>(RoundClamp(v[i], 0, 255));
        break;
    case RZ_DECLTYPE_SHORT2:
    case RZ_DECLTYPE_SHORT4:
        for (RzInt32 i = 0; i < (type == RZ_DECLTYPE_SHORT2 ? 2 : 4); ++i) {
            // A negative value wraps to a large unsigned one and Put16 keeps its low 16 bits,
            // which are the two's complement short: -2 is stored as FE FF.
            Put16(p + 2 * i, static_cast<RzUInt32>(RoundClamp(v[i], -32768, 32767)));
        }
        break;
    case RZ_DECLTYPE_UBYTE4N:
        for (RzInt32 i = 0; i < 4; ++i) p[i] = static_cast<RzUInt8>(RoundClamp(v[i] * 255.0f, 0, 255));
        break;
    case RZ_DECLTYPE_SHORT2N:
    case RZ_DECLTYPE_SHORT4N:
        for (RzInt32 i = 0; i < (type == RZ_DECLTYPE_SHORT2N ? 2 : 4); ++i) {
            // The lower limit is -32767, not -32768, so that -1 and 1 pack to values of equal size
            // and unpack exactly.
            Put16(p + 2 * i, static_cast<RzUInt32>(RoundClamp(v[i] * 32767.0f, -32767, 32767)));
        }
        break;
    case RZ_DECLTYPE_USHORT2N:
    case RZ_DECLTYPE_USHORT4N:
        for (RzInt32 i = 0; i < (type == RZ_DECLTYPE_USHORT2N ? 2 : 4); ++i) {
            Put16(p + 2 * i, static_cast<RzUInt32>(RoundClamp(v[i] * 65535.0f, 0, 65535)));
        }
        break;
    case RZ_DECLTYPE_UDEC3:
        // UDEC3 is not normalised: components are stored as whole numbers from 0 to 1023, x in the
        // lowest bits, and the top two bits stay 0.
        Put32(p, Field10(RoundClamp(v[0], 0, 1023)) | Field10(RoundClamp(v[1], 0, 1023)) << 10 |
                     Field10(RoundClamp(v[2], 0, 1023)) << 20);
        break;
    case RZ_DECLTYPE_DEC3N:
        Put32(p, Field10(RoundClamp(v[0] * 511.0f, -511, 511)) | Field10(RoundClamp(v[1] * 511.0f, -511, 511)) << 10 |
                     Field10(RoundClamp(v[2] * 511.0f, -511, 511)) << 20);
        break;
    default:
        break;
    }
}

// A missing fourth component is the type's one: 1.0 before scaling (255,
// 0x7FFF or 0xFFFF after).
const RzReal kOne = 1.0f;

// Four 16-bit weights whose first is what the other three leave of `one`.
void PutWeightsWithRemainder(RzUInt8 *p, RzReal w1, RzReal w2, RzReal w3, long one) {
    // The first weight is computed by subtraction, so rounding errors collect there and the total
    // stays exact. With one = 65535 and w1 = w2 = 0.25, w3 = 0, y and z are both 16384 and x is
    // 32767.
    const RzReal scale = static_cast<RzReal>(one);
    const long y = RoundClamp(w1 * scale, 0, one), z = RoundClamp(w2 * scale, 0, one),
               w = RoundClamp(w3 * scale, 0, one);
    const long x = one - y - z - w;
    // The rounded three can exceed the whole: two weights of 0.5 give 32768 each out of 65535,
    // leaving -1. Without the clamp that would be stored as 0xFFFF, a full weight.
    Put16(p, static_cast<RzUInt32>(x < 0 ? 0 : x));
    Put16(p + 2, static_cast<RzUInt32>(y));
    Put16(p + 4, static_cast<RzUInt32>(z));
    Put16(p + 6, static_cast<RzUInt32>(w));
}

// Relies on the two half-float types being numbered after DEC3N. For those the packers write
// nothing yet still return the element size, so a nonzero return does not prove that data was
// written.
bool Packable(RzInt32 type) { return type >= 0 && type <= RZ_DECLTYPE_DEC3N; }

// Maps -128 to -1.0 and 127 to 0.9921875, so a sector normal never quite reaches +1.
RzReal SignedByteNormal(RzUInt8 b) { return static_cast<RzReal>(static_cast<RzInt8>(b)) / 128.0f; }

}  // namespace

RzInt32 RzD3D9PackVectors(RzInt32 type, void *dst, const RzV3d *src, RzInt32 count, RzInt32 stride) {
    if (!Packable(type)) {
        return RzD3D9DeclTypeSize(type);
    }
    RzUInt8 *p = static_cast<RzUInt8 *>(dst);
    // Tightly packed FLOAT3 output has the layout of the source array and is copied whole. A wider
    // stride must take the loop, which leaves the bytes between elements alone. The count test
    // keeps a negative count from becoming a huge size.
    if (type == RZ_DECLTYPE_FLOAT3 && stride == 12 && count > 0) {
        std::memcpy(p, src, sizeof(RzV3d) * static_cast<std::size_t>(count));
        return kTypeSize[type];
    }
    for (RzInt32 i = 0; i < count; ++i, p += stride) {
        const RzReal v[4] = {src[i].x, src[i].y, src[i].z, kOne};
        PackOne(type, p, v);
    }
    return kTypeSize[type];
}

RzInt32 RzD3D9PackMorphVectors(RzInt32 type, void *dst, const RzV3d *a, const RzV3d *b, RzReal f, RzInt32 count,
                               RzInt32 stride) {
    if (!Packable(type)) {
        return RzD3D9DeclTypeSize(type);
    }
    RzUInt8 *p = static_cast<RzUInt8 *>(dst);
    for (RzInt32 i = 0; i < count; ++i, p += stride) {
        // f is not clamped, so values outside 0 to 1 extrapolate. For a = 2, b = 6 and f = 0.25
        // the result is 3.
        const RzReal v[4] = {a[i].x + f * (b[i].x - a[i].x), a[i].y + f * (b[i].y - a[i].y),
                             a[i].z + f * (b[i].z - a[i].z), kOne};
        PackOne(type, p, v);
    }
    return kTypeSize[type];
}

RzInt32 RzD3D9PackSectorNormals(RzInt32 type, void *dst, const RzUInt8 *src, RzInt32 count, RzInt32 stride) {
    if (!Packable(type)) {
        return RzD3D9DeclTypeSize(type);
    }
    RzUInt8 *p = static_cast<RzUInt8 *>(dst);
    for (RzInt32 i = 0; i < count; ++i, p += stride, src += 4) {
        const RzReal v[4] = {SignedByteNormal(src[0]), SignedByteNormal(src[1]), SignedByteNormal(src[2]), kOne};
        PackOne(type, p, v);
    }
    return kTypeSize[type];
}

RzInt32 RzD3D9PackTexCoords(RzInt32 type, void *dst, const RzV2d *src, RzInt32 count, RzInt32 stride) {
    if (!Packable(type)) {
        return RzD3D9DeclTypeSize(type);
    }
    RzUInt8 *p = static_cast<RzUInt8 *>(dst);
    // The same shortcut as in RzD3D9PackVectors: a stride of 8 means the stream holds nothing but
    // these pairs.
    if (type == RZ_DECLTYPE_FLOAT2 && stride == 8 && count > 0) {
        std::memcpy(p, src, sizeof(RzV2d) * static_cast<std::size_t>(count));
        return kTypeSize[type];
    }
    for (RzInt32 i = 0; i < count; ++i, p += stride) {
        const RzReal v[4] = {src[i].x, src[i].y, 0.0f, kOne};
        PackOne(type, p, v);
    }
    return kTypeSize[type];
}

RzBool RzD3D9PackColours(void *dst, const RzUInt8 *rgba, RzInt32 count, RzInt32 stride) {
    RzUInt8 *p = static_cast<RzUInt8 *>(dst);
    RzBool translucent = RZ_FALSE;
    for (RzInt32 i = 0; i < count; ++i, p += stride, rgba += 4) {
        // There is no type argument: the output is four bytes per vertex in D3DCOLOR layout,
        // whatever the rest of the vertex uses.
        Put32(p, Colour(rgba[0], rgba[1], rgba[2], rgba[3]));
        if (rgba[3] < 255) {
            translucent = RZ_TRUE;
        }
    }
    return translucent;
}

// Reads four weights per vertex even where the type stores fewer. The normalised types derive one
// component from the others, so the input should already sum to 1; whatever is missing or in
// excess ends up in the derived component.
RzInt32 RzD3D9PackWeights(RzInt32 type, void *dst, const RzReal *weights, RzInt32 count, RzInt32 stride) {
    if (!Packable(type)) {
        return RzD3D9DeclTypeSize(type);
    }
    RzUInt8 *p = static_cast<RzUInt8 *>(dst);
    for (RzInt32 i = 0; i < count; ++i, p += stride, weights += 4) {
        const RzReal w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3];
        switch (type) {
        case RZ_DECLTYPE_D3DCOLOR:
        case RZ_DECLTYPE_UBYTE4N: {
            // A first weight of 1 or more means one bone carries the vertex, and the other three
            // weights are ignored. Otherwise the first is the remainder: 0.5, 0.25, 0.25, 0 gives
            // 127, 64, 64, 0, which adds up to 255, where rounding 0.5 by itself would give 128
            // and a total of 256.
            long c[4] = {255, 0, 0, 0};
            if (w0 < 1.0f) {
                c[1] = RoundClamp(w1 * 255.0f, 0, 255);
                c[2] = RoundClamp(w2 * 255.0f, 0, 255);
                c[3] = RoundClamp(w3 * 255.0f, 0, 255);
                const long rest = 255 - c[1] - c[2] - c[3];
                c[0] = rest < 0 ? 0 : rest;
            }
            if (type == RZ_DECLTYPE_D3DCOLOR) {
                Put32(p, Colour(c[0], c[1], c[2], c[3]));
            } else {
                for (RzInt32 k = 0; k < 4; ++k) p[k] = static_cast<RzUInt8>(c[k]);
            }
            break;
        }
        case RZ_DECLTYPE_SHORT2N: {
            // Two-component forms use w0 alone and give the second bone the rest; w1 is not read
            // into the result. A w0 of 0.25 gives 8192 and 24575.
            const long x = RoundClamp(w0 * 32767.0f, 0, 32767);
            Put16(p, static_cast<RzUInt32>(x));
            Put16(p + 2, static_cast<RzUInt32>(32767 - x));
            break;
        }
        case RZ_DECLTYPE_SHORT4N:
            PutWeightsWithRemainder(p, w1, w2, w3, 32767);
            break;
        case RZ_DECLTYPE_USHORT2N: {
            const long x = RoundClamp(w0 * 65535.0f, 0, 65535);
            Put16(p, static_cast<RzUInt32>(x));
            Put16(p + 2, static_cast<RzUInt32>(65535 - x));
            break;
        }
        case RZ_DECLTYPE_USHORT4N:
            PutWeightsWithRemainder(p, w1, w2, w3, 65535);
            break;
        case RZ_DECLTYPE_DEC3N: {
            long x, y, z = 0;
            // The limit is about 1/511, one step of a ten-bit component. Below it the third weight
            // is dropped and the second takes what the first leaves: w0 = 0.75 gives 383 and 128.
            // From there up, the first is the remainder instead: w1 = w2 = 0.25 gives 128 each and
            // x = 255. The fourth weight has no place in this type.
            if (w2 < 0.0019569471f) {
                x = RoundClamp(w0 * 511.0f, 0, 511);
                y = 511 - x;
            } else {
                z = RoundClamp(w2 * 511.0f, 0, 511);
                y = RoundClamp(w1 * 511.0f, 0, 511);
                x = 511 - y - z;
                if (x < 0) x = 0;
            }
            Put32(p, Field10(x) | Field10(y) << 10 | Field10(z) << 20);
            break;
        }
        default: {
            // Float, UBYTE4, SHORT2/4 and UDEC3 take the weights as they are.
            const RzReal v[4] = {w0, w1, w2, w3};
            PackOne(type, p, v);
            break;
        }
        }
    }
    return kTypeSize[type];
}

RzInt32 RzD3D9PackBoneIndices(RzInt32 type, void *dst, const RzUInt8 *indices, const RzUInt8 *remap,
                              RzInt32 count, RzInt32 stride) {
    // Indices need whole numbers, so the normalised, float and packed ten-bit types are refused.
    // The return is 0 here, not the type's size as in the other packers.
    if (type != RZ_DECLTYPE_D3DCOLOR && type != RZ_DECLTYPE_UBYTE4 && type != RZ_DECLTYPE_SHORT2 &&
        type != RZ_DECLTYPE_SHORT4) {
        return 0;
    }
    RzUInt8 *p = static_cast<RzUInt8 *>(dst);
    for (RzInt32 i = 0; i < count; ++i, p += stride, indices += 4) {
        // All four indices are looked up even for SHORT2, which stores two, so remap must cover
        // the unused index bytes as well.
        const RzUInt32 c[4] = {remap[indices[0]], remap[indices[1]], remap[indices[2]], remap[indices[3]]};
        switch (type) {
        case RZ_DECLTYPE_D3DCOLOR:
            Put32(p, Colour(c[0], c[1], c[2], c[3]));
            break;
        case RZ_DECLTYPE_UBYTE4:
            for (RzInt32 k = 0; k < 4; ++k) p[k] = static_cast<RzUInt8>(c[k]);
            break;
        default:
            for (RzInt32 k = 0; k < (type == RZ_DECLTYPE_SHORT2 ? 2 : 4); ++k) Put16(p + 2 * k, c[k]);
            break;
        }
    }
    return kTypeSize[type];
}

RzInt32 RzD3D9UnpackVector(RzInt32 type, const void *src, RzReal out[4]) {
    const RzUInt8 *p = static_cast<const RzUInt8 *>(src);
    // Cleared first so that components the type lacks, and the whole result for an unsupported
    // type, read as 0. A missing w is therefore 0 here, although the packers write the type's one.
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    auto s16 = [](RzUInt32 v) { return static_cast<RzReal>(static_cast<RzInt16>(static_cast<RzUInt16>(v))); };
    // Sign-extends a ten-bit field: 0x201 is 513, and 513 - 1024 gives -511. The mask also strips
    // the neighbouring fields, so callers may pass the shifted word as it is.
    auto s10 = [](RzUInt32 v) {
        const RzInt32 f = static_cast<RzInt32>(v & 0x3FFu);
        return static_cast<RzReal>(f >= 512 ? f - 1024 : f);
    };
    switch (type) {
    case RZ_DECLTYPE_FLOAT1:
    case RZ_DECLTYPE_FLOAT2:
    case RZ_DECLTYPE_FLOAT3:
    case RZ_DECLTYPE_FLOAT4:
        for (RzInt32 i = 0; i <= type; ++i) out[i] = GetFloat(p + 4 * i);
        return type + 1;
    case RZ_DECLTYPE_D3DCOLOR: {
        const RzUInt32 c = Get32(p);
        out[0] = static_cast<RzReal>((c >> 16) & 0xFF) / 255.0f;
        out[1] = static_cast<RzReal>((c >> 8) & 0xFF) / 255.0f;
        out[2] = static_cast<RzReal>(c & 0xFF) / 255.0f;
        out[3] = static_cast<RzReal>(c >> 24) / 255.0f;
        return 4;
    }
    case RZ_DECLTYPE_UBYTE4:
        for (RzInt32 i = 0; i < 4; ++i) out[i] = p[i];
        return 4;
    case RZ_DECLTYPE_SHORT2:
    case RZ_DECLTYPE_SHORT4: {
        const RzInt32 n = type == RZ_DECLTYPE_SHORT2 ? 2 : 4;
        for (RzInt32 i = 0; i < n; ++i) out[i] = s16(Get16(p + 2 * i));
        return n;
    }
    case RZ_DECLTYPE_UBYTE4N:
        for (RzInt32 i = 0; i < 4; ++i) out[i] = static_cast<RzReal>(p[i]) / 255.0f;
        return 4;
    case RZ_DECLTYPE_SHORT2N:
    case RZ_DECLTYPE_SHORT4N: {
        const RzInt32 n = type == RZ_DECLTYPE_SHORT2N ? 2 : 4;
        // The bit pattern -32768, which the packers here do not write in this type, comes out
        // slightly below -1.
        for (RzInt32 i = 0; i < n; ++i) out[i] = s16(Get16(p + 2 * i)) / 32767.0f;
        return n;
    }
    case RZ_DECLTYPE_USHORT2N:
    case RZ_DECLTYPE_USHORT4N: {
        const RzInt32 n = type == RZ_DECLTYPE_USHORT2N ? 2 : 4;
        for (RzInt32 i = 0; i < n; ++i) out[i] = static_cast<RzReal>(Get16(p + 2 * i)) / 65535.0f;
        return n;
    }
    case RZ_DECLTYPE_UDEC3: {
        const RzUInt32 v = Get32(p);
        for (RzInt32 i = 0; i < 3; ++i) out[i] = static_cast<RzReal>((v >> (10 * i)) & 0x3FFu);
        return 3;
    }
    case RZ_DECLTYPE_DEC3N: {
        const RzUInt32 v = Get32(p);
        for (RzInt32 i = 0; i < 3; ++i) out[i] = s10(v >> (10 * i)) / 511.0f;
        return 3;
    }
    default:
        return 0;
    }
}

// Returns the component count of the type, not of the pair: SHORT4N gives 4 although z and w are
// discarded. For FLOAT1 y is 0.
RzInt32 RzD3D9UnpackTexCoord(RzInt32 type, const void *src, RzV2d *out) {
    RzReal v[4];
    const RzInt32 n = RzD3D9UnpackVector(type, src, v);
    out->x = v[0];
    out->y = v[1];
    return n;
}

void RzD3D9TexCoordBounds(const RzV2d *uv, RzInt32 count, RzV2d *min, RzV2d *max) {
    // An empty set has no first element to start from and gets zero bounds, which
    // RzD3D9PickTexCoordType then treats as lying in [0, 1].
    if (count <= 0) {
        min->x = min->y = max->x = max->y = 0.0f;
        return;
    }
    *min = *max = uv[0];
    for (RzInt32 i = 1; i < count; ++i) {
        if (uv[i].x < min->x) min->x = uv[i].x;
        if (uv[i].y < min->y) min->y = uv[i].y;
        if (uv[i].x > max->x) max->x = uv[i].x;
        if (uv[i].y > max->y) max->y = uv[i].y;
    }
}

// Decides from the bounds of the whole set, so one coordinate outside the range sends every vertex
// to FLOAT2. The limits are inclusive: exactly 1 or -1 still packs without clamping.
RzInt32 RzD3D9PickTexCoordType(const RzV2d *uv, RzInt32 count, RzUInt32 declTypeCaps) {
    RzV2d lo, hi;
    RzD3D9TexCoordBounds(uv, count, &lo, &hi);
    if (hi.x > 1.0f || hi.y > 1.0f) {
        return RZ_DECLTYPE_FLOAT2;
    }
    // 8-bit colour coordinates would lose texel precision on any texture
    // wider than 256 texels, so only 16-bit and 10-bit forms stand in for floats.
    if (lo.x >= 0.0f && lo.y >= 0.0f) {
        // Tried from finest to coarsest: steps of 1/65535, 1/32767 and 1/511. USHORT2N is absent
        // from the signed branch below because its packer clamps negative values to 0.
        if (declTypeCaps & RZ_DTCAPS_USHORT2N) return RZ_DECLTYPE_USHORT2N;
        if (declTypeCaps & RZ_DTCAPS_SHORT2N) return RZ_DECLTYPE_SHORT2N;
        if (declTypeCaps & RZ_DTCAPS_DEC3N) return RZ_DECLTYPE_DEC3N;
        return RZ_DECLTYPE_FLOAT2;
    }
    if (lo.x >= -1.0f && lo.y >= -1.0f) {
        if (declTypeCaps & RZ_DTCAPS_SHORT2N) return RZ_DECLTYPE_SHORT2N;
        if (declTypeCaps & RZ_DTCAPS_DEC3N) return RZ_DECLTYPE_DEC3N;
    }
    return RZ_DECLTYPE_FLOAT2;
}

namespace {

// Solves the triangle's two edges for the change of position per unit of u. Swapping two corners
// flips both numerator and determinant, so winding does not affect the result. The length is kept,
// so a triangle with more object space per unit of u weighs more in the sums.
void AddTriangleTangent(RzV3d *sums, const RzV3d *positions, const RzV2d *uv, RzUInt32 a, RzUInt32 b,
                        RzUInt32 c) {
    const RzReal du1 = uv[b].x - uv[a].x, dv1 = uv[b].y - uv[a].y;
    const RzReal du2 = uv[c].x - uv[a].x, dv2 = uv[c].y - uv[a].y;
    const RzReal d = du1 * dv2 - dv1 * du2;
    // Written as a negated comparison so that a NaN determinant is rejected along with one near
    // zero, before the division.
    if (!(std::fabs(d) > 1e-12f)) {
        return;
    }
    const RzReal e1[3] = {positions[b].x - positions[a].x, positions[b].y - positions[a].y,
                          positions[b].z - positions[a].z};
    const RzReal e2[3] = {positions[c].x - positions[a].x, positions[c].y - positions[a].y,
                          positions[c].z - positions[a].z};
    RzReal t[3];
    for (int k = 0; k < 3; ++k) {
        // This is the negative of the u direction, and the subtraction below turns it round. With
        // uv (0,0), (1,0), (0,1) and edges along x and y, d is 1, t is (-1, 0, 0) and each corner
        // gains (1, 0, 0).
        t[k] = (e2[k] * dv1 - e1[k] * dv2) / d;
    }
    const RzUInt32 corners[3] = {a, b, c};
    for (RzUInt32 corner : corners) {
        sums[corner].x -= t[0];
        sums[corner].y -= t[1];
        sums[corner].z -= t[2];
    }
}

}  // namespace

// Adds to sums without clearing them, so several index runs over the same vertices can share one
// array. Primitive types other than 4 and 5 add nothing.
void RzD3D9AccumulateTangents(RzV3d *sums, RzInt32 vertexCount, const RzV3d *positions, const RzV2d *uv,
                              const RzUInt16 *indices, RzUInt32 indexCount, RzUInt32 primitiveType,
                              RzUInt32 minVertex) {
    // A negative vertexCount becomes 0 instead of a huge unsigned limit, so every triangle is
    // rejected.
    const RzUInt32 limit = vertexCount > 0 ? static_cast<RzUInt32>(vertexCount) : 0;
    auto add = [&](RzUInt32 i0, RzUInt32 i1, RzUInt32 i2) {
        const RzUInt32 a = i0 + minVertex, b = i1 + minVertex, c = i2 + minVertex;
        if (a < limit && b < limit && c < limit) {
            AddTriangleTangent(sums, positions, uv, a, b, c);
        }
    };
    if (primitiveType == 4) {
        // Written as i + 2 < indexCount because indexCount - 2 would wrap for fewer than two
        // indices. Leftover indices are ignored: a list of 7 gives two triangles.
        for (RzUInt32 i = 0; i + 2 < indexCount; i += 3) {
            add(indices[i], indices[i + 1], indices[i + 2]);
        }
    } else if (primitiveType == 5) {
        for (RzUInt32 i = 0; i + 2 < indexCount; ++i) {
            const RzUInt16 a = indices[i], b = indices[i + 1], c = indices[i + 2];
            // Repeated indices join strips together. Skipping such a triangle still advances i, so
            // the odd and even order of the later ones is preserved.
            if (a == b || b == c || a == c) {
                continue;
            }
            if (i & 1u) {
                add(b, a, c);
            } else {
                add(a, b, c);
            }
        }
    }
}

// Overwrites the sums with unit vectors, so all accumulation must be finished first; triangles
// added afterwards would be weighed against length 1.
RzInt32 RzD3D9PackTangents(RzInt32 type, void *dst, RzV3d *sums, RzInt32 count, RzInt32 stride) {
    for (RzInt32 i = 0; i < count; ++i) {
        RzV3d &v = sums[i];
        const RzReal lengthSquared = v.x * v.x + v.y * v.y + v.z * v.z;
        // A vertex that no usable triangle touched has a zero sum; the scale of 0 avoids dividing
        // by zero.
        const RzReal scale = lengthSquared > 0.0f ? 1.0f / std::sqrt(lengthSquared) : 0.0f;
        v.x *= scale;
        v.y *= scale;
        v.z *= scale;
    }
    return RzD3D9PackVectors(type, dst, sums, count, stride);
}
