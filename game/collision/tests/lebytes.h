// A little-endian byte writer for hand-built inputs of the tests (the
// navigation grid's "astar" block): 32-bit words and floats appended, or a
// word written back at an offset.
#ifndef LEBYTES_H
#define LEBYTES_H

#include <cstdint>
#include <cstring>
#include <vector>

namespace lebytes {

struct Bytes {
    std::vector<std::uint8_t> b;
    void I32(std::int32_t v) {
        std::uint32_t u;
        std::memcpy(&u, &v, 4);
        for (int i = 0; i < 4; ++i) {
            b.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
        }
    }
    void F32(float v) {
        std::int32_t i;
        std::memcpy(&i, &v, 4);
        I32(i);
    }
    void Put(std::size_t at, std::int32_t v) {
        for (int i = 0; i < 4; ++i) {
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
        }
    }
};

} // namespace lebytes

#endif
