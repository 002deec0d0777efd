// Delta targets on geometries: the record's life and its sub-chunk.
#include <cstring>

#include "dmphpriv.h"
#include "plcore/baerr.h"
#include "plcore/bastream.h"
#include "rzwldids.h"

namespace {

// Bytes every target takes at least: name length, four words, the sphere.
const RzUInt32 kTargetMinBytes = 4 + 16 + 16;

// Reports the failure under the plug-in's id and yields null. The stream reader returns that null
// directly, while ReadTarget uses only the report and returns false.
RzByteStream *OutOfMemory() {
    return RzErrorNullModule<RzByteStream>(RZP_DMORPH_PLUGIN_ID, static_cast<RzInt32>(RZ_ERR_NO_MEMORY));
}

// Counts down what is left of the sub-chunk; false when a field does not fit.
bool Take(RzUInt32 *left, RzUInt64 bytes) {
    // Compared before subtracting because *left is unsigned: taking 8 from 4 would wrap to a huge
    // remainder and let later fields through. The 64-bit parameter lets a block size be compared
    // before it is narrowed.
    if (bytes > *left) {
        RzErrorSetCommon(RZ_ERR_STREAM_READ);
        return false;
    }
    *left -= static_cast<RzUInt32>(bytes);
    return true;
}

// Adds the lock flags to the geometry's Direct3D 9 usage flags when the
// usage plug-in is registered.
void AddUsage(RzPolyGeometry *geometry, RzUInt32 lockFlags) {
    const RzInt32 offset = RzExtensionRegistryOffset(RzPolyGeometryRegistry(), RZ_ID_USAGE_FLAGS);
    if (offset >= 0) {
        *RZ_EXT_DATA(geometry, offset, RzUInt32) |= lockFlags;
    }
}

// Reads one target in the order WriteTarget emits it, charging each field to *left before reading
// or allocating it. On false, whatever was allocated already hangs on the target, so the caller's
// RzpDMorphGeometryFree releases it.
bool ReadTarget(RzByteStream *stream, RzUInt32 *left, RzpDMorphTarget *target) {
    RzUInt32 nameLength;
    if (!Take(left, 4) || RzByteStreamReadUInt32(stream, &nameLength) == nullptr) {
        return false;
    }
    // The length counts the terminator, so "jaw" is stored as 4. A length of 0 leaves the name
    // null, as the zeroed record had it.
    if (nameLength > 0) {
        if (!Take(left, nameLength)) {
            return false;
        }
        target->name = static_cast<RzChar *>(RzMalloc(nameLength, RZP_DMORPH_HINT));
        if (target->name == nullptr) {
            OutOfMemory();
            return false;
        }
        if (RzByteStreamReadRequired(stream, target->name, nameLength) == nullptr) {
            return false;
        }
        target->name[nameLength - 1] = '\0';  // terminated whatever the file says
    }
    RzUInt32 words[4];
    if (!Take(left, 16) || RzByteStreamReadRequired(stream, words, 16) == nullptr) {
        return false;
    }
    // The four words were read as raw bytes, so each is converted from little-endian here.
    target->dataFlags = RzLoadLE32(&words[0]);
    target->lockFlags = RzLoadLE32(&words[1]);
    target->maskLength = RzLoadLE32(&words[2]);
    target->pointCount = RzLoadLE32(&words[3]);
    if (target->maskLength > 0) {
        if (!Take(left, target->maskLength)) {
            return false;
        }
        target->mask = static_cast<RzUInt8 *>(RzMalloc(target->maskLength, RZP_DMORPH_HINT));
        if (target->mask == nullptr) {
            OutOfMemory();
            return false;
        }
        if (RzByteStreamReadRequired(stream, target->mask, target->maskLength) == nullptr) {
            return false;
        }
    }
    const RzUInt32 n = target->pointCount;
    // Multiplied in 64 bits because the count comes from the stream: 0x20000000 points of 8 bytes
    // would wrap to 0 in 32 bits, skipping the block while the huge count stayed in the target.
    const RzUInt64 blockBytes = static_cast<RzUInt64>(n) * RzpDMorphPointBytes(target->dataFlags);
    // Without any array flag the size is 0 even if there are points; the block and array pointers
    // then stay null, which RzpDMorphTargetApply checks.
    if (blockBytes > 0) {
        if (!Take(left, blockBytes)) {
            return false;
        }
        RzUInt8 *block = static_cast<RzUInt8 *>(RzMalloc(static_cast<std::size_t>(blockBytes), RZP_DMORPH_HINT));
        if (block == nullptr) {
            OutOfMemory();
            return false;
        }
        // Stored before the first array read, so a failed read still leaves the block where the
        // cleanup finds it. The local pointer then moves on as arrays are carved off. With 10
        // points and all four flags, positions start at byte 0, normals at 120, prelit at 240 and
        // texture coordinates at 280, for 360 bytes in all.
        target->block = block;
        if (target->dataFlags & RZP_DMORPH_POSITIONS) {
            target->positions = reinterpret_cast<RzV3d *>(block);
            block += 12 * static_cast<std::size_t>(n);
            // The count is in reals, not bytes. 3 * n cannot overflow, since the 12 * n bytes it
            // stands for already fitted the sub-chunk.
            if (RzByteStreamReadReals(stream, &target->positions->x, 3 * n) == nullptr) return false;
        }
        if (target->dataFlags & RZP_DMORPH_NORMALS) {
            target->normals = reinterpret_cast<RzV3d *>(block);
            block += 12 * static_cast<std::size_t>(n);
            if (RzByteStreamReadReals(stream, &target->normals->x, 3 * n) == nullptr) return false;
        }
        if (target->dataFlags & RZP_DMORPH_PRELIT) {
            target->prelit = reinterpret_cast<RzRGBA *>(block);
            block += 4 * static_cast<std::size_t>(n);
            if (RzByteStreamReadRequired(stream, target->prelit, 4 * n) == nullptr) return false;
        }
        if (target->dataFlags & RZP_DMORPH_TEXCOORDS) {
            target->texCoords = reinterpret_cast<RzTexCoords *>(block);
            if (RzByteStreamReadReals(stream, &target->texCoords->u, 2 * n) == nullptr) return false;
        }
    }
    RzReal sphere[4];
    if (!Take(left, 16) || RzByteStreamReadReals(stream, sphere, 4) == nullptr) {
        return false;
    }
    target->sphere.centre.x = sphere[0];
    target->sphere.centre.y = sphere[1];
    target->sphere.centre.z = sphere[2];
    target->sphere.radius = sphere[3];
    return true;
}

// Mirrors ReadTarget field by field. A change of layout has to be made in both, and in
// RzpDMorphGeometryStreamSize.
bool WriteTarget(RzByteStream *stream, const RzpDMorphTarget &target) {
    const RzUInt32 nameLength = target.name != nullptr ? static_cast<RzUInt32>(std::strlen(target.name)) + 1 : 0;
    const RzUInt32 words[5] = {nameLength, target.dataFlags, target.lockFlags, target.maskLength, target.pointCount};
    if (RzByteStreamWriteUInt32(stream, words[0]) == nullptr ||
        (nameLength > 0 && RzByteStreamWrite(stream, target.name, nameLength) == nullptr)) {
        return false;
    }
    // Word 0, the name length, went out earlier because the name itself sits between it and the
    // other four words.
    for (int i = 1; i < 5; ++i) {
        if (RzByteStreamWriteUInt32(stream, words[i]) == nullptr) return false;
    }
    if (target.maskLength > 0 && RzByteStreamWrite(stream, target.mask, target.maskLength) == nullptr) {
        return false;
    }
    const RzUInt32 n = target.pointCount;
    // With no points ReadTarget allocates no block, so the array pointers may be null even when
    // their flags are set.
    if (n > 0) {
        // Arrays follow the block order, not the order of the flag bits: normals (0x10) come
        // second and texture coordinates (0x04) last.
        if ((target.dataFlags & RZP_DMORPH_POSITIONS) &&
            RzByteStreamWriteReals(stream, &target.positions->x, 3 * n) == nullptr) return false;
        if ((target.dataFlags & RZP_DMORPH_NORMALS) &&
            RzByteStreamWriteReals(stream, &target.normals->x, 3 * n) == nullptr) return false;
        if ((target.dataFlags & RZP_DMORPH_PRELIT) && RzByteStreamWrite(stream, target.prelit, 4 * n) == nullptr)
            return false;
        if ((target.dataFlags & RZP_DMORPH_TEXCOORDS) &&
            RzByteStreamWriteReals(stream, &target.texCoords->u, 2 * n) == nullptr) return false;
    }
    const RzReal sphere[4] = {target.sphere.centre.x, target.sphere.centre.y, target.sphere.centre.z,
                              target.sphere.radius};
    return RzByteStreamWriteReals(stream, sphere, 4) != nullptr;
}

}  // namespace

// Unknown flag bits add nothing. Positions with normals (0x12) give 24 bytes, all four arrays 36.
// The sums must agree with the strides ReadTarget uses to carve the block.
RzUInt32 RzpDMorphPointBytes(RzUInt32 dataFlags) {
    return ((dataFlags & RZP_DMORPH_POSITIONS) ? 12u : 0u) + ((dataFlags & RZP_DMORPH_NORMALS) ? 12u : 0u) +
           ((dataFlags & RZP_DMORPH_PRELIT) ? 4u : 0u) + ((dataFlags & RZP_DMORPH_TEXCOORDS) ? 8u : 0u);
}

// Serves as destructor and as cleanup for a half-read record: the record is allocated zeroed, so
// targets not reached yet have null pointers and are passed over.
void *RzpDMorphGeometryFree(void *geometry, RzInt32 offset, RzInt32) {
    RzpDMorphGeometryData **slot = RzpDMorphGeometrySlot(geometry, offset);
    RzpDMorphGeometryData *data = *slot;
    if (data == nullptr) {
        return geometry;
    }
    for (RzUInt32 i = 0; i < data->targetCount; ++i) {
        RzpDMorphTarget &target = data->targets[i];
        if (target.name != nullptr) RzEngineFree(target.name);
        if (target.mask != nullptr) RzEngineFree(target.mask);
        // The four array pointers point into this block and are not freed themselves.
        if (target.block != nullptr) RzEngineFree(target.block);
    }
    // Targets and last weights live inside this allocation, so it goes last, after the loop has
    // finished with the targets.
    RzEngineFree(data);
    *slot = nullptr;
    return geometry;
}

RzpDMorphGeometryData *RzpDMorphGeometryGetData(const RzPolyGeometry *geometry) {
    return geometry != nullptr && RzpDMorphGeometryOffset >= 0 ? *RzpDMorphGeometrySlot(geometry, RzpDMorphGeometryOffset)
                                                                : nullptr;
}

RzUInt32 RzpDMorphTargetCount(const RzPolyGeometry *geometry) {
    const RzpDMorphGeometryData *data = RzpDMorphGeometryGetData(geometry);
    return data != nullptr ? data->targetCount : 0;
}

RzByteStream *RzpDMorphGeometryStreamRead(RzByteStream *stream, RzInt32 length, void *object, RzInt32 offset,
                                          RzInt32) {
    RzPolyGeometry *geometry = static_cast<RzPolyGeometry *>(object);
    // A negative length counts as empty, which makes the first Take fail.
    RzUInt32 left = length > 0 ? static_cast<RzUInt32>(length) : 0;
    RzUInt32 count;
    if (!Take(&left, 4) || RzByteStreamReadUInt32(stream, &count) == nullptr) {
        return nullptr;
    }
    // Every target takes some bytes: a count the sub-chunk cannot hold is
    // refused before anything is allocated.
    if (static_cast<RzUInt64>(count) * kTargetMinBytes > left) {
        // The product is taken in 64 bits so that a large count cannot wrap past the test. With
        // 100 bytes left, 3 targets need at least 108 and are refused.
        return RzErrorNull<RzByteStream>(RZ_ERR_STREAM_READ);
    }
    // Must run before the slot is overwritten, or the earlier record would leak. A count refused
    // above leaves that record in place.
    RzpDMorphGeometryFree(geometry, offset, 0);  // only an earlier sub-chunk of this read can be there
    const RzUInt64 bytes =
        sizeof(RzpDMorphGeometryData) + static_cast<RzUInt64>(count) * (sizeof(RzpDMorphTarget) + sizeof(RzReal));
    // A target takes more room in memory than its 36-byte minimum in the stream, so a count that
    // passed the earlier check can still ask for too much here.
    if (bytes > 0x7FFFFFFFu) {
        return OutOfMemory();
    }
    // Zeroing matters: it gives null pointers to targets not yet read and starts the last applied
    // weights at 0, matching a geometry no target has altered.
    RzpDMorphGeometryData *data =
        static_cast<RzpDMorphGeometryData *>(RzCalloc(1, static_cast<std::size_t>(bytes), RZP_DMORPH_HINT));
    if (data == nullptr) {
        return OutOfMemory();
    }
    data->targetCount = count;
    // One allocation holds the record, then the targets, then one real per target.
    data->targets = reinterpret_cast<RzpDMorphTarget *>(data + 1);
    data->lastWeights = reinterpret_cast<RzReal *>(data->targets + count);
    *RzpDMorphGeometrySlot(geometry, offset) = data;
    for (RzUInt32 i = 0; i < count; ++i) {
        RzpDMorphTarget &target = data->targets[i];
        // RzpDMorphTargetApply finds the arrays to change through this pointer.
        target.geometry = geometry;
        if (!ReadTarget(stream, &left, &target)) {
            // The slot already holds the record, so this frees the finished targets together with
            // the partly read one.
            RzpDMorphGeometryFree(geometry, offset, 0);
            return nullptr;
        }
        AddUsage(geometry, target.lockFlags);
    }
    return stream;
}

RzByteStream *RzpDMorphGeometryStreamWrite(RzByteStream *stream, RzInt32, const void *geometry, RzInt32 offset,
                                           RzInt32) {
    const RzpDMorphGeometryData *data = *RzpDMorphGeometrySlot(geometry, offset);
    // Writes nothing at all, not even a zero count, in step with the size of 0 reported below.
    if (data == nullptr) {
        return stream;
    }
    if (RzByteStreamWriteUInt32(stream, data->targetCount) == nullptr) {
        return nullptr;
    }
    for (RzUInt32 i = 0; i < data->targetCount; ++i) {
        if (!WriteTarget(stream, data->targets[i])) {
            return nullptr;
        }
    }
    return stream;
}

// Has to match what the writer emits. The 32 covers four words and the sphere. One target named
// "jaw" with a 3-byte mask and 10 position deltas gives 4 + 4 + 4 + 32 + 3 + 120 = 167.
RzInt32 RzpDMorphGeometryStreamSize(const void *geometry, RzInt32 offset, RzInt32) {
    const RzpDMorphGeometryData *data = *RzpDMorphGeometrySlot(geometry, offset);
    if (data == nullptr) {
        return 0;
    }
    RzUInt64 size = 4;
    for (RzUInt32 i = 0; i < data->targetCount; ++i) {
        const RzpDMorphTarget &target = data->targets[i];
        const RzUInt64 name = target.name != nullptr ? std::strlen(target.name) + 1 : 0;
        size += 4 + name + 32 + target.maskLength +
                static_cast<RzUInt64>(target.pointCount) * RzpDMorphPointBytes(target.dataFlags);
    }
    return static_cast<RzInt32>(size);
}
