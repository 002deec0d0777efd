// The engine with the Direct3D 9 driver, the world module and the world
// pipelines on a 64 x 64 window, and the pieces of the scenes the pipeline
// tests draw: quads in the plane z = const seen by a camera at the origin
// looking along +z, worlds and clumps read from the fixture writers' chunks.
#ifndef WORLDSCENE_H
#define WORLDSCENE_H

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "baclump.h"
#include "bageomet.h"
#include "balight.h"
#include "bamateri.h"
#include "baworld.h"
#include "d3d9fixture.h"
#include "fxchunk.h"
#include "plcore/bastream.h"

namespace worldscene {

// An axis-aligned quad in the plane z, corners (x0, y0) and (x1, y1).
struct Quad {
    RzReal x0, y0, x1, y1, z;
};

// A geometry of one quad (two triangles, one material), normals facing the
// camera, with the given format flags (positions are always there; 0x10
// adds normals, 0x08 prelit colours of `prelit`). The caller releases it.
RzPolyGeometry *QuadGeometry(const Quad &quad, RzUInt32 flags, RzSurfaceMaterial *material,
                             RzRGBA prelit = RzRGBA{255, 255, 255, 255});

// Chunk bytes read back into an object through a memory stream: the header
// must be of `type`; then read(stream, length).
template <typename Read>
auto ReadChunk(const rzfix::Bytes &bytes, RzUInt32 type, Read read) -> decltype(read(nullptr, 0u)) {
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    decltype(read(nullptr, 0u)) object = nullptr;
    if (!stream) return object;
    RzUInt32 found = 0;
    RzUInt32 length = 0;
    if (RzByteStreamReadChunkHeader(stream, &found, &length, nullptr, nullptr) && found == type) {
        object = read(stream, length);
    }
    RzByteStreamClose(stream, nullptr);
    return object;
}

class SceneTest : public rzd3d9test::DriverTest {
protected:
    void SetUp() override;
    void TearDown() override;
    void BeforeOpen() override;

    // A camera at the origin looking along +z (64 x 64, with depth), near
    // 0.1, far 20, view window 1.
    RzCamera *NewSceneCamera();
    // Clear to `clear`, start the camera, draw, finish. False when a step failed.
    bool Frame(RzCamera *camera, RzRGBA clear, const std::function<void()> &draw);
    // The whole back buffer (64 x 64 A8R8G8B8 words); written as "<name>.bmp"
    // when a name is given.
    std::vector<RzUInt32> Pixels(const char *name = nullptr);
    // An atomic on its own frame (moved by `pos`) using the geometry.
    RzDrawableAtomic *NewAtomic(RzPolyGeometry *geometry, RzV3d pos = RzV3d{0, 0, 0});
    void DeleteAtomic(RzDrawableAtomic *atomic);

    RzRGBA clearColour = {0, 0, 255, 255};
};

// Red, green, blue bytes of a pixel word.
inline int Red(RzUInt32 p) { return (p >> 16) & 0xFF; }
inline int Green(RzUInt32 p) { return (p >> 8) & 0xFF; }
inline int Blue(RzUInt32 p) { return p & 0xFF; }
inline RzUInt32 At(const std::vector<RzUInt32> &pixels, int x, int y) { return pixels[y * 64 + x]; }

}  // namespace worldscene

#endif
