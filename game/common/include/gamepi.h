// π for the game's angle arithmetic, written once: the float nearest to it,
// which every system's turn limits, cones and arcs are measured against.
#ifndef GAMEPI_H
#define GAMEPI_H

constexpr float kPi = 3.14159265f;

#endif
