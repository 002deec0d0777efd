// The 220-byte curve block of the emitter and storm commands, written
// field by field.
#ifndef CURVEBLOCK_H
#define CURVEBLOCK_H

#include <cstdint>
#include <cstring>
#include <vector>

#include "particlelifecurve.h"

namespace ptest {

struct BlockWriter {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(PARTICLE_CURVE_BLOCK_SIZE, 0);
    void U32(std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void F32(std::size_t at, float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(at, v);
    }
    // Colour words carry junk above their low byte, which readers ignore.
    void Key(int k, std::uint32_t channels, std::uint32_t rgba, float time, float size, float gravity, float drag) {
        const std::size_t at = static_cast<std::size_t>(k) * 36;
        U32(at, channels);
        for (int c = 0; c < 4; ++c) U32(at + 4 + 4 * c, 0x100 | ((rgba >> (24 - 8 * c)) & 0xFF));
        F32(at + 20, time);
        F32(at + 24, size);
        F32(at + 28, gravity);
        F32(at + 32, drag);
    }
    void Count(std::int32_t n) { U32(216, static_cast<std::uint32_t>(n)); }
    // Keys at 0 and last seconds on every channel.
    static BlockWriter Simple(float last) {
        BlockWriter w;
        w.Key(0, 31, 0xFFFFFFFF, 0.0f, 1.0f, 0.0f, 1.0f);
        w.Key(1, 31, 0xFFFFFF00, last, 2.0f, 0.0f, 1.0f);
        w.Count(2);
        return w;
    }
};

} // namespace ptest

#endif
