// Texture and texture dictionary chunks.
#include "babintex.h"

#include "badevice.h"
#include "baraster.h"
#include "batexpriv.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "plcore/batkbin.h"

// Dictionary chunk struct: uint16 texture count, uint16 device id.
static const RzUInt32 kDictionaryStructSize = 4;
static const RzUInt32 kTextureStructSize = 4;
// The count is stored in 16 bits, so 65,535 textures still fit.
static const RzUInt32 kMaxDictionaryTextures = 0xFFFF;

// The list node is embedded in the texture. The list head is not, so loops must stop before
// converting it.
static RzNamedTexture *TextureOf(RzListNode *node) { return RZ_CONTAINER(node, RzNamedTexture, inDictionary); }

// ---------------------------------------------------------------------------
// Texture chunk

static RzUInt32 TextureStructWord(const RzNamedTexture *texture) {
    // Only the low 16 bits come from the texture; the mip bit above them describes the raster. A
    // texture without a raster leaves that bit clear.
    RzUInt32 word = texture->filterAddressing & 0xFFFFu;
    if (texture->raster != nullptr && !(texture->raster->format & RZ_RASTER_FORMAT_AUTO_MIPMAP)) {
        word |= RZ_TEXTURE_CHUNK_MIPS_STORED;
    }
    return word;
}

RzUInt32 RzNamedTextureChunkSize(const RzNamedTexture *texture) {
    if (texture == nullptr) {
        return 0;
    }
    const RzInt32 extension = RzExtensionChunkSize(RzNamedTextureRegistry(), texture);
    // The four headers belong to the struct, name, mask and extension chunks. With string bodies
    // of 8 and 4 bytes and no extension data, the result is four headers plus 16 bytes.
    return 4 * RZ_CHUNK_HEADER_SIZE + kTextureStructSize + RzStringChunkSize(texture->name) +
           RzStringChunkSize(texture->mask) + static_cast<RzUInt32>(extension > 0 ? extension : 0);
}

const RzNamedTexture *RzNamedTextureChunkWrite(const RzNamedTexture *texture, RzByteStream *stream) {
    if (texture == nullptr || stream == nullptr) {
        return RzErrorNull<const RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    }
    // The header carries the whole body length, so the size is computed before anything is
    // written. The chain stops at the first failed write, leaving what was already written in the
    // stream.
    if (RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_TEXTURE, RzNamedTextureChunkSize(texture)) == nullptr ||
        RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_STRUCT, kTextureStructSize) == nullptr ||
        RzByteStreamWriteUInt32(stream, TextureStructWord(texture)) == nullptr ||
        RzStringChunkWrite(texture->name, stream) == nullptr || RzStringChunkWrite(texture->mask, stream) == nullptr ||
        RzExtensionChunkWrite(RzNamedTextureRegistry(), stream, texture) == nullptr) {
        return nullptr;
    }
    return texture;
}

// Reads one name of a texture chunk into a buffer of 129 bytes; names that
// need more than 128 bytes (terminator included) are refused.
static bool ReadChunkName(RzByteStream *stream, RzChar (&buffer)[RZ_TEXTURE_CHUNK_NAME_SIZE + 1]) {
    // The buffer has one byte more than the limit, so a 128-character name still fits and can be
    // told apart from a valid one: 127 characters pass, 128 are refused.
    if (RzStringChunkRead(buffer, sizeof buffer, stream) == nullptr) {
        return false;
    }
    if (RzEngineStringTable()->strlen(buffer) >= RZ_TEXTURE_CHUNK_NAME_SIZE) {
        RzErrorSetCommon(RZ_ERR_STRING_CUT);
        return false;
    }
    return true;
}

// Holds the module-wide mip settings while a chunk's own are in force.
struct MipSettings {
    RzInt32 levelsOn;
    RzInt32 autoGenerate;
};

static void RestoreMipSettings(const MipSettings &saved) {
    RzNamedTextureSetMipLevelsOn(saved.levelsOn);
    RzNamedTextureSetMipAutoGenerate(saved.autoGenerate);
}

RzNamedTexture *RzNamedTextureChunkRead(RzByteStream *stream) {
    if (stream == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_NULL_ARGUMENT);
    }
    if (RzNamedTextureModuleData() == nullptr) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_BAD_STATE);
    }
    RzUInt32 length = 0;
    if (!RzByteStreamSeekChunk(stream, RZ_CHUNK_STRUCT, &length, nullptr)) {
        return nullptr;
    }
    if (length != kTextureStructSize) {
        return RzErrorNull<RzNamedTexture>(RZ_ERR_STREAM_READ);
    }
    RzUInt32 word = 0;
    if (RzByteStreamReadUInt32(stream, &word) == nullptr) {
        return nullptr;
    }
    // Files with one addressing mode use it in both directions.
    if ((word & RZ_TEXTURE_ADDRESS_V_MASK) == 0) {
        // The shift by 4 moves the U mode's bits into the V field, which is empty here.
        word |= (word & RZ_TEXTURE_ADDRESS_U_MASK) << 4;
    }

    // From here to the restore, the module's settings belong to this chunk. Every return in
    // between has to put the saved pair back, or later loads would inherit it.
    const MipSettings saved = {RzNamedTextureMipLevelsOn(), RzNamedTextureMipAutoGenerate()};
    const RzUInt32 filter = word & RZ_TEXTURE_FILTER_MASK;
    // Filters 3 to 6 load with mip levels on. Filter 4 with bit 16 set gives levels on and
    // generation off, since the lower levels are real data; with the bit clear, both are on.
    if (filter >= 3 && filter <= 6) {
        RzNamedTextureSetMipLevelsOn(1);
        RzNamedTextureSetMipAutoGenerate((word & RZ_TEXTURE_CHUNK_MIPS_STORED) ? 0 : 1);
    } else {
        RzNamedTextureSetMipLevelsOn(0);
        RzNamedTextureSetMipAutoGenerate(0);
    }

    RzChar name[RZ_TEXTURE_CHUNK_NAME_SIZE + 1];
    RzChar mask[RZ_TEXTURE_CHUNK_NAME_SIZE + 1];
    if (!ReadChunkName(stream, name) || !ReadChunkName(stream, mask)) {
        RestoreMipSettings(saved);
        return nullptr;
    }
    RzNamedTexture *texture = RzNamedTextureLoad(name, mask);
    if (texture == nullptr) {
        // Moves the stream past the extension chunk, so that a missing texture still leaves it at
        // the end of this chunk's contents.
        RzExtensionChunkSkip(RzNamedTextureRegistry(), stream);
        RestoreMipSettings(saved);
        return nullptr;
    }
    // A count of 1 means it was loaded for this chunk rather than found.
    if (texture->refCount == 1) {
        // Drops bit 16, which describes the chunk and is no part of the texture's own word.
        texture->filterAddressing = word & 0xFFFFu;
    }
    // Restored before the extension chunk is read, so extension readers run under the caller's
    // settings.
    RestoreMipSettings(saved);
    if (RzExtensionChunkRead(RzNamedTextureRegistry(), stream, texture) == nullptr) {
        // The caller gets nothing to release: give back the reference taken.
        RzNamedTextureRelease(texture);
        return nullptr;
    }
    return texture;
}

// ---------------------------------------------------------------------------
// Dictionary chunk

static bool NativeSize(RzNamedTexture *texture, RzUInt32 *size) {
    RzStandardFunc function = RzEngineInstance->stdFunc.slots[RZ_STD_NATIVE_TEXTURE_GET_SIZE];
    RzInt32 n = 0;
    // An empty slot, a refusal by the device and a negative size all count as having no size.
    if (function == nullptr || !function(&n, texture, 0) || n < 0) {
        return false;
    }
    *size = static_cast<RzUInt32>(n);
    return true;
}

// A negative size counts as an empty body, the same rule as in RzNamedTextureChunkSize.
static RzUInt32 ExtensionBody(const RzExtensionRegistry *registry, const void *object) {
    const RzInt32 n = RzExtensionChunkSize(registry, object);
    return n > 0 ? static_cast<RzUInt32>(n) : 0;
}

RzTextureDictionary *RzTextureDictionaryChunkWrite(RzTextureDictionary *dictionary, RzByteStream *stream) {
    if (dictionary == nullptr || stream == nullptr) {
        return RzErrorNull<RzTextureDictionary>(RZ_ERR_NULL_ARGUMENT);
    }
    // Everything that can refuse is asked before the first byte is written.
    RzUInt64 body = RZ_CHUNK_HEADER_SIZE + kDictionaryStructSize;
    RzUInt32 count = 0;
    for (RzListNode *node = dictionary->textures.next; node != &dictionary->textures; node = node->next) {
        RzUInt32 native = 0;
        if (!NativeSize(TextureOf(node), &native)) {
            return nullptr;
        }
        // Each texture adds two headers, its native chunk's and its extension chunk's. Two
        // textures of 100 and 200 native bytes without extension data add four headers and 300
        // bytes.
        body += 2 * RZ_CHUNK_HEADER_SIZE + static_cast<RzUInt64>(native) +
                ExtensionBody(RzNamedTextureRegistry(), TextureOf(node));
        ++count;
    }
    body += RZ_CHUNK_HEADER_SIZE + ExtensionBody(RzTextureDictionaryRegistry(), dictionary);
    // The sum is kept in 64 bits so that a body too long for the 32-bit length field is caught
    // here instead of wrapping round.
    if (count > kMaxDictionaryTextures || body > 0xFFFFFFFFu) {
        return nullptr;
    }
    RzUInt16 deviceId = 0;
    // Asked for ahead of the first write, so a device that gives no id leaves the stream
    // untouched.
    if (!RzEngineDeviceRequest(&RzEngineInstance->device, RZ_DEVREQ_TEXDICT_DEVICE_ID, &deviceId, nullptr, 0)) {
        return nullptr;
    }

    if (RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_TEXTURE_DICTIONARY, static_cast<RzUInt32>(body)) ==
            nullptr ||
        RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_STRUCT, kDictionaryStructSize) == nullptr ||
        RzByteStreamWriteUInt16(stream, static_cast<RzUInt16>(count)) == nullptr ||
        RzByteStreamWriteUInt16(stream, static_cast<RzUInt16>(deviceId & 0xFFu)) == nullptr) {
        return nullptr;
    }
    RzStandardFunc writeNative = RzEngineInstance->stdFunc.slots[RZ_STD_NATIVE_TEXTURE_WRITE];
    for (RzListNode *node = dictionary->textures.next; node != &dictionary->textures; node = node->next) {
        RzNamedTexture *texture = TextureOf(node);
        RzUInt32 native = 0;
        // The size is asked for a second time and must equal the first answer, because the
        // dictionary header already holds the total.
        if (!NativeSize(texture, &native)) {
            return nullptr;
        }
        // Covers the native data and the extension chunk with its header, but not the native
        // chunk's own header.
        const RzUInt32 length = native + RZ_CHUNK_HEADER_SIZE + ExtensionBody(RzNamedTextureRegistry(), texture);
        if (RzByteStreamWriteChunkHeaderCurrent(stream, RZ_CHUNK_TEXTURE_NATIVE, length) == nullptr ||
            writeNative == nullptr || !writeNative(stream, texture, static_cast<RzInt32>(native)) ||
            RzExtensionChunkWrite(RzNamedTextureRegistry(), stream, texture) == nullptr) {
            return nullptr;
        }
    }
    if (RzExtensionChunkWrite(RzTextureDictionaryRegistry(), stream, dictionary) == nullptr) {
        return nullptr;
    }
    return dictionary;
}
