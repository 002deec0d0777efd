// The form of one recorded frame, shared by the recorder (d3d9recorder.cpp)
// and the replay (d3d9replay.cpp). In memory only: a recording never leaves
// the program that made it.
#ifndef D3D9RECORDING_H
#define D3D9RECORDING_H

#include <d3d9.h>

#include <cstdint>
#include <vector>

#include "d3d9recorder.h"

namespace rzd3d9rec {

inline bool IsDxt(D3DFORMAT f) {
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// A resource the frame used, with what the replay needs to make it again.
struct RecResource {
    enum Type { VERTEX_BUFFER, INDEX_BUFFER, TEXTURE, CUBE_TEXTURE, DECLARATION, VERTEX_SHADER, PIXEL_SHADER,
                SURFACE };
    Type type = VERTEX_BUFFER;
    UINT width = 0;   // buffers: their length in bytes
    UINT height = 0;
    UINT levels = 0;
    DWORD usage = 0;
    D3DFORMAT format = D3DFMT_UNKNOWN;
    D3DPOOL pool = D3DPOOL_MANAGED;
    DWORD fvf = 0;
    // Buffers: their bytes. Textures: every level of every face, rows packed
    // (face by face, level by level); empty when the content could not be
    // read (render targets: the frame draws them).
    std::vector<std::uint8_t> data;
    std::vector<D3DVERTEXELEMENT9> elements;  // declarations
    std::vector<DWORD> code;                  // shaders
    // Surfaces: the back buffer, the automatic depth buffer, a level of a
    // recorded texture (its index, level and face) or one of their own.
    enum SurfaceOf { OWN, BACK_BUFFER, AUTO_DEPTH, TEXTURE_LEVEL } surfaceOf = OWN;
    int texture = -1;
    UINT level = 0;
    UINT face = 0;
};

// Calls as they are replayed; resource arguments are indices into the
// resources (-1 for null), floats are kept as their bit patterns, data is an
// offset and size in the recording's blob.
enum RecOp {
    OP_RENDER_STATE, OP_SAMPLER_STATE, OP_STAGE_STATE, OP_TRANSFORM, OP_MATERIAL, OP_LIGHT, OP_LIGHT_ENABLE,
    OP_FVF, OP_DECLARATION, OP_VERTEX_SHADER, OP_PIXEL_SHADER, OP_VS_CONSTANTS, OP_PS_CONSTANTS, OP_STREAM,
    OP_STREAM_FREQ, OP_INDICES, OP_TEXTURE, OP_VIEWPORT, OP_SCISSOR, OP_CLEAR, OP_BEGIN_SCENE, OP_END_SCENE,
    OP_PRESENT, OP_DRAW, OP_DRAW_INDEXED, OP_DRAW_UP, OP_DRAW_INDEXED_UP, OP_RENDER_TARGET, OP_DEPTH_STENCIL,
    OP_STRETCH_RECT, OP_COLOR_FILL, OP_BUFFER_UPDATE, OP_LEVEL_UPDATE,
};

struct RecCall {
    RecOp op;
    std::uint32_t a[6];
    std::uint32_t data;  // offset in the blob
    std::uint32_t size;  // bytes there
};

struct Recording {
    // The device as the program made it.
    DWORD behaviour = 0;
    D3DPRESENT_PARAMETERS present = {};
    std::vector<RecResource> resources;
    // The device's state when recording began, as calls run once before the
    // frame; then the frame's own calls.
    std::vector<RecCall> prologue;
    std::vector<RecCall> calls;
    std::vector<std::uint8_t> blob;
};

}  // namespace rzd3d9rec

#endif
