/*
 * Simulates water on two padded height grids: a step computes new heights into the older grid,
 * then exchanges the pointers, so nothing is copied. Edge waves go into the current grid, so
 * DriveEdges has to run before a Step for that step to carry them inwards. The grids belong to one
 * object, but the wave clock is shared by the surfaces.
 */
#include "watergrid.h"

#include <cmath>
#include <cstring>

#include "fwmath.h"

namespace {

int waveCounter = 0;
float wavePhase = 0.0f;

// Cell count along one axis: the extent times the density, truncated; 0
// for a negative, not finite or unreasonably large product.
int CellCount(int extent, float cellsPerUnit) {
    const float n = static_cast<float>(extent) * cellsPerUnit;
    // The negated test also sends a NaN product to 0. An extent of 3 at 0.5 cells per unit is 1.5
    // and gives 1 cell; an extent of 1 gives none.
    if (!(n >= 1.0f) || n >= 65536.0f) {
        return 0;
    }
    return static_cast<int>(n);
}

// sin, cos that are exactly 0 and 1 at an angle of 0.
float Sine(float a) { return a == 0.0f ? 0.0f : std::sin(a); }
float Cosine(float a) { return a == 0.0f ? 1.0f : std::cos(a); }

} // namespace

WaterGrid::~WaterGrid() { Free(); }

void WaterGrid::Free() {
    MemFree(current_);
    MemFree(previous_);
    MemFree(normals_);
    current_ = previous_ = nullptr;
    normals_ = nullptr;
    columns_ = rows_ = 0;
}

bool WaterGrid::Allocate() {
    Free();
    const int n = CellCount(width, cellsPerUnitX);
    const int m = CellCount(depth, cellsPerUnitZ);
    if (n == 0 || m == 0) {
        return true;
    }
    // n and m can each reach 65535, whose product overflows an int, so the multiplication is done
    // in size_t.
    const std::size_t padded = static_cast<std::size_t>(n + 2) * static_cast<std::size_t>(m + 2);
    current_ = static_cast<float *>(MemAlloc(padded * sizeof(float)));
    previous_ = static_cast<float *>(MemAlloc(padded * sizeof(float)));
    normals_ = static_cast<Vector3 *>(MemAlloc(static_cast<std::size_t>(n) * m * sizeof(Vector3)));
    if (!current_ || !previous_ || !normals_) {
        Free();
        return false;
    }
    columns_ = n;
    rows_ = m;
    Clear();
    return true;
}

void WaterGrid::Clear() {
    if (!current_) {
        return;
    }
    const std::size_t padded = static_cast<std::size_t>(columns_ + 2) * static_cast<std::size_t>(rows_ + 2);
    std::memset(current_, 0, padded * sizeof(float));
    std::memset(previous_, 0, padded * sizeof(float));
    std::memset(normals_, 0, static_cast<std::size_t>(columns_) * rows_ * sizeof(Vector3));
}

void WaterGrid::Step() {
    if (!HasCells()) {
        return;
    }
    const int stride = columns_ + 2;
    for (int z = 0; z < rows_; ++z) {
        for (int x = 0; x < columns_; ++x) {
            // With 4 columns the stride is 6 and cell (0, 0) is entry 7, with neighbours 1, 13, 6
            // and 8. The border spares the outer cells a bounds test.
            const int e = Padded(x, z);
            const float north = current_[e - stride];
            const float south = current_[e + stride];
            const float west = current_[e - 1];
            const float east = current_[e + 1];
            // Only the older grid is written, so the order of the cells does not matter.
            // Neighbours summing to 2, factor 0.5, previous height 0.4 and damping 0.9 give (1 −
            // 0.4) × 0.9 = 0.54.
            previous_[e] = ((east + west + south + north) * neighbourFactor - previous_[e]) * damping;
            // Taken from the heights before this step, so normals lag one step behind Height. The
            // constant 2 keeps the vector from having zero length.
            Vector3 n = {west - east, 2.0f, north - south};
            normals_[z * columns_ + x] = n.Normalize();
        }
    }
    float *swap = current_;
    current_ = previous_;
    previous_ = swap;
}

void WaterGrid::DriveEdges() {
    if (!(edgeWaveAmplitude > 0.0f)) {
        return;
    }
    const float angle = static_cast<float>(waveCounter) * 0.1f;
    // The phase sums sines of a growing angle, so it swings between about 0 and 20 over some 63
    // calls and the wave slides back and forth. Each surface with an amplitude advances it, even
    // one without cells.
    wavePhase += Sine(angle);
    ++waveCounter;
    // Without cells there is no border to write (row M − 1 of the padded
    // grid would lie before the grid).
    if (!HasCells()) {
        return;
    }
    const int stride = columns_ + 2;
    for (int k = 1; k <= columns_; ++k) {
        const float t = static_cast<float>(k) + wavePhase;
        const float v = edgeWaveAmplitude * Cosine(0.051726636f * t) * Cosine(0.0890361f * t) *
                        Sine(0.094847865f * t);
        // Step reads this border row as the north neighbours of row 0 but does not write it.
        current_[k] = v;
        current_[(rows_ - 1) * stride + (k - 1)] = v;
    }
}

void WaterGrid::Splash(int x, int z) {
    if (!HasCells() || x < 0 || z < 0 || x >= columns_ || z >= rows_) {
        return;
    }
    const int e = Padded(x, z);
    // Both grids are set because the next step subtracts the previous height. At splash level 5 a
    // flat cell goes to 0.5, and a second splash at once gives 0.45.
    current_[e] = (splashLevel - current_[e]) * 0.1f;
    previous_[e] = (splashLevel - previous_[e]) * 0.1f;
}

bool WaterGrid::LocalToCell(const Vector3 &local, int *x, int *z) const {
    if (local.y > 0.0f) {
        return false;
    }
    // The 0.1 undoes the × 10 of the extent: x = 25 at 2 cells per unit with offset 3 is cell 8.
    const float fx = local.x * 0.1f * cellsPerUnitX + static_cast<float>(cellOffsetX);
    const float fz = local.z * 0.1f * cellsPerUnitZ + static_cast<float>(cellOffsetZ);
    // Truncation toward zero maps (−1, N) onto 0 … N − 1; testing the float
    // first keeps huge or NaN values from the conversion.
    if (!(fx > -1.0f && fx < static_cast<float>(columns_)) || !(fz > -1.0f && fz < static_cast<float>(rows_))) {
        return false;
    }
    *x = static_cast<int>(fx);
    *z = static_cast<int>(fz);
    return true;
}

float WaterGrid::Height(int x, int z) const {
    if (!HasCells() || x < 0 || z < 0 || x >= columns_ || z >= rows_) {
        return 0.0f;
    }
    return current_[Padded(x, z)];
}

void WaterGrid::SetHeight(int x, int z, float h) {
    if (HasCells() && x >= 0 && z >= 0 && x < columns_ && z < rows_) {
        current_[Padded(x, z)] = h;
    }
}

float WaterGrid::PreviousHeight(int x, int z) const {
    if (!HasCells() || x < 0 || z < 0 || x >= columns_ || z >= rows_) {
        return 0.0f;
    }
    return previous_[Padded(x, z)];
}

Vector3 WaterGrid::Normal(int x, int z) const {
    if (!HasCells() || x < 0 || z < 0 || x >= columns_ || z >= rows_) {
        return {0.0f, 1.0f, 0.0f};
    }
    return normals_[z * columns_ + x];
}

void WaterGrid::ResetWaveClock() {
    waveCounter = 0;
    wavePhase = 0.0f;
}

int WaterGrid::WaveCounter() { return waveCounter; }

float WaterGrid::WavePhase() { return wavePhase; }
