// Level-of-detail geometry of animated models: levels taken from other
// clumps by matching ".crc32name" (or the skin), chosen by distance.
#ifndef LODGEOMETRY_H
#define LODGEOMETRY_H

#include <cstdint>

struct RzClumpModel;
struct RzDrawableAtomic;
struct RzPolyGeometry;

// Puts the geometry at the level (0 to 9; others are ignored), installs the
// selector and hooks the render callback. Nothing for a null atomic.
void SetAtomicLodGeometry(RzDrawableAtomic *atomic, RzPolyGeometry *geometry, int level,
                          std::int32_t (*selector)(RzDrawableAtomic *));
// Every atomic of the target gets, at the level, the geometry of the source
// atomic that matches it. Nothing for a null source or target.
void ClumpCopyLodGeometry(RzClumpModel *source, RzClumpModel *target, int level);
// The level to draw: how far the atomic's frame lies ahead of the LOD
// camera (its depth along the look, truncated, then quartered) picks one
// level per 50 units of that depth, lowered to the nearest level that has
// a geometry. 0 without camera or frame.
std::int32_t LodSelectFixed(RzDrawableAtomic *atomic);

#endif
