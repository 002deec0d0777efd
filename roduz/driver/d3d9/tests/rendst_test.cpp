// The render-state cache: queued render and stage states, samplers, the
// engine's render states, the material and the resend after a reset. Device
// values are read back from the real device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "baimage.h"
#include "baimras.h"
#include "d3d9enginelink.h"
#include "d3d9fixture.h"
#include "d3d9rasterext.h"
#include "d3d9rendst.h"

namespace rzd3d9test {
namespace {

// Render state values travel as a pointer, and integer codes are packed into it. Rasters and the
// fog density are passed as real pointers instead and do not go through here.
void *Code(RzUIntPtr value) { return reinterpret_cast<void *>(value); }

// Asks the device and not the driver's cache, so queued states must be flushed before the call.
// The odd start value makes a failed GetRenderState show up as a wrong answer.
DWORD DeviceState(D3DRENDERSTATETYPE state) {
    DWORD value = 0xDEADBEEF;
    RealDevice()->GetRenderState(state, &value);
    return value;
}

// Needs no flush first, unlike DeviceState: the driver sends sampler states as soon as they are
// applied.
DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) {
    DWORD value = 0xDEADBEEF;
    RealDevice()->GetSamplerState(sampler, type, &value);
    return value;
}

// Direct3D 9 takes float render states as the DWORD with the same bits. Copying the bytes avoids
// reading a float through a DWORD pointer.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

class RenderStateTest : public DriverTest {};

TEST_F(RenderStateTest, ChangedAndChangedBackSendsNothing) {
    Log().Clear();
    // Each pair ends on the value the device already holds: Gouraud shading, reference 0 and
    // SELECTARG2. The flush therefore has to compare the final value with what was last sent.
    // Sending whatever was queued would fail the counts.
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_SHADE_MODE, Code(D3DSHADE_FLAT)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_SHADE_MODE, Code(D3DSHADE_GOURAUD)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_STENCIL_REFERENCE, Code(5)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_STENCIL_REFERENCE, Code(0)));
    RzD3D9QueueTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    RzD3D9QueueTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    RzD3D9FlushQueuedStates();
    EXPECT_EQ(Log().Count("SetRenderState"), 0);
    EXPECT_EQ(Log().Count("SetTextureStageState"), 0);

    // A real change is sent once, however often it is queued.
    RzD3D9QueueRenderState(D3DRS_FOGCOLOR, 0x123456);
    RzD3D9QueueRenderState(D3DRS_FOGCOLOR, 0x123456);
    // The first flush sends the colour once although it was queued twice. The second finds nothing
    // left to send.
    RzD3D9FlushQueuedStates();
    RzD3D9FlushQueuedStates();
    EXPECT_EQ(Log().Count("SetRenderState", D3DRS_FOGCOLOR), 1);
    EXPECT_EQ(DeviceState(D3DRS_FOGCOLOR), 0x123456u);
}

// One engine state and its code, applied in the order listed. Order matters to the cases that set
// the same state twice or set two states that share a device state.
struct StateStep {
    RzInt32 id;
    RzUIntPtr value;
};
// A value the device must hold after the flush. Device states that a case leaves out are not
// checked.
struct StateExpect {
    D3DRENDERSTATETYPE state;
    DWORD value;
};
struct StateCase {
    const char *name;
    std::vector<StateStep> steps;
    std::vector<StateExpect> expected;
};

class EngineStateTable : public RenderStateTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(EngineStateTable, ReachesTheDevice) {
    const StateCase &c = GetParam();
    for (const StateStep &step : c.steps) {
        ASSERT_TRUE(RzRenderStateApply(step.id, Code(step.value))) << step.id;
        // Just the success of the query is checked here. The values are compared on the device
        // after the flush.
        RzInt32 answer = -1;
        ASSERT_TRUE(RzRenderStateQuery(step.id, &answer));
    }
    // One flush after the last step, so a case describes the final outcome and not what each step
    // sends.
    RzD3D9FlushQueuedStates();
    for (const StateExpect &e : c.expected) {
        EXPECT_EQ(DeviceState(e.state), e.value) << "state " << e.state;
    }
}

// Direct3D writes no depth while ZENABLE is off. Turning off the test alone therefore keeps
// ZENABLE on with the function ALWAYS, and ZENABLE goes off when writing is off too. The alpha
// test follows blending, except that ALWAYS would let each pixel pass, so the test is then
// switched off, whichever of the two states was set first. Cases that set one state rely on the
// driver's defaults for the rest, such as LESSEQUAL for the depth function.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineStateTable,
    ::testing::Values(
        StateCase{"depth_test_off_write_on",
                  {{RZ_RS_DEPTH_TEST, 0}},
                  {{D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_ZFUNC, D3DCMP_ALWAYS}, {D3DRS_ZWRITEENABLE, TRUE}}},
        StateCase{"depth_both_off",
                  {{RZ_RS_DEPTH_TEST, 0}, {RZ_RS_DEPTH_WRITE, 0}},
                  {{D3DRS_ZENABLE, D3DZB_FALSE}, {D3DRS_ZWRITEENABLE, FALSE}}},
        StateCase{"depth_write_off_test_on",
                  {{RZ_RS_DEPTH_WRITE, 0}},
                  {{D3DRS_ZENABLE, D3DZB_TRUE}, {D3DRS_ZFUNC, D3DCMP_LESSEQUAL}, {D3DRS_ZWRITEENABLE, FALSE}}},
        StateCase{"vertex_alpha_on",
                  {{RZ_RS_VERTEX_ALPHA, 1}},
                  {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_ALPHATESTENABLE, TRUE}, {D3DRS_ALPHAFUNC, D3DCMP_GREATER}}},
        StateCase{"alpha_function_always_while_blending",
                  {{RZ_RS_VERTEX_ALPHA, 1}, {RZ_RS_ALPHA_TEST_FUNCTION, D3DCMP_ALWAYS}},
                  {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_ALPHATESTENABLE, FALSE}, {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS}}},
        StateCase{"alpha_function_always_then_vertex_alpha",
                  {{RZ_RS_ALPHA_TEST_FUNCTION, D3DCMP_ALWAYS}, {RZ_RS_VERTEX_ALPHA, 1}},
                  {{D3DRS_ALPHABLENDENABLE, TRUE}, {D3DRS_ALPHATESTENABLE, FALSE}}},
        StateCase{"vertex_alpha_off_again",
                  {{RZ_RS_VERTEX_ALPHA, 1}, {RZ_RS_VERTEX_ALPHA, 0}},
                  {{D3DRS_ALPHABLENDENABLE, FALSE}, {D3DRS_ALPHATESTENABLE, FALSE}}},
        StateCase{"blend_cull_shade_reference",
                  {{RZ_RS_SOURCE_BLEND, D3DBLEND_ONE},
                   {RZ_RS_DESTINATION_BLEND, D3DBLEND_ZERO},
                   {RZ_RS_CULL_MODE, D3DCULL_NONE},
                   {RZ_RS_SHADE_MODE, D3DSHADE_FLAT},
                   {RZ_RS_ALPHA_REFERENCE, 128}},
                  {{D3DRS_SRCBLEND, D3DBLEND_ONE},
                   {D3DRS_DESTBLEND, D3DBLEND_ZERO},
                   {D3DRS_CULLMODE, D3DCULL_NONE},
                   {D3DRS_SHADEMODE, D3DSHADE_FLAT},
                   {D3DRS_ALPHAREF, 128}}},
        StateCase{"stencil",
                  {{RZ_RS_STENCIL_ENABLE, 1},
                   {RZ_RS_STENCIL_FUNCTION, D3DCMP_EQUAL},
                   {RZ_RS_STENCIL_PASS, D3DSTENCILOP_INCR},
                   {RZ_RS_STENCIL_REFERENCE, 7},
                   {RZ_RS_STENCIL_WRITE_MASK, 0x0F}},
                  {{D3DRS_STENCILENABLE, TRUE},
                   {D3DRS_STENCILFUNC, D3DCMP_EQUAL},
                   {D3DRS_STENCILPASS, D3DSTENCILOP_INCR},
                   {D3DRS_STENCILREF, 7},
                   {D3DRS_STENCILWRITEMASK, 0x0F},
                   {D3DRS_STENCILMASK, 0xFFFFFFFF}}}),
    [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

TEST_F(RenderStateTest, CodesOutsideTheirTablesAreRefused) {
    struct Refused {
        RzInt32 id;
        RzUIntPtr value;
    };
    // Several of these sit right at a table's end. D3DCMP_ALWAYS and D3DSTENCILOP_DECR are both 8,
    // so 9 is the first code past either, and 256 is the first alpha reference that does not fit a
    // byte.
    const Refused cases[] = {{RZ_RS_SHADE_MODE, 3},          {RZ_RS_SOURCE_BLEND, 12},  {RZ_RS_CULL_MODE, 4},
                             {RZ_RS_FOG_KIND, 4},            {RZ_RS_TEXTURE_FILTER, 8}, {RZ_RS_TEXTURE_ADDRESS, 5},
                             {RZ_RS_ALPHA_TEST_FUNCTION, 9}, {RZ_RS_STENCIL_FAIL, 9},   {RZ_RS_ALPHA_REFERENCE, 256},
                             {18, 1},                        {31, 1}};
    for (const Refused &c : cases) {
        EXPECT_FALSE(RzRenderStateApply(c.id, Code(c.value))) << c.id;
    }
    // A refused code must leave the old state alone: the query still answers Gouraud after the
    // attempt with 3.
    RzInt32 shade = 0;
    ASSERT_TRUE(RzRenderStateQuery(RZ_RS_SHADE_MODE, &shade));
    EXPECT_EQ(shade, D3DSHADE_GOURAUD);
    // The density is passed by address, so a null pointer has to be refused before it is read.
    EXPECT_FALSE(RzRenderStateApply(RZ_RS_FOG_DENSITY, nullptr));
    RzInt32 dummy;
    // Not each state can be queried: this one has no answer and the call reports failure.
    EXPECT_FALSE(RzRenderStateQuery(RZ_RS_TEXTURE_PERSPECTIVE, &dummy));
}

TEST_F(RenderStateTest, AddressQueryNeedsEqualModes) {
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_ADDRESS_U, Code(D3DTADDRESS_CLAMP)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_ADDRESS_V, Code(D3DTADDRESS_MIRROR)));
    // Read without a flush in between, since sampler states do not wait in the queue.
    EXPECT_EQ(SamplerState(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    EXPECT_EQ(SamplerState(0, D3DSAMP_ADDRESSV), static_cast<DWORD>(D3DTADDRESS_MIRROR));
    // Starts at 99 to show that the failing query still writes its answer: with U and V different
    // it stores 0 and returns false.
    RzInt32 both = 99;
    EXPECT_FALSE(RzRenderStateQuery(RZ_RS_TEXTURE_ADDRESS, &both));
    EXPECT_EQ(both, 0);
    // The combined state sets both directions, after which they agree and the query succeeds.
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_ADDRESS, Code(D3DTADDRESS_WRAP)));
    EXPECT_TRUE(RzRenderStateQuery(RZ_RS_TEXTURE_ADDRESS, &both));
    EXPECT_EQ(both, D3DTADDRESS_WRAP);
}

TEST_F(RenderStateTest, SamplersAreSentAtOnceAndOnlyOnChange) {
    Log().Clear();
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_FILTER, Code(4)));  // mip linear
    // One engine code sets three sampler states. Code 4 means linear filtering within a level and
    // the nearest level, without blending between levels.
    EXPECT_EQ(SamplerState(0, D3DSAMP_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(SamplerState(0, D3DSAMP_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
    EXPECT_EQ(SamplerState(0, D3DSAMP_MIPFILTER), static_cast<DWORD>(D3DTEXF_POINT));
    // The number is noted and not fixed, because how many calls the first change takes depends on
    // what the sampler held before. The repeat must add none.
    const long sent = Log().Count("SetSamplerState");
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_FILTER, Code(4)));
    EXPECT_EQ(Log().Count("SetSamplerState"), sent);
    RzInt32 filter = 0;
    ASSERT_TRUE(RzRenderStateQuery(RZ_RS_TEXTURE_FILTER, &filter));
    EXPECT_EQ(filter, 4);
}

TEST_F(RenderStateTest, StageRasterAlphaDrivesBlending) {
    RzDeviceRaster *alpha = RzDeviceRasterNew(8, 8, 0, RZ_RASTER_TEXTURE);
    RzDeviceRaster *opaque = RzDeviceRasterNew(8, 8, 0, RZ_RASTER_TEXTURE);
    ASSERT_NE(alpha, nullptr);
    ASSERT_NE(opaque, nullptr);
    // Both rasters are made alike and the alpha flag of this one is cleared by hand, so the flag
    // alone accounts for the difference in blending below.
    RzD3D9RasterExt(opaque)->alpha = 0;

    Log().Clear();
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_RASTER, alpha));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_RASTER, alpha));
    // Binding the same raster twice reaches the device once. The 0 narrows the count to stage 0.
    EXPECT_EQ(Log().Count("SetTexture", 0), 1);
    void *bound = nullptr;
    ASSERT_TRUE(RzRenderStateQuery(RZ_RS_TEXTURE_RASTER, &bound));
    EXPECT_EQ(bound, alpha);
    RzD3D9FlushQueuedStates();
    // No state asked for blending here: the bound raster's alpha turned on both blending and the
    // alpha test.
    EXPECT_EQ(DeviceState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(DeviceState(D3DRS_ALPHATESTENABLE), static_cast<DWORD>(TRUE));

    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_RASTER, opaque));
    RzD3D9FlushQueuedStates();
    EXPECT_EQ(DeviceState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(FALSE));

    // With vertex alpha on, taking the texture away keeps blending.
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_RASTER, alpha));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_VERTEX_ALPHA, Code(1)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_RASTER, nullptr));
    RzD3D9FlushQueuedStates();
    EXPECT_EQ(DeviceState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    // Starts at a value that is not null, so the check passes just when GetTexture has really
    // written null.
    IDirect3DBaseTexture9 *texture = reinterpret_cast<IDirect3DBaseTexture9 *>(1);
    RealDevice()->GetTexture(0, &texture);
    EXPECT_EQ(texture, nullptr);

    RzDeviceRasterDelete(alpha);
    RzDeviceRasterDelete(opaque);
}

// An 8 × 8 texture of the 8888 kind filled from a picture whose alpha is
// `alpha` everywhere but at one texel, which has `oddAlpha`.
RzDeviceRaster *TextureWithAlpha(RzUInt8 alpha, RzUInt8 oddAlpha) {
    RzPixelImage *image = RzPixelImageNew(8, 8, 32);
    if (image == nullptr || RzPixelImageAllocPixels(image) == nullptr) {
        return nullptr;
    }
    for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) {
            RzUInt8 *p = image->pixels + y * image->stride + 4 * x;
            p[0] = 200;
            p[1] = 100;
            p[2] = 50;
            // The odd texel at (3, 5) lies away from the corners and edges, so looking at a few
            // border texels would not find it.
            p[3] = x == 3 && y == 5 ? oddAlpha : alpha;
        }
    }
    // Filled from an image and not through a lock, because a write lock makes the driver stop
    // treating the alpha as full.
    RzDeviceRaster *raster = RzDeviceRasterNew(8, 8, 32, RZ_RASTER_TEXTURE | (RZ_RASTER_FORMAT_8888 << 8));
    if (raster != nullptr && RzDeviceRasterFromImage(raster, image) == nullptr) {
        RzDeviceRasterDelete(raster);
        raster = nullptr;
    }
    // The image is needed just for the fill and goes whether or not that worked. The caller owns
    // the raster and gets null if the fill failed.
    RzPixelImageDelete(image);
    return raster;
}

// One set-up of texture, blend modes and alpha test, with the blending the device should end up
// with. What the engine asked for is TRUE in each case, so the table holds the device's side
// alone.
struct FullAlphaCase {
    const char *name;
    RzUInt8 oddAlpha;           // one texel's alpha, the others 255
    bool relockedForWriting;    // locked for writing after it was filled
    RzUInt32 source, destination;  // engine blend modes
    bool vertexAlpha;
    RzUInt32 alphaTest, alphaReference;
    DWORD blending;             // what the device is sent
};

class FullAlphaTable : public RenderStateTest, public ::testing::WithParamInterface<FullAlphaCase> {};

// Blending by a texture's alpha that is full everywhere gives back the
// source: the device is sent no blending then, and the engine still
// answers with what it was asked.
TEST_P(FullAlphaTable, BlendsOnlyWhereItChangesThePicture) {
    const FullAlphaCase &c = GetParam();
    RzDeviceRaster *raster = TextureWithAlpha(255, c.oddAlpha);
    ASSERT_NE(raster, nullptr);
    // Full alpha still counts as using alpha, so the engine does ask for blending and the test
    // reaches the step that drops it.
    ASSERT_TRUE(RzD3D9RasterUsesAlpha(raster));
    // No byte is changed under the lock. Having been locked for writing is enough for the raster's
    // alpha to count as unknown.
    if (c.relockedForWriting) {
        ASSERT_NE(RzDeviceRasterLock(raster, 0, RZ_RASTER_LOCK_WRITE), nullptr);
        ASSERT_NE(RzDeviceRasterUnlock(raster), nullptr);
    }
    // With no pixel shader and stage 1 off, the outgoing alpha is the texture's alpha times the
    // diffuse alpha. The driver can then tell that it is full when both factors are. Another stage
    // set-up could alter the alpha after the texture.
    ASSERT_TRUE(RzD3D9BindPixelShader(nullptr));
    RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    RzD3D9QueueTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_SOURCE_BLEND, Code(c.source)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_DESTINATION_BLEND, Code(c.destination)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_ALPHA_TEST_FUNCTION, Code(c.alphaTest)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_ALPHA_REFERENCE, Code(c.alphaReference)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_VERTEX_ALPHA, Code(c.vertexAlpha ? 1 : 0)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_RASTER, raster));
    RzD3D9FlushQueuedStates();
    EXPECT_EQ(DeviceState(D3DRS_ALPHABLENDENABLE), c.blending);
    // The cache keeps the engine's request apart from what was sent: it answers TRUE even where
    // the device was given FALSE.
    RzUInt32 asked = 0;
    RzD3D9CachedRenderState(D3DRS_ALPHABLENDENABLE, &asked);
    EXPECT_EQ(asked, static_cast<RzUInt32>(TRUE));

    // Another texture without full alpha brings blending back at once.
    RzDeviceRaster *translucent = TextureWithAlpha(255, 128);
    ASSERT_NE(translucent, nullptr);
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_RASTER, translucent));
    RzD3D9FlushQueuedStates();
    EXPECT_EQ(DeviceState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    // The raster is taken off the stage before it is deleted, and the states this test changed for
    // alpha are turned off again.
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_RASTER, nullptr));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_VERTEX_ALPHA, Code(0)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_ALPHA_TEST_FUNCTION, Code(RZ_COMPARE_ALWAYS)));
    RzDeviceRasterDelete(translucent);
    RzDeviceRasterDelete(raster);
}

// Source alpha over its inverse gives source * 1 + destination * 0 at full alpha, which is the
// source, so blending can go. The additive case keeps the destination and needs it. An alpha test
// of "greater than 128" passes 255 and changes nothing, while "greater than 255" rejects it, so
// blending stays on there. One texel at 254, a write lock or vertex alpha each mean that full
// alpha is no longer certain.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullAlphaTable,
    ::testing::Values(
        FullAlphaCase{"FullAlphaOver", 255, false, RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_INVERSE_SOURCE_ALPHA, false,
                      RZ_COMPARE_ALWAYS, 0, FALSE},
        FullAlphaCase{"FullAlphaOneZero", 255, false, RZ_BLEND_ONE, RZ_BLEND_ZERO, false, RZ_COMPARE_ALWAYS, 0, FALSE},
        FullAlphaCase{"FullAlphaPassingTest", 255, false, RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_INVERSE_SOURCE_ALPHA,
                      false, RZ_COMPARE_GREATER, 128, FALSE},
        FullAlphaCase{"FullAlphaFailingTest", 255, false, RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_INVERSE_SOURCE_ALPHA,
                      false, RZ_COMPARE_GREATER, 255, TRUE},
        FullAlphaCase{"Additive", 255, false, RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_ONE, false, RZ_COMPARE_ALWAYS, 0,
                      TRUE},
        FullAlphaCase{"OneTexelTranslucent", 254, false, RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_INVERSE_SOURCE_ALPHA,
                      false, RZ_COMPARE_ALWAYS, 0, TRUE},
        FullAlphaCase{"WrittenAgainThroughALock", 255, true, RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_INVERSE_SOURCE_ALPHA,
                      false, RZ_COMPARE_ALWAYS, 0, TRUE},
        FullAlphaCase{"VertexAlpha", 255, false, RZ_BLEND_SOURCE_ALPHA, RZ_BLEND_INVERSE_SOURCE_ALPHA, true,
                      RZ_COMPARE_ALWAYS, 0, TRUE}),
    [](const ::testing::TestParamInfo<FullAlphaCase> &info) { return std::string(info.param.name); });

TEST_F(RenderStateTest, LinearFogTakesItsRangeFromTheCurrentCamera) {
    RzCamera *camera = NewCamera(options.width, options.height, false);
    // Linear fog reads its range from this camera when the kind is applied: the start is the fog
    // plane and the end the far plane. The camera must therefore be current before the calls
    // below.
    RzEngineInstance->curCamera = camera;
    camera->fogPlane = 5.0f;
    camera->farPlane = 10.0f;
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_FOG_KIND, Code(RZ_FOG_LINEAR)));
    RzUInt32 start = 0, end = 0;
    // The cache is read here, so no flush is needed to see the new range.
    RzD3D9CachedRenderState(D3DRS_FOGSTART, &start);
    RzD3D9CachedRenderState(D3DRS_FOGEND, &end);
    EXPECT_EQ(start, FloatBits(5.0f));
    EXPECT_EQ(end, FloatBits(10.0f));
    // The kind is unchanged, the camera is not.
    camera->fogPlane = 7.0f;
    // An unchanged kind must not be skipped as a repeat, since the camera's planes may have moved
    // since: the start goes from 5 to 7.
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_FOG_KIND, Code(RZ_FOG_LINEAR)));
    RzD3D9CachedRenderState(D3DRS_FOGSTART, &start);
    EXPECT_EQ(start, FloatBits(7.0f));
    // Cleared before the camera is deleted, so the engine keeps no pointer to it.
    RzEngineInstance->curCamera = nullptr;
    DeleteCamera(camera);

    float density = 0.25f;
    // Passed by address, as a float does not go through Code. 0.25 is exact in binary, so the
    // answer can be compared with equality.
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_FOG_DENSITY, &density));
    float answer = 0.0f;
    ASSERT_TRUE(RzRenderStateQuery(RZ_RS_FOG_DENSITY, &answer));
    EXPECT_EQ(answer, 0.25f);
    RzD3D9FlushQueuedStates();
    EXPECT_EQ(DeviceState(D3DRS_FOGDENSITY), FloatBits(0.25f));
}

// Fog modes and fog enable follow the caps.
struct FogCase {
    // `enabled` is what both the engine's query and the device must report after fog was asked
    // for, so 0 means the request was accepted but had no effect.
    const char *name;
    DWORD rasterCaps;
    DWORD tableMode;
    DWORD vertexMode;
    RzInt32 enabled;
};

class FogCaps : public DriverTest, public ::testing::WithParamInterface<FogCase> {
protected:
    // Runs before the device is opened, so the driver starts with these caps. The lambda holds its
    // own copy of the value and does not depend on this function's locals.
    void BeforeOpen() override {
        const DWORD caps = GetParam().rasterCaps;
        Inject().caps = [caps](D3DCAPS9 &c) {
            // The real device's three fog bits are removed first. Otherwise a bit the machine has
            // would leak into a case meant to lack it.
            c.RasterCaps = (c.RasterCaps & ~static_cast<DWORD>(D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_WFOG |
                                                                 D3DPRASTERCAPS_FOGVERTEX)) |
                           caps;
        };
    }
};

TEST_P(FogCaps, ChooseTableOrVertexFog) {
    const FogCase &c = GetParam();
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_FOG_KIND, Code(RZ_FOG_EXPONENTIAL)));
    // Succeeds even without fog support. The difference shows in the query and the device state
    // below, not in the return value.
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_FOG_ENABLE, Code(1)));
    RzD3D9FlushQueuedStates();
    EXPECT_EQ(DeviceState(D3DRS_FOGTABLEMODE), c.tableMode);
    EXPECT_EQ(DeviceState(D3DRS_FOGVERTEXMODE), c.vertexMode);
    RzInt32 enabled = -1;
    ASSERT_TRUE(RzRenderStateQuery(RZ_RS_FOG_ENABLE, &enabled));
    EXPECT_EQ(enabled, c.enabled);
    EXPECT_EQ(DeviceState(D3DRS_FOGENABLE), static_cast<DWORD>(c.enabled));
}

// Table fog is chosen when both the table and the W bit are present. With the table bit alone the
// vertex mode takes over. Without fog bits the vertex mode is still set, but fog stays disabled.
INSTANTIATE_TEST_SUITE_P(
    Cases, FogCaps,
    ::testing::Values(FogCase{"table_and_w", D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_WFOG, D3DFOG_EXP, D3DFOG_NONE, 1},
                      FogCase{"table_without_w", D3DPRASTERCAPS_FOGTABLE, D3DFOG_NONE, D3DFOG_EXP, 1},
                      FogCase{"vertex_only", D3DPRASTERCAPS_FOGVERTEX, D3DFOG_NONE, D3DFOG_EXP, 1},
                      FogCase{"no_fog", 0, D3DFOG_NONE, D3DFOG_EXP, 0}),
    [](const ::testing::TestParamInfo<FogCase> &info) { return std::string(info.param.name); });

// Material set-up for fixed-function lighting.
struct MaterialCase {
    // The inputs of one material call up to `light`, then what the device must hold: three
    // material colours and four render states that choose where the lighting takes its colours
    // from.
    const char *name;
    RzReal coefficients[3];  // ambient, specular, diffuse
    RzUInt8 colour[4];
    RzUInt32 flags;
    D3DCOLORVALUE light;
    D3DCOLORVALUE diffuse;
    D3DCOLORVALUE ambient;
    D3DCOLORVALUE emissive;
    DWORD ambientState;
    DWORD colourVertex;
    DWORD ambientSource;
    DWORD emissiveSource;
};

class MaterialTable : public RenderStateTest, public ::testing::WithParamInterface<MaterialCase> {};

// The tolerance covers fractions such as 128 / 255. Alpha is compared on request: the caller asks
// for it with the diffuse colour and leaves it out for ambient and emissive, so the alpha the
// table gives those two has no effect.
void ExpectColour(const D3DCOLORVALUE &actual, const D3DCOLORVALUE &expected, bool alpha) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5);
    EXPECT_NEAR(actual.g, expected.g, 1e-5);
    EXPECT_NEAR(actual.b, expected.b, 1e-5);
    if (alpha) {
        EXPECT_NEAR(actual.a, expected.a, 1e-5);
    }
}

TEST_P(MaterialTable, SetsTheMaterialAndItsStates) {
    const MaterialCase &c = GetParam();
    // The ambient light is a global that goes into the material's colours, so it has to be set
    // before the material is applied.
    RzD3D9AmbientColour = c.light;
    Log().Clear();
    ASSERT_TRUE(RzD3D9ApplySurfaceMaterial(c.coefficients, c.colour, c.flags));
    // The same material with one more flag bit, 0x01. That bit makes no difference to the
    // material, so the second call must not reach the device.
    ASSERT_TRUE(RzD3D9ApplySurfaceMaterial(c.coefficients, c.colour, c.flags | 0x01));
    EXPECT_EQ(Log().Count("SetMaterial"), 1) << "a repeated material makes no call";
    RzD3D9FlushQueuedStates();
    D3DMATERIAL9 material;
    ASSERT_HRESULT_SUCCEEDED(RealDevice()->GetMaterial(&material));
    ExpectColour(material.Diffuse, c.diffuse, true);
    ExpectColour(material.Ambient, c.ambient, false);
    ExpectColour(material.Emissive, c.emissive, false);
    EXPECT_EQ(DeviceState(D3DRS_AMBIENT), c.ambientState);
    EXPECT_EQ(DeviceState(D3DRS_COLORVERTEX), c.colourVertex);
    EXPECT_EQ(DeviceState(D3DRS_AMBIENTMATERIALSOURCE), c.ambientSource);
    EXPECT_EQ(DeviceState(D3DRS_EMISSIVEMATERIALSOURCE), c.emissiveSource);

    // A new ambient light colour makes a new material.
    RzD3D9AmbientColour.r += 0.5f;
    ASSERT_TRUE(RzD3D9ApplySurfaceMaterial(c.coefficients, c.colour, c.flags));
    EXPECT_EQ(Log().Count("SetMaterial"), 2);
    // The light is shared by the whole program, so it goes back to black for the next test.
    RzD3D9AmbientColour = {0, 0, 0, 1};
}

const float k128 = 128.0f / 255.0f;
// In "plain", the ambient coefficient 0.5 times the light (0.2, 0.4, 0.6) gives (0.1, 0.2, 0.3),
// and the diffuse 0.8 is used as it stands. Flag 0x40 multiplies the colour in: red with 0.5 gives
// an ambient of (0.5, 0, 0). Flag 0x08 lets the vertex colour take part, as emissive by itself.
// Together with 0x40 it is the ambient source, with the material colour packed into the ambient
// state: (255, 128, 0) with alpha 128 is 0x80FF8000.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaterialTable,
    ::testing::Values(
        MaterialCase{"plain", {0.5f, 0.0f, 0.8f}, {255, 255, 255, 255}, 0, {0.2f, 0.4f, 0.6f, 1},
                     {0.8f, 0.8f, 0.8f, 1}, {0.1f, 0.2f, 0.3f, 0}, {0, 0, 0, 0},
                     0xFFFFFFFF, FALSE, D3DMCS_MATERIAL, D3DMCS_MATERIAL},
        MaterialCase{"plain_prelit", {1.0f, 0.0f, 1.0f}, {255, 255, 255, 255}, 0x08, {0.2f, 0.4f, 0.6f, 1},
                     {1, 1, 1, 1}, {0.2f, 0.4f, 0.6f, 0}, {0, 0, 0, 0},
                     0xFFFFFFFF, TRUE, D3DMCS_MATERIAL, D3DMCS_COLOR1},
        MaterialCase{"modulated", {0.5f, 0.0f, 1.0f}, {255, 0, 0, 255}, 0x40, {1.0f, 1.0f, 1.0f, 1},
                     {1, 0, 0, 1}, {0.5f, 0, 0, 0}, {0, 0, 0, 0},
                     0xFFFFFFFF, FALSE, D3DMCS_MATERIAL, D3DMCS_MATERIAL},
        MaterialCase{"modulated_prelit", {1.0f, 0.0f, 1.0f}, {255, 128, 0, 128}, 0x48, {1.0f, 1.0f, 1.0f, 1},
                     {1, k128, 0, k128}, {0, 0, 0, 0}, {1, k128, 0, 0},
                     0x80FF8000, TRUE, D3DMCS_COLOR1, D3DMCS_MATERIAL}),
    [](const ::testing::TestParamInfo<MaterialCase> &info) { return std::string(info.param.name); });

TEST_F(RenderStateTest, StatesComeBackAfterAReset) {
    // The values below differ from Direct3D's defaults wherever a reset could otherwise hide a
    // state that was not sent again, such as reference 9 and flat shading.
    float density = 0.5f;
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_SHADE_MODE, Code(D3DSHADE_FLAT)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_SOURCE_BLEND, Code(D3DBLEND_ONE)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_STENCIL_REFERENCE, Code(9)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_FOG_COLOUR, Code(0x00FF00FF)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_FOG_DENSITY, &density));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_VERTEX_ALPHA, Code(1)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_ALPHA_REFERENCE, Code(77)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_BORDER_COLOUR, Code(0xFFFFFFFF)));
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_TEXTURE_ADDRESS, Code(D3DTADDRESS_CLAMP)));
    RzD3D9FlushQueuedStates();

    // Makes the driver see a lost device that is ready for a reset, so RzD3D9RestoreDevice goes
    // through a real Reset although the device was working.
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(RzD3D9RestoreDevice());
    EXPECT_EQ(Log().Count("Reset"), 1);
    EXPECT_EQ(DeviceState(D3DRS_SHADEMODE), static_cast<DWORD>(D3DSHADE_FLAT));
    EXPECT_EQ(DeviceState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ONE));
    EXPECT_EQ(DeviceState(D3DRS_STENCILREF), 9u);
    EXPECT_EQ(DeviceState(D3DRS_FOGCOLOR), 0x00FF00FFu);
    EXPECT_EQ(DeviceState(D3DRS_FOGDENSITY), FloatBits(0.5f));
    EXPECT_EQ(DeviceState(D3DRS_ALPHABLENDENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(DeviceState(D3DRS_ALPHAREF), 77u);
    // Not set in this test: the driver's own starting value is white, while a reset leaves
    // Direct3D's default of 0, so it has to be sent again as well.
    EXPECT_EQ(DeviceState(D3DRS_AMBIENT), 0xFFFFFFFFu);
    EXPECT_EQ(SamplerState(0, D3DSAMP_BORDERCOLOR), 0xFFFFFFFFu) << "a white border is a value like any other";
    EXPECT_EQ(SamplerState(0, D3DSAMP_ADDRESSU), static_cast<DWORD>(D3DTADDRESS_CLAMP));
    // The restore leaves a scene open. It is ended on the device directly, and the driver's flag
    // is cleared by hand to match.
    RealDevice()->EndScene();
    RzD3D9State.inScene = 0;
}

// The same material applied after a reset finds the device holding it: the
// cache's key alone would skip it, and lit objects would draw black.
TEST_F(RenderStateTest, TheMaterialComesBackAfterAReset) {
    const RzReal coefficients[3] = {0.5f, 0.0f, 0.8f};
    const RzUInt8 colour[4] = {255, 255, 255, 255};
    // Puts the material into the cache, so that the same call after the reset is a repeat as far
    // as its arguments go.
    ASSERT_TRUE(RzD3D9ApplySurfaceMaterial(coefficients, colour, 0));
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(RzD3D9RestoreDevice());
    ASSERT_TRUE(RzD3D9ApplySurfaceMaterial(coefficients, colour, 0));
    D3DMATERIAL9 material;
    ASSERT_HRESULT_SUCCEEDED(RealDevice()->GetMaterial(&material));
    // Read from the device: 0.8 is the diffuse coefficient, which a material lost in the reset
    // would not show.
    EXPECT_FLOAT_EQ(material.Diffuse.r, 0.8f);
    EXPECT_FLOAT_EQ(material.Diffuse.a, 1.0f);
    RealDevice()->EndScene();
    RzD3D9State.inScene = 0;
}

// A reset brings back the cull mode the engine chose and the states of the
// material in use, not the defaults the reset left.
TEST_F(RenderStateTest, CullModeAndMaterialStatesComeBackAfterAReset) {
    const RzReal coefficients[3] = {1.0f, 0.0f, 1.0f};
    const RzUInt8 colour[4] = {255, 128, 0, 128};
    // The engine's own cull code goes in, and it is checked below both as the device's value and
    // as the engine's answer.
    ASSERT_TRUE(RzRenderStateApply(RZ_RS_CULL_MODE, Code(RZ_CULL_NONE)));
    ASSERT_TRUE(RzD3D9ApplySurfaceMaterial(coefficients, colour, 0x48));
    RzD3D9FlushQueuedStates();
    Log().FailNext("TestCooperativeLevel", D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(RzD3D9RestoreDevice());
    // The same key as before the reset. The four material states must be right on the device even
    // though nothing in the arguments has changed.
    ASSERT_TRUE(RzD3D9ApplySurfaceMaterial(coefficients, colour, 0x48));
    RzD3D9FlushQueuedStates();
    EXPECT_EQ(DeviceState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_NONE));
    RzInt32 cull = -1;
    ASSERT_TRUE(RzRenderStateQuery(RZ_RS_CULL_MODE, &cull));
    EXPECT_EQ(cull, RZ_CULL_NONE);
    // The colour (255, 128, 0, 128) packed as alpha, red, green, blue. Flags 0x48 put it in the
    // ambient state and make the vertex colour the ambient source.
    EXPECT_EQ(DeviceState(D3DRS_AMBIENT), 0x80FF8000u);
    EXPECT_EQ(DeviceState(D3DRS_COLORVERTEX), static_cast<DWORD>(TRUE));
    EXPECT_EQ(DeviceState(D3DRS_AMBIENTMATERIALSOURCE), static_cast<DWORD>(D3DMCS_COLOR1));
    EXPECT_EQ(DeviceState(D3DRS_EMISSIVEMATERIALSOURCE), static_cast<DWORD>(D3DMCS_MATERIAL));
    RealDevice()->EndScene();
    RzD3D9State.inScene = 0;
}

// Without colour modulation the colour does not reach the material: keys that
// differ only there make the same material, which is sent once.
TEST_F(RenderStateTest, KeysOfTheSameMaterialMakeOneCall) {
    const RzReal coefficients[3] = {0.5f, 0.0f, 0.8f};
    const RzUInt8 red[4] = {255, 0, 0, 255};
    const RzUInt8 blue[4] = {0, 0, 255, 255};
    Log().Clear();
    ASSERT_TRUE(RzD3D9ApplySurfaceMaterial(coefficients, red, 0));
    // The key differs from the red one but the material comes out equal, so the driver has to
    // compare the finished material as well as the key before it calls the device.
    ASSERT_TRUE(RzD3D9ApplySurfaceMaterial(coefficients, blue, 0));
    EXPECT_EQ(Log().Count("SetMaterial"), 1);
    // Flag 0x40 brings the colour into the material. The diffuse changes from plain 0.8 to blue,
    // which is a real change and is sent.
    ASSERT_TRUE(RzD3D9ApplySurfaceMaterial(coefficients, blue, 0x40));
    EXPECT_EQ(Log().Count("SetMaterial"), 2);
}

}  // namespace
}  // namespace rzd3d9test
