// Cameras: depth scale, refused settings, view matrix, frustum corners and
// planes, sphere tests, render bracketing through the device slots, and
// camera chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "babincam.h"
#include "bacamera.h"
#include "baframe.h"
#include "baraster.h"
#include "basync.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "rztestsupport.h"

namespace {

// A camera plug-in that counts its objects and streams one 32-bit value.
const RzInt32 kCameraPluginId = 0x7F11;
// Stays −1 until Attach registers the extension; CameraChunksSetEveryField then uses it to find
// the plug-in's value inside a camera.
RzInt32 cameraPluginOffset = -1;
// The two counters go up in the construct and destruct callbacks. They are equal exactly when no
// camera is alive, which TearDown and the malformed-chunk test rely on.
int camerasConstructed = 0;
int camerasDestroyed = 0;

// The value starts at −1, so a 77 found later can only have come from the stream and not from
// construction.
void *CameraPluginConstruct(void *object, RzInt32 offset, RzInt32) {
    ++camerasConstructed;
    *RZ_EXT_DATA(object, offset, RzInt32) = -1;
    return object;
}
void *CameraPluginDestruct(void *object, RzInt32, RzInt32) {
    ++camerasDestroyed;
    return object;
}
// The length argument is ignored and exactly four bytes are read, which matches the length
// CameraChunkBody writes for this plug-in. The reader's result is passed on unchanged, so a failed
// read is reported as a failure of the plug-in.
RzByteStream *CameraPluginRead(RzByteStream *stream, RzInt32, void *object, RzInt32 offset, RzInt32) {
    return RzByteStreamReadInt32(stream, RZ_EXT_DATA(object, offset, RzInt32));
}

// Fixture that registers the counting plug-in and checks after each test that every camera built
// was also destroyed. A test that forgets to delete a camera therefore fails even if its own
// checks pass.
class CameraTest : public rztest::EngineTest {
protected:
    // The counters are zeroed before the base set-up, so a camera made at any later point counts
    // for this test alone.
    void SetUp() override {
        camerasConstructed = camerasDestroyed = 0;
        EngineTest::SetUp();
    }
    void Attach() override {
        // No preallocated block: a camera takes a block of its own and gives it
        // back, so block counts compare before and after.
        RzCameraSetPoolParameters(1, 0);
        // The extension takes four bytes, room for the one RzInt32 that the construct callback
        // writes.
        cameraPluginOffset =
            RzCameraAddExtension(4, kCameraPluginId, CameraPluginConstruct, CameraPluginDestruct, nullptr);
        // The handlers are tied to the extension by the same plug-in id. Only the read handler is
        // supplied, since the tests here read chunks and write none.
        RzCameraAddStreamHandlers(kCameraPluginId, CameraPluginRead, nullptr, nullptr);
    }
    void TearDown() override {
        // Compared before the base tear-down, so cameras still alive at the end of the test body
        // show up here.
        EXPECT_EQ(camerasConstructed, camerasDestroyed) << "cameras left alive";
        EngineTest::TearDown();
        // Replaces the (1, 0) set in Attach, so the setting without preallocation does not carry
        // over to tests of other fixtures.
        RzCameraSetPoolParameters(4, 1);
    }

    // A camera on its own frame, turned and moved so that no axis is trivial.
    RzCamera *NewMovedCamera() {
        // The rotation replaces whatever the frame held and the move is combined after it, so the
        // move itself is not rotated. The caller owns both objects and releases them with
        // DeleteWithFrame, because deleting the camera leaves its frame alive.
        RzCamera *camera = RzCameraNew();
        RzFrame *frame = RzFrameNew();
        const RzV3d axis = {1, 2, 3}, move = {4, -5, 6};
        RzFrameRotateAboutAxis(frame, &axis, 50, RZ_COMBINE_REPLACE);
        RzFrameTranslateBy(frame, &move, RZ_COMBINE_AFTER);
        RzFramedObjectAttach(&camera->object, frame);
        return camera;
    }
    void DeleteWithFrame(RzCamera *camera) {
        // The frame pointer has to be fetched first, as the camera can no longer be asked once it
        // is deleted. The camera goes before the frame it is attached to.
        RzFrame *frame = RzCameraFrame(camera);
        RzCameraDelete(camera);
        RzFrameDelete(frame);
    }
    // Window, offset, distances and projection in one go.
    static void Setup(RzCamera *camera, RzInt32 projection, RzV2d window, RzV2d offset, RzReal nearDistance,
                      RzReal farDistance) {
        // ASSERT_NE only returns from this function, so after a refused setting the calling test
        // still runs on. The distances can be set one at a time because neither setter compares
        // its value with the other plane; that check waits until RzCameraStartRender.
        ASSERT_NE(RzCameraSetProjectionKind(camera, projection), nullptr);
        ASSERT_NE(RzCameraSetViewExtent(camera, &window), nullptr);
        ASSERT_NE(RzCameraSetViewShift(camera, &offset), nullptr);
        ASSERT_NE(RzCameraSetFarDistance(camera, farDistance), nullptr);
        ASSERT_NE(RzCameraSetNearDistance(camera, nearDistance), nullptr);
    }
};

// Device depth at distance d along the view axis. It is linear in d for a parallel camera and
// linear in 1/d for a perspective one, so the same scale and shift fields mean different things in
// the two projections.
RzReal DepthAt(const RzCamera *camera, RzReal d) {
    return camera->projection == RZ_CAMERA_PARALLEL ? camera->zShift + camera->zScale * d
                                                    : camera->zShift + camera->zScale / d;
}

// Checks that the near and far distances land just inside the device's depth range, for both
// projections and for a range other than 0 to 1.
TEST_F(CameraTest, DepthScaleMapsTheClipPlanesToTheDeviceRange) {
    RzCamera *camera = RzCameraNew();
    // A new camera has near 0.05 and far 10, so 1/far − 1/near is 0.1 − 20 = −19.9. The depth must
    // grow by 0.9998 between them, which gives a scale of about −0.05024.
    EXPECT_FLOAT_EQ(camera->zScale, 0.9998f / (0.1f - 20.0f));

    struct Case {
        RzInt32 projection;
        RzReal nearDistance, farDistance, zn, zf;
    } cases[] = {
        {RZ_CAMERA_PERSPECTIVE, 0.05f, 10, 0, 1},
        {RZ_CAMERA_PERSPECTIVE, 1, 1000, 0, 1},
        {RZ_CAMERA_PARALLEL, 0.5f, 50, 0, 1},
        {RZ_CAMERA_PERSPECTIVE, 2, 30, 0.2f, 0.8f},
    };
    for (const Case &c : cases) {
        // The device range is written before Setup, so that the setters work out scale and shift
        // from the new range.
        RzEngineInstance->device.zBufferNear = c.zn;
        RzEngineInstance->device.zBufferFar = c.zf;
        Setup(camera, c.projection, {1, 1}, {0, 0}, c.nearDistance, c.farDistance);
        // The margin is a ten-thousandth of the range at each end. For the range 0.2 to 0.8 it is
        // 0.00006, so near maps to 0.20006 and far to 0.79994. The tolerance of 1e-5 is smaller
        // than the margin, so a mapping without the margin would fail.
        RzReal epsilon = (c.zf - c.zn) * 0.0001f;
        EXPECT_NEAR(DepthAt(camera, c.nearDistance), c.zn + epsilon, 1e-5) << c.farDistance;
        EXPECT_NEAR(DepthAt(camera, c.farDistance), c.zf - epsilon, 1e-5) << c.farDistance;
    }
    RzCameraDelete(camera);
}

// Each refused value would spoil derived data: a zero window side has no reciprocal, and a zero
// distance has none for the perspective depth scale. A refusal must return null, raise the error
// and leave the camera as it was.
TEST_F(CameraTest, SettingsThatWouldBreakTheViewDataAreRefused) {
    struct Case {
        const char *name;
        RzCamera *(*apply)(RzCamera *);
    } cases[] = {
        {"near 0", [](RzCamera *c) { return RzCameraSetNearDistance(c, 0); }},
        {"near negative", [](RzCamera *c) { return RzCameraSetNearDistance(c, -1); }},
        {"far 0", [](RzCamera *c) { return RzCameraSetFarDistance(c, 0); }},
        {"far negative", [](RzCamera *c) { return RzCameraSetFarDistance(c, -5); }},
        {"zero window width",
         [](RzCamera *c) {
             RzV2d w = {0, 1};
             return RzCameraSetViewExtent(c, &w);
         }},
        {"zero window height",
         [](RzCamera *c) {
             RzV2d w = {1, 0};
             return RzCameraSetViewExtent(c, &w);
         }},
        {"projection 3", [](RzCamera *c) { return RzCameraSetProjectionKind(c, 3); }},
        {"projection 0", [](RzCamera *c) { return RzCameraSetProjectionKind(c, 0); }},
    };
    for (const Case &c : cases) {
        // Each case gets a new camera, so a value wrongly accepted in one case cannot disturb the
        // next.
        RzCamera *camera = RzCameraNew();
        // Drops any error still pending, so the one taken after the call belongs to the refused
        // setting.
        rztest::TakeError();
        EXPECT_EQ(c.apply(camera), nullptr) << c.name;
        RzErrorInfo error = rztest::TakeError();
        EXPECT_EQ(error.pluginId, 0) << c.name;
        EXPECT_EQ(error.code, static_cast<RzInt32>(RZ_ERR_BAD_ENUM)) << c.name;
        // These are the values of a new camera. Exact comparison is right here, because an
        // untouched field keeps its bits.
        EXPECT_EQ(camera->nearPlane, 0.05f) << c.name;
        EXPECT_EQ(camera->farPlane, 10.0f) << c.name;
        EXPECT_EQ(camera->viewWindow.x, 1.0f) << c.name;
        EXPECT_EQ(camera->viewWindow.y, 1.0f) << c.name;
        EXPECT_EQ(camera->projection, RZ_CAMERA_PERSPECTIVE) << c.name;
        // The derived scale is checked as well, since a setter could restore the field and still
        // have recomputed the depth mapping from the bad value.
        EXPECT_FLOAT_EQ(camera->zScale, 0.9998f / (0.1f - 20.0f)) << c.name;
        RzCameraDelete(camera);
    }
}

// One camera setup with the corners it should give. Corners 0 and 2 are opposite corners of the
// near rectangle, 4 and 6 of the far one, so the four fix both rectangles.
struct ProjectionCase {
    const char *name;
    RzInt32 projection;
    RzV2d window, offset;
    RzReal nearDistance, farDistance;
    // Corners 0, 2, 4 and 6 of a camera whose frame is the identity.
    RzV3d corner0, corner2, corner4, corner6;
};
// The window holds half sizes at distance 1. Without an offset the perspective far corner is (1,
// 0.75) times 4, or (4, 3). With the eye at x = −0.5 the ray through x = 2 climbs 2.5 per unit and
// reaches −0.5 + 3 × 2.5 = 7. The parallel window keeps its size but slides from distance 1 to 3
// by +0.5 and −0.25 per unit, so (2, 1) becomes (3, 0.5).
const ProjectionCase kProjections[] = {
    {"perspective", RZ_CAMERA_PERSPECTIVE, {1, 0.75f}, {0, 0}, 1, 4,
     {1, 0.75f, 1}, {-1, -0.75f, 1}, {4, 3, 4}, {-4, -3, 4}},
    // The eye sits at (−0.5, 0, 0): far corners lie on the rays from there.
    {"offset perspective", RZ_CAMERA_PERSPECTIVE, {2, 1}, {0.5f, 0}, 1, 3,
     {2, 1, 1}, {-2, -1, 1}, {7, 3, 3}, {-5, -3, 3}},
    {"parallel", RZ_CAMERA_PARALLEL, {2, 1}, {0.5f, 0.25f}, 1, 3,
     {2, 1, 1}, {-2, -1, 1}, {3, 0.5f, 3}, {-1, -1.5f, 3}},
};

// The label and index only go into the failure message, to tell which case and corner was off.
void ExpectV3dNear(const RzV3d &actual, const RzV3d &expected, const char *what, int index) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4) << what << " " << index;
    EXPECT_NEAR(actual.y, expected.y, 1e-4) << what << " " << index;
    EXPECT_NEAR(actual.z, expected.z, 1e-4) << what << " " << index;
}

TEST_F(CameraTest, FrustumCornersOfAnUnmovedCamera) {
    for (const ProjectionCase &c : kProjections) {
        RzCamera *camera = RzCameraNew();
        RzFrame *frame = RzFrameNew();
        RzFramedObjectAttach(&camera->object, frame);
        Setup(camera, c.projection, c.window, c.offset, c.nearDistance, c.farDistance);
        // The sync brings the corners in line with the frame and the settings above, so nothing
        // derived is read before it.
        RzFrameSyncDirty();
        const RzV3d *corners = camera->frustumCorners;
        ExpectV3dNear(corners[0], c.corner0, c.name, 0);
        ExpectV3dNear(corners[2], c.corner2, c.name, 2);
        ExpectV3dNear(corners[4], c.corner4, c.name, 4);
        ExpectV3dNear(corners[6], c.corner6, c.name, 6);
        // With an identity frame the z of each corner is the clip distance itself, so the box
        // limits can be compared exactly.
        EXPECT_EQ(camera->frustumBoundBox.maximum.z, c.farDistance) << c.name;
        EXPECT_EQ(camera->frustumBoundBox.minimum.z, c.nearDistance) << c.name;
        DeleteWithFrame(camera);
    }
}

// Ties two results together: the corners computed in world space must come back through the view
// matrix to the screen corners. The moved frame makes a mistake in any axis or in the position
// visible.
TEST_F(CameraTest, ViewMatrixMapsTheFrustumCornersToTheScreenCorners) {
    // Corner order (+x, +y), (−x, +y), (−x, −y), (+x, −y) lands on the screen
    // at (0, 0), (1, 0), (1, 1), (0, 1); z is the distance along the view axis.
    const RzReal screen[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const ProjectionCase &c : kProjections) {
        RzCamera *camera = NewMovedCamera();
        Setup(camera, c.projection, c.window, c.offset, c.nearDistance, c.farDistance);
        RzFrameSyncDirty();
        for (int i = 0; i < 8; ++i) {
            RzV3d v;
            RzV3dTransformPointPortable(&v, &camera->frustumCorners[i], &camera->viewMatrix);
            RzReal z = i < 4 ? c.nearDistance : c.farDistance;
            EXPECT_NEAR(v.z, z, 1e-4) << c.name << " corner " << i;
            // A perspective matrix gives x and y still multiplied by the distance. For the first
            // case on an unmoved camera, corner 6 at (−4, −3, 4) becomes (4, 4, 4), and dividing
            // by 4 gives the screen point (1, 1). A parallel matrix needs no division.
            RzReal divide = c.projection == RZ_CAMERA_PERSPECTIVE ? v.z : 1;
            // Masking with 3 lets far corners 4 to 7 share the screen positions of near corners 0
            // to 3.
            EXPECT_NEAR(v.x / divide, screen[i & 3][0], 1e-4) << c.name << " corner " << i;
            EXPECT_NEAR(v.y / divide, screen[i & 3][1], 1e-4) << c.name << " corner " << i;
        }
        DeleteWithFrame(camera);
    }
}

// Checks each plane by its corners, by the sign at the frustum's centre and by steps taken
// outwards. Normals point out of the frustum, so a point inside gives a negative value for all six
// planes.
TEST_F(CameraTest, FrustumPlanesBoundTheFrustumFromOutside) {
    for (const ProjectionCase &c : kProjections) {
        RzCamera *camera = NewMovedCamera();
        Setup(camera, c.projection, c.window, c.offset, c.nearDistance, c.farDistance);
        RzFrameSyncDirty();
        const RzAffineMatrix *world = RzFrameWorldMatrix(RzCameraFrame(camera));
        const RzV3d *corners = camera->frustumCorners;
        // Corners on each plane, in the plane order far, near, −x, +y, +x, −y.
        const int onPlane[6][4] = {{4, 5, 6, 7}, {0, 1, 2, 3}, {1, 2, 5, 6},
                                   {0, 1, 4, 5}, {0, 3, 4, 7}, {2, 3, 6, 7}};
        RzV3d centre = {0, 0, 0};
        // Eight corners at weight 0.125 make their average, which lies strictly inside because the
        // frustum is convex.
        for (int i = 0; i < 8; ++i) RzV3dIncrementScaled(&centre, &corners[i], 0.125f);

        for (int p = 0; p < 6; ++p) {
            const RzFrustumPlane &plane = camera->frustumPlanes[p];
            // With a unit normal, the dot product minus the plane's distance is a true distance in
            // world units.
            EXPECT_NEAR(RzV3dDot(&plane.normal, &plane.normal), 1, 1e-3) << c.name << " plane " << p;
            // The flags hold the sign of each normal component, and zero counts as positive.
            EXPECT_EQ(plane.positive[0], plane.normal.x >= 0 ? 1 : 0);
            EXPECT_EQ(plane.positive[1], plane.normal.y >= 0 ? 1 : 0);
            EXPECT_EQ(plane.positive[2], plane.normal.z >= 0 ? 1 : 0);
            for (int i : onPlane[p])
                EXPECT_NEAR(RzV3dDot(&plane.normal, &corners[i]) - plane.distance, 0, 1e-3)
                    << c.name << " plane " << p << " corner " << i;
            EXPECT_LT(RzV3dDot(&plane.normal, &centre) - plane.distance, 0) << c.name << " plane " << p;
        }

        // From the centre, a long step out through one side gets outside that
        // side's plane; a sideways step stays between the near and far planes.
        struct Step {
            // Pairs each plane with the frame axis that leads out through it, which pins the plane
            // numbering. Left and right follow the frame's right axis and not the screen, where
            // the +x corners land at x = 0.
            const RzV3d *axis;
            RzReal sign;
            int plane;
        } steps[] = {{&world->at, 1, RZ_FRUSTUM_FAR},       {&world->at, -1, RZ_FRUSTUM_NEAR},
                     {&world->right, -1, RZ_FRUSTUM_LEFT},  {&world->up, 1, RZ_FRUSTUM_TOP},
                     {&world->right, 1, RZ_FRUSTUM_RIGHT},  {&world->up, -1, RZ_FRUSTUM_BOTTOM}};
        for (const Step &step : steps) {
            RzV3d outside = centre;
            // The world axes have unit length, so the step is 100 units, far more than these
            // frusta extend in any direction.
            RzV3dIncrementScaled(&outside, step.axis, step.sign * 100);
            auto side = [&](int p) {
                const RzFrustumPlane &plane = camera->frustumPlanes[p];
                return RzV3dDot(&plane.normal, &outside) - plane.distance;
            };
            EXPECT_GT(side(step.plane), 0) << c.name << " step through plane " << step.plane;
            if (step.plane != RZ_FRUSTUM_FAR && step.plane != RZ_FRUSTUM_NEAR) {
                EXPECT_LT(side(RZ_FRUSTUM_FAR), 0) << c.name << " step through plane " << step.plane;
                EXPECT_LT(side(RZ_FRUSTUM_NEAR), 0) << c.name << " step through plane " << step.plane;
            }
        }
        DeleteWithFrame(camera);
    }
}

// With window (1, 1) and no offset the frustum's half width equals the distance, so the side
// planes slope at 45 degrees.
TEST_F(CameraTest, SphereVisibility) {
    RzCamera *camera = RzCameraNew();
    RzFrame *frame = RzFrameNew();
    RzFramedObjectAttach(&camera->object, frame);
    Setup(camera, RZ_CAMERA_PERSPECTIVE, {1, 1}, {0, 0}, 1, 10);
    RzFrameSyncDirty();
    // The result depends on the centre's distance to each plane against the radius. At z = 5 the
    // nearest planes are the sides, 5/√2 ≈ 3.5 away, so radius 1 is inside and radius 100 is on
    // the boundary. At z = 10.5 the centre is 0.5 past the far plane, still within the radius; at
    // 11.5 it is 1.5 past and the sphere is outside.
    struct Case {
        const char *name;
        RzBoundSphere sphere;
        RzInt32 expected;
    } cases[] = {
        {"inside", {{0, 0, 5}, 1}, RZ_FRUSTUM_INSIDE},
        {"touching the near plane from inside", {{0, 0, 1.5f}, 1}, RZ_FRUSTUM_BOUNDARY},
        {"crossing the far plane", {{0, 0, 10.5f}, 1}, RZ_FRUSTUM_BOUNDARY},
        {"beyond the far plane", {{0, 0, 11.5f}, 1}, RZ_FRUSTUM_OUTSIDE},
        {"behind the camera", {{0, 0, -3}, 1}, RZ_FRUSTUM_OUTSIDE},
        {"off to the side", {{20, 0, 5}, 1}, RZ_FRUSTUM_OUTSIDE},
        {"holding the whole frustum", {{0, 0, 5}, 100}, RZ_FRUSTUM_BOUNDARY},
    };
    for (const Case &c : cases) EXPECT_EQ(RzCameraSphereVisibility(camera, &c.sphere), c.expected) << c.name;
    DeleteWithFrame(camera);
}

// Stands in for a device slot that refuses: returning 0 must make the camera call that reached it
// return null.
RzBool FailSlot(void *, void *, RzInt32) { return 0; }
// What the recording slots last received. The flags start at −1, a value no call here passes, so a
// slot that never ran can be told from one that got 0.
void *clearCamera = nullptr;
RzRGBA clearColour = {};
RzInt32 clearFlags = -1;
int showWindow = 0;
void *showRaster = nullptr;
void *showData = nullptr;
RzInt32 showFlags = -1;
// Keeps the pointers themselves, because the test checks that the raster and the window arrive as
// the very same objects.
RzBool RecordShow(void *out, void *in, RzInt32 n) {
    showRaster = out;
    showData = in;
    showFlags = n;
    return 1;
}
RzBool RecordClear(void *out, void *in, RzInt32 n) {
    clearCamera = out;
    // The colour is copied by value, so the test compares its contents and does not depend on
    // which address the slot was given.
    clearColour = *static_cast<RzRGBA *>(in);
    clearFlags = n;
    return 1;
}

// Walks one camera through begin, end, clear and present, swapping slots in the fake driver to
// make each step succeed or fail. The steps share the camera and the driver, so every override is
// set back to null before the next part.
TEST_F(CameraTest, RenderingGoesThroughTheDeviceSlots) {
    RzCamera *camera = NewMovedCamera();
    rztest::FakeDriver &driver = rztest::Driver();
    // Empties the log so that the exact comparison below sees only the calls of this begin and end
    // pair.
    driver.stdCalls.clear();

    // Begin makes the camera current and brings the moved frame up to date.
    EXPECT_EQ(RzCameraStartRender(camera), camera);
    EXPECT_EQ(RzEngineInstance->curCamera, camera);
    EXPECT_TRUE(RzListEmpty(&RzEngineInstance->dirtyFrameList));
    // The view matrix's z offset comes from the camera's position along its view axis, so for this
    // moved camera it is nonzero only once the frame has been synced.
    EXPECT_NE(camera->viewMatrix.pos.z, 0);
    EXPECT_EQ(RzCameraFinishRender(camera), camera);
    EXPECT_EQ(RzEngineInstance->curCamera, nullptr);
    EXPECT_EQ(driver.stdCalls, (std::vector<RzInt32>{RZ_STD_CAMERA_BEGIN_UPDATE, RZ_STD_CAMERA_END_UPDATE}));

    // Near and far may be set in either order; a camera whose near plane is
    // not in front of its far plane is refused when it begins.
    ASSERT_EQ(RzCameraSetNearDistance(camera, 50), camera);
    driver.stdCalls.clear();
    EXPECT_EQ(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_BAD_ENUM));
    EXPECT_EQ(RzEngineInstance->curCamera, nullptr);
    // The distances are checked before the device is involved, so a refused begin needs no
    // matching end.
    EXPECT_TRUE(driver.stdCalls.empty());
    ASSERT_EQ(RzCameraSetFarDistance(camera, 100), camera);
    EXPECT_EQ(RzCameraStartRender(camera), camera);
    EXPECT_EQ(RzCameraFinishRender(camera), camera);
    ASSERT_EQ(RzCameraSetNearDistance(camera, 0.05f), camera);
    ASSERT_EQ(RzCameraSetFarDistance(camera, 10), camera);

    // A refused begin leaves no camera current.
    driver.slotOverride[RZ_STD_CAMERA_BEGIN_UPDATE] = FailSlot;
    EXPECT_EQ(RzCameraStartRender(camera), nullptr);
    EXPECT_EQ(RzEngineInstance->curCamera, nullptr);
    driver.slotOverride[RZ_STD_CAMERA_BEGIN_UPDATE] = nullptr;

    // A refused end fails and the camera stays current.
    driver.slotOverride[RZ_STD_CAMERA_END_UPDATE] = FailSlot;
    EXPECT_EQ(RzCameraStartRender(camera), camera);
    EXPECT_EQ(RzCameraFinishRender(camera), nullptr);
    EXPECT_EQ(RzEngineInstance->curCamera, camera);
    driver.slotOverride[RZ_STD_CAMERA_END_UPDATE] = nullptr;
    // After a failed end the caller can simply end again; this second call is what releases the
    // current camera.
    EXPECT_EQ(RzCameraFinishRender(camera), camera);

    driver.slotOverride[RZ_STD_CAMERA_CLEAR] = RecordClear;
    const RzRGBA colour = {1, 2, 3, 4};
    // No camera is current at this point, so clearing does not need to sit between begin and end.
    EXPECT_EQ(RzCameraClearBuffers(camera, &colour, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), camera);
    EXPECT_EQ(clearCamera, camera);
    EXPECT_EQ(std::memcmp(&clearColour, &colour, sizeof colour), 0);
    // Both clear flags travel to the device in one integer, and the test pins their combined
    // value.
    EXPECT_EQ(clearFlags, 3);
    driver.slotOverride[RZ_STD_CAMERA_CLEAR] = FailSlot;
    EXPECT_EQ(RzCameraClearBuffers(camera, &colour, RZ_CAMERA_CLEAR_IMAGE), nullptr);
    driver.slotOverride[RZ_STD_CAMERA_CLEAR] = nullptr;

    // Present shows the colour raster through the raster show, with the
    // window and flags as given; no raster or a refused show gives null.
    EXPECT_EQ(RzCameraPresent(camera, &showWindow, 1), nullptr);
    EXPECT_EQ(rztest::TakeError().code, static_cast<RzInt32>(RZ_ERR_NULL_ARGUMENT));
    // The raster belongs to the test and not to the camera. It is deleted by hand at the end and
    // the field set to null, so the camera is not deleted while holding a dangling pointer.
    camera->frameBuffer = RzDeviceRasterNew(8, 8, 0, RZ_RASTER_CAMERA);
    ASSERT_NE(camera->frameBuffer, nullptr);
    driver.slotOverride[RZ_STD_RASTER_SHOW] = RecordShow;
    EXPECT_EQ(RzCameraPresent(camera, &showWindow, 1), camera);
    EXPECT_EQ(showRaster, camera->frameBuffer);
    EXPECT_EQ(showData, &showWindow);
    EXPECT_EQ(showFlags, 1);
    driver.slotOverride[RZ_STD_RASTER_SHOW] = FailSlot;
    EXPECT_EQ(RzCameraPresent(camera, &showWindow, 0), nullptr);
    driver.slotOverride[RZ_STD_RASTER_SHOW] = nullptr;
    RzDeviceRasterDelete(camera->frameBuffer);
    camera->frameBuffer = nullptr;
    DeleteWithFrame(camera);
}

// ---------------------------------------------------------------------------
// Camera chunks, built byte by byte.
struct CameraBytes {
    std::vector<RzUInt8> data;
    CameraBytes &U32(RzUInt32 v) {
        // Least significant byte first, whatever the host's order: 0x1803FFFF goes out as FF FF 03
        // 18.
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<RzUInt8>(v >> (8 * i)));
        return *this;
    }
    CameraBytes &Real(RzReal r) {
        RzUInt32 u;
        // Copies the bit pattern of the real, which then takes the same byte order as the
        // integers.
        std::memcpy(&u, &r, 4);
        return U32(u);
    }
    // A header is 12 bytes: type, length and version stamp. The length counts only what follows
    // the header.
    CameraBytes &Header(RzUInt32 type, RzUInt32 length, RzUInt32 stamp = 0x1803FFFF) {
        return U32(type).U32(length).U32(stamp);
    }
    CameraBytes &Append(const CameraBytes &other) {
        data.insert(data.end(), other.data.begin(), other.data.end());
        return *this;
    }
};

// Values for the struct body, which holds eight 4-byte items and so is 32 bytes when complete.
struct CameraFields {
    RzReal window[2], offset[2], nearDistance, farDistance, fog;
    RzInt32 projection;
};

// Struct chunk of the given body size (fields cut off or zero-padded to it),
// then the extension chunk with the plug-in's value.
CameraBytes CameraChunkBody(const CameraFields &f, RzUInt32 bodySize, RzUInt32 stamp = 0x1803FFFF) {
    // The result starts at the struct chunk, since RzCameraChunkRead is called with the camera
    // chunk's own header already behind it. The stamp argument goes only into the struct header;
    // the other headers keep the default.
    CameraBytes body;
    body.Real(f.window[0]).Real(f.window[1]).Real(f.offset[0]).Real(f.offset[1]);
    body.Real(f.nearDistance).Real(f.farDistance).Real(f.fog).U32(static_cast<RzUInt32>(f.projection));
    // A size of 28 drops the projection, while 40 adds eight bytes of 0xAB after it. The filler is
    // not zero, so it would show if it were taken for data.
    body.data.resize(bodySize, 0xAB);
    CameraBytes ext;
    // The plug-in's header and value make 12 + 4 = 16 bytes, which becomes the length of the
    // extension chunk.
    ext.Header(kCameraPluginId, 4).U32(77);
    return CameraBytes()
        .Header(RZ_CHUNK_STRUCT, bodySize, stamp)
        .Append(body)
        .Header(RZ_CHUNK_EXTENSION, static_cast<RzUInt32>(ext.data.size()))
        .Append(ext);
}

// The stream is closed whether or not a camera came out, and a camera that is returned belongs to
// the caller. The const_cast only suits the stream's parameter type; the stream is opened for
// reading.
RzCamera *ReadCamera(const CameraBytes &bytes) {
    RzMemoryStreamResult memory = {const_cast<RzUInt8 *>(bytes.data.data()),
                                   static_cast<RzUInt32>(bytes.data.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    // ASSERT_NE cannot be used in a function that returns a value, hence the check followed by an
    // explicit return.
    EXPECT_NE(stream, nullptr);
    if (!stream) return nullptr;
    RzCamera *camera = RzCameraChunkRead(stream);
    RzByteStreamClose(stream, nullptr);
    return camera;
}

// Reads bodies of full, longer and shorter size. The case with near 20 lies beyond the default far
// of 10, so the reader must not reject it for the order in which the two are applied. The 28-byte
// body still yields a camera, but with the default projection and an error pending, so callers
// cannot take a non-null result to mean that no error was raised.
TEST_F(CameraTest, CameraChunksSetEveryField) {
    struct Case {
        const char *name;
        CameraFields fields;
        RzUInt32 bodySize;
        RzInt32 projection;  // what the camera ends with
        bool refused;        // 0x80000003 pending afterwards
    } cases[] = {
        {"full body", {{1.5f, 1}, {0.1f, 0.2f}, 0.5f, 200, 50, 2}, 32, RZ_CAMERA_PARALLEL, false},
        {"near beyond the default far", {{1, 1}, {0, 0}, 20, 500, 100, 1}, 32, RZ_CAMERA_PERSPECTIVE, false},
        {"longer body", {{1.5f, 1}, {0.1f, 0.2f}, 0.5f, 200, 50, 2}, 40, RZ_CAMERA_PARALLEL, false},
        {"28-byte body", {{1.5f, 1}, {0.1f, 0.2f}, 0.5f, 200, 50, 2}, 28, RZ_CAMERA_PERSPECTIVE, true},
    };
    for (const Case &c : cases) {
        rztest::TakeError();
        RzCamera *camera = ReadCamera(CameraChunkBody(c.fields, c.bodySize));
        ASSERT_NE(camera, nullptr) << c.name;
        RzErrorInfo error = rztest::TakeError();
        EXPECT_EQ(error.code, static_cast<RzInt32>(c.refused ? RZ_ERR_BAD_ENUM : RZ_ERR_NONE)) << c.name;
        EXPECT_EQ(camera->viewWindow.x, c.fields.window[0]) << c.name;
        EXPECT_EQ(camera->viewWindow.y, c.fields.window[1]) << c.name;
        // The reciprocal is derived from the window, so this shows that reading updates it and
        // does not just store the raw fields.
        EXPECT_EQ(camera->recipViewWindow.x, 1 / c.fields.window[0]) << c.name;
        EXPECT_EQ(camera->viewOffset.x, c.fields.offset[0]) << c.name;
        EXPECT_EQ(camera->viewOffset.y, c.fields.offset[1]) << c.name;
        EXPECT_EQ(camera->nearPlane, c.fields.nearDistance) << c.name;
        EXPECT_EQ(camera->farPlane, c.fields.farDistance) << c.name;
        EXPECT_EQ(camera->fogPlane, c.fields.fog) << c.name;
        EXPECT_EQ(camera->projection, c.projection) << c.name;
        // Finding 77 also proves that the reader moved on by the struct's stated length: in the
        // 40-byte case the extension chunk starts eight bytes later, in the 28-byte case four
        // bytes earlier.
        EXPECT_EQ(*RZ_EXT_DATA(camera, cameraPluginOffset, RzInt32), 77) << c.name;
        RzCameraDelete(camera);
    }
}

// Every failed read must return null, raise the right error and give back all it had taken, first
// for bad input and then for failing allocations.
TEST_F(CameraTest, MalformedCameraChunksFailWithoutLeaks) {
    const CameraFields fields = {{1, 1}, {0, 0}, 1, 100, 50, 1};
    CameraBytes cutBody = CameraChunkBody(fields, 32);
    // Keeps the 12-byte header and the first five of eight items, while the header still promises
    // 32 bytes.
    cutBody.data.resize(12 + 20);
    CameraBytes noExtension = CameraChunkBody(fields, 32);
    // Keeps the whole struct chunk, 44 bytes in all, so the stream ends exactly where the
    // extension header should begin.
    noExtension.data.resize(12 + 32);
    struct Case {
        const char *name;
        CameraBytes bytes;
        RzErrorInfo error;
    } cases[] = {
        {"old version", CameraChunkBody(fields, 32, 0x0310), {0, static_cast<RzInt32>(RZ_ERR_BAD_VERSION)}},
        {"body cut short", cutBody, {RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM}},
        {"extension chunk missing", noExtension, {RZ_PLUGIN_CORE, RZ_CORE_ERR_END_OF_STREAM}},
    };
    // Settle the stream pool's first block before counting.
    ReadCamera(CameraBytes());
    // Clears the error left by the read of an empty stream, so that it is not taken for the first
    // case's.
    rztest::TakeError();
    const long blocks = rztest::Allocator().liveBlocks;
    for (const Case &c : cases) {
        EXPECT_EQ(ReadCamera(c.bytes), nullptr) << c.name;
        RzErrorInfo error = rztest::TakeError();
        EXPECT_EQ(error.pluginId, c.error.pluginId) << c.name;
        EXPECT_EQ(error.code, c.error.code) << c.name;
        // Holds both when no camera was built and when a half-read one was destroyed again, so it
        // does not fix how far the reader gets.
        EXPECT_EQ(camerasConstructed, camerasDestroyed) << c.name;
        EXPECT_EQ(rztest::Allocator().liveBlocks, blocks) << c.name;
    }

    // Allocation failing at each call until the read goes through.
    const CameraBytes good = CameraChunkBody(fields, 32);
    rztest::OutOfMemoryOptions oom;
    // Checked after each failed attempt, so a camera left behind is reported with the attempt that
    // lost it.
    oom.afterFailure = [&](long n) { EXPECT_EQ(camerasConstructed, camerasDestroyed) << n; };
    rztest::OutOfMemorySweep(
        [&] {
            // The stream is opened here and not through ReadCamera, whose EXPECT_NE would record a
            // test failure when opening runs out of memory, which is an expected outcome in the
            // sweep.
            RzMemoryStreamResult memory = {const_cast<RzUInt8 *>(good.data.data()),
                                           static_cast<RzUInt32>(good.data.size())};
            RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
            if (!stream) return false;
            RzCamera *camera = RzCameraChunkRead(stream);
            // Closed before the camera is checked, so a failed read does not leak the stream and
            // upset the block count.
            RzByteStreamClose(stream, nullptr);
            if (!camera) return false;
            RzCameraDelete(camera);
            return true;
        },
        oom);
    EXPECT_EQ(rztest::Allocator().liveBlocks, blocks);
}

}  // namespace
