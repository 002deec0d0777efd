// What the input layer's devices share and nothing else needs.
#ifndef PLINPUTLOCAL_H
#define PLINPUTLOCAL_H

#include <cstdint>

// Query 1, 2 or 4 of one key or button; false for other queries.
bool plQueryEdgeState(const std::uint8_t *down, const std::uint8_t *pressed, const std::uint8_t *released,
                      std::int32_t index, std::int32_t query);
// The edge rule: new state d (bit 7 of the record's data byte) against the
// old; pressed or released set on a change.
void plApplyEdge(std::uint8_t *down, std::uint8_t *pressed, std::uint8_t *released, std::int32_t index,
                 std::uint32_t data);

#endif
