#include "shadowrender.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bacamera.h"
#include "baclump.h"
#include "badevice.h"
#include "baframe.h"
#include "baraster.h"
#include "barendst.h"
#include "batextur.h"
#include "baworld.h"
#include "baworobj.h"
#include "collisionstate.h"
#include "collisionworld.h"
#include "fwmath.h"
#include "fysxqueries.h"
#include "pipe/p2/baim3d.h"
#include "plcore/bamatrix.h"
#include "renderextensions.h"
#include "rzpcollis.h"
#include "rzplodatm.h"
#include "shadowsystem.h"
#include "surfacelist.h"
#include "bawrender.h"

namespace {

// The world render's flags for positions, colours and texture coordinates.
const RzUInt32 kSubmitFlags = 0x19u;

// Filled by ShadowSaveFogStates. Until it has run, the drawing steps see zero and leave fog off.
std::int32_t savedFogSwitch = 0;
std::int32_t savedFogColour = 0;

// Triangles from both queries of ProjectShadowOntoWorld gather here and go out in batches through
// FlushVertices; vertexCount is the number waiting.
RzImmediateVertex vertexBuffer[SHADOW_VERTEX_CAPACITY];
int vertexCount = 0;
int lastProjectedVertices = 0;
int lastBatches = 0;

// The callbacks atomics had before a silhouette pass, and whether the
// level-of-detail plug-in wrapped them.
struct SavedCallback {
    RzDrawableAtomic *atomic;
    RzDrawableAtomicRenderFunc render;
    bool hooked;
};
// Holds entries for one silhouette pass: HideNonCasterAtomic adds them and RestoreCasterAtomic
// removes them. The atomic pointers are not owned, so the atomics must outlive the pass.
std::vector<SavedCallback> savedCallbacks;

bool DrawScreen(RzInt32 primitive, const RzIm2DVertex *vertices, RzInt32 count) {
    // A missing engine or missing device function gives false and draws nothing.
    return RzEngineInstance && RzEngineInstance->device.im2DPrimitive &&
           RzEngineInstance->device.im2DPrimitive(primitive, vertices, count);
}

float ScreenDepthNear() { return RzEngineInstance ? RzEngineInstance->device.zBufferNear : 0.0f; }
float ScreenDepthFar() { return RzEngineInstance ? RzEngineInstance->device.zBufferFar : 1.0f; }

void DrawScreenQuad(float x0, float y0, float x1, float y1, float depth, float rhw, float t) {
    // Corners run in strip order: top left, bottom left, top right, bottom right. The parameter t
    // shifts both texture coordinates, so t = 1/w moves the image by one texel on each axis of a
    // raster w wide.
    const RzIm2DVertex v[4] = {{x0, y0, depth, rhw, 0xFFFFFFFFu, t, t},
                               {x0, y1, depth, rhw, 0xFFFFFFFFu, t, t + 1.0f},
                               {x1, y0, depth, rhw, 0xFFFFFFFFu, t + 1.0f, t},
                               {x1, y1, depth, rhw, 0xFFFFFFFFu, t + 1.0f, t + 1.0f}};
    DrawScreen(RZ_PRIMITIVE_TRIANGLE_STRIP, v, 4);
}

// colour is 0xAARRGGBB; the vertex colour keeps the same order.
void DrawScreenQuadOutline(float x0, float y0, float x1, float y1, float depth, float rhw, std::uint32_t colour) {
    // A polyline does not close itself, so the first corner is repeated as the fifth point.
    const RzIm2DVertex v[5] = {{x0, y0, depth, rhw, colour, 0.0f, 0.0f}, {x1, y0, depth, rhw, colour, 0.0f, 0.0f},
                               {x1, y1, depth, rhw, colour, 0.0f, 0.0f}, {x0, y1, depth, rhw, colour, 0.0f, 0.0f},
                               {x0, y0, depth, rhw, colour, 0.0f, 0.0f}};
    DrawScreen(RZ_PRIMITIVE_POLYLINE, v, 5);
}

// The work passes use this width for both sides of their quads, so their rasters have to be
// square.
float RasterWidth(const RzDeviceRaster *raster) { return static_cast<float>(raster->width); }

// Renders one screen pass into target through the work camera.
template <typename Pass>
void WorkPass(RzDeviceRaster *target, Pass pass) {
    // The camera borrows target as its frame buffer for this one pass and drops it afterwards,
    // even when the render could not start, so no stale raster stays attached.
    RzCamera *camera = Shadows().ShadowWorkCamera;
    if (!camera || !target) {
        return;
    }
    camera->frameBuffer = target;
    if (RzCameraStartRender(camera)) {
        pass();
        RzCameraFinishRender(camera);
    }
    camera->frameBuffer = nullptr;
}

void ScreenStates(RzDeviceRaster *source) {
    // One and zero make the source replace the target outright, and with depth and fog off each
    // texel is copied without being rejected or tinted.
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_ONE);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ZERO);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR);
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, source);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
}

void FilterShadowTexture(RzDeviceRaster *target, RzDeviceRaster *source) {
    WorkPass(target, [&]() {
        ScreenStates(source);
        const float w = RasterWidth(target);
        // The shift is half a texel of the target: for a raster 128 wide, 0.5 / 128, about 0.0039.
        DrawScreenQuad(0.0f, 0.0f, w, w, ScreenDepthFar(), 1.0f / Shadows().ShadowWorkCamera->farPlane, 0.5f / w);
    });
}

void BlurShadowTexture(RzDeviceRaster *raster, RzDeviceRaster *temporary, int passes) {
    // Each pass is a round trip: out to temporary shifted by one texel, then back unshifted, both
    // with linear filtering. The result therefore ends up in raster whatever the count, and
    // temporary holds scratch data. Zero or fewer passes leave raster as it was.
    for (int i = 0; i < passes; ++i) {
        WorkPass(temporary, [&]() {
            ScreenStates(raster);
            const float w = RasterWidth(temporary);
            DrawScreenQuad(0.0f, 0.0f, w, w, ScreenDepthFar(), 1.0f / Shadows().ShadowWorkCamera->farPlane, 1.0f / w);
        });
        WorkPass(raster, [&]() {
            ScreenStates(temporary);
            const float w = RasterWidth(raster);
            DrawScreenQuad(0.0f, 0.0f, w, w, ScreenDepthFar(), 1.0f / Shadows().ShadowWorkCamera->farPlane, 0.0f);
            // Puts back depth testing and ordinary alpha blending, which ScreenStates had switched
            // off for the copy.
            RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_TRUE);
            RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
            RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
        });
    }
}

void DarkenShadowTextureBorder(RzDeviceRaster *raster) {
    WorkPass(raster, [&]() {
        // Only the depth states are kept and put back; blending stays at one and zero, so later
        // drawing has to set its own.
        const std::int32_t depthWrite = RzRenderStateGetInt(RZ_RS_DEPTH_WRITE);
        const std::int32_t depthTest = RzRenderStateGetInt(RZ_RS_DEPTH_TEST);
        RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
        RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
        RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_ONE);
        RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ZERO);
        RzRenderStateSet(RZ_RS_TEXTURE_RASTER, nullptr);
        const float w = RasterWidth(raster);
        // Blackens the outermost pixels, from 0 to 255 on a raster 256 wide. The drawing steps
        // clamp texture coordinates, so whatever lies on the edge is repeated over everything
        // outside the shadow; a silhouette touching the edge would otherwise smear into long
        // streaks.
        DrawScreenQuadOutline(0.0f, 0.0f, w - 1.0f, w - 1.0f, ScreenDepthFar(), 0.5f / w, 0xFF000000u);
        RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, depthWrite);
        RzRenderStateSetInt(RZ_RS_DEPTH_TEST, depthTest);
    });
}

void InvertShadowTexture() {
    // Draws into whatever camera is rendering, so it must be called between the start and finish
    // of the light camera's render. ShadowTexture and ShadowLightCamera must exist; the caller has
    // checked both.
    const float w = RasterWidth(Shadows().ShadowTexture);
    const float h = static_cast<float>(Shadows().ShadowTexture->height);
    const float rhw = 1.0f / Shadows().ShadowLightCamera->nearPlane;
    const float z = ScreenDepthNear();
    const RzIm2DVertex v[4] = {{0.0f, 0.0f, z, rhw, 0xFFFFFFFFu, 0.0f, 0.0f},
                               {0.0f, h, z, rhw, 0xFFFFFFFFu, 0.0f, 0.0f},
                               {w, 0.0f, z, rhw, 0xFFFFFFFFu, 0.0f, 0.0f},
                               {w, h, z, rhw, 0xFFFFFFFFu, 0.0f, 0.0f}};
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, nullptr);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ZERO);
    // White times one minus the target, plus nothing: the cleared background of 255 becomes 0 and
    // a black silhouette pixel becomes 255. The background then leaves the scene unchanged when
    // the shadow is drawn.
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_INVERSE_DESTINATION_COLOUR);
    DrawScreen(RZ_PRIMITIVE_TRIANGLE_STRIP, v, 4);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
}

RzDrawableAtomic *SetCallbackKeepingLodHook(RzDrawableAtomic *atomic, RzDrawableAtomicRenderFunc render,
                                             bool hooked) {
    // The level-of-detail hook has to come off before the callback changes and go back on after
    // it. Setting the callback over the wrapper would throw the wrapper away.
    if (hooked) {
        RzpLodAtmUnhookRender(atomic);
    }
    RzDrawableAtomicSetRenderCallback(atomic, render);
    if (hooked) {
        RzpLodAtmHookRender(atomic);
    }
    return atomic;
}

// Remembers which world a clump was taken from, so MoveBack can return it. A null clump is skipped
// in both directions, and a null world means the clump belonged to none and is left in none.
struct Placement {
    RzClumpModel *clump;
    RzBspWorld *world;
};

void MoveIntoShadowWorld(Placement &p) {
    if (!p.clump) {
        return;
    }
    p.world = RzClumpModelOwningWorld(p.clump);
    // The clump leaves its own world before it enters the shadow world, so that it is not linked
    // into two worlds at once.
    if (p.world) {
        RzBspWorldWithdrawClump(p.world, p.clump);
    }
    RzBspWorldInsertClump(Shadows().ShadowWorld, p.clump);
}

void MoveBack(const Placement &p) {
    if (!p.clump) {
        return;
    }
    RzBspWorldWithdrawClump(Shadows().ShadowWorld, p.clump);
    if (p.world) {
        RzBspWorldInsertClump(p.world, p.clump);
    }
}

void SetCard(RzImmediateVertex *v, float x, float y, float z, float u, float t, std::uint32_t colour) {
    v->position = {x, y, z};
    v->normal = {0.0f, 0.0f, 0.0f};
    v->colour = colour;
    v->u = u;
    v->v = t;
}

// Right and at axes of the light camera laid flat, up vertical.
bool FlatLightMatrix(RzAffineMatrix *m) {
    const RzAffineMatrix *light = RzFrameModellingMatrix(RzCameraFrame(Shadows().ShadowLightCamera));
    RzV3d right = {light->right.x, 0.0f, light->right.z};
    RzV3d at = {light->at.x, 0.0f, light->at.z};
    const float rl = std::sqrt(right.x * right.x + right.z * right.z);
    const float al = std::sqrt(at.x * at.x + at.z * at.z);
    // A right axis with no horizontal part cannot be normalised. The function then returns false
    // without touching m, and both callers give up.
    if (rl <= 0.0f) {
        return false;
    }
    right = {right.x / rl, 0.0f, right.z / rl};
    // A light straight down has no horizontal at axis: it follows right.
    at = al > 0.0f ? RzV3d{at.x / al, 0.0f, at.z / al} : RzV3d{-right.z, 0.0f, right.x};
    *m = RzAffineMatrix{};
    // The position is left at zero for the caller to fill in. With right (1, 0, 0) and a light
    // straight down, at comes out as (0, 0, 1).
    m->right = right;
    m->up = {0.0f, 1.0f, 0.0f};
    m->at = at;
    RzAffineMatrixMarkChanged(m);
    return true;
}

std::uint32_t ShadowColour(float f, const float colour[4], float brightness) {
    std::uint32_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        // Brightness sets the level and the light colour moves it by up to 0.2. With f = 1 and
        // brightness 0.5, a colour channel of 1 gives 0.5 * 255, stored as 127, and a channel of 0
        // gives 0.3 * 255, stored as 76. The result is masked to a byte and not clamped, so the
        // value before the 255 must stay within 0 to 1.
        const float c = f * (0.2f * colour[i] + brightness - 0.2f) * 255.0f;
        rgb[i] = static_cast<std::uint32_t>(SaturatedFloatCast<std::int64_t>(c)) & 0xFFu;
    }
    return 0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
}

// The projection: world point to (u, v, d) across the light camera's view.
struct Projection {
    // The inverse of the light camera's matrix: it takes world points into the camera's own axes.
    RzAffineMatrix toLight;
    float w;
    std::uint32_t colour;
    RzV3d lightAt;

    void Map(const RzV3d &p, float out[3]) const {
        const RzAffineMatrix &m = toLight;
        const float x = p.x * m.right.x + p.y * m.up.x + p.z * m.at.x + m.pos.x;
        const float y = p.x * m.right.y + p.y * m.up.y + p.z * m.at.y + m.pos.y;
        const float z = p.x * m.right.z + p.y * m.up.z + p.z * m.at.z + m.pos.z;
        // A parallel projection: x and y are divided by the half width w and not by depth. With w
        // = 20, x = 20 gives u = 0, x = 0 gives 0.5 and x = -20 gives 1. The sign is flipped
        // because the camera's right axis runs against u. The third value is depth in units of w.
        out[0] = -0.5f * x / w + 0.5f;
        out[1] = -0.5f * y / w + 0.5f;
        out[2] = z / w;
    }
};

void FlushVertices() {
    if (vertexCount <= 0) {
        return;
    }
    // No matrix is passed because the vertices are already in world space.
    if (RzImmediate3dSubmitVertices(vertexBuffer, vertexCount, nullptr, kSubmitFlags)) {
        RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_LIST);
        RzImmediate3dFinish();
    }
    // Counted even when the submission fails; an empty buffer returns earlier and adds no batch.
    ++lastBatches;
    lastProjectedVertices += vertexCount;
    vertexCount = 0;
}

void AddShadowTriangle(const Projection &proj, const RzV3d *const p[3], const RzV3d &normal) {
    // lightAt points away from the light, so surfaces turned towards it give a negative value: a
    // floor with normal (0, 1, 0) under a light pointing (0, -1, 0) gives -1. Written as a negated
    // test, it also rejects a triangle whose normal is not a number.
    const float facing = normal.x * proj.lightAt.x + normal.y * proj.lightAt.y + normal.z * proj.lightAt.z;
    if (!(facing < Shadows().ShadowFacingThreshold)) {
        return;
    }
    float uvd[3][3];
    for (int i = 0; i < 3; ++i) {
        proj.Map(*p[i], uvd[i]);
    }
    const auto all = [&](auto test) { return test(uvd[0]) && test(uvd[1]) && test(uvd[2]); };
    // Drops a triangle when all three corners lie beyond the same limit: too near the light or
    // behind it (with w = 20, depth under 10), or off the same side of the texture. Corners beyond
    // different sides are kept, since such a triangle may still cover the middle; its outer parts
    // pick up the black border.
    if (all([](const float *t) { return t[2] < 0.5f; }) || all([](const float *t) { return t[0] < 0.0f; }) ||
        all([](const float *t) { return t[0] > 1.0f; }) || all([](const float *t) { return t[1] < 0.0f; }) ||
        all([](const float *t) { return t[1] > 1.0f; })) {
        return;
    }
    // Flushing before the triangle goes in guarantees room for three vertices, so a batch never
    // splits a triangle.
    if (vertexCount > SHADOW_VERTEX_CAPACITY - 3) {
        FlushVertices();
    }
    for (int i = 0; i < 3; ++i) {
        RzImmediateVertex &v = vertexBuffer[vertexCount++];
        // Lifts the copy 0.1 along the normal so that it does not fight in depth with the surface
        // it covers. The texture coordinates come from the unlifted point, so the shadow does not
        // shift.
        v.position = {p[i]->x + 0.1f * normal.x, p[i]->y + 0.1f * normal.y, p[i]->z + 0.1f * normal.z};
        v.normal = {0.0f, 0.0f, 0.0f};
        v.colour = proj.colour;
        v.u = uvd[i][0];
        v.v = uvd[i][1];
    }
}

RzpCollisTriangle *ShadowWorldTriangle(RzpIntersectPrimitive *, RzBspSector *sector, RzpCollisTriangle *triangle,
                                       RzReal, void *data) {
    std::uint32_t word = 0;
    if (SurfaceList::GetTriangleSurface(sector, triangle, &word)) {
        // The low half of the word is compared with 0x7FFF and the high half holds surface flags;
        // either match keeps the shadow off this triangle. A triangle with no surface word still
        // receives one.
        if ((word & 0xFFFFu) == 0x7FFFu || ((word >> 16) & SURFACE_NO_DECAL) != 0) {
            return triangle;
        }
    }
    const RzV3d *const p[3] = {triangle->vertices[0], triangle->vertices[1], triangle->vertices[2]};
    if (p[0] && p[1] && p[2]) {
        AddShadowTriangle(*static_cast<const Projection *>(data), p, triangle->normal);
    }
    // Every path returns the triangle, so skipping one does not end the world query.
    return triangle;
}

bool ShadowObjectTriangle(const FysxQueryTriangle *triangle, void *context) {
    // Without a plane there is no normal for the facing test, so the triangle is passed over.
    if (!triangle->plane) {
        return true;
    }
    RzV3d q[3];
    const RzV3d *p[3];
    for (int i = 0; i < 3; ++i) {
        // Copied because AddShadowTriangle takes RzV3d pointers. The copies need to last just for
        // that call, which writes its own values into the vertex buffer.
        q[i] = {triangle->vertices[i]->x, triangle->vertices[i]->y, triangle->vertices[i]->z};
        p[i] = &q[i];
    }
    const RzV3d normal = {triangle->plane[0], triangle->plane[1], triangle->plane[2]};
    AddShadowTriangle(*static_cast<const Projection *>(context), p, normal);
    return true;
}

} // namespace

void ShadowSaveFogStates() {
    savedFogSwitch = RzRenderStateGetInt(RZ_RS_FOG_ENABLE);
    savedFogColour = RzRenderStateGetInt(RZ_RS_FOG_COLOUR);
}

RzDrawableAtomic *HideNonCasterAtomic(RzDrawableAtomic *atomic, void *) {
    // An atomic without render data is neither hidden nor restored, so it takes part in the pass
    // with its own flags and callback.
    AtomicRenderData *data = GetAtomicRenderData(atomic);
    if (!data) {
        return atomic;
    }
    // Each run must be matched by RestoreCasterAtomic before the next one; a second run would save
    // the pass's flags over the real ones.
    data->savedFlags = atomic->object.object.flags;
    if (!data->shadowCaster) {
        atomic->object.object.flags = 0;
        return atomic;
    }
    atomic->object.object.flags = 4;
    // The level-of-detail hook wraps the callback: take it off, note what it
    // wrapped, put the default under it.
    const RzDrawableAtomicRenderFunc before = atomic->render;
    RzpLodAtmUnhookRender(atomic);
    // Whether a hook was there is found by comparison: if unhooking changed the callback, the
    // plug-in had wrapped it.
    const bool hooked = atomic->render != before;
    savedCallbacks.push_back({atomic, atomic->render, hooked});
    RzDrawableAtomicSetRenderCallback(atomic, nullptr);
    if (hooked) {
        RzpLodAtmHookRender(atomic);
    }
    return atomic;
}

RzDrawableAtomic *RestoreCasterAtomic(RzDrawableAtomic *atomic, void *) {
    AtomicRenderData *data = GetAtomicRenderData(atomic);
    if (!data) {
        return atomic;
    }
    atomic->object.object.flags = static_cast<RzUInt8>(data->savedFlags);
    // A non-caster has no entry here, so for it the flags alone are put back.
    for (std::size_t i = 0; i < savedCallbacks.size(); ++i) {
        if (savedCallbacks[i].atomic == atomic) {
            // The callback the atomic had (a light box's, a hidden
            // ".AVF" atomic's, or the default), not a fixed one.
            SetCallbackKeepingLodHook(atomic, savedCallbacks[i].render, savedCallbacks[i].hooked);
            // The last entry fills the gap, which avoids shifting the rest: removing A from A, B,
            // C leaves C, B. Order does not matter, as entries are found by atomic.
            savedCallbacks[i] = savedCallbacks.back();
            savedCallbacks.pop_back();
            break;
        }
    }
    return atomic;
}

RzDeviceRaster *RenderCharacterToShadowTexture(RzClumpModel *clump, RzClumpModel *second) {
    ShadowState &shared = Shadows();
    if (!clump || !shared.ShadowLightCamera || !shared.ShadowTexture || !shared.ShadowWorld) {
        return nullptr;
    }
    // White is the empty value here because InvertShadowTexture turns it black at the end of the
    // render.
    const RzRGBA white = {255, 255, 255, 0};
    RzCameraClearBuffers(shared.ShadowLightCamera, &white, RZ_CAMERA_CLEAR_IMAGE);
    Placement places[2] = {{clump, nullptr}, {second, nullptr}};
    MoveIntoShadowWorld(places[0]);
    MoveIntoShadowWorld(places[1]);
    RzBspWorldInsertCamera(shared.ShadowWorld, shared.ShadowLightCamera);
    savedCallbacks.clear();
    // Only the first clump's atomics are filtered. The second, which may be null, is drawn with
    // its own flags and callbacks.
    RzClumpModelEachAtomic(clump, HideNonCasterAtomic, nullptr);
    bool drawn = false;
    if (RzCameraStartRender(shared.ShadowLightCamera)) {
        const std::int32_t depthWrite = RzRenderStateGetInt(RZ_RS_DEPTH_WRITE);
        const std::int32_t depthTest = RzRenderStateGetInt(RZ_RS_DEPTH_TEST);
        const std::int32_t cull = RzRenderStateGetInt(RZ_RS_CULL_MODE);
        RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_ONE);
        RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ZERO);
        RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
        RzRenderStateSetInt(RZ_RS_CULL_MODE, RZ_CULL_CLOCKWISE);
        RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
        RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
        // Raised just around the world render and lowered before the inversion.
        shared.ShadowPassActive = 1;
        RzBspWorldRenderVisible(shared.ShadowWorld);
        shared.ShadowPassActive = 0;
        InvertShadowTexture();
        RzRenderStateSetInt(RZ_RS_CULL_MODE, cull);
        RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, depthWrite);
        RzRenderStateSetInt(RZ_RS_DEPTH_TEST, depthTest);
        RzCameraFinishRender(shared.ShadowLightCamera);
        drawn = true;
    }
    RzDeviceRaster *result = shared.ShadowTexture;
    if (drawn) {
        const ShadowSettings *s = &shared.settings;
        if (s->filter && shared.ShadowFilterRaster) {
            // From here on the filtered raster is the result, so the blur and the border work on
            // it and not on ShadowTexture.
            FilterShadowTexture(shared.ShadowFilterRaster, shared.ShadowTexture);
            result = shared.ShadowFilterRaster;
        }
        if (s->blurPasses > 0 && shared.ShadowBlurRaster) {
            BlurShadowTexture(result, shared.ShadowBlurRaster, s->blurPasses);
        }
        // The border comes last because the filter and blur rewrite the edge texels and could
        // carry the silhouette onto them.
        DarkenShadowTextureBorder(result);
    }
    // Everything from here down also runs when the render could not start, so the clumps, flags
    // and callbacks return to their former state before null is handed back.
    RzBspWorldWithdrawCamera(shared.ShadowWorld, shared.ShadowLightCamera);
    MoveBack(places[1]);
    MoveBack(places[0]);
    RzClumpModelEachAtomic(clump, RestoreCasterAtomic, nullptr);
    savedCallbacks.clear();
    return drawn ? result : nullptr;
}

RzDeviceRaster *RenderBlobShadowTexture(const float position[3]) {
    RzNamedTexture *blob = ShadowSharedTexture();
    const ShadowState &shared = Shadows();
    if (!blob || !shared.ShadowLightCamera || !shared.ShadowTexture) {
        return nullptr;
    }
    RzImmediateVertex card[4];
    // An upright card 20 wide and 20 high, standing on the given position: x runs from -10 to 10
    // and y from 0 to 20.
    SetCard(&card[0], -10.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0xFFFFFFFFu);
    SetCard(&card[1], 10.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu);
    SetCard(&card[2], -10.0f, 20.0f, 0.0f, 0.0f, 0.0f, 0xFFFFFFFFu);
    SetCard(&card[3], 10.0f, 20.0f, 0.0f, 1.0f, 0.0f, 0xFFFFFFFFu);
    RzAffineMatrix m;
    if (!FlatLightMatrix(&m)) {
        return nullptr;
    }
    m.pos = {position[0], position[1], position[2]};
    // Cleared to black, unlike the character pass, because the blob is not inverted: its bright
    // texels are the shadow already.
    const RzRGBA black = {0, 0, 0, 0};
    RzCameraClearBuffers(shared.ShadowLightCamera, &black, RZ_CAMERA_CLEAR_IMAGE);
    if (!RzCameraStartRender(shared.ShadowLightCamera)) {
        return nullptr;
    }
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_ONE);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_ZERO);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_FALSE);
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, blob->raster);
    // The card is visible from both sides, so its winding against the light camera does not
    // matter.
    RzRenderStateSetInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
    if (RzImmediate3dSubmitVertices(card, 4, &m, kSubmitFlags)) {
        RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_STRIP);
        RzImmediate3dFinish();
    }
    RzCameraFinishRender(shared.ShadowLightCamera);
    DarkenShadowTextureBorder(shared.ShadowTexture);
    return shared.ShadowTexture;
}

void ProjectShadowOntoWorld(RzDeviceRaster *texture, const float boxMin[3], const float boxMax[3], float brightness,
                            const float colour[4]) {
    if (!Shadows().ShadowLightCamera) {
        return;
    }
    // Starts no camera render of its own, so the caller must already have one running for the view
    // being drawn.
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, texture);
    RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, RZ_TEXTURE_ADDRESS_CLAMP);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_ZERO);
    // The scene is multiplied by one minus the shadow colour: black leaves it alone, and 127 keeps
    // about half of it.
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_COLOUR);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, savedFogSwitch);
    // Fog must fade the shadow towards black, which this blend turns into no change. The scene's
    // own fog colour would darken distant ground instead.
    RzRenderStateSetInt(RZ_RS_FOG_COLOUR, 0);

    Projection proj;
    const RzAffineMatrix *light = RzFrameModellingMatrix(RzCameraFrame(Shadows().ShadowLightCamera));
    RzAffineMatrixInverse(&proj.toLight, light);
    // The fallback of 1 keeps Map from dividing by zero.
    proj.w = Shadows().ShadowLightCamera->viewWindow.x > 0.0f ? Shadows().ShadowLightCamera->viewWindow.x : 1.0f;
    proj.colour = ShadowColour(1.0f, colour, brightness);
    proj.lightAt = light->at;

    vertexCount = 0;
    lastProjectedVertices = 0;
    lastBatches = 0;
    if (RzBspWorld *world = CollGetWorld()) {
        RzpIntersectPrimitive box;
        box.type = RZP_INTERSECT_BOX;
        box.t.box.maximum = {boxMax[0], boxMax[1], boxMax[2]};
        box.t.box.minimum = {boxMin[0], boxMin[1], boxMin[2]};
        // The box limits which triangles are visited; each one found goes through
        // ShadowWorldTriangle into the shared buffer.
        Collision().worldQuery(world, &box, ShadowWorldTriangle, &proj);
    }
    FysxBoxQuery query = {};
    query.min = {boxMin[0], boxMin[1], boxMin[2]};
    query.max = {boxMax[0], boxMax[1], boxMax[2]};
    const float hx = boxMax[0] - boxMin[0];
    const float hy = boxMax[1] - boxMin[1];
    const float hz = boxMax[2] - boxMin[2];
    // Half the box's diagonal, the radius of a sphere around it: a box of 2 by 3 by 6 has diagonal
    // 7 and radius 3.5.
    query.radius = 0.5f * std::sqrt(hx * hx + hy * hy + hz * hz);
    query.callback = ShadowObjectTriangle;
    query.context = &proj;
    query.flags = 8;
    query.mask = SURFACE_NO_DECAL;
    FysxQueryBox(&query);
    // Draws what is left from both queries. It has to come before the blend and fog colour change
    // back, because these triangles are drawn only now.
    FlushVertices();
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_SOURCE_ALPHA);
    RzRenderStateSetInt(RZ_RS_FOG_COLOUR, savedFogColour);
}

void DrawGroundShadowQuad(RzCamera *camera, RzDeviceRaster *texture, const float colour[4], float brightness,
                          const float position[3], float depth) {
    if (!camera || !Shadows().ShadowLightCamera) {
        return;
    }
    // Fades with depth: full strength up to 300, half at 400, and nothing from 500 on, where the
    // function returns early.
    const float f = std::min((500.0f - depth) * 0.005f, 1.0f);
    if (f <= 0.0f) {
        return;
    }
    RzAffineMatrix m;
    if (!FlatLightMatrix(&m)) {
        return;
    }
    const RzAffineMatrix *light = RzFrameModellingMatrix(RzCameraFrame(Shadows().ShadowLightCamera));
    // A level light ray never reaches the ground plane, and the division below would be by zero.
    if (light->at.y == 0.0f) {
        return;
    }
    // Follows the light's axis to the height of position. From a light at height 30 with at.y =
    // -0.6 and ground at 0, t is 50, so at.x = 0.8 moves the quad 40 along x. The extra 0.03 in
    // height keeps it from fighting in depth with the ground.
    const float t = (position[1] - light->pos.y) / light->at.y;
    m.pos = {light->pos.x + t * light->at.x, position[1] + 0.03f, light->pos.z + t * light->at.z};
    const float w = Shadows().ShadowLightCamera->viewWindow.x;
    const float h = Shadows().ShadowLightCamera->viewWindow.y;
    const std::uint32_t c = ShadowColour(f, colour, brightness);
    RzImmediateVertex quad[4];
    // The quad spans the light camera's view window, and u falls as x rises, the same direction
    // Projection::Map uses.
    SetCard(&quad[0], w, 0.0f, -h, 0.0f, 1.0f, c);
    SetCard(&quad[1], -w, 0.0f, -h, 1.0f, 1.0f, c);
    SetCard(&quad[2], w, 0.0f, h, 0.0f, 0.0f, c);
    SetCard(&quad[3], -w, 0.0f, h, 1.0f, 0.0f, c);
    // Opens and closes the render itself, so it must not be called while a camera is already
    // rendering.
    if (!RzCameraStartRender(camera)) {
        return;
    }
    RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, RZ_BLEND_ZERO);
    RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, RZ_BLEND_INVERSE_SOURCE_COLOUR);
    RzRenderStateSetInt(RZ_RS_TEXTURE_ADDRESS, RZ_TEXTURE_ADDRESS_CLAMP);
    RzRenderStateSetInt(RZ_RS_VERTEX_ALPHA, RZ_TRUE);
    RzRenderStateSetInt(RZ_RS_TEXTURE_FILTER, RZ_TEXTURE_FILTER_LINEAR);
    RzRenderStateSetInt(RZ_RS_FOG_ENABLE, savedFogSwitch);
    RzRenderStateSetInt(RZ_RS_FOG_COLOUR, 0);
    RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, RZ_FALSE);
    RzRenderStateSetInt(RZ_RS_DEPTH_TEST, RZ_TRUE);
    RzRenderStateSet(RZ_RS_TEXTURE_RASTER, texture);
    RzRenderStateSetInt(RZ_RS_CULL_MODE, RZ_CULL_NONE);
    if (RzImmediate3dSubmitVertices(quad, 4, &m, kSubmitFlags)) {
        RzImmediate3dDrawVertices(RZ_PRIMITIVE_TRIANGLE_STRIP);
        RzImmediate3dFinish();
    }
    RzCameraFinishRender(camera);
}

// Both counts cover the latest ProjectShadowOntoWorld call that had a light camera. There are
// three vertices to a triangle, so 12 means four triangles.
int ShadowProjectedVertexCount() { return lastProjectedVertices; }
int ShadowProjectedBatchCount() { return lastBatches; }
