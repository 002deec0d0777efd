// A replacement for the engine's world query in host tests: a list of
// triangles, each in a sector of its own choosing with an optional surface
// block, reported to the query callbacks as the engine would.
#ifndef FAKECOLLISIONWORLD_H
#define FAKECOLLISIONWORLD_H

#include <cstdint>
#include <map>
#include <vector>

#include "baworld.h"
#include "collisionworld.h"
#include "rzpusrdat.h"
#include "vector3.h"

namespace physicstest {

struct FakeTriangle {
    Vector3 v[3];
    RzBspSector *sector;
    std::int32_t index;
    RzV3d corners[3];  // v as the engine's vectors, for the reported triangle to point at
};

class FakeCollisionWorld {
public:
    // Installs the fake behind the collision state's world query and the
    // surfaces' block seam, with a world record whose box spans ±1000 as the
    // collision world.
    FakeCollisionWorld();
    // Puts the collision state back to its start and the block seam back.
    ~FakeCollisionWorld();

    // Adds a triangle with the surface word in its sector's block; returns
    // its index in the sector.
    std::int32_t Add(const Vector3 &a, const Vector3 &b, const Vector3 &c, std::uint32_t word,
                     RzBspSector *sector = nullptr);
    // A floor square at height y from −half to half in x and z.
    void AddFloor(float y, float half, std::uint32_t word = 0);
    // The surface word of a triangle now.
    std::uint32_t Word(RzBspSector *sector, std::int32_t index);

    RzBspSector *DefaultSector() { return &sector_; }
    RzBspWorld *World() { return &world_; }
    // Queries that reached the fake.
    int queries = 0;

private:
    static RzBspWorld *Query(RzBspWorld *world, RzpIntersectPrimitive *primitive, RzpCollisTriangleCallback callback,
                             void *data);
    static RzpUserDataBlock *Block(const RzBspSector *sector);

    RzBspWorld world_{};
    RzBspSector sector_{};
    std::vector<FakeTriangle> triangles_;
    std::map<const RzBspSector *, std::vector<RzpUserDataElement>> words_;
    std::map<const RzBspSector *, RzpUserDataBlock> blocks_;
    RzpUserDataBlock *(*savedBlock_)(const RzBspSector *);
};

} // namespace physicstest

#endif
