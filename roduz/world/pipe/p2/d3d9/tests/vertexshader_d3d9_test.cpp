// Generated vertex shaders on the real device under Wine: the profile the
// caps give, every sweep text assembling and creating on every profile, the
// cache on the device, constant uploads, and pixels: a lit quad drawn through
// the generated shader matches fixed function, and exponential fog comes out
// at the expected strength on every profile.
#include <gtest/gtest.h>

#include <d3dx9shader.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "baframe.h"
#include "d3d9fixture.h"
#include "d3d9rendst.h"
#include "d3d9shaderlightconst.h"
#include "d3d9vertexshader.h"
#include "d3d9vertexshadertext.h"
#include "d3d9vertexshaderutils.h"
#include "rztestsupport.h"
#include "shadertextcheck.h"

namespace rzd3d9test {
namespace {

RzUInt32 Bits(RzReal value) {
    RzUInt32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Red, green and blue of two pixels differ by at most `tolerance`.
bool ColourNear(D3DCOLOR a, D3DCOLOR b, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance) {
            return false;
        }
    }
    return true;
}

class VertexShaderDeviceTest : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        RzD3D9VertexShaderCacheInit();
    }
    void TearDown() override {
        RzD3D9VertexShaderCacheClear();
        RzD3D9ShaderSetWorld(nullptr);
        DriverTest::TearDown();
    }
};

// ---------------------------------------------------------------------------
// Profiles

struct ProfileCase {
    const char *name;
    DWORD version;  // 0: the device's own caps
    int flowControl;
    RzInt32 profile;
    bool loosesDeclTypes;
};

class ProfileTest : public VertexShaderDeviceTest, public ::testing::WithParamInterface<ProfileCase> {
protected:
    void SetUp() override {
        options.softwareTransform = false;  // keeps the declaration types in the caps
        VertexShaderDeviceTest::SetUp();
    }
    void BeforeOpen() override {
        const ProfileCase c = GetParam();
        if (c.version != 0) {
            Inject().caps = [c](D3DCAPS9 &caps) {
                caps.VertexShaderVersion = c.version;
                caps.VS20Caps.DynamicFlowControlDepth = c.flowControl;
            };
        }
    }
};

TEST_P(ProfileTest, ProfileFromTheCaps) {
    const ProfileCase &c = GetParam();
    D3DCAPS9 real;
    ASSERT_HRESULT_SUCCEEDED(RealDevice()->GetDeviceCaps(&real));
    EXPECT_EQ(RzD3D9VertexShaderTarget()->profile, c.profile);
    EXPECT_EQ(RzD3D9VertexShaderTarget()->maxConstants, c.profile ? 256 : 0) << "Wine reports 256 constants";
    const DWORD expected = c.loosesDeclTypes ? (real.DeclTypes & ~0x3Eu) : real.DeclTypes;
    EXPECT_EQ(RzD3D9DeviceCapabilities()->DeclTypes, expected);

    // Without vertex shaders every key fails, raises the error and is not
    // cached.
    if (c.profile == RZ_D3D9_PROFILE_NONE) {
        rztest::TakeError();
        EXPECT_EQ(RzD3D9VertexShaderFind(0, nullptr), nullptr);
        const RzErrorInfo error = rztest::TakeError();
        EXPECT_EQ(error.pluginId, RZ_PLUGIN_WORLD);
        EXPECT_EQ(error.code, RZ_WORLD_ERR_VERTEX_SHADER);
        EXPECT_EQ(RzD3D9VertexShaderCacheTable()->count, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Caps, ProfileTest,
    ::testing::Values(ProfileCase{"wine_3_0", 0, 0, RZ_D3D9_PROFILE_VS_2_X, false},
                      ProfileCase{"vs_2_0", D3DVS_VERSION(2, 0), 0, RZ_D3D9_PROFILE_VS_2_0, false},
                      ProfileCase{"vs_2_0_flow", D3DVS_VERSION(2, 0), 24, RZ_D3D9_PROFILE_VS_2_X, false},
                      ProfileCase{"vs_1_1", D3DVS_VERSION(1, 1), 0, RZ_D3D9_PROFILE_VS_1_1, true},
                      ProfileCase{"none", D3DVS_VERSION(0, 0), 0, RZ_D3D9_PROFILE_NONE, false}),
    [](const ::testing::TestParamInfo<ProfileCase> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Assembling

// The assembler's message for a text that does not assemble.
std::string AssemblerMessage(const std::string &text) {
    ID3DXBuffer *code = nullptr;
    ID3DXBuffer *errors = nullptr;
    D3DXAssembleShader(text.data(), static_cast<UINT>(text.size()), nullptr, nullptr, D3DXSHADER_SKIPOPTIMIZATION,
                       &code, &errors);
    std::string message = errors ? static_cast<const char *>(errors->GetBufferPointer()) : "(no message)";
    if (code) code->Release();
    if (errors) errors->Release();
    return message;
}

TEST_F(VertexShaderDeviceTest, EverySweepTextAssemblesAndCreatesOnEveryProfile) {
    std::vector<RzChar> text(RZ_D3D9_VS_TEXT_CAPACITY);
    int failures = 0;
    int shaders = 0;
    for (unsigned key : rzvstest::SweepKeys()) {
        for (RzInt32 profile : {RZ_D3D9_PROFILE_VS_1_1, RZ_D3D9_PROFILE_VS_2_0, RZ_D3D9_PROFILE_VS_2_X}) {
            const RzD3D9ShaderTarget target = {profile, 256, static_cast<RzBool>((key >> 3) & 1)};
            RzD3D9ShaderConstantMap map;
            const RzInt32 n = RzD3D9VertexShaderWriteText(key, &target, &map, text.data(), RZ_D3D9_VS_TEXT_CAPACITY);
            ASSERT_GT(n, 0);
            IDirect3DVertexShader9 *shader = RzD3D9VertexShaderAssemble(text.data(), n);
            if (shader == nullptr) {
                if (failures++ < 5) {
                    const std::string t(text.data(), static_cast<std::size_t>(n));
                    ADD_FAILURE() << "key 0x" << std::hex << key << std::dec << " profile " << profile << ": "
                                  << AssemblerMessage(t) << "\n" << t;
                }
                continue;
            }
            shaders++;
            shader->Release();
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(shaders, static_cast<int>(3 * rzvstest::SweepKeys().size()));

    // A text that does not assemble (the empty operand the generator once
    // wrote) gives no shader.
    const std::string bad = "vs_2_0\ndcl_position0 v0\nm4x4 oPos.xyzw, v0, c[0]\ndp4 oT0.x, , c[5]\n";
    EXPECT_EQ(RzD3D9VertexShaderAssemble(bad.data(), static_cast<RzInt32>(bad.size())), nullptr);
}

// ---------------------------------------------------------------------------
// The cache on the device

TEST_F(VertexShaderDeviceTest, CacheCreatesOnceAndNeverKeepsAFailure) {
    const RzD3D9VertexShaderKey key = 0x00201001u;  // one directional light, one set, normals
    RzD3D9ShaderConstantMap map;
    Log().Clear();
    IDirect3DVertexShader9 *shader = RzD3D9VertexShaderFind(key, &map);
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(RzD3D9VertexShaderFindCb(nullptr, key, &map), shader);
    EXPECT_EQ(Log().Count("CreateVertexShader"), 1);

    rztest::TakeError();
    Log().FailNext("CreateVertexShader", E_OUTOFMEMORY);
    EXPECT_EQ(RzD3D9VertexShaderFind(key + 1, &map), nullptr);
    const RzErrorInfo error = rztest::TakeError();
    EXPECT_EQ(error.pluginId, RZ_PLUGIN_WORLD);
    EXPECT_EQ(error.code, RZ_WORLD_ERR_VERTEX_SHADER);
    EXPECT_EQ(RzD3D9VertexShaderCacheTable()->count, 1) << "the failure is not cached";
    EXPECT_NE(RzD3D9VertexShaderFind(key + 1, &map), nullptr) << "the next lookup makes it";
    EXPECT_EQ(RzD3D9VertexShaderCacheTable()->count, 2);

    shader->AddRef();
    RzD3D9VertexShaderCacheClear();
    EXPECT_EQ(RzD3D9VertexShaderCacheTable()->count, 0);
    EXPECT_EQ(shader->Release(), 0u) << "clearing released the cache's reference";
}

// ---------------------------------------------------------------------------
// Constant uploads

class UploadTest : public VertexShaderDeviceTest {
protected:
    std::vector<float> Registers(int reg, int count) {
        std::vector<float> values(static_cast<std::size_t>(4 * count));
        RealDevice()->GetVertexShaderConstantF(static_cast<UINT>(reg), values.data(), static_cast<UINT>(count));
        return values;
    }
};

TEST_F(UploadTest, ConstantsLandAtTheMapRegisters) {
    RzD3D9ShaderConstantMap map;
    std::memset(&map, RZ_D3D9_MAP_UNUSED, sizeof(map));
    map.materialColour = 20;
    map.effect = 30;

    const RzUInt8 colour[4] = {255, 51, 0, 102};
    EXPECT_TRUE(RzD3D9ShaderMaterialColour(colour, &map));
    const std::vector<float> c = Registers(20, 1);
    EXPECT_NEAR(c[0], 1.0f, 1e-6);
    EXPECT_NEAR(c[1], 0.2f, 1e-6);
    EXPECT_EQ(c[2], 0.0f);
    EXPECT_NEAR(c[3], 0.4f, 1e-6);

    D3DMATRIX m;
    for (int i = 0; i < 16; i++) {
        (&m._11)[i] = static_cast<float>(i + 1);
    }
    EXPECT_TRUE(RzD3D9ShaderTexMatrix(&m, &map));
    EXPECT_EQ(Registers(30, 2), (std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14})) << "the first two columns";

    // A frame moved by (1, 2, 3): its inverse moves by (-1, -2, -3); the two
    // uploaded rows are the first two columns, scaled, with w 0.
    RzFrame *frame = RzFrameNew();
    const RzV3d move = {1.0f, 2.0f, 3.0f};
    RzFrameTranslateBy(frame, &move, RZ_COMBINE_REPLACE);
    EXPECT_TRUE(RzD3D9ShaderFrameMatrix(frame, 2.0f, &map));
    EXPECT_EQ(Registers(30, 2), (std::vector<float>{2, 0, 0, 0, 0, 2, 0, 0}));
    RzFrameDelete(frame);

    // Environment map of mode 2 from an untransformed frame: the fixed
    // matrix (0.5, 0, 0), (0, -0.5, 0) with the centre 0.5 in w. Mode 10
    // without a camera: the eye at the origin, then the world rotation.
    RzFrame *still = RzFrameNew();
    EXPECT_TRUE(RzD3D9ShaderEnvMatrix(still, 2u << RZ_D3D9_KEY_EFFECT_SHIFT, &map));
    EXPECT_EQ(Registers(30, 2), (std::vector<float>{0.5f, 0, 0, 0.5f, 0, -0.5f, 0, 0.5f}));
    RzFrameDelete(still);
    EXPECT_TRUE(RzD3D9ShaderEnvMatrix(nullptr, 10u << RZ_D3D9_KEY_EFFECT_SHIFT, &map));
    EXPECT_EQ(Registers(30, 4), (std::vector<float>{0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));

    // Nothing is sent for a register the shader does not have.
    map.fog = RZ_D3D9_MAP_UNUSED;
    Log().Clear();
    EXPECT_TRUE(RzD3D9ShaderFogConstants(1u << RZ_D3D9_KEY_FOG_SHIFT, &map));
    EXPECT_EQ(Log().Count("SetVertexShaderConstantF"), 0);
}

// ---------------------------------------------------------------------------
// Pixels

struct QuadVertex {
    float x, y, z;
    float nx, ny, nz;
};

// A small quad facing the camera at distance 5 (it covers the window's
// centre pixels), drawn by fixed function or by a generated shader.
class PixelTest : public VertexShaderDeviceTest {
protected:
    void SetUp() override {
        VertexShaderDeviceTest::SetUp();
        const QuadVertex quad[4] = {{-0.2f, -0.2f, 5, 0, 0, -1},
                                    {-0.2f, 0.2f, 5, 0, 0, -1},
                                    {0.2f, -0.2f, 5, 0, 0, -1},
                                    {0.2f, 0.2f, 5, 0, 0, -1}};
        ASSERT_HRESULT_SUCCEEDED(RzD3D9State.device->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, 0,
                                                                        D3DPOOL_MANAGED, &buffer, nullptr));
        void *data = nullptr;
        ASSERT_HRESULT_SUCCEEDED(buffer->Lock(0, 0, &data, 0));
        std::memcpy(data, quad, sizeof(quad));
        buffer->Unlock();
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
            D3DDECL_END()};
        ASSERT_TRUE(RzD3D9AcquireVertexDeclaration(elements, &declaration));
        camera = NewCamera(options.width, options.height, true);
        ASSERT_NE(camera, nullptr);
    }
    void TearDown() override {
        RzD3D9BindStreamSource(0, nullptr, 0, 0);
        if (buffer) buffer->Release();
        if (declaration) RzD3D9ReleaseVertexDeclaration(declaration);
        DeleteCamera(camera);
        VertexShaderDeviceTest::TearDown();
    }

    // Clears to black, opens the camera and sets what both paths share.
    void Begin() {
        const RzRGBA black = Rgba(0, 0, 0, 255);
        ASSERT_NE(RzCameraClearBuffers(camera, &black, RZ_CAMERA_CLEAR_IMAGE | RZ_CAMERA_CLEAR_DEPTH), nullptr);
        ASSERT_NE(RzCameraStartRender(camera), nullptr);
        RzD3D9QueueRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        RzD3D9QueueRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        RzD3D9QueueRenderState(D3DRS_FOGENABLE, FALSE);
        RzD3D9BindRasterToStage(nullptr, 0);
        RzD3D9BindVertexDeclaration(declaration);
        RzD3D9BindStreamSource(0, buffer, 0, sizeof(QuadVertex));
    }

    // Closes the camera and reads the centre pixel.
    D3DCOLOR End(const std::string &name) {
        RzCameraFinishRender(camera);
        return ReadPixel(RzD3D9State.backBuffer, options.width / 2, options.height / 2, name.c_str());
    }

    // Fixed function: white material, ambient 0.2, the one light.
    D3DCOLOR DrawFixedFunction(const D3DLIGHT9 &light, const std::string &name) {
        Begin();
        D3DMATERIAL9 material = {};
        material.Diffuse = {1, 1, 1, 1};
        material.Ambient = {1, 1, 1, 1};
        RzD3D9State.device->SetMaterial(&material);
        RzD3D9QueueRenderState(D3DRS_LIGHTING, TRUE);
        RzD3D9QueueRenderState(D3DRS_AMBIENT, 0xFF333333);
        RzD3D9ApplyLight(0, &light);
        RzD3D9EnableLight(0, 1);
        RzD3D9QueueTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        RzD3D9QueueTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        RzD3D9QueueTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        RzD3D9BindVertexShader(nullptr);
        RzD3D9BindPixelShader(nullptr);
        EXPECT_TRUE(RzD3D9DrawVertices(D3DPT_TRIANGLESTRIP, 0, 2));
        RzD3D9EnableLight(0, 0);
        return End(name);
    }

    // The generated shader of `key` with the world-view-projection and the
    // light block uploaded.
    D3DCOLOR DrawShaded(IDirect3DVertexShader9 *shader, const RzReal *lightBlock, RzD3D9VertexShaderKey key,
                        const std::string &name) {
        Begin();
        D3DMATRIX wvp;
        RzD3D9ShaderSetWorld(nullptr);
        RzD3D9ShaderWorldViewProj(&wvp);
        EXPECT_TRUE(RzD3D9ShaderUploadConstants(RZ_D3D9_REG_WORLD_VIEW_PROJ, &wvp._11, 4));
        std::vector<RzReal> block(lightBlock, lightBlock + 4 * RzD3D9ShaderLightRegisters(key));
        EXPECT_TRUE(RzD3D9ShaderScaleLights(block.data(), key, 1.0f, 1.0f));
        EXPECT_TRUE(RzD3D9DrawShaded(nullptr, shader, D3DPT_TRIANGLESTRIP, 0, 0, 4, 0, 2));
        return End(name);
    }

    IDirect3DVertexBuffer9 *buffer = nullptr;
    IDirect3DVertexDeclaration9 *declaration = nullptr;
    RzCamera *camera = nullptr;
};

// One light on the white quad plus ambient 0.2: light colour (0.5, 0.25, 0)
// at full strength reads 0xFFB27333 through fixed function. The hard spot
// reaches the quad at half strength (distance 5 of radius 10 in the shader,
// attenuation 2 in fixed function) with colour (1, 0.5, 0), so it reads the
// same; without the clamp its cone factor (about 130) saturates red.
TEST_F(PixelTest, LitQuadMatchesFixedFunction) {
    const D3DCOLOR expected = 0xFFB27333;
    const RzReal coneAngle = 30.0f * 3.14159265f / 180.0f;

    D3DLIGHT9 directional = {};
    directional.Type = D3DLIGHT_DIRECTIONAL;
    directional.Diffuse = {0.5f, 0.25f, 0.0f, 1.0f};
    directional.Direction = {0.0f, 0.0f, 1.0f};
    D3DLIGHT9 spot = {};
    spot.Type = D3DLIGHT_SPOT;
    spot.Diffuse = {1.0f, 0.5f, 0.0f, 1.0f};
    spot.Direction = {0.0f, 0.0f, 1.0f};
    spot.Range = 10.0f;
    spot.Attenuation0 = 2.0f;
    spot.Falloff = 1.0f;
    spot.Theta = 2 * coneAngle;
    spot.Phi = 2 * coneAngle;

    RzD3D9ShaderLight ambient = {};
    ambient.kind = RZ_D3D9_LIGHT_AMBIENT;
    ambient.red = ambient.green = ambient.blue = 0.2f;
    RzD3D9ShaderLight shaderDirectional = {};
    shaderDirectional.kind = RZ_D3D9_LIGHT_DIRECTIONAL;
    shaderDirectional.red = 0.5f;
    shaderDirectional.green = 0.25f;
    shaderDirectional.direction = {0.0f, 0.0f, 1.0f};
    RzD3D9ShaderLight shaderSpot = {};
    shaderSpot.kind = RZ_D3D9_LIGHT_SPOT;
    shaderSpot.red = 1.0f;
    shaderSpot.green = 0.5f;
    shaderSpot.direction = {0.0f, 0.0f, 1.0f};
    shaderSpot.radius = 10.0f;
    shaderSpot.coneCosine = std::cos(coneAngle);

    const struct {
        const char *name;
        const D3DLIGHT9 *fixed;
        const RzD3D9ShaderLight *shaded;
    } cases[] = {{"directional", &directional, &shaderDirectional}, {"hard_spot", &spot, &shaderSpot}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const D3DCOLOR fixed = DrawFixedFunction(*c.fixed, std::string("vs_fixed_") + c.name);
        EXPECT_TRUE(ColourNear(fixed, expected, 2)) << std::hex << fixed;

        const RzD3D9ShaderLight lights[2] = {ambient, *c.shaded};
        RzReal block[RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS];
        RzD3D9VertexShaderKey key = RZ_D3D9_KEY_NORMALS;
        RzD3D9ShaderLightBlockWrite(lights, 2, RZ_D3D9_FORMAT_LIGHT, block, &key);
        RzD3D9ShaderConstantMap map;
        IDirect3DVertexShader9 *shader = RzD3D9VertexShaderFind(key, &map);
        ASSERT_NE(shader, nullptr);
        const D3DCOLOR shaded = DrawShaded(shader, block, key, std::string("vs_shaded_") + c.name);
        EXPECT_TRUE(ColourNear(shaded, expected, 2)) << std::hex << shaded;
    }
}

// Bone indices packed as D3DCOLOR reach the shader divided by 255. A quad
// whose vertices name bone 1 (register offset 3) is drawn where bone 1 puts
// it (in view); bone 0 would move it out of view, as would an index read
// without scaling it back. vs_1_1 loads the address register rounding down,
// vs_2_0 rounding to the nearest.
TEST_F(PixelTest, D3DColourBoneIndicesFindTheirBone) {
    struct SkinVertex {
        float x, y, z;
        D3DCOLOR indices;
    };
    const D3DCOLOR bone1 = 3u << 16;  // red (the shader's x) = 3
    const SkinVertex quad[4] = {
        {-0.2f, -0.2f, 5, bone1}, {-0.2f, 0.2f, 5, bone1}, {0.2f, -0.2f, 5, bone1}, {0.2f, 0.2f, 5, bone1}};
    IDirect3DVertexBuffer9 *skinBuffer = nullptr;
    ASSERT_HRESULT_SUCCEEDED(RzD3D9State.device->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY, 0,
                                                                    D3DPOOL_MANAGED, &skinBuffer, nullptr));
    void *data = nullptr;
    ASSERT_HRESULT_SUCCEEDED(skinBuffer->Lock(0, 0, &data, 0));
    std::memcpy(data, quad, sizeof(quad));
    skinBuffer->Unlock();
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
        D3DDECL_END()};
    IDirect3DVertexDeclaration9 *skinDeclaration = nullptr;
    ASSERT_TRUE(RzD3D9AcquireVertexDeclaration(elements, &skinDeclaration));

    RzD3D9ShaderLight white = {};
    white.kind = RZ_D3D9_LIGHT_AMBIENT;
    white.red = white.green = white.blue = 1.0f;
    std::vector<RzChar> text(RZ_D3D9_VS_TEXT_CAPACITY);
    for (RzInt32 profile : {RZ_D3D9_PROFILE_VS_1_1, RZ_D3D9_PROFILE_VS_2_0}) {
        const std::string name = "vs_colour_indices_profile" + std::to_string(profile);
        SCOPED_TRACE(name);
        RzReal block[RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS];
        RzD3D9VertexShaderKey key = (1u << RZ_D3D9_KEY_WEIGHTS_SHIFT) | RZ_D3D9_KEY_COLOUR_INDICES;
        RzD3D9ShaderLightBlockWrite(&white, 1, RZ_D3D9_FORMAT_LIGHT, block, &key);
        const RzD3D9ShaderTarget target = {profile, 256, 1};
        RzD3D9ShaderConstantMap map;
        const RzInt32 n = RzD3D9VertexShaderWriteText(key, &target, &map, text.data(), RZ_D3D9_VS_TEXT_CAPACITY);
        IDirect3DVertexShader9 *shader = RzD3D9VertexShaderAssemble(text.data(), n);
        ASSERT_NE(shader, nullptr);
        ASSERT_NE(map.bones, RZ_D3D9_MAP_UNUSED);

        Begin();
        RzD3D9BindVertexDeclaration(skinDeclaration);
        RzD3D9BindStreamSource(0, skinBuffer, 0, sizeof(SkinVertex));
        D3DMATRIX wvp;
        RzD3D9ShaderWorldViewProj(&wvp);
        RzD3D9ShaderUploadConstants(RZ_D3D9_REG_WORLD_VIEW_PROJ, &wvp._11, 4);
        RzD3D9ShaderScaleLights(block, key, 1.0f, 1.0f);
        // Three registers per bone, the transposed 4x3 matrix: bone 0 moves
        // by 100 along x, bone 1 stays.
        const float bones[24] = {1, 0, 0, 100, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        RzD3D9ShaderUploadConstants(map.bones, bones, 6);
        EXPECT_TRUE(RzD3D9DrawShaded(nullptr, shader, D3DPT_TRIANGLESTRIP, 0, 0, 4, 0, 2));
        const D3DCOLOR pixel = End(name);
        EXPECT_TRUE(ColourNear(pixel, 0xFFFFFFFFu, 2)) << std::hex << pixel;
        RzD3D9BindVertexShader(nullptr);
        shader->Release();
    }
    RzD3D9BindStreamSource(0, nullptr, 0, 0);
    skinBuffer->Release();
    RzD3D9ReleaseVertexDeclaration(skinDeclaration);
}

// Devices without w-fog get the fog factor from the shader.
class FogPixelTest : public PixelTest {
protected:
    void BeforeOpen() override {
        Inject().caps = [](D3DCAPS9 &caps) { caps.RasterCaps &= ~static_cast<DWORD>(D3DPRASTERCAPS_WFOG); };
    }
};

// A white quad at depth 5 behind black fog of a density that leaves half of
// it: e^-(5 d) = 0.5 (exponential), e^-(5 d)^2 = 0.5 (exponential squared).
// vs_1_1's expp gives 2^x only in z, and the squared form needs
// sqrt(log2 e) in the constant; either fault shows as no fog or the wrong
// amount.
TEST_F(FogPixelTest, ExponentialFogOnEveryProfile) {
    ASSERT_EQ(RzD3D9VertexShaderTarget()->wFog, 0);
    const RzReal ln2 = 0.69314718f;
    const struct {
        int type;
        RzReal density;
    } fogs[] = {{2, ln2 / 5.0f}, {3, std::sqrt(ln2) / 5.0f}};
    RzD3D9ShaderLight white = {};
    white.kind = RZ_D3D9_LIGHT_AMBIENT;
    white.red = white.green = white.blue = 1.0f;
    std::vector<RzChar> text(RZ_D3D9_VS_TEXT_CAPACITY);
    for (const auto &fog : fogs) {
        for (RzInt32 profile : {RZ_D3D9_PROFILE_VS_1_1, RZ_D3D9_PROFILE_VS_2_0, RZ_D3D9_PROFILE_VS_2_X}) {
            const std::string name = "vs_fog" + std::to_string(fog.type) + "_profile" + std::to_string(profile);
            SCOPED_TRACE(name);
            RzReal block[RZ_D3D9_LIGHT_BLOCK_MAX_FLOATS];
            RzD3D9VertexShaderKey key = static_cast<RzUInt32>(fog.type) << RZ_D3D9_KEY_FOG_SHIFT;
            RzD3D9ShaderLightBlockWrite(&white, 1, RZ_D3D9_FORMAT_LIGHT, block, &key);
            const RzD3D9ShaderTarget target = {profile, 256, 0};
            RzD3D9ShaderConstantMap map;
            const RzInt32 n = RzD3D9VertexShaderWriteText(key, &target, &map, text.data(), RZ_D3D9_VS_TEXT_CAPACITY);
            IDirect3DVertexShader9 *shader = RzD3D9VertexShaderAssemble(text.data(), n);
            ASSERT_NE(shader, nullptr);

            RzD3D9QueueRenderState(D3DRS_FOGDENSITY, Bits(fog.density));
            EXPECT_TRUE(RzD3D9ShaderFogConstants(key, &map));
            Begin();
            RzD3D9QueueRenderState(D3DRS_FOGENABLE, TRUE);
            RzD3D9QueueRenderState(D3DRS_FOGCOLOR, 0xFF000000);
            RzD3D9QueueRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
            RzD3D9QueueRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
            D3DMATRIX wvp;
            RzD3D9ShaderWorldViewProj(&wvp);
            RzD3D9ShaderUploadConstants(RZ_D3D9_REG_WORLD_VIEW_PROJ, &wvp._11, 4);
            RzD3D9ShaderScaleLights(block, key, 1.0f, 1.0f);
            EXPECT_TRUE(RzD3D9DrawShaded(nullptr, shader, D3DPT_TRIANGLESTRIP, 0, 0, 4, 0, 2));
            const D3DCOLOR pixel = End(name);
            EXPECT_TRUE(ColourNear(pixel, 0xFF808080u, 2)) << std::hex << pixel;
            RzD3D9BindVertexShader(nullptr);
            shader->Release();
        }
    }
}

}  // namespace
}  // namespace rzd3d9test
