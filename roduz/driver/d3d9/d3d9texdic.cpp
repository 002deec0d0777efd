// Native texture structs of the Direct3D 9 driver: size, write and read of
// a texture in the device's own form, for texture dictionary chunks.
#include "d3d9texdic.h"

#include <cstring>

#include "batextur.h"
#include "d3d9device.h"
#include "d3d9hooks.h"
#include "d3d9raster.h"
#include "dxtdecode.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"

namespace {

// The struct body is laid out as head, description, palette, then the levels face by face, each
// level behind a 4-byte count. NativeSize, WriteNative and ReadNative each walk this layout
// separately, so a change to one must be made in all three. The head is 72 bytes: platform id at
// 0, filter and address modes at 4, name at 8 and mask name at 40, both names 32 bytes long.
const RzUInt32 kHeadBytes = 72;
const RzUInt32 kDescriptionBytes = 16;
const RzUInt32 kPalette8Bytes = 1024;
const RzUInt32 kPalette4Bytes = 128;
const RzUInt32 kWritePiece = 1024;
// The size leaves RzD3D9NativeTextureSize as a signed 32-bit integer, so nothing larger than its
// positive range is accepted.
const RzUInt32 kLargestStruct = 0x7FFFFFFF;
const RzUInt32 kCubeFaces = 6;

// The raster description as stored.
struct Description {
    // Holding the format byte in bits 8 to 15 lets the RZ_RASTER_CREATE_ flags be tested on it
    // directly.
    RzUInt32 rasterFormat;  // format byte << 8
    RzUInt32 d3dFormat;
    RzUInt16 width;
    RzUInt16 height;
    RzUInt8 depth;
    // The raster's full level count, even when the device makes the lower levels and only one is
    // stored; StoredLevels tells how many follow.
    RzUInt8 mipCount;
    RzUInt8 type;
    RzUInt8 flags;
};

// Takes the shifted form of the format, as in Description, so callers holding a raster's format
// byte shift it left by 8 first. The 8-bit flag wins if both are set, and 0 means that no palette
// is stored.
RzUInt32 PaletteBytes(RzUInt32 rasterFormat) {
    if (rasterFormat & RZ_RASTER_CREATE_PAL8) {
        return kPalette8Bytes;
    }
    return (rasterFormat & RZ_RASTER_CREATE_PAL4) ? kPalette4Bytes : 0;
}

// The cube byte keeps the cube-map flag low and the current face from bit 4 up, so face 5 adds
// 0x50. Later locks work on that face, which is why every loop over faces puts face 0 back when it
// ends.
void SetFace(RzDeviceRaster *raster, RzUInt32 face) {
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    ext->cube = static_cast<RzUInt8>((ext->cube & RZ_D3D9_CUBE_MAP) | (face << 4));
}

RzUInt32 FaceCount(RzDeviceRaster *raster) {
    return (RzD3D9RasterExt(raster)->cube & RZ_D3D9_CUBE_MAP) ? kCubeFaces : 1;
}

// Levels written per face: 1 when the device makes the lower ones.
bool LevelsToWrite(RzDeviceRaster *raster, RzUInt32 *levels) {
    if (RzD3D9RasterExt(raster)->mipAndCompression & RZ_D3D9_DEVICE_MIPS) {
        *levels = 1;
        return true;
    }
    // The count must fit the single byte the description has for it.
    const RzInt32 count = RzDeviceRasterMipLevelCount(raster);
    if (count < 1 || count > 255) {
        return false;
    }
    *levels = static_cast<RzUInt32>(count);
    return true;
}

// Bytes a locked level holds: its pitch times its rows.
bool LockedLevelBytes(RzDeviceRaster *raster, RzUInt64 *bytes) {
    // The rows come from the raster as it is while locked, so this may only be called between a
    // lock and its unlock. The stride test also turns away a negative stride before it is widened
    // to an unsigned count.
    RzUInt32 rows = 0;
    RzUInt32 rowBytes = 0;
    if (!RzD3D9LockedLevelRows(raster, RzD3D9RasterExt(raster)->format, &rows, &rowBytes) ||
        raster->stride < static_cast<RzInt32>(rowBytes)) {
        return false;
    }
    *bytes = static_cast<RzUInt64>(raster->stride) * rows;
    return true;
}

// The byte count of one level of the current face, learnt by a read-only lock.
bool LevelByteCount(RzDeviceRaster *raster, RzUInt32 level, RzUInt64 *bytes) {
    if (RzDeviceRasterLock(raster, static_cast<RzUInt8>(level), RZ_RASTER_LOCK_READ) == nullptr) {
        return false;
    }
    const bool known = LockedLevelBytes(raster, bytes);
    // The unlock stands first in the condition so that it runs even when the byte count could not
    // be worked out.
    return RzDeviceRasterUnlock(raster) != nullptr && known;
}

// Works out the size of the whole struct, chunk header included, by locking each level of face 0
// and adding up what WriteLevel would write. It uses the device's real pitch, so the size of the
// same texture can differ between devices.
bool NativeSize(RzNamedTexture *texture, RzUInt32 *size) {
    RzDeviceRaster *raster = texture->raster;
    if (raster == nullptr) {
        *size = RZ_D3D9_NATIVE_SIZE_NO_RASTER;
        return true;
    }
    RzUInt32 levels = 0;
    if (!LevelsToWrite(raster, &levels)) {
        return false;
    }
    // The sum is kept in 64 bits so that it cannot wrap before it is compared with kLargestStruct.
    RzUInt64 faceBytes = 0;
    SetFace(raster, 0);
    for (RzUInt32 level = 0; level < levels; ++level) {
        RzUInt64 bytes = 0;
        if (!LevelByteCount(raster, level, &bytes)) {
            return false;
        }
        // The 4 is the byte count stored ahead of each level. One level of 64 rows at a stride of
        // 256 gives 4 + 16384 = 16388 bytes, and a cube map of such faces 6 x 16388 = 98328.
        faceBytes += 4 + bytes;
    }
    // Every face of a cube map has the sizes of face 0.
    const RzUInt64 total = RZ_D3D9_NATIVE_SIZE_BASE + PaletteBytes(static_cast<RzUInt32>(raster->format) << 8) +
                           faceBytes * FaceCount(raster);
    if (total > kLargestStruct) {
        return false;
    }
    *size = static_cast<RzUInt32>(total);
    return true;
}

// ---------------------------------------------------------------------------
// Writing

bool WriteHead(RzByteStream *stream, const RzNamedTexture *texture) {
    RzUInt8 head[kHeadBytes];
    RzStoreLE32(head, RZ_D3D9_NATIVE_PLATFORM_ID);
    // Only the low 16 bits are stored; ReadNative applies the same mask.
    RzStoreLE32(head + 4, texture->filterAddressing & 0xFFFFu);
    std::memcpy(head + 8, texture->name, RZ_TEXTURE_NAME_SIZE);
    std::memcpy(head + 40, texture->mask, RZ_TEXTURE_NAME_SIZE);
    return RzByteStreamWrite(stream, head, sizeof head) != nullptr;
}

// Fields are stored little-endian one by one at fixed offsets, so the padding and byte order of
// the Description type never reach the stream. ReadDescription must use the same offsets.
bool WriteDescription(RzByteStream *stream, RzDeviceRaster *raster, RzUInt32 mipCount) {
    const RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    RzUInt8 flags = 0;
    flags |= ext->alpha ? RZ_D3D9_NATIVE_ALPHA : 0;
    flags |= (ext->cube & RZ_D3D9_CUBE_MAP) ? RZ_D3D9_NATIVE_CUBE : 0;
    flags |= (ext->mipAndCompression & RZ_D3D9_DEVICE_MIPS) ? RZ_D3D9_NATIVE_DEVICE_MIPS : 0;
    flags |= (ext->mipAndCompression & RZ_D3D9_COMPRESSED) ? RZ_D3D9_NATIVE_COMPRESSED : 0;
    RzUInt8 description[kDescriptionBytes];
    RzStoreLE32(description, static_cast<RzUInt32>(raster->format) << 8);
    // The actual Direct3D format is stored next to the engine's, because the pixels are written
    // unconverted and the reader has to get this very format again.
    RzStoreLE32(description + 4, ext->format);
    RzStoreLE16(description + 8, static_cast<RzUInt16>(raster->width));
    RzStoreLE16(description + 10, static_cast<RzUInt16>(raster->height));
    description[12] = static_cast<RzUInt8>(raster->depth);
    description[13] = static_cast<RzUInt8>(mipCount);
    description[14] = raster->type;
    description[15] = flags;
    return RzByteStreamWrite(stream, description, sizeof description) != nullptr;
}

bool WritePalette(RzByteStream *stream, RzDeviceRaster *raster) {
    const RzUInt32 bytes = PaletteBytes(static_cast<RzUInt32>(raster->format) << 8);
    if (bytes == 0) {
        return true;
    }
    const RzUInt8 *palette = RzDeviceRasterLockPalette(raster, RZ_RASTER_LOCK_READ);
    const bool written = palette != nullptr && RzByteStreamWrite(stream, palette, bytes) != nullptr;
    // The unlock comes first so that a failed write does not leave the palette locked.
    return RzDeviceRasterUnlockPalette(raster) != nullptr && written;
}

// Writes the locked memory as it is, any padding at the row ends included, behind its byte count.
// The count must equal the one LevelByteCount found, or the size in the chunk header would be
// wrong.
bool WriteLevel(RzByteStream *stream, RzDeviceRaster *raster, RzUInt32 level) {
    const RzUInt8 *bits = RzDeviceRasterLock(raster, static_cast<RzUInt8>(level), RZ_RASTER_LOCK_READ);
    if (bits == nullptr) {
        return false;
    }
    RzUInt64 bytes = 0;
    // The limit is checked before the count is narrowed to 32 bits for the stream.
    bool written = LockedLevelBytes(raster, &bytes) && bytes <= kLargestStruct &&
                   RzByteStreamWriteUInt32(stream, static_cast<RzUInt32>(bytes)) != nullptr;
    for (RzUInt64 offset = 0; written && offset < bytes; offset += kWritePiece) {
        // The last piece is whatever remains: 2500 bytes go out as 1024, 1024 and 452.
        const RzUInt64 piece = bytes - offset < kWritePiece ? bytes - offset : kWritePiece;
        written = RzByteStreamWrite(stream, bits + offset, static_cast<RzUInt32>(piece)) != nullptr;
    }
    return RzDeviceRasterUnlock(raster) != nullptr && written;
}

bool WriteNative(RzByteStream *stream, RzNamedTexture *texture, RzUInt32 size) {
    // The size from NativeSize covers the chunk header too, while the header announces only the
    // body after it.
    if (RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_STRUCT, size - RZ_CHUNK_HEADER_SIZE) == nullptr ||
        !WriteHead(stream, texture)) {
        return false;
    }
    RzDeviceRaster *raster = texture->raster;
    // A texture without a raster ends after the head, which is the case
    // RZ_D3D9_NATIVE_SIZE_NO_RASTER sizes.
    if (raster == nullptr) {
        return true;
    }
    RzUInt32 levels = 0;
    // Two counts are needed: the raster's full number of levels goes into the description, while
    // levels says how many are written. They differ when the device makes the lower ones.
    const RzInt32 mipCount = RzDeviceRasterMipLevelCount(raster);
    if (mipCount < 1 || mipCount > 255 || !LevelsToWrite(raster, &levels) ||
        !WriteDescription(stream, raster, static_cast<RzUInt32>(mipCount)) || !WritePalette(stream, raster)) {
        return false;
    }
    bool written = true;
    for (RzUInt32 face = 0; written && face < FaceCount(raster); ++face) {
        SetFace(raster, face);
        for (RzUInt32 level = 0; written && level < levels; ++level) {
            written = WriteLevel(stream, raster, level);
        }
    }
    // Done after a failed write as well, so the raster is not left on another face.
    SetFace(raster, 0);
    return written;
}

// ---------------------------------------------------------------------------
// Reading

// Reads within the body of the struct chunk: nothing past its end.
struct BodyReader {
    RzByteStream *stream;
    // Starts at the chunk's length and shrinks only after a successful read or skip. Counts taken
    // from the stream are checked against it before the stream is touched.
    RzUInt32 left;

    bool Read(void *buffer, RzUInt32 n) {
        if (n > left || RzByteStreamReadRequired(stream, buffer, n) == nullptr) {
            return false;
        }
        left -= n;
        return true;
    }
    bool Skip(RzUInt32 n) {
        // A skip of nothing succeeds without calling the stream; ReadLevelInto asks for one after
        // each row when no stored padding is left over.
        if (n > left || (n != 0 && RzByteStreamSkip(stream, n) == nullptr)) {
            return false;
        }
        left -= n;
        return true;
    }
    bool ReadUInt32(RzUInt32 *value) {
        RzUInt8 bytes[4];
        if (!Read(bytes, 4)) {
            return false;
        }
        *value = RzLoadLE32(bytes);
        return true;
    }
};

// Finds the struct chunk; its version must be one this engine reads. The
// stream is then at its body, whose length is returned.
bool FindStruct(RzByteStream *stream, RzUInt32 *length) {
    // Chunks of other types are passed over whatever their version. The search ends at the first
    // struct chunk, accepted or not, or when no further header can be read.
    for (;;) {
        RzUInt32 type = 0;
        RzUInt32 version = 0;
        if (!RzByteStreamReadChunkHeader(stream, &type, length, &version, nullptr)) {
            return false;
        }
        if (type == RZ_CHUNK_STRUCT) {
            return RzChunkVersionAccepted(version) != 0;
        }
        if (*length != 0 && RzByteStreamSkip(stream, *length) == nullptr) {
            return false;
        }
    }
}

// Returns false for a short body and for values no raster could be made from. A level count of 0
// is let through here and refused later, where StoredLevels is used.
bool ReadDescription(BodyReader *body, Description *d) {
    RzUInt8 bytes[kDescriptionBytes];
    if (!body->Read(bytes, sizeof bytes)) {
        return false;
    }
    d->rasterFormat = RzLoadLE32(bytes);
    d->d3dFormat = RzLoadLE32(bytes + 4);
    d->width = RzLoadLE16(bytes + 8);
    d->height = RzLoadLE16(bytes + 10);
    d->depth = bytes[12];
    d->mipCount = bytes[13];
    d->type = bytes[14];
    d->flags = bytes[15];
    // Only the format byte's bits, a real size and a colour raster type.
    return (d->rasterFormat & ~0xFF00u) == 0 && d->width != 0 && d->height != 0 &&
           (d->type == RZ_RASTER_NORMAL || d->type == RZ_RASTER_TEXTURE || d->type == RZ_RASTER_CAMERA_TEXTURE);
}

// Levels stored per face.
RzUInt32 StoredLevels(const Description &d) {
    // The device flag outranks the stored count: with it, a texture described with 9 levels has 1
    // in the stream. Without it the count holds only if the mipmap flag is set. The result can be
    // 0, which callers must refuse.
    if (d.flags & RZ_D3D9_NATIVE_DEVICE_MIPS) {
        return 1;
    }
    return (d.rasterFormat & RZ_RASTER_CREATE_MIPMAP) ? d.mipCount : 1;
}

// Either of the two bits is enough. It is asked only for cube maps with more than one stored
// level.
bool DeviceMipsCubeFiltering(void) { return (RzD3D9State.caps.CubeTextureFilterCaps & 0x30000) != 0; }

// Compressed textures and cube maps: a raster without pixels whose texture
// is made here in the stored format with the stored levels.
RzDeviceRaster *CreateOwnTexture(const Description &d) {
    const bool cube = (d.flags & RZ_D3D9_NATIVE_CUBE) != 0;
    const bool compressed = (d.flags & RZ_D3D9_NATIVE_COMPRESSED) != 0;
    const RzUInt32 levels = StoredLevels(d);
    // Refuses what cannot be rebuilt exactly: a compressed format that is not DXT or that the
    // device lacks, a palette, no levels, a cube map whose sides differ, or a cube map with
    // several levels the device cannot filter between.
    if ((compressed && (!RzD3D9IsDxtFormat(d.d3dFormat) || !RzD3D9TextureFormatOk(d.d3dFormat))) ||
        (d.rasterFormat & (RZ_RASTER_CREATE_PAL8 | RZ_RASTER_CREATE_PAL4)) || levels == 0 ||
        (cube && (d.width != d.height || (levels > 1 && !DeviceMipsCubeFiltering())))) {
        return nullptr;
    }
    // The raster must be made without pixels, since RzD3D9RasterMakeManagedTexture accepts only
    // one that still carries the RZ_RASTER_DONT_ALLOCATE flag.
    RzDeviceRaster *raster = RzDeviceRasterNew(d.width, d.height, d.depth,
                                               d.type | RZ_RASTER_DONT_ALLOCATE | static_cast<RzInt32>(d.rasterFormat));
    if (raster == nullptr) {
        return nullptr;
    }
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    const bool wantDeviceMips = (d.flags & RZ_D3D9_NATIVE_DEVICE_MIPS) &&
                                (d.rasterFormat & (RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP)) ==
                                    (RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP);
    // If the device cannot make the levels for this format, the texture gets the single stored
    // level instead, and RasterMatches then refuses it because the device-mips flag is missing.
    const bool deviceMips =
        wantDeviceMips && (cube ? RzD3D9AutoMipCubeFormatOk(d.d3dFormat) : RzD3D9AutoMipFormatOk(d.d3dFormat));
    // Must be set before the texture is made: the cube flag decides between a cube texture and a
    // flat one.
    ext->cube = cube ? 1 : 0;
    ext->mipAndCompression = static_cast<RzUInt8>((deviceMips ? 1 : 0) | (compressed ? 0x10 : 0));
    ext->alpha = (d.flags & RZ_D3D9_NATIVE_ALPHA) ? 1 : 0;
    // With device-made mipmaps, 0 levels asks Direct3D for the full chain; otherwise exactly the
    // stored levels are created.
    if (!RzD3D9RasterMakeManagedTexture(raster, d.d3dFormat, deviceMips ? 0 : levels,
                                        deviceMips ? D3DUSAGE_AUTOGENMIPMAP : 0)) {
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    return raster;
}

RzDeviceRaster *CreateRaster(const Description &d) {
    if ((d.flags & (RZ_D3D9_NATIVE_COMPRESSED | RZ_D3D9_NATIVE_CUBE)) != 0) {
        return CreateOwnTexture(d);
    }
    RzDeviceRaster *raster;
    // When the raster format names a pixel format or a palette, the engine picks the Direct3D
    // format from it, and RasterMatches later checks the choice. Otherwise the stored Direct3D
    // format is the only description of the pixels and is passed on directly.
    if (d.rasterFormat & (0x0F00u | RZ_RASTER_CREATE_PAL8 | RZ_RASTER_CREATE_PAL4)) {
        raster = RzDeviceRasterNew(d.width, d.height, d.depth, d.type | static_cast<RzInt32>(d.rasterFormat));
    } else {
        raster = RzD3D9RasterCreateWithFormat(
            d.width, d.height, d.d3dFormat,
            d.type | static_cast<RzInt32>(d.rasterFormat & (RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP)));
    }
    if (raster != nullptr) {
        // Keeps only the device-mips flag, as rasters made on this path are not compressed.
        RzD3D9RasterExt(raster)->mipAndCompression &= RZ_D3D9_DEVICE_MIPS;
    }
    return raster;
}

// The raster made is the one stored: same format, size and level handling.
bool RasterMatches(RzDeviceRaster *raster, const Description &d) {
    // Levels and palette are copied as raw bytes with no conversion, so a raster that came out in
    // another format or size cannot take them. A texture stored with one level for the device to
    // complete also needs a raster whose levels the device makes.
    const RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    if ((d.flags & RZ_D3D9_NATIVE_DEVICE_MIPS) && !(ext->mipAndCompression & RZ_D3D9_DEVICE_MIPS)) {
        return false;
    }
    return (static_cast<RzUInt32>(raster->format) << 8) == d.rasterFormat && ext->format == d.d3dFormat &&
           raster->width == d.width && raster->height == d.height;
}

bool ReadPalette(BodyReader *body, RzDeviceRaster *raster, RzUInt32 bytes) {
    if (bytes == 0) {
        return true;
    }
    RzUInt8 *palette = RzDeviceRasterLockPalette(raster, RZ_RASTER_LOCK_WRITE);
    const bool read = palette != nullptr && body->Read(palette, bytes);
    // The unlock runs whether or not the palette could be read in full.
    return RzDeviceRasterUnlockPalette(raster) != nullptr && read;
}

// One stored level into the locked level. The stored count must be whole
// rows of at least the level's row bytes: rows stored at another pitch (a
// device with other alignment) are copied row by row.
bool ReadLevelInto(BodyReader *body, RzDeviceRaster *raster, RzUInt32 count) {
    RzUInt32 rows = 0;
    RzUInt32 rowBytes = 0;
    // For compressed formats a row here is a row of blocks, not of pixels. Rows of 0 are ruled out
    // before the count is divided by them.
    if (!RzD3D9LockedLevelRows(raster, RzD3D9RasterExt(raster)->format, &rows, &rowBytes) || rows == 0 ||
        count % rows != 0 || raster->stride < static_cast<RzInt32>(rowBytes)) {
        return false;
    }
    const RzUInt32 storedPitch = count / rows;
    const RzUInt32 pitch = static_cast<RzUInt32>(raster->stride);
    // Shorter rows would leave real pixels of each row unwritten.
    if (storedPitch < rowBytes) {
        return false;
    }
    if (storedPitch == pitch) {
        return body->Read(raster->pixels, count);
    }
    // Both pitches are at least rowBytes, so the smaller one still covers all pixels and only
    // padding is dropped. Stored rows of 320 bytes going into a pitch of 304 are read as 304 and
    // 16 skipped; stored rows of 304 going into 320 leave the last 16 bytes of each row unwritten.
    const RzUInt32 copied = storedPitch < pitch ? storedPitch : pitch;
    for (RzUInt32 row = 0; row < rows; ++row) {
        if (!body->Read(raster->pixels + static_cast<std::size_t>(pitch) * row, copied) ||
            !body->Skip(storedPitch - copied)) {
            return false;
        }
    }
    return true;
}

// Walks faces on the outside and levels on the inside, the order WriteNative uses. The raster may
// have fewer levels than the stream, and may have more only when the device makes them.
bool ReadLevels(BodyReader *body, RzDeviceRaster *raster, const Description &d) {
    const RzInt32 rasterLevels = RzDeviceRasterMipLevelCount(raster);
    const RzUInt32 stored = StoredLevels(d);
    const bool deviceMips = (RzD3D9RasterExt(raster)->mipAndCompression & RZ_D3D9_DEVICE_MIPS) != 0;
    // Levels the file lacks would stay undefined.
    if (rasterLevels < 1 || stored == 0 || (!deviceMips && static_cast<RzUInt32>(rasterLevels) > stored)) {
        return false;
    }
    bool ok = true;
    for (RzUInt32 face = 0; ok && face < FaceCount(raster); ++face) {
        SetFace(raster, face);
        for (RzUInt32 level = 0; ok && level < stored; ++level) {
            RzUInt32 count = 0;
            ok = body->ReadUInt32(&count);
            if (!ok) {
                break;
            }
            // A level the raster has no place for must still be consumed, or the next face would
            // start reading at the wrong offset.
            if (level >= static_cast<RzUInt32>(rasterLevels)) {
                ok = body->Skip(count);
                continue;
            }
            // The level is about to be overwritten, so the lock does not ask for its old contents.
            ok = RzDeviceRasterLock(raster, static_cast<RzUInt8>(level),
                                    RZ_RASTER_LOCK_WRITE | RZ_RASTER_LOCK_NO_FETCH) != nullptr;
            if (ok) {
                const bool read = ReadLevelInto(body, raster, count);
                // Unlocks first, so a level cut short by the end of the body is not left locked.
                ok = RzDeviceRasterUnlock(raster) != nullptr && read;
            }
        }
    }
    SetFace(raster, 0);
    return ok;
}

// Copies a stored name field (32 bytes, perhaps unterminated) cut to 31
// characters.
void StoredName(RzChar *name, const RzUInt8 *field) {
    std::memcpy(name, field, RZ_TEXTURE_NAME_SIZE);
    name[RZ_TEXTURE_NAME_SIZE - 1] = 0;
}

// Builds the raster from the description, fills it, and only then wraps it in a texture. On
// success the stream stands just past the struct; on failure it stays where reading stopped, and
// whatever was created has been deleted.
RzNamedTexture *ReadNative(RzByteStream *stream) {
    RzUInt32 length = 0;
    if (!FindStruct(stream, &length)) {
        return nullptr;
    }
    BodyReader body = {stream, length};
    RzUInt8 head[kHeadBytes];
    Description d;
    if (!body.Read(head, sizeof head) || RzLoadLE32(head) != RZ_D3D9_NATIVE_PLATFORM_ID ||
        !ReadDescription(&body, &d)) {
        return nullptr;
    }
    // From here the raster belongs to this function until RzNamedTextureNew takes it.
    RzDeviceRaster *raster = CreateRaster(d);
    if (raster == nullptr) {
        return nullptr;
    }
    // The comparison has to come before the automatic mipmap bit is cleared below, because that
    // bit is part of the format byte being compared.
    bool ok = RasterMatches(raster, d) && ReadPalette(&body, raster, PaletteBytes(d.rasterFormat));
    if (ok) {
        // Level 0 written must not rebuild the levels about to be read.
        const RzUInt8 autoMip = raster->format & RZ_RASTER_FORMAT_AUTO_MIPMAP;
        raster->format &= static_cast<RzUInt8>(~RZ_RASTER_FORMAT_AUTO_MIPMAP);
        ok = ReadLevels(&body, raster, d);
        // Put back after a failed read too, and only if it was set before.
        raster->format |= autoMip;
    }
    // Whatever the struct holds beyond what was read is passed over.
    ok = ok && body.Skip(body.left);
    RzNamedTexture *texture = ok ? RzNamedTextureNew(raster) : nullptr;
    // Covers both a failed read and a texture that could not be created; in either case no texture
    // holds the raster, so it is deleted here.
    if (texture == nullptr) {
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    RzChar name[RZ_TEXTURE_NAME_SIZE];
    StoredName(name, head + 8);
    RzNamedTextureSetName(texture, name);
    StoredName(name, head + 40);
    RzNamedTextureSetMaskName(texture, name);
    // Replaces the modes the new texture started with.
    texture->filterAddressing = RzLoadLE32(head + 4) & 0xFFFFu;
    return texture;
}

}  // namespace

// Gives a raster created without pixels its Direct3D texture, in the managed pool, whose textures
// survive a device reset. The caller sets the cube flag in the extension first. On failure the
// raster is unchanged and still the caller's to delete.
RzBool RzD3D9RasterMakeManagedTexture(RzDeviceRaster *raster, RzUInt32 format, RzUInt32 levels, RzUInt32 usage) {
    IDirect3DDevice9 *device = RzD3D9State.device;
    if (raster == nullptr || device == nullptr || !(raster->creationFlags & RZ_RASTER_DONT_ALLOCATE)) {
        return 0;
    }
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    IUnknown *resource = nullptr;
    HRESULT hr;
    if (ext->cube & RZ_D3D9_CUBE_MAP) {
        IDirect3DCubeTexture9 *cube = nullptr;
        // A cube texture has one edge length, so only the width is passed; CreateOwnTexture has
        // already checked that the height equals it.
        hr = device->CreateCubeTexture(static_cast<UINT>(raster->width), levels, usage, static_cast<D3DFORMAT>(format),
                                       D3DPOOL_MANAGED, &cube, nullptr);
        resource = cube;
    } else {
        IDirect3DTexture9 *texture = nullptr;
        hr = device->CreateTexture(static_cast<UINT>(raster->width), static_cast<UINT>(raster->height), levels, usage,
                                   static_cast<D3DFORMAT>(format), D3DPOOL_MANAGED, &texture, nullptr);
        resource = texture;
    }
    if (FAILED(hr) || resource == nullptr) {
        return 0;
    }
    // The raster's extension now holds the reference that creation returned.
    ext->resource = resource;
    ext->format = format;
    // The raster now has pixels. Clearing the flag also makes a second call fail instead of
    // replacing the resource.
    raster->creationFlags &= static_cast<RzUInt8>(~RZ_RASTER_DONT_ALLOCATE);
    return 1;
}

// Gives the number of rows and the bytes of pixel data in each, without padding; the pitch is the
// caller's to compare. A 10 x 6 level in DXT1, with 8-byte blocks of 4 x 4 pixels, has 2 rows of 3
// blocks, 24 bytes each.
RzBool RzD3D9LockedLevelRows(const RzDeviceRaster *locked, RzUInt32 format, RzUInt32 *rows, RzUInt32 *rowBytes) {
    if (locked == nullptr || locked->width < 1 || locked->height < 1) {
        return 0;
    }
    const RzUInt32 blockBytes = RzDxtBlockBytes(format);
    if (blockBytes != 0) {
        // Partial blocks at the edges are stored whole.
        *rows = RzDxtBlocksAcross(locked->height);
        *rowBytes = RzDxtBlocksAcross(locked->width) * blockBytes;
        return 1;
    }
    RzUInt32 bits = RzD3D9FormatInfoOf(format).bits;
    // A format without a known bit count falls back on the raster's depth.
    if (bits == 0) {
        bits = static_cast<RzUInt32>(locked->depth);
    }
    // Pixels must fill whole bytes: 24 bits at a width of 100 give 300 bytes a row, while a 4-bit
    // format is refused.
    if (bits == 0 || bits % 8 != 0) {
        return 0;
    }
    *rows = static_cast<RzUInt32>(locked->height);
    *rowBytes = static_cast<RzUInt32>(locked->width) * (bits / 8);
    return 1;
}

// The size includes the chunk header and is the value RzD3D9NativeTextureWrite expects back.
// Nothing is written to out on failure.
RzBool RzD3D9NativeTextureSize(void *out, void *in, RzInt32) {
    RzNamedTexture *texture = static_cast<RzNamedTexture *>(in);
    RzUInt32 size = 0;
    if (out == nullptr || texture == nullptr || !NativeSize(texture, &size)) {
        return 0;
    }
    *static_cast<RzInt32 *>(out) = static_cast<RzInt32>(size);
    return 1;
}

// Measures the texture again before the first byte goes out, so a size that no longer fits the
// raster fails with the stream untouched. A negative size turns into a number above kLargestStruct
// and so never matches.
RzBool RzD3D9NativeTextureWrite(void *out, void *in, RzInt32 size) {
    RzByteStream *stream = static_cast<RzByteStream *>(out);
    RzNamedTexture *texture = static_cast<RzNamedTexture *>(in);
    RzUInt32 expected = 0;
    // The struct must be exactly the size its chunk header announces.
    if (stream == nullptr || texture == nullptr || !NativeSize(texture, &expected) ||
        static_cast<RzUInt32>(size) != expected) {
        return 0;
    }
    return WriteNative(stream, texture, expected) ? 1 : 0;
}

// Here out carries the stream to read from, and in points to where the new texture is stored. That
// place is set to null when reading fails, but left alone when either argument is null.
RzBool RzD3D9NativeTextureRead(void *out, void *in, RzInt32) {
    RzByteStream *stream = static_cast<RzByteStream *>(out);
    RzNamedTexture **texture = static_cast<RzNamedTexture **>(in);
    if (stream == nullptr || texture == nullptr) {
        return 0;
    }
    *texture = ReadNative(stream);
    return *texture != nullptr ? 1 : 0;
}
