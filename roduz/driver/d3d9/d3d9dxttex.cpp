// DDS texture files on the Direct3D 9 driver: kept in the stored format when
// the device holds it, decoded in software otherwise.
#include "d3d9dxttex.h"

#include <cstring>

#include "badevice.h"
#include "baimage.h"
#include "baimras.h"
#include "baraster.h"
#include "baresamp.h"
#include "batextur.h"
#include "d3d9device.h"
#include "d3d9raster.h"
#include "d3d9texdic.h"
#include "ddsfile.h"
#include "dxtdecode.h"
#include "plcore/rzpath.h"
#include "plcore/bastream.h"
#include "rzmodules.h"

namespace {

const RzMemoryHint kScratchHint = RZ_MEMHINT(RZ_MEMHINT_DUR_TEMPORARY, RZ_ID_D3D9_DRIVER);
const RzUInt32 kFilterMipLinear = 6;
const RzUInt32 kFilterLinear = 2;
// Passed to the path visitor so that DdsCandidate can append the four characters in place. The
// terminating zero is not counted.
const RzInt32 kExtensionRoom = 4;  // ".dds"

// A request for zero bytes succeeds without touching the stream, so an empty read never looks like
// a short file.
bool ReadBytes(RzByteStream *stream, void *buffer, RzUInt32 n) {
    return n == 0 || RzByteStreamReadRequired(stream, buffer, n) != nullptr;
}

bool SkipBytes(RzByteStream *stream, RzUInt32 n) { return n == 0 || RzByteStreamSkip(stream, n) != nullptr; }

// Levels of a full chain down to 1 × 1.
RzUInt32 FullChain(RzUInt32 width, RzUInt32 height) {
    // The longer side decides: 256 × 64 halves eight times to reach 1 and gives 9 levels, and 5 ×
    // 5 goes 5, 2, 1 and gives 3. A side of 0 or 1 gives 1.
    RzUInt32 side = width > height ? width : height;
    RzUInt32 count = 1;
    while (side > 1) {
        side >>= 1;
        ++count;
    }
    return count;
}

// One of the two bits in the mask is enough.
bool CubeMipFiltering(void) { return (RzD3D9State.caps.CubeTextureFilterCaps & 0x30000) != 0; }

// Levels the raster gets: the file's with mip levels (a cube map only when
// the device mip-filters cube textures), never more than a full chain.
RzUInt32 RasterLevels(const RzDdsHeader &header, bool cube) {
    // The file may still store more levels than the 1 returned here; ReadLevels steps over them in
    // the stream.
    if (!RzDdsHasMipLevels(&header) || (cube && !CubeMipFiltering())) {
        return 1;
    }
    const RzUInt32 chain = FullChain(header.width, header.height);
    const RzUInt32 file = RzDdsFileLevels(&header);
    // A 16 × 16 file that claims 10 levels gets 5, the length of its full chain.
    return file < chain ? file : chain;
}

RzInt32 MipWord(const RzDdsHeader &header) { return RzDdsHasMipLevels(&header) ? RZ_RASTER_CREATE_MIPMAP : 0; }

// The cube byte holds the cube flag low and the current face from bit 4 up. The old face is masked
// off first and the flag survives, so this can be called once per face.
void SetFace(RzDeviceRaster *raster, RzInt32 face) {
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    ext->cube = static_cast<RzUInt8>((ext->cube & RZ_D3D9_CUBE_MAP) | (face << 4));
}

// A raster without pixels whose managed texture (or cube texture) is made
// here in the file's format with the file's levels.
RzDeviceRaster *RasterWithOwnTexture(const RzDdsHeader &header, RzUInt32 d3dFormat, RzInt32 rasterFormat,
                                     bool cube, bool compressed) {
    // The raster starts without pixel storage because the texture made below supplies it. The
    // format code sits in the second byte of the creation word, hence the shift by 8.
    RzDeviceRaster *raster =
        RzDeviceRasterNew(static_cast<RzInt32>(header.width), static_cast<RzInt32>(header.height), 0,
                          RZ_RASTER_TEXTURE | RZ_RASTER_DONT_ALLOCATE | (rasterFormat << 8) | MipWord(header));
    if (raster == nullptr) {
        return nullptr;
    }
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    // The cube and compression marks go in before the texture is made: the call below gets no cube
    // argument, so the raster itself has to carry that fact.
    ext->cube = cube ? 1 : 0;
    ext->mipAndCompression = compressed ? 0x10 : 0;
    if (!RzD3D9RasterMakeManagedTexture(raster, d3dFormat, RasterLevels(header, cube), 0)) {
        // On failure the raster is released here, so a caller that gets null has nothing to clean
        // up.
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    return raster;
}

// ---------------------------------------------------------------------------
// Software path

// Decodes the top level into a 32-bit image and gives it to a raster of the
// preferred format; lower levels, when the file has them, are made from it.
RzDeviceRaster *SoftwareRead(RzByteStream *stream, const RzDdsHeader &header, const RzDdsFormat &format) {
    RzUInt32 pitch = 0;
    RzUInt32 bytes = 0;
    // Gives the row pitch and byte count of the stored top level. A refusal here comes before
    // anything is read from the stream.
    if (!RzDdsSoftwareTopLevel(&header, &format, &pitch, &bytes)) {
        return nullptr;
    }
    RzUInt8 palette[RZ_DDS_PALETTE_BYTES];
    // The palette lies ahead of the pixels in the stream, so it must be read before them or the
    // pixels would start at the wrong place.
    const bool paletted = format.d3dFormat == RZ_DDS_D3D_P8;
    if (paletted && !ReadBytes(stream, palette, sizeof palette)) {
        return nullptr;
    }
    // Sizes come from the header: a file that cannot hold the level is
    // refused before its scratch block is allocated.
    if (bytes > RzByteStreamAvailable(stream)) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_STREAM_READ);
    }
    RzUInt8 *data = static_cast<RzUInt8 *>(RzMalloc(bytes, kScratchHint));
    if (data == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_NO_MEMORY);
    }
    const RzInt32 width = static_cast<RzInt32>(header.width);
    const RzInt32 height = static_cast<RzInt32>(header.height);
    RzPixelImage *image = nullptr;
    // Stays negative unless the read, the image allocation and the decode all succeed, so one test
    // further down covers every failure.
    RzInt32 preferred = -1;
    if (ReadBytes(stream, data, bytes)) {
        image = RzPixelImageNew(width, height, 32);
        // The decoder gets only the pixel pointer and no stride, so rows must follow each other
        // without padding: a width of 5 needs a stride of exactly 20.
        if (image != nullptr && RzPixelImageAllocPixels(image) != nullptr && image->stride == 4 * width) {
            const RzDdsDeviceFacts facts = {RzD3D9TextureFormatOk(D3DFMT_A4R4G4B4), RzD3D9TextureFormatOk(D3DFMT_L8)};
            preferred = RzDdsDecodeTopLevel(&header, &format, data, pitch, paletted ? palette : nullptr, &facts,
                                            image->pixels);
        }
    }
    // The file bytes are not needed once decoded, so the block is freed here on success and
    // failure alike.
    RzEngineFree(data);
    if (preferred < 0) {
        RzPixelImageDelete(image);
        return nullptr;
    }
    // A nonzero result is a raster format chosen by the decoder and is used as it stands. Zero
    // means no preference, and the image's own content then selects the format.
    RzInt32 word = preferred != 0
                       ? RZ_RASTER_TEXTURE | (preferred << 8)
                       : RzD3D9RasterFormatFor(RZ_RASTER_TEXTURE, RZ_RASTER_TEXTURE | RzD3D9ImageBestFormat(image));
    if (RzDdsHasMipLevels(&header)) {
        word |= RZ_RASTER_CREATE_MIPMAP | RZ_RASTER_CREATE_AUTO_MIPMAP;
    }
    RzDeviceRaster *raster = RzDeviceRasterNew(width, height, 0, word);
    if (raster == nullptr) {
        RzPixelImageDelete(image);
        return nullptr;
    }
    RzPixelImage *fitted = image;
    // Creation may yield a raster of another size than asked for. The image is then resampled to
    // the raster's real size, since the copy has to match it.
    if (raster->width != width || raster->height != height) {
        fitted = RzPixelImageResample(image, raster->width, raster->height);
    }
    const bool copied = fitted != nullptr && RzDeviceRasterFromImage(raster, fitted) != nullptr;
    // Without resampling both pointers name the same image, and this test keeps it from being
    // deleted twice.
    if (fitted != image) {
        RzPixelImageDelete(fitted);
    }
    RzPixelImageDelete(image);
    if (!copied) {
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    return raster;
}

// ---------------------------------------------------------------------------
// Device path

// Reads the file's rows of one level into the locked level (whose pitch may
// be wider than the file's rows). A DXT1 level also reports whether it shows
// a transparent texel.
bool ReadLockedLevel(RzByteStream *stream, RzDeviceRaster *raster, const RzDdsLevelLayout &layout, bool dxt1,
                     bool *transparent) {
    // While a level is locked, the raster's width, height and stride are those of that level. A
    // size that differs from the file's layout, or a stride shorter than a file row, would
    // misplace or overrun the rows, so it fails before any byte is read.
    if (raster->width != static_cast<RzInt32>(layout.width) || raster->height != static_cast<RzInt32>(layout.height) ||
        raster->stride < static_cast<RzInt32>(layout.rowBytes)) {
        return false;
    }
    const RzUInt32 pitch = static_cast<RzUInt32>(raster->stride);
    // With equal pitches the level is one block and a single read does. Otherwise each row goes to
    // its own offset: with 20-byte file rows and a pitch of 32, row 2 starts at byte 64 and the 12
    // bytes after each row are left alone.
    if (pitch == layout.rowBytes) {
        if (!ReadBytes(stream, raster->pixels, layout.bytes)) {
            return false;
        }
    } else {
        for (RzUInt32 row = 0; row < layout.rows; ++row) {
            if (!ReadBytes(stream, raster->pixels + static_cast<std::size_t>(pitch) * row, layout.rowBytes)) {
                return false;
            }
        }
    }
    // The flag is only ever raised, never cleared, so one transparent texel in any face or level
    // that is read marks the whole texture.
    if (dxt1 && RzDxt1LevelHasTransparency(static_cast<RzInt32>(layout.width), static_cast<RzInt32>(layout.height),
                                           raster->pixels, pitch)) {
        *transparent = true;
    }
    return true;
}

// Every stored face (+X always) and level; levels the raster lacks are
// skipped at their stored size.
bool ReadLevels(RzByteStream *stream, RzDeviceRaster *raster, const RzDdsHeader &header, const RzDdsFormat &format,
                bool *transparent) {
    const RzInt32 rasterLevels = RzDeviceRasterMipLevelCount(raster);
    if (rasterLevels < 1) {
        return false;
    }
    const bool cube = (RzD3D9RasterExt(raster)->cube & RZ_D3D9_CUBE_MAP) != 0;
    const bool dxt1 = format.d3dFormat == RZ_FOURCC_DXT1;
    const RzUInt32 fileLevels = RzDdsFileLevels(&header);
    bool ok = true;
    for (RzInt32 face = 0; ok && face < (cube ? 6 : 1); ++face) {
        // A face that is not stored has no bytes in the file, so it is passed over without moving
        // the stream.
        if (!RzDdsFaceStored(&header, face)) {
            continue;
        }
        // The face must be selected before its levels are locked, as the lock call takes a level
        // but no face.
        SetFace(raster, face);
        for (RzUInt32 level = 0; ok && level < fileLevels; ++level) {
            RzDdsLevelLayout layout;
            ok = RzDdsLevelLayoutOf(&format, header.width, header.height, level, &layout) != 0;
            if (!ok) {
                break;
            }
            // Skipping keeps the stream in step with the next face. With 3 file levels and 1
            // raster level, levels 1 and 2 are stepped over before the next face's level 0 is
            // read.
            if (level >= static_cast<RzUInt32>(rasterLevels)) {
                ok = SkipBytes(stream, layout.bytes);
                continue;
            }
            // The old contents are not fetched because the file's rows replace them.
            ok = RzDeviceRasterLock(raster, static_cast<RzUInt8>(level),
                                    RZ_RASTER_LOCK_WRITE | RZ_RASTER_LOCK_NO_FETCH) != nullptr;
            if (ok) {
                const bool read = ReadLockedLevel(stream, raster, layout, dxt1, transparent);
                // The unlock stands first in the condition so that it runs even after a failed
                // read; swapping the operands would leave the level locked.
                ok = RzDeviceRasterUnlock(raster) != nullptr && read;
            }
        }
    }
    // Leaves the raster on its first face, whether or not the loop ran to its end.
    SetFace(raster, 0);
    return ok;
}

// The raster description once the pixels are in.
void FinishDescription(RzDeviceRaster *raster, const RzDdsHeader &header, const RzDdsFormat &format,
                       bool transparent) {
    RzD3D9RasterExtension *ext = RzD3D9RasterExt(raster);
    // The mip bits from creation are kept; the rest of the format byte is replaced in the first
    // two branches below.
    const RzUInt8 options = raster->format & (RZ_RASTER_FORMAT_MIPMAP | RZ_RASTER_FORMAT_AUTO_MIPMAP);
    // Compressed pixels have no raster format of their own, so the nearest 16-bit one is recorded:
    // 565 for DXT1 without transparent texels, 1555 for DXT1 with them, and 4444 for the other
    // block formats, which always count as having alpha.
    if (format.blockBytes != 0) {
        const bool dxt1 = format.d3dFormat == RZ_FOURCC_DXT1;
        const bool alpha = !dxt1 || transparent;
        ext->alpha = alpha ? 1 : 0;
        raster->depth = 16;
        raster->format = static_cast<RzUInt8>(
            options | (!dxt1 ? RZ_RASTER_FORMAT_4444 : transparent ? RZ_RASTER_FORMAT_1555 : RZ_RASTER_FORMAT_565));
    } else if (format.isCode) {
        const RzD3D9FormatInfo info = RzD3D9FormatInfoOf(format.d3dFormat);
        ext->alpha = info.alpha;
        raster->depth = info.bits;
        raster->format = static_cast<RzUInt8>(options | (info.formatWord >> 8));
    } else {
        const RzDdsPixelFormat &pf = header.pixelFormat;
        // Only alpha is set for mask-described formats; depth and format stay as creation left
        // them.
        ext->alpha = ((pf.flags & RZ_DDS_PF_ALPHA_PIXELS) || pf.alphaMask != 0) ? 1 : 0;
    }
}

// The raster for a pixel format the device is asked to hold, or null with
// *software set when the software path must read the file instead.
RzDeviceRaster *DeviceRaster(RzByteStream *stream, const RzDdsHeader &header, RzDdsFormat *format, bool *software) {
    const bool cube = RzDdsIsCubeMap(&header) != 0;
    const RzUInt32 d3dFormat = format->d3dFormat;
    *software = false;
    if (format->isCode) {
        // The size is stored in the caller's format record because ReadLevels later computes its
        // level layouts from it. A size of zero or one that is not whole bytes, such as 12 bits,
        // is refused without trying the software path.
        if (format->blockBytes == 0 && format->bits == 0) {
            // A Direct3D format number: its size comes from the format table.
            format->bits = RzD3D9FormatInfoOf(d3dFormat).bits;
            if (format->bits == 0 || format->bits % 8 != 0) {
                return nullptr;
            }
        }
        // A cube map never goes to the software path, which builds a single flat image. Null with
        // the flag still false ends the load.
        if (cube && !RzD3D9CubeFormatOk(d3dFormat)) {
            return nullptr;
        }
        if (!cube && !RzD3D9TextureFormatOk(d3dFormat)) {
            *software = true;
            return nullptr;
        }
        // Raster format 0 is a placeholder here; FinishDescription writes the real one.
        return RasterWithOwnTexture(header, d3dFormat, 0, cube, format->blockBytes != 0);
    }
    RzInt32 width = static_cast<RzInt32>(header.width);
    RzInt32 height = static_cast<RzInt32>(header.height);
    // Adjusts the two copies to a size the device takes. If either changes, the stored levels no
    // longer fit: a flat texture goes to the software path to be resampled, a cube map is refused.
    RzD3D9TextureSizeFit(&width, &height, MipWord(header) | RZ_RASTER_TEXTURE);
    const bool sizeKept = width == static_cast<RzInt32>(header.width) && height == static_cast<RzInt32>(header.height);
    if (cube) {
        if (!sizeKept || !RzD3D9CubeFormatOk(d3dFormat)) {
            return nullptr;
        }
        return RasterWithOwnTexture(header, d3dFormat, format->cubeRasterFormat, true, false);
    }
    // The device is asked only about formats marked for checking; the others are taken as
    // supported.
    if ((format->mustCheck && !RzD3D9TextureFormatOk(d3dFormat)) || !sizeKept) {
        *software = true;
        return nullptr;
    }
    RzDeviceRaster *raster = RzD3D9RasterCreateWithFormat(width, height, d3dFormat, MipWord(header) | RZ_RASTER_TEXTURE);
    if (raster != nullptr && d3dFormat == RZ_DDS_D3D_P8) {
        // The palette comes before the first level in the file, so it is consumed here, leaving
        // the stream where ReadLevels expects it.
        RzUInt8 *palette = RzDeviceRasterLockPalette(raster, RZ_RASTER_LOCK_WRITE);
        const bool read = palette != nullptr && ReadBytes(stream, palette, RZ_DDS_PALETTE_BYTES);
        if (RzDeviceRasterUnlockPalette(raster) == nullptr || !read) {
            RzDeviceRasterDelete(raster);
            return nullptr;
        }
    }
    return raster;
}

// ---------------------------------------------------------------------------
// Loading by name

struct DdsSearch {
    // Kept apart from the raster so that a file that exists but cannot be read still counts as
    // found.
    bool found;
    RzDeviceRaster *raster;
};

// Tries one path of the search. The buffer is extended in place and cut back to its old length
// before returning, so the visitor sees its own string again. The result is null once a file
// exists, even if reading it failed, and non-null otherwise.
void *DdsCandidate(RzChar *candidate, void *data) {
    DdsSearch *search = static_cast<DdsSearch *>(data);
    RzStringRoutineTable *strings = RzEngineStringTable();
    const std::size_t length = strings->strlen(candidate);
    strings->strcpy(candidate + length, ".dds");
    if (RzEngineFileIoTable()->exists(candidate)) {
        search->found = true;
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, candidate);
        if (stream != nullptr) {
            search->raster = RzD3D9DdsRead(stream);
            RzByteStreamClose(stream, nullptr);
        }
    }
    candidate[length] = 0;
    return search->found ? nullptr : search;
}

}  // namespace

RzDeviceRaster *RzD3D9DdsRead(RzByteStream *stream) {
    if (stream == nullptr) {
        return RzErrorNull<RzDeviceRaster>(RZ_ERR_NULL_ARGUMENT);
    }
    RzUInt8 head[RZ_DDS_FILE_HEAD_BYTES];
    RzDdsHeader header;
    RzDdsFormat format;
    // The order matters: each step uses what the one before it filled in, and the first failure
    // stops the chain.
    if (!ReadBytes(stream, head, sizeof head) || !RzDdsHeaderDecode(head, &header) ||
        !RzDdsClassify(&header, &format)) {
        return nullptr;
    }
    bool software = false;
    RzDeviceRaster *raster = DeviceRaster(stream, header, &format, &software);
    // DeviceRaster sets the flag only on paths that have read nothing, so the stream still stands
    // right behind the file head, where SoftwareRead expects the palette or pixels.
    if (software) {
        return SoftwareRead(stream, header, format);
    }
    if (raster == nullptr) {
        return nullptr;
    }
    bool transparent = false;
    if (!ReadLevels(stream, raster, header, format, &transparent)) {
        RzDeviceRasterDelete(raster);
        return nullptr;
    }
    // Runs last because the DXT1 format depends on the transparency found while reading the
    // levels.
    FinishDescription(raster, header, format, transparent);
    return raster;
}

RzNamedTexture *RzD3D9LoadDdsTexture(const RzChar *name, const RzChar *) {
    if (name == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    }
    DdsSearch search = {false, nullptr};
    if (!RzImageSearchPathVisit(name, kExtensionRoom, DdsCandidate, &search) || search.raster == nullptr) {
        return nullptr;
    }
    RzNamedTexture *texture = RzNamedTextureNew(search.raster);
    // The raster still belongs to this function when no texture could be made for it, so it is
    // deleted here.
    if (texture == nullptr) {
        RzDeviceRasterDelete(search.raster);
        return nullptr;
    }
    // Only the filter bits are replaced; the addressing bits in the same word keep their values.
    texture->filterAddressing = (texture->filterAddressing & ~RZ_TEXTURE_FILTER_MASK) |
                                ((search.raster->format & RZ_RASTER_FORMAT_MIPMAP) ? kFilterMipLinear : kFilterLinear);
    // A file found by its own path is named after its last part.
    const RzChar *textureName = name;
    const RzChar *searchPath = RzPixelImageSearchPath();
    // With an empty search path, "art\wall" is named "wall"; with a search path set, the same
    // relative name is kept whole. A name without a backslash is used unchanged.
    if (RzPathIsAbsolute(name) || searchPath == nullptr || searchPath[0] == 0) {
        const RzChar *slash = RzEngineStringTable()->strrchr(name, '\\');
        if (slash != nullptr) {
            textureName = slash + 1;
        }
    }
    RzNamedTextureSetName(texture, textureName);
    return texture;
}

RzBool RzD3D9RasterHoldsDxt(RzDeviceRaster *raster) {
    if (raster == nullptr) {
        return 0;
    }
    // A sub-raster is answered from its parent, whose extension carries the compression mark.
    return (RzD3D9RasterExt(raster->parent != nullptr ? raster->parent : raster)->mipAndCompression &
            RZ_D3D9_COMPRESSED) != 0
               ? 1
               : 0;
}
