// Fixture of the 2D toolkit tests: a started engine and the toolkit open on a
// perspective camera with view window 1 × 0.75 (view 2 × 1.5, so one 2D unit
// is 1.5 camera units and the view spans 4/3 × 1 units) over a 640 × 480
// colour raster, its frame at the origin. Plus small path builders.
#ifndef T2DTEST_H
#define T2DTEST_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "bacamera.h"
#include "baframe.h"
#include "baraster.h"
#include "rzt2d.h"
#include "baworld.h"
#include "pipe/p2/p2define.h"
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

// What immediate-mode 3D drew: per draw, the submission flags, the primitive
// type and the vertices the indices named, copied when the render node ran
// (the shared vertex buffer is reused by the next batch).
struct Im3dDraw {
    RzUInt32 flags;
    RzInt32 primitiveType;
    std::vector<RzImmediateVertex> vertices;
};
inline std::vector<Im3dDraw> &Im3dDraws() {
    static std::vector<Im3dDraw> draws;
    return draws;
}
// Engine render states set, in order.
inline std::vector<std::pair<RzInt32, RzUIntPtr>> &RenderStates() {
    static std::vector<std::pair<RzInt32, RzUIntPtr>> states;
    return states;
}

inline RzBool RecordTransform(RzRenderNode *, const RzRenderCallParams *) { return RZ_TRUE; }
inline RzBool RecordRender(RzRenderNode *, const RzRenderCallParams *params) {
    const RzImmediate3dRecord *r = static_cast<const RzImmediate3dRecord *>(params->object);
    Im3dDraw draw{r->flags, r->primitiveType, {}};
    for (RzInt32 i = 0; i < r->indexCount; ++i) draw.vertices.push_back(r->vertices[r->indices[i]]);
    Im3dDraws().push_back(draw);
    return RZ_TRUE;
}
inline RzBool RecordRenderState(RzInt32 state, void *value) {
    RenderStates().push_back({state, reinterpret_cast<RzUIntPtr>(value)});
    return RZ_TRUE;
}
inline RzRenderNodeDef *RecordingTransformDef(void) {
    static RzRenderNodeDef def = [] {
        RzRenderNodeDef d = {};
        d.name = "T2dTransform.csl";
        d.body = RecordTransform;
        return d;
    }();
    return &def;
}
inline RzRenderNodeDef *RecordingRenderDef(void) {
    static RzRenderNodeDef def = [] {
        RzRenderNodeDef d = {};
        d.name = "T2dRender.csl";
        d.body = RecordRender;
        return d;
    }();
    return &def;
}

// The toolkit fixture with the world module attached (geometries,
// materials), immediate-mode draws and render states recorded.
class Toolkit2dDrawTest : public Toolkit2dTest {
protected:
    void Attach() override { ASSERT_TRUE(RzBspWorldModuleAttach()); }
    void SetUp() override {
        static const RzImmediate3dNodeSource source = {RecordingTransformDef, RecordingRenderDef, nullptr, nullptr};
        RzImmediate3dSetNodeSource(&source);
        Toolkit2dTest::SetUp();
        if (HasFatalFailure()) return;
        RzEngineInstance->device.setRenderState = RecordRenderState;
        Im3dDraws().clear();
        RenderStates().clear();
    }
    void TearDown() override {
        Toolkit2dTest::TearDown();
        RzImmediate3dSetNodeSource(nullptr);
    }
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
