// The level-loading benchmark: inputs written by the fixture writers, the
// engine's readers, mesh builders and skin blending timed side by side with
// the least work the same result needs (a minimal parse that walks the chunk
// headers and copies the arrays; for the alternating world, a plain parse
// that copies each sector's arrays as they lie; a plain blend-first skinning
// loop), the kind of baseline an outside measurement takes where it differs,
// and the checks that all sides produced the same objects.
#ifndef LOADBENCH_H
#define LOADBENCH_H

#include <string>
#include <vector>

namespace rzbench {

struct Sizes {
    int sectorGrid;        // sectors per side of the world (sectorGrid² sectors)
    int sectorCells;       // cells per side of a sector (2 triangles per cell)
    int geometries;        // geometries of the clump
    int geometryColumns;   // vertices per row of a clump geometry
    int geometryRows;      // rows of vertices of a clump geometry
    int skinVertices;
    int repeats;           // timed runs per side (the median is kept)
    int alternatingGrid;   // sectors per side of the alternating world
    int alternatingCells;  // cells per side of its sectors
    std::string only = ""; // run only the rows whose measure contains this
};

// The sizes of the table: 1,024 sectors of 200 triangles; 200
// geometries of 2,000 vertices; 100,000 skinned vertices; the alternating
// world, 16 sectors of 12,800 triangles (the same triangles in all, in
// sectors as large as a level's open floors).
Sizes FullSizes();
// A few sectors, geometries and vertices, one run: for the check in CI.
Sizes TinySizes();

struct Row {
    std::string measure;
    double projectMs;
    double baselineMs;
    std::string baseline;
    bool same;        // both sides produced the same objects
    std::string why;  // what differed
    // The kind of baseline an outside measurement takes, where it is not
    // the baseline above: for the alternating world, a chunk walk that
    // copies the vertex and triangle arrays into a block kept from run to
    // run; for skinning, the plain loop blending all four weights
    // as they are, without the rules for the third and fourth. Empty: the
    // baseline above is that kind.
    std::string outside = "";
    double outsideMs = 0;
};

// Starts an engine (plain allocator, the test support's fake driver, the
// world module), writes the inputs, runs every row and stops the engine.
// False when the engine did not start or an input could not be written or
// read (the message says which).
bool RunAll(const Sizes &sizes, std::vector<Row> *rows, std::string *message);

}  // namespace rzbench

#endif
