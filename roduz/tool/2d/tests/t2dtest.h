// Fixture of the 2D toolkit tests: a started engine and the toolkit open on a
// perspective camera with view window 1 × 0.75 (view 2 × 1.5, so one 2D unit
// is 1.5 camera units and the view spans 4/3 × 1 units) over a 640 × 480
// colour raster, its frame at the origin. Plus small path builders.
#ifndef T2DTEST_H
#define T2DTEST_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "bacamera.h"
#include "baframe.h"
#include "baraster.h"
#include "rzt2d.h"
#include "rztestsupport.h"

namespace t2dtest {

class Toolkit2dTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (HasFatalFailure()) return;
        camera = NewCamera(RZ_CAMERA_PERSPECTIVE, &raster);
        ASSERT_TRUE(Rzt2dToolkitOpen(camera));
    }
    void TearDown() override {
        Rzt2dToolkitClose();
        for (RzCamera *c : cameras) {
            RzFrame *frame = RzCameraFrame(c);
            c->frameBuffer = nullptr;
            RzCameraDelete(c);
            if (frame) RzFrameDelete(frame);
        }
        cameras.clear();
        EngineTest::TearDown();
    }

    // A camera on its own frame, freed at the end of the test.
    RzCamera *NewCamera(RzInt32 projection, RzDeviceRaster *colour) {
        RzCamera *c = RzCameraNew();
        RzFramedObjectAttach(&c->object, RzFrameNew());
        const RzV2d window = {1.0f, 0.75f};
        RzCameraSetViewExtent(c, &window);
        RzCameraSetProjectionKind(c, projection);
        c->frameBuffer = colour;
        cameras.push_back(c);
        return c;
    }

    // A raster record is all the binding reads of a colour raster.
    static RzDeviceRaster Raster(RzInt32 width, RzInt32 height) {
        RzDeviceRaster r{};
        r.width = width;
        r.height = height;
        return r;
    }

    RzDeviceRaster raster = Raster(640, 480);
    RzCamera *camera = nullptr;
    std::vector<RzCamera *> cameras;
};

// A new unlocked path: move to the first point, lines to the others, closed
// when asked.
inline Rzt2dPath *Outline(std::initializer_list<RzV2d> points, bool close) {
    Rzt2dPath *path = Rzt2dPathCreate();
    bool first = true;
    for (const RzV2d &p : points) {
        first ? Rzt2dPathMoveto(path, p.x, p.y) : Rzt2dPathLineto(path, p.x, p.y);
        first = false;
    }
    if (close) Rzt2dPathClose(path);
    return path;
}

inline std::vector<Rzt2dPathVertex> Vertices(const Rzt2dPath *sub) {
    RzInt32 n;
    const Rzt2dPathVertex *v = Rzt2dPathGetVertices(sub, &n);
    return std::vector<Rzt2dPathVertex>(v, v + n);
}

}  // namespace t2dtest

#endif
