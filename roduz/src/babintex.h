// The texture chunk (type 6) and the texture dictionary chunk (type 0x16)
// with its native texture chunks (type 0x15).
#ifndef BABINTEX_H
#define BABINTEX_H

#include "rztypes.h"

struct RzByteStream;
struct RzNamedTexture;
struct RzTextureDictionary;

#define RZ_CHUNK_TEXTURE 0x06u
#define RZ_CHUNK_TEXTURE_NATIVE 0x15u
#define RZ_CHUNK_TEXTURE_DICTIONARY 0x16u

// Bit 16 of a texture chunk's struct word: the raster's lower mip levels are
// real data (its format lacks the automatic-mip bit).
#define RZ_TEXTURE_CHUNK_MIPS_STORED 0x10000u

// Longest name a texture chunk may carry, with its terminator.
#define RZ_TEXTURE_CHUNK_NAME_SIZE 128

// Body length of the texture's chunk (its own header not included).
RzUInt32 RzNamedTextureChunkSize(const RzNamedTexture *texture);
// Writes the texture chunk: struct word, name, mask name, extension chunk.
// The texture or null.
const RzNamedTexture *RzNamedTextureChunkWrite(const RzNamedTexture *texture, RzByteStream *stream);
// Reads a texture chunk's body (the stream is after its header): finds or
// loads the texture it names with the mip settings the chunk asks for (the
// module's settings are restored afterwards) and reads its extension chunk.
// A freshly loaded texture takes the stored filter-and-addressing word; a
// found one keeps its own and gains a reference. Null on failure: bad version
// 0x80000004; a struct not of 4 bytes 0x8000001a; a name of 128 characters
// or more 0x8000001e; texture not found (error 22); a failed extension chunk
// (the reference taken is given back).
RzNamedTexture *RzNamedTextureChunkRead(RzByteStream *stream);
// Writes the dictionary chunk with each texture in the device's native form
// (device standard functions 25 (out RzInt32 size, texture) and 27 (stream,
// texture, size); the device id, an RzUInt16, from request 22). The
// dictionary or null; nothing is written when the sizes cannot be had, the
// device gives no id or the dictionary holds 65,536 textures or more.
RzTextureDictionary *RzTextureDictionaryChunkWrite(RzTextureDictionary *dictionary, RzByteStream *stream);

#endif
