// The height field of a water surface: a damped wave grid of N columns
// (local x) by M rows (local z) with a one-cell border, stepped from two
// height grids that swap roles every step, with a normal per cell. Edge
// waves enter along the border from one process-wide wave clock; splashes
// disturb single cells. Portable; the water entity draws it.
#ifndef WATERGRID_H
#define WATERGRID_H

#include "vector3.h"

class WaterGrid {
public:
    WaterGrid() = default;
    ~WaterGrid();
    WaterGrid(const WaterGrid &) = delete;
    WaterGrid &operator=(const WaterGrid &) = delete;

    // Sizing and tuning as level data gives them. width and depth are the
    // extent / 10 along local x and z; cells per unit give the grid's
    // density (N = trunc(width × cells per unit x), negative counts as 0).
    int width = 0;
    int depth = 0;
    float cellsPerUnitX = 0.0f;
    float cellsPerUnitZ = 0.0f;
    float neighbourFactor = 0.0f;
    float damping = 0.0f;
    float splashLevel = 0.0f;
    float edgeWaveAmplitude = 0.0f;
    int cellOffsetX = 0;
    int cellOffsetZ = 0;

    // Frees the old grids and allocates both height grids ((N + 2) × (M + 2)
    // floats) and the normals (N × M), all zero. False when memory ran out:
    // the grid then has no cells (N = M = 0).
    bool Allocate();
    // Both height grids and the normals := 0.
    void Clear();
    // Frees everything; the grid has no cells.
    void Free();

    // One wave step over every cell: new := ((east + west + south + north) ×
    // neighbour factor − previous) × damping, written over the previous
    // heights, then the grids swap; the normal of each cell is (west − east,
    // 2, north − south) normalised. Nothing without cells.
    void Step();
    // When the amplitude is above 0: advances the process-wide wave clock
    // and writes the wave into the border row before the first row and
    // into row M − 2 of the cells. Nothing without cells.
    void DriveEdges();
    // The cell (x, z) in both grids := (splash level − value) × 0.1.
    // Nothing outside the grid.
    void Splash(int x, int z);
    // The cell under a point of the surface's local space: fails when the
    // point is above the surface (y > 0) or its cell (x = trunc(x × 0.1 ×
    // cells per unit x + cell offset x), likewise z) is not on the grid.
    bool LocalToCell(const Vector3 &local, int *x, int *z) const;

    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    bool HasCells() const { return current_ != nullptr && columns_ > 0 && rows_ > 0; }
    // The current height of cell (x, z); 0 outside.
    float Height(int x, int z) const;
    void SetHeight(int x, int z, float h);
    // The previous heights (the grid the next step overwrites); 0 outside.
    float PreviousHeight(int x, int z) const;
    // The normal of cell (x, z); (0, 1, 0) outside.
    Vector3 Normal(int x, int z) const;
    // The padded current grid, (N + 2) × (M + 2), row-major; null without
    // cells.
    const float *CurrentGrid() const { return current_; }

    // The process-wide wave clock that every water surface shares.
    static void ResetWaveClock();
    static int WaveCounter();
    static float WavePhase();

private:
    int Padded(int x, int z) const { return (z + 1) * (columns_ + 2) + (x + 1); }

    float *current_ = nullptr;
    float *previous_ = nullptr;
    Vector3 *normals_ = nullptr;
    int columns_ = 0;
    int rows_ = 0;
};

#endif
