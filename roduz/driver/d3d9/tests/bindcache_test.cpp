// The binding caches: shaders, transforms, lights, shared declarations,
// streams, indices and targets reach the device only when they change, and a
// failed bind is retried; the flush before each draw; the frustum tests.
#include <gtest/gtest.h>
#include <d3dx9.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "babbox.h"
#include "d3d9fixture.h"
#include "d3d9rendst.h"

namespace rzd3d9test {
namespace {

// Calls the driver's binding functions and counts the device calls that the fixture's log records,
// so a bind served from a cache shows up as an unchanged count. Most tests repeat a request,
// change one input, and then use FailNext to refuse a call and see the same request sent again.
// Refused calls are counted too, so a failure and its retry add two. RealDevice() is asked where
// the device's own state matters. The frustum tests at the end need no device, just a camera with
// hand-made planes.
class BindingTest : public DriverTest {
protected:
    // Assembled shader byte code (the caller releases the buffer).
    ID3DXBuffer *Assemble(const char *text) {
        ID3DXBuffer *code = nullptr;
        ID3DXBuffer *errors = nullptr;
        const HRESULT hr = D3DXAssembleShader(text, static_cast<UINT>(std::strlen(text)), nullptr, nullptr, 0,
                                              &code, &errors);
        // The assembler can hand back messages even when it succeeds, so the buffer is released
        // whatever the result was.
        if (errors != nullptr) {
            errors->Release();
        }
        return SUCCEEDED(hr) ? code : nullptr;
    }
};

// Scales all three axes by 2; its _11 of 2 cannot be mistaken for the 1 of an identity.
const D3DMATRIX kScale = {{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}}};

TEST_F(BindingTest, ShaderBoundTwiceIsSetOnce) {
    ID3DXBuffer *code = Assemble("vs_1_1\ndcl_position v0\nmov oPos, v0\n");
    ASSERT_NE(code, nullptr);
    const DWORD *bytes = static_cast<const DWORD *>(code->GetBufferPointer());
    IDirect3DVertexShader9 *first = nullptr, *second = nullptr;
    ASSERT_TRUE(RzD3D9NewVertexShader(bytes, &first));
    // Drops the calls made by the start and by creating the shader, so the counts below start from
    // zero.
    Log().Clear();
    EXPECT_TRUE(RzD3D9BindVertexShader(first));
    EXPECT_TRUE(RzD3D9BindVertexShader(first));
    EXPECT_EQ(Log().Count("SetVertexShader"), 1);
    // A new shader may take a released one's address: bind again after it.
    ASSERT_TRUE(RzD3D9NewVertexShader(bytes, &second));
    EXPECT_TRUE(RzD3D9BindVertexShader(first));
    // `first` was still bound, yet it is sent again: creating `second` made the cache forget what
    // it held.
    EXPECT_EQ(Log().Count("SetVertexShader"), 2);
    // A refused bind leaves the cache unset, so the retry reaches the device.
    Log().FailNext("SetVertexShader", D3DERR_INVALIDCALL);
    EXPECT_FALSE(RzD3D9BindVertexShader(second));
    EXPECT_TRUE(RzD3D9BindVertexShader(second));
    // Two calls from before, the refused one and its retry make 4.
    EXPECT_EQ(Log().Count("SetVertexShader"), 4);
    // Unbinding comes before the releases, so that neither the cache nor the device is left
    // pointing at a shader that is going away.
    RzD3D9BindVertexShader(nullptr);
    EXPECT_EQ(RzD3D9ReleaseInterface(first), 0u);
    EXPECT_EQ(RzD3D9ReleaseInterface(second), 0u);
    code->Release();
}

TEST_F(BindingTest, TransformsReachTheDeviceOnlyWhenTheyChange) {
    Log().Clear();
    // A never-set slot with null: the identity is set once.
    EXPECT_TRUE(RzD3D9ApplyTransform(D3DTS_TEXTURE0, nullptr));
    EXPECT_TRUE(RzD3D9ApplyTransform(D3DTS_TEXTURE0, nullptr));
    EXPECT_EQ(Log().Count("SetTransform", D3DTS_TEXTURE0), 1);
    EXPECT_TRUE(RzD3D9ApplyTransform(D3DTS_TEXTURE0, &kScale));
    EXPECT_TRUE(RzD3D9ApplyTransform(D3DTS_TEXTURE0, &kScale));
    // One call for the identity and one for the scale; the repeats add nothing.
    EXPECT_EQ(Log().Count("SetTransform", D3DTS_TEXTURE0), 2);
    D3DMATRIX cached;
    RzD3D9CachedTransform(D3DTS_TEXTURE0, &cached);
    EXPECT_EQ(cached._11, 2.0f);
    // An index equal to the number of slots is already out of range and is refused, not clamped.
    EXPECT_FALSE(RzD3D9ApplyTransform(RZ_D3D9_TRANSFORM_SLOTS, &kScale));

    // The cache may take over a matrix only once the device has accepted it; otherwise the second
    // call would find kScale cached and never reach the device.
    Log().FailNext("SetTransform", D3DERR_INVALIDCALL);
    EXPECT_FALSE(RzD3D9ApplyTransform(D3DTS_VIEW, &kScale));
    EXPECT_TRUE(RzD3D9ApplyTransform(D3DTS_VIEW, &kScale)) << "the retry is sent";
    EXPECT_EQ(Log().Count("SetTransform", D3DTS_VIEW), 2);
}

TEST_F(BindingTest, IdentityWorldIsSetOnlyOnceInARow) {
    RzAffineMatrix identity;
    RzAffineMatrixSetIdentity(&identity);
    RzAffineMatrix moved = identity;
    moved.pos = {1, 2, 3};
    // `moved` began as a copy of the identity, so its flags still describe that matrix and have to
    // be cleared once the position changes.
    moved.flags = 0;
    // The log is not cleared in this test, so the counts are taken relative to what the start
    // already recorded.
    const long base = Log().Count("SetTransform", D3DTS_WORLD);
    EXPECT_TRUE(RzD3D9ApplyWorldMatrix(&moved));
    EXPECT_TRUE(RzD3D9ApplyWorldMatrix(&moved));
    EXPECT_EQ(Log().Count("SetTransform", D3DTS_WORLD), base + 1);
    // Null stands for the identity here, so these three calls are one change away from `moved` and
    // add a single SetTransform.
    EXPECT_TRUE(RzD3D9ApplyWorldMatrix(&identity));
    EXPECT_TRUE(RzD3D9ApplyWorldMatrix(nullptr));
    EXPECT_TRUE(RzD3D9ApplyWorldMatrix(&identity));
    EXPECT_EQ(Log().Count("SetTransform", D3DTS_WORLD), base + 2);
    D3DMATRIX world;
    // Read from the device itself, to show that the translation of `moved` is really gone and not
    // just forgotten by the cache.
    RealDevice()->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(world._41, 0.0f);
    EXPECT_TRUE(RzD3D9ApplyWorldMatrix(&moved));
    RealDevice()->GetTransform(D3DTS_WORLD, &world);
    // The position (1, 2, 3) belongs in the fourth row: _41 is 1 and _43 is 3, while _44 has to be
    // 1 for an affine transform.
    EXPECT_EQ(world._41, 1.0f);
    EXPECT_EQ(world._43, 3.0f);
    EXPECT_EQ(world._44, 1.0f);
}

// Makes a light that differs between calls only in its x position. Attenuation0 of 1 with the
// other factors at zero gives constant brightness within the range of 10.
D3DLIGHT9 PointLight(float x) {
    D3DLIGHT9 light = {};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 0.5f, 0.25f, 1};
    light.Position = {x, 2, 3};
    light.Range = 10;
    light.Attenuation0 = 1;
    return light;
}

TEST_F(BindingTest, LightsAreComparedByWhatTheirTypeUses) {
    D3DLIGHT9 light = PointLight(1);
    Log().Clear();
    ASSERT_TRUE(RzD3D9ApplyLight(2, &light));
    // Setting index 2 grows the cache to cover 0, 1 and 2, hence a count of 3; the skipped entries
    // start switched off.
    EXPECT_EQ(RzD3D9State.lightCount, 3);
    EXPECT_EQ(RzD3D9State.lights[0].enabled, 0u);
    // Attenuation, specular and falloff take no part.
    light.Attenuation1 = 0.5f;
    light.Specular = {1, 1, 1, 1};
    light.Falloff = 3;
    ASSERT_TRUE(RzD3D9ApplyLight(2, &light));
    EXPECT_EQ(Log().Count("SetLight"), 1);
    // Position does count for a point light, so moving x from 1 to 4 sends the light a second
    // time.
    light.Position.x = 4;
    ASSERT_TRUE(RzD3D9ApplyLight(2, &light));
    EXPECT_EQ(Log().Count("SetLight"), 2);

    // A directional light ignores its position.
    D3DLIGHT9 sun = {};
    sun.Type = D3DLIGHT_DIRECTIONAL;
    sun.Direction = {0, -1, 0};
    D3DLIGHT9 moved = sun;
    moved.Position = {5, 5, 5};
    // A plain comparison of two structs; nothing is sent to the device, so the log plays no part
    // here.
    EXPECT_TRUE(RzD3D9LightsEqual(&sun, &moved));
    moved.Direction.x = 0.5f;
    EXPECT_FALSE(RzD3D9LightsEqual(&sun, &moved));

    // Enabling reaches the device when the flag changes; indices outside the
    // cache are ignored.
    EXPECT_TRUE(RzD3D9EnableLight(2, 1));
    EXPECT_TRUE(RzD3D9EnableLight(2, 1));
    EXPECT_TRUE(RzD3D9EnableLight(7, 1));
    // The first call switches light 2 on and the second changes nothing. Index 7 lies past the
    // three cached lights and returns success without a device call, which leaves one.
    EXPECT_EQ(Log().Count("LightEnable"), 1);
    BOOL enabled = FALSE;
    RealDevice()->GetLightEnable(2, &enabled);
    EXPECT_TRUE(enabled);
}

// The release before a reset switches off, in order, every light the cache
// has on and no other (Wine's reset keeps the slots of lights left on); the
// restore sends each light again and switches on those that were on.
TEST_F(BindingTest, LightsAreSwitchedOffBeforeAResetAndOnAgainAfterIt) {
    D3DLIGHT9 light = PointLight(1);
    for (RzInt32 i = 0; i < 3; i++) {
        ASSERT_TRUE(RzD3D9ApplyLight(i, &light));
    }
    ASSERT_TRUE(RzD3D9EnableLight(0, 1));
    ASSERT_TRUE(RzD3D9EnableLight(2, 1));
    Log().Clear();
    // The device is healthy, but this one answer makes the driver believe that a reset is due; the
    // Reset that follows is a real one.
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(RzD3D9RestoreDevice());

    // Each entry pairs a call's name and on/off state with its light index. Reset has no light
    // index, so a fixed 0 takes its place and keeps the comparison independent of its argument.
    std::vector<std::pair<std::string, std::uintptr_t>> sequence;
    for (const Call &call : Log().calls) {
        if (call.name == "LightEnable" || call.name == "Reset") {
            const bool reset = call.name == "Reset";
            sequence.push_back({reset ? call.name : call.name + (call.b ? " on" : " off"), reset ? 0 : call.a});
        }
    }
    // Light 1 was never enabled, so it gets no call before the reset. Afterwards every cached
    // light is sent its flag in index order, including an explicit "off" for light 1.
    const std::vector<std::pair<std::string, std::uintptr_t>> expected = {
        {"LightEnable off", 0}, {"LightEnable off", 2}, {"Reset", 0},
        {"LightEnable on", 0},  {"LightEnable off", 1}, {"LightEnable on", 2}};
    EXPECT_EQ(sequence, expected);
    EXPECT_EQ(Log().Count("SetLight"), 3);
    for (RzInt32 i = 0; i < 3; i++) {
        BOOL enabled = FALSE;
        RealDevice()->GetLightEnable(i, &enabled);
        EXPECT_EQ(enabled != FALSE, i != 1) << "light " << i;
    }
    // The scene is ended directly on the real device, past the driver, so the driver's own flag
    // has to be cleared by hand to agree with it.
    RealDevice()->EndScene();
    RzD3D9State.inScene = 0;
}

TEST_F(BindingTest, LightIndexIsBoundedAndRefusedLightsAreRetried) {
    D3DLIGHT9 light = PointLight(1);
    // Valid indices run from 0 to RZ_D3D9_MAX_LIGHTS - 1, so the limit itself and -1 are the
    // nearest values outside the range.
    EXPECT_FALSE(RzD3D9ApplyLight(RZ_D3D9_MAX_LIGHTS, &light));
    EXPECT_FALSE(RzD3D9ApplyLight(-1, &light));
    EXPECT_EQ(RzD3D9State.lightCount, 0) << "no growth for a refused index";

    // A refused light must not be remembered as sent; if it were, the second call would compare
    // equal and stay at one SetLight.
    Log().FailNext("SetLight", D3DERR_INVALIDCALL);
    EXPECT_FALSE(RzD3D9ApplyLight(0, &light));
    EXPECT_TRUE(RzD3D9ApplyLight(0, &light));
    EXPECT_EQ(Log().Count("SetLight"), 2);
}

TEST_F(BindingTest, SharedDeclarationsAreCountedAndRemade) {
    // A layout no engine module uses, so the count starts from what the
    // modules opened at start already hold.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT1, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 7},
        D3DDECL_END()};
    // The index of the next new entry as well as the count so far, which is why
    // sharedDeclarations[base] is the entry made below.
    const int base = RzD3D9State.sharedDeclarationCount;
    Log().Clear();
    IDirect3DVertexDeclaration9 *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(RzD3D9AcquireVertexDeclaration(elements, &a));
    ASSERT_TRUE(RzD3D9AcquireVertexDeclaration(elements, &b));
    // Both acquires return the same pointer from a single creation; the second only raises the
    // count of users to 2.
    EXPECT_EQ(a, b);
    EXPECT_EQ(Log().Count("CreateVertexDeclaration"), 1);
    EXPECT_EQ(RzD3D9State.sharedDeclarationCount, base + 1);
    // The return value is the number of users left: 2 falls to 1, then to 0, and at 0 the
    // declaration is dropped.
    EXPECT_EQ(RzD3D9ReleaseVertexDeclaration(a), 1);
    EXPECT_EQ(RzD3D9ReleaseVertexDeclaration(b), 0);
    // The entry stays in the list with a null declaration, so the list does not shrink when its
    // last user leaves.
    EXPECT_EQ(RzD3D9State.sharedDeclarations[base].declaration, nullptr);
    ASSERT_TRUE(RzD3D9AcquireVertexDeclaration(elements, &c));
    EXPECT_EQ(Log().Count("CreateVertexDeclaration"), 2);
    // The emptied entry is filled again, so a second creation took place but the count remains
    // base + 1.
    EXPECT_EQ(RzD3D9State.sharedDeclarationCount, base + 1);

    // A list without an end element within a declaration's length.
    D3DVERTEXELEMENT9 endless[70];
    for (D3DVERTEXELEMENT9 &element : endless) {
        element = elements[0];
    }
    // Starts as a non-null dummy, so the check for null proves that a failed acquire writes to its
    // output.
    IDirect3DVertexDeclaration9 *none = reinterpret_cast<IDirect3DVertexDeclaration9 *>(1);
    EXPECT_FALSE(RzD3D9AcquireVertexDeclaration(endless, &none));
    EXPECT_EQ(none, nullptr);
    // A refused creation adds no entry.
    const D3DVERTEXELEMENT9 other[] = {elements[0], D3DDECL_END()};
    Log().FailNext("CreateVertexDeclaration", E_OUTOFMEMORY);
    EXPECT_FALSE(RzD3D9AcquireVertexDeclaration(other, &none));
    EXPECT_EQ(RzD3D9State.sharedDeclarationCount, base + 1);
    // The third acquire was the sole user of the remade declaration, so this release brings it to
    // 0 and leaves nothing behind for the stop.
    EXPECT_EQ(RzD3D9ReleaseVertexDeclaration(c), 0);
}

TEST_F(BindingTest, StopReleasesEachSharedDeclarationOnce) {
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 6}, D3DDECL_END()};
    IDirect3DVertexDeclaration9 *declaration = nullptr;
    ASSERT_TRUE(RzD3D9AcquireVertexDeclaration(elements, &declaration));
    // A reference the list does not know of (here the test's own) must
    // survive the list's release at stop; debug builds report that the
    // declaration is still held.
    declaration->AddRef();
    // In debug builds the statement runs in a child process that is expected to die, so this
    // process keeps its list. With NDEBUG it runs right here and the list is really destroyed,
    // hence the two endings below.
    EXPECT_DEBUG_DEATH(RzD3D9SharedDeclarationsDestroy(), "still held");
#ifdef NDEBUG
    // The list has given up its own reference in this process, so the test's is the last one and
    // releasing it gives 0.
    EXPECT_EQ(RzD3D9State.sharedDeclarations, nullptr);
    EXPECT_EQ(declaration->Release(), 0u);
#else
    // The list was destroyed in the child process only: give back the
    // test's reference and let the stop release the list's.
    EXPECT_EQ(declaration->Release(), 1u);
#endif
}

TEST_F(BindingTest, StreamsIndicesAndTargetsBindOnChangeAndRetryAfterFailure) {
    IDirect3DVertexBuffer9 *buffer = nullptr;
    ASSERT_HRESULT_SUCCEEDED(
        RzD3D9State.device->CreateVertexBuffer(256, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr));
    IDirect3DIndexBuffer9 *indices = nullptr;
    ASSERT_TRUE(RzD3D9NewIndexBuffer16(6, &indices));
    Log().Clear();

    EXPECT_TRUE(RzD3D9BindStreamSource(0, buffer, 0, 16));
    EXPECT_TRUE(RzD3D9BindStreamSource(0, buffer, 0, 16));
    EXPECT_TRUE(RzD3D9BindStreamSource(0, buffer, 32, 16));
    // The repeat is absorbed, but moving the offset from 0 to 32 counts as a change even though
    // buffer and stride are the same.
    EXPECT_EQ(Log().Count("SetStreamSource"), 2);
    Log().FailNext("SetStreamSource", D3DERR_INVALIDCALL);
    EXPECT_FALSE(RzD3D9BindStreamSource(1, buffer, 0, 12));
    EXPECT_TRUE(RzD3D9BindStreamSource(1, buffer, 0, 12));
    // Filtered by stream number, so the two calls for stream 0 are left out: one refused, one
    // retried.
    EXPECT_EQ(Log().Count("SetStreamSource", 1), 2);

    // The pair of an instance record: offsets only when asked for; an empty
    // entry unbinds its stream.
    const RzD3D9VertexStream pair[2] = {{buffer, 64, 16, 0, 1, 0}, {nullptr, 0, 0, 0, 0, 0}};
    Log().Clear();
    EXPECT_TRUE(RzD3D9BindStreamPair(pair, 0));
    EXPECT_EQ(Log().Count("SetStreamSource", 0, reinterpret_cast<std::uintptr_t>(buffer)), 1);
    // The record says 64, but with the flag at 0 the stream is bound at offset 0. It stood at 32
    // before, so this is still a change.
    EXPECT_EQ(RzD3D9State.streamCache[0].offset, 0u);
    EXPECT_EQ(RzD3D9State.streamCache[1].buffer, nullptr);
    EXPECT_TRUE(RzD3D9BindStreamPair(pair, 1));
    EXPECT_EQ(RzD3D9State.streamCache[0].offset, 64u);
    EXPECT_TRUE(RzD3D9BindStreamPair(pair, 1));
    // Stream 0 at offset 0, stream 1 unbound, then stream 0 at offset 64; the last pair repeats
    // what is cached and adds no call.
    EXPECT_EQ(Log().Count("SetStreamSource"), 3);

    EXPECT_TRUE(RzD3D9BindIndexBuffer(indices));
    EXPECT_TRUE(RzD3D9BindIndexBuffer(indices));
    EXPECT_EQ(Log().Count("SetIndices"), 1);
    // The buffer must be unbound first; while it is cached, the next bind would return early and
    // never meet the refusal.
    EXPECT_TRUE(RzD3D9BindIndexBuffer(nullptr));
    Log().FailNext("SetIndices", D3DERR_INVALIDCALL);
    EXPECT_FALSE(RzD3D9BindIndexBuffer(indices));
    EXPECT_TRUE(RzD3D9BindIndexBuffer(indices));
    // The first bind, the unbind, the refusal and the retry.
    EXPECT_EQ(Log().Count("SetIndices"), 4);

    IDirect3DSurface9 *target = nullptr;
    ASSERT_HRESULT_SUCCEEDED(RzD3D9State.device->CreateRenderTarget(32, 32, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                                    FALSE, &target, nullptr));
    Log().FailNext("SetRenderTarget", D3DERR_INVALIDCALL);
    EXPECT_FALSE(RzD3D9BindRenderTarget(1, target));
    // After a refusal the cache reports no target for this slot, neither the refused one nor a
    // stale one.
    EXPECT_EQ(RzD3D9CachedRenderTarget(1), nullptr);
    EXPECT_TRUE(RzD3D9BindRenderTarget(1, target));
    EXPECT_TRUE(RzD3D9BindRenderTarget(1, target));
    EXPECT_EQ(RzD3D9CachedRenderTarget(1), target);
    EXPECT_EQ(Log().Count("SetRenderTarget", 1), 2);
    EXPECT_TRUE(RzD3D9BindRenderTarget(1, nullptr));
    Log().FailNext("SetDepthStencilSurface", D3DERR_INVALIDCALL);
    EXPECT_FALSE(RzD3D9BindDepthStencil(nullptr));
    EXPECT_TRUE(RzD3D9BindDepthStencil(RzD3D9State.deviceDepth));
    // The refused null and the bind after it are both sent: a refusal makes the cache forget which
    // depth surface was bound.
    EXPECT_EQ(Log().Count("SetDepthStencilSurface"), 2);

    // The bindings are cleared before the releases, because a cache that kept the address of a
    // freed buffer could mistake a later buffer at that address for it.
    RzD3D9BindStreamSource(0, nullptr, 0, 0);
    RzD3D9BindStreamSource(1, nullptr, 0, 0);
    RzD3D9BindIndexBuffer(nullptr);
    target->Release();
    indices->Release();
    buffer->Release();
}

TEST_F(BindingTest, ViewportIsSentOnChangeAndAfterTheTargetChanges) {
    const D3DVIEWPORT9 small = {0, 0, 16, 16, 0.0f, 1.0f};
    const D3DVIEWPORT9 large = {0, 0, 32, 32, 0.0f, 1.0f};
    IDirect3DSurface9 *target = nullptr;
    ASSERT_HRESULT_SUCCEEDED(RzD3D9State.device->CreateRenderTarget(32, 32, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, 0,
                                                                    FALSE, &target, nullptr));
    // Kept so that target 0 can be put back at the end; later code expects the cache and the
    // device to agree on it.
    IDirect3DSurface9 *original = RzD3D9CachedRenderTarget(0);
    Log().Clear();
    EXPECT_TRUE(RzD3D9ApplyViewport(&small));
    EXPECT_TRUE(RzD3D9ApplyViewport(&small));
    EXPECT_TRUE(RzD3D9ApplyViewport(&large));
    EXPECT_EQ(Log().Count("SetViewport"), 2);
    // A new target 0 resets the device's viewport to the whole target.
    EXPECT_TRUE(RzD3D9BindRenderTarget(0, target));
    EXPECT_TRUE(RzD3D9ApplyViewport(&large));
    // `large` was the last viewport sent, yet it goes out again, because binding target 0 also
    // made the viewport cache forget its value.
    EXPECT_EQ(Log().Count("SetViewport"), 3);
    D3DVIEWPORT9 held = {};
    ASSERT_HRESULT_SUCCEEDED(RealDevice()->GetViewport(&held));
    EXPECT_EQ(held.Width, 32u);
    Log().FailNext("SetViewport", D3DERR_INVALIDCALL);
    EXPECT_FALSE(RzD3D9ApplyViewport(&small));
    EXPECT_TRUE(RzD3D9ApplyViewport(&small));
    // Three calls so far plus the refusal and its retry.
    EXPECT_EQ(Log().Count("SetViewport"), 5);
    // Falls back to the back buffer when the cache held no target. It comes before the release, so
    // target 0 no longer refers to the surface being freed.
    EXPECT_TRUE(RzD3D9BindRenderTarget(0, original != nullptr ? original : RzD3D9State.backBuffer));
    target->Release();
}

TEST_F(BindingTest, DrawsFlushQueuedStatesFirst) {
    // Queued before the log is cleared, so a SetRenderState seen afterwards can only come from the
    // draw.
    RzD3D9QueueRenderState(D3DRS_FOGCOLOR, 0x00ABCDEF);
    Log().Clear();
    RzD3D9DrawVertices(D3DPT_TRIANGLELIST, 0, 1);
    // Guards the indexing below; other state may be sent in between, so only the first and the
    // last call are checked.
    ASSERT_GE(Log().calls.size(), 2u);
    EXPECT_EQ(Log().calls[0].name, "SetRenderState");
    EXPECT_EQ(Log().calls.back().name, "DrawPrimitive");
    Log().Clear();
    // A different colour from the first draw, because an unchanged state would have nothing to
    // flush.
    RzD3D9QueueRenderState(D3DRS_FOGCOLOR, 0x00123456);
    RzD3D9DrawIndexed(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1);
    ASSERT_GE(Log().calls.size(), 2u);
    EXPECT_EQ(Log().calls[0].name, "SetRenderState");
    EXPECT_EQ(Log().calls.back().name, "DrawIndexedPrimitive");
}

// The frustum tests need only the planes: a unit cube around the origin.
class FrustumTest : public ::testing::Test {
protected:
    // Builds the cube from -1 to 1 on each axis. The normals point outwards and each plane lies at
    // distance 1, so a point is inside while normal · point is at most 1. The `positive` flags
    // note which components of a normal are not negative, so zero counts as positive.
    void SetUp() override {
        std::memset(&camera, 0, sizeof(camera));
        const RzV3d normals[6] = {{0, 0, 1}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, -1, 0}};
        for (int i = 0; i < 6; i++) {
            RzFrustumPlane &plane = camera.frustumPlanes[i];
            plane.normal = normals[i];
            plane.distance = 1.0f;
            plane.positive[0] = normals[i].x >= 0;
            plane.positive[1] = normals[i].y >= 0;
            plane.positive[2] = normals[i].z >= 0;
        }
    }
    // Zero apart from its six planes, which is enough only for functions that read nothing else of
    // a camera.
    RzCamera camera;
};

TEST_F(FrustumTest, SpheresAndBoxes) {
    // Centre x, y, z and radius. Against the plane z = 1 this sphere reaches 0.5 + 0.5 = 1.0,
    // exactly the distance; the next one reaches 1.01 and falls outside.
    const RzReal touching[4] = {0, 0, 0.5f, 0.5f};
    const RzReal crossing[4] = {0, 0, 0.5f, 0.51f};
    const RzReal centred[4] = {0, 0, 0, 0.9f};
    EXPECT_TRUE(RzD3D9SphereInsideFrustum(&camera, touching)) << "touching from inside counts as inside";
    EXPECT_FALSE(RzD3D9SphereInsideFrustum(&camera, crossing));
    EXPECT_TRUE(RzD3D9SphereInsideFrustum(&camera, centred));
    // The upper corner comes first, then the lower one. This box touches the planes at z = 1 and y
    // = -1, which still counts as inside.
    const RzBoundBox inside = {{0.9f, 0.9f, 1.0f}, {-0.9f, -1.0f, -0.2f}};
    // Only its upper y of 1.2 passes a plane; being beyond one of the six is enough to fail.
    const RzBoundBox poking = {{0.9f, 1.2f, 0.5f}, {-0.9f, -0.9f, -0.2f}};
    EXPECT_TRUE(RzD3D9BoxInsideFrustum(&camera, &inside));
    EXPECT_FALSE(RzD3D9BoxInsideFrustum(&camera, &poking));
}

}  // namespace
}  // namespace rzd3d9test
