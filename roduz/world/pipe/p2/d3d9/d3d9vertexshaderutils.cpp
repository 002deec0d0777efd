// Constant uploads of generated vertex shaders and the shaded draw (see
// d3d9vertexshaderutils.h).
#include "d3d9vertexshaderutils.h"

#include <cstring>

#include "bacamera.h"
#include "baframe.h"
#include "badevice.h"
#include "d3d9device.h"
#include "d3d9enginelink.h"
#include "d3d9rendst.h"
#include "d3d9shaderlightconst.h"
#include "d3d9vertexshader.h"

// Gathers camera, frame, material, fog and texture state into shader constants and draws a mesh
// with its vertex shader bound. The uploads all end in RzD3D9ShaderUploadConstants; the light
// block goes to a fixed register and the others to registers named by the shader's constant map.
// RzD3D9ShaderWorldViewProj uploads nothing: it fills the caller's matrix from a view-projection
// product shared through RzD3D9State.viewProjection. Matrices pass between D3DMATRIX and
// RzD3D9Matrix4 by pointer casts, so the two sizes must stay equal.
static_assert(sizeof(D3DMATRIX) == sizeof(RzD3D9Matrix4), "both are sixteen floats in rows");

namespace {

// The product the driver drops at every camera begin.
D3DMATRIX gViewProjection;

// The result is a view of the same floats, not a copy, and lives only as long as m.
const RzD3D9Matrix4 *AsMatrix4(const D3DMATRIX *m) { return reinterpret_cast<const RzD3D9Matrix4 *>(m); }

// The inverse of a frame's world matrix as a 4x4.
RzD3D9Matrix4 *FrameInverse(RzFrame *frame, RzD3D9Matrix4 *out) {
    RzAffineMatrix inverse;
    RzAffineMatrixInverse(&inverse, RzFrameWorldMatrix(frame));
    return RzD3D9Matrix4FromAffine(out, &inverse);
}

// Null when no camera is current, so callers must test the result.
RzFrame *CameraFrame() {
    const RzCamera *camera = RzEngineInstance->curCamera;
    return camera != nullptr ? RzCameraFrame(camera) : nullptr;
}

}  // namespace

RzBool RzD3D9ShaderUploadConstants(RzInt32 reg, const RzReal *data, RzInt32 count) {
    IDirect3DDevice9 *device = RzD3D9State.device;
    // A register the shader lacks counts as success, even without a device. A count is in
    // registers, so data must hold four floats for each.
    if (reg == static_cast<RzInt32>(RZ_D3D9_MAP_UNUSED) || count <= 0) {
        return 1;
    }
    return device != nullptr &&
                   SUCCEEDED(device->SetVertexShaderConstantF(static_cast<UINT>(reg), data, static_cast<UINT>(count)))
               ? 1
               : 0;
}

// The buffer is scaled in place, so the caller's block holds the scaled values afterwards.
RzBool RzD3D9ShaderScaleLights(RzReal *buffer, RzD3D9VertexShaderKey key, RzReal ambientScale, RzReal lightScale) {
    const RzInt32 registers = RzD3D9ShaderLightBlockScale(buffer, key, ambientScale, lightScale);
    return RzD3D9ShaderUploadConstants(RZ_D3D9_REG_AMBIENT, buffer, registers);
}

RzBool RzD3D9ShaderMaterialColour(const RzUInt8 *rgba, const RzD3D9ShaderConstantMap *map) {
    // About 1/255, so a byte of 255 gives 1.0 and 51 gives 0.2.
    const RzReal k = 0.003921569f;
    const RzReal colour[4] = {rgba[0] * k, rgba[1] * k, rgba[2] * k, rgba[3] * k};
    return RzD3D9ShaderUploadConstants(map->materialColour, colour, 1);
}

RzBool RzD3D9ShaderFogConstants(RzD3D9VertexShaderKey key, const RzD3D9ShaderConstantMap *map) {
    if (RzD3D9VertexShaderTarget()->wFog || map->fog == RZ_D3D9_MAP_UNUSED) {
        return 1;
    }
    RzReal fogDistance = 0.0f;
    RzReal farDistance = 0.0f;
    RzD3D9CurrentCameraFogRange(&fogDistance, &farDistance);
    RzUInt32 densityBits = 0;
    // Direct3D keeps the float density as raw bits in a DWORD, so the bits are copied, not
    // converted: 0x3F000000 becomes 0.5.
    RzD3D9CachedRenderState(D3DRS_FOGDENSITY, &densityBits);
    RzReal density;
    std::memcpy(&density, &densityBits, sizeof(density));
    RzReal values[4];
    const RzInt32 type = static_cast<RzInt32>((key >> RZ_D3D9_KEY_FOG_SHIFT) & RZ_D3D9_KEY_FOG_MASK);
    // A fog type that yields no values leaves the register alone and still counts as success.
    if (!RzD3D9ShaderFogValues(type, farDistance, fogDistance, density, values)) {
        return 1;
    }
    return RzD3D9ShaderUploadConstants(map->fog, values, 1);
}

RzBool RzD3D9ShaderTexMatrix(const D3DMATRIX *m, const RzD3D9ShaderConstantMap *map) {
    // With row vectors each output coordinate is a dot product with one column. A scale of 2 in
    // _11 and an offset of 0.25 in _41 make the first register (2, 0, 0, 0.25).
    const RzReal columns[8] = {m->_11, m->_21, m->_31, m->_41, m->_12, m->_22, m->_32, m->_42};
    return RzD3D9ShaderUploadConstants(map->effect, columns, 2);
}

RzBool RzD3D9ShaderEnvMatrix(RzFrame *frame, RzD3D9VertexShaderKey key, const RzD3D9ShaderConstantMap *map) {
    const RzInt32 mode = static_cast<RzInt32>((key >> RZ_D3D9_KEY_EFFECT_SHIFT) & RZ_D3D9_KEY_EFFECT_MASK);
    // Tested before any offset is added: the unused marker plus 2 would no longer match the test
    // in the upload.
    if (map->effect == RZ_D3D9_MAP_UNUSED) {
        return 1;
    }
    RzD3D9Matrix4 out;
    if (mode == 2 || mode == 3) {
        // Normals map to texture coordinates around the centre of the map.
        const RzD3D9Matrix4 e = {{{0.5f, 0.0f, 0.0f, 0.0f},
                                  {0.0f, -0.5f, 0.0f, 0.0f},
                                  {0.0f, 0.0f, 1.0f, 0.0f},
                                  {0.0f, 0.0f, 0.0f, 1.0f}}};
        if (frame != nullptr) {
            RzD3D9Matrix4 m;
            FrameInverse(frame, &m);
            RzD3D9Matrix4Multiply(&m, &m, &e);
            RzD3D9ShaderEnvFrameMatrix(&out, &m);
        } else {
            RzD3D9ShaderEnvViewMatrixOf(&out, AsMatrix4(&RzD3D9State.viewMatrix), &e);
        }
        // Together with the 0.5 scale, this offset takes -1..1 to 0..1: x = 1 gives 1.0, while the
        // flipped y = 1 gives 0.0.
        out.m[0][3] = 0.5f;
        out.m[1][3] = 0.5f;
        // Mode 3 starts two registers later, past the pair that RzD3D9ShaderTexMatrix writes.
        return RzD3D9ShaderUploadConstants(map->effect + (mode == 2 ? 0 : 2), &out.m[0][0], 2);
    }
    // Reflection modes: the eye in object space, then the world rotation.
    RzFrame *eyeFrame = CameraFrame();
    // Stays at the object's origin when there is no camera frame.
    RzV3d eye = {0.0f, 0.0f, 0.0f};
    if (eyeFrame != nullptr) {
        RzD3D9ShaderObjectPoint(&RzFrameWorldMatrix(eyeFrame)->pos, &eye);
    }
    const RzReal eyeRegister[4] = {eye.x, eye.y, eye.z, 1.0f};
    RzD3D9ShaderWorldRotation(&out);
    const RzInt32 at = map->effect + (mode == 10 ? 0 : 2);
    // The eye takes one register and the rotation the next three, so mode 11 fills effect + 2 to
    // effect + 5. The second upload is tried even if the first fails.
    RzBool ok = RzD3D9ShaderUploadConstants(at, eyeRegister, 1);
    ok &= RzD3D9ShaderUploadConstants(at + 1, &out.m[0][0], 3);
    return ok;
}

RzBool RzD3D9ShaderFrameMatrix(RzFrame *frame, RzReal scale, const RzD3D9ShaderConstantMap *map) {
    if (frame == nullptr) {
        frame = CameraFrame();
    }
    RzD3D9Matrix4 inverse;
    if (frame != nullptr) {
        FrameInverse(frame, &inverse);
    } else {
        // With neither a frame nor a camera frame, the inverse is taken as identity.
        RzD3D9Matrix4Identity(&inverse);
    }
    RzD3D9Matrix4 out;
    RzD3D9ShaderObjectMatrix(&out, &inverse);
    for (int row = 0; row < 2; row++) {
        out.m[row][0] *= scale;
        out.m[row][1] *= scale;
        out.m[row][2] *= scale;
        // Clearing the fourth component drops the offset, leaving two rows for directions only.
        out.m[row][3] = 0.0f;
    }
    return RzD3D9ShaderUploadConstants(map->effect, &out.m[0][0], 2);
}

D3DMATRIX *RzD3D9ShaderWorldViewProj(D3DMATRIX *out) {
    RzD3D9DriverState &s = RzD3D9State;
    // Null marks the product as stale. Code that changes the view or projection matrix must reset
    // the pointer, or the old product stays in use.
    if (s.viewProjection == nullptr) {
        RzD3D9Matrix4Multiply(reinterpret_cast<RzD3D9Matrix4 *>(&gViewProjection), AsMatrix4(&s.viewMatrix),
                              AsMatrix4(&s.projectionMatrix));
        s.viewProjection = &gViewProjection;
    }
    RzD3D9ShaderWorldViewProjOf(reinterpret_cast<RzD3D9Matrix4 *>(out), AsMatrix4(s.viewProjection));
    return out;
}

RzBool RzD3D9DrawShaded(RzNamedTexture *texture, IDirect3DVertexShader9 *shader, D3DPRIMITIVETYPE type,
                        RzBool indexed, RzInt32 baseVertex, RzUInt32 vertexCount, RzUInt32 startIndex,
                        RzUInt32 primitiveCount) {
    RzD3D9BindPixelShader(nullptr);
    RzD3D9BindTextureToStage(texture, 0);
    RzD3D9QueueStage0TextureModulate(texture != nullptr);
    RzD3D9BindVertexShader(shader);
    if (indexed) {
        // The 0 is the lowest vertex index, so vertexCount is counted from baseVertex.
        return RzD3D9DrawIndexed(type, baseVertex, 0, vertexCount, startIndex, primitiveCount);
    }
    // Without indices baseVertex is the first vertex drawn, and vertexCount and startIndex play no
    // part.
    return RzD3D9DrawVertices(type, static_cast<RzUInt32>(baseVertex), primitiveCount);
}
