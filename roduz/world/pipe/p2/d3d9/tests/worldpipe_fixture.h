// The engine with the Direct3D 9 driver and the world module on a window,
// for the tests of instancing and lights: hand-made mesh sets and
// geometries, drawing an instance record, and reading back what a vertex
// stream holds.
#ifndef WORLDPIPE_FIXTURE_H
#define WORLDPIPE_FIXTURE_H

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "bageomet.h"
#include "bamesh.h"
#include "d3d9fixture.h"
#include "d3d9instance.h"
#include "rzfixtures.h"

struct RzBspWorld;

namespace rzd3d9test {

// One mesh of a hand-made mesh set.
struct MeshSpec {
    std::vector<RzUInt16> indices;  // for an unindexed set only the size counts
    RzSurfaceMaterial *material = nullptr;
};

// A mesh set in engine memory (the owner frees it with RzMeshSetDelete).
RzMeshSet *NewMeshSet(RzUInt32 flags, const std::vector<MeshSpec> &meshes, RzUInt16 serial = 7);

// Reads element `usage`/`usageIndex` of vertex v of a record back as floats
// through its declaration; false when the record has no such element.
bool ReadElement(RzD3D9InstanceHeader *header, BYTE usage, BYTE usageIndex, RzUInt32 v, RzReal out[4]);
// The record's declaration elements (without the end element).
std::vector<D3DVERTEXELEMENT9> DeclarationOf(const RzD3D9InstanceHeader *header);

// A world read from the chunk the fixture describes (null on failure).
RzBspWorld *ReadWorld(const rzfix::WorldFixture &fixture);

// Started engine with the world module; the world pipelines' attach is
// replaced by one that registers what the tests need (see Attach).
class WorldPipeTest : public DriverTest {
public:
    bool AttachPipelinesForWorld() { return AttachPipelines(); }
    // Draws every mesh of a record as the default render does, through the
    // caches.
    void DrawRecord(RzArenaEntry *entry);

protected:
    void SetUp() override;
    void TearDown() override;
    void BeforeOpen() override;
    // Registers plug-ins before the engine opens; the default registers the
    // usage flags.
    virtual bool AttachPipelines();
    // Runs between boot and the world attach (caps injections).
    virtual void Inject() {}

    // A frame on the camera: clear to black, begin, identity view,
    // projection and world (positions are clip coordinates), depth test,
    // culling off, lighting off unless `lit`; the draw; end. Then the back
    // buffer's pixel at (x, y).
    D3DCOLOR DrawAndRead(const std::function<void()> &draw, int x, int y, const char *name, bool lit = false);

    // A geometry with the given format flags and vertex count and one morph
    // target, without triangles; its mesh set is `set` (it takes it over).
    RzPolyGeometry *NewGeometry(RzUInt32 flags, RzInt32 vertices, RzMeshSet *set);

    RzUInt32 arenaSize = 1u << 20;
    RzCamera *camera = nullptr;
};

}  // namespace rzd3d9test

#endif
