// Fixture of the 2D animation toolkit tests: the 2D toolkit fixture (640 ×
// 480 raster, world module attached) with the animation toolkit open, a
// director reader, and the count of entries in use in its pools.
#ifndef DIRTEST_H
#define DIRTEST_H

#include "fxmaestro.h"
#include "rzt2danim.h"
#include "t2dtest.h"

namespace dirtest {

class DirectorTest : public t2dtest::Toolkit2dDrawTest {
protected:
    void SetUp() override {
        Toolkit2dDrawTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Rzt2dAnimToolkitOpen());
        square = t2dtest::Outline({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true);
    }
    void TearDown() override {
        Rzt2dPathDestroy(square);
        Rzt2dAnimToolkitClose();
        Toolkit2dDrawTest::TearDown();
    }

    // Reads a director; allocations fail from the k-th on when k >= 0.
    static Rzt2dDirector *Read(const rzfix::Bytes &bytes, long k = -1) {
        rzfix::Bytes copy = bytes;
        RzMemoryStreamResult block = {copy.data(), static_cast<RzUInt32>(copy.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
        if (!stream) return nullptr;
        if (k >= 0) {
            rztest::Allocator().failAt = rztest::Allocator().totalCalls + k;
            rztest::Allocator().failAll = true;
        }
        Rzt2dDirector *director = Rzt2dDirectorReadStream(nullptr, stream);
        rztest::Allocator().failAt = -1;
        rztest::Allocator().failAll = false;
        RzByteStreamClose(stream, nullptr);
        return director;
    }

    static long PoolEntriesInUse() { return rzfix::DirectorPoolEntriesInUse(); }

    // An empty scene object (a state object or a sub-scene).
    static rzfix::SceneObject Scene(std::vector<rzfix::SceneObject> children = {}) {
        rzfix::SceneObject o;
        o.children = std::move(children);
        return o;
    }
    rzfix::SceneObject Region() const {
        rzfix::SceneObject o;
        o.type = RZT2D_OBJECT_PICK_REGION;
        o.path = square;
        return o;
    }

    Rzt2dPath *square = nullptr;
};

}  // namespace dirtest

#endif
