/*
 * Turns command entries into matrices and builds unrotated ones at a given point.
 */
#include "commandmatrix.h"

#include <cstdint>
#include <cstring>

#include "commandpacket.h"

bool ReadCommandMatrix(const CCommandEntry &entry, RzAffineMatrix *out) {
    std::uint32_t words[16];
    for (std::uint32_t i = 0; i < 16; ++i) {
        if (!entry.GetUInt32(&words[i], i)) {
            return false;
        }
    }
    static_assert(sizeof words == sizeof(RzAffineMatrix), "a matrix is sixteen words");
    // out is written only after all the values were read, so a failed read leaves it untouched.
    std::memcpy(out, words, sizeof words);
    return true;
}

RzAffineMatrix MatrixIdentityAt(float x, float y, float z) {
    RzAffineMatrix m = {};
    m.right.x = 1.0f;
    m.up.y = 1.0f;
    m.at.z = 1.0f;
    m.pos.x = x;
    m.pos.y = y;
    m.pos.z = z;
    return m;
}
