/*
 * Builds the inputs of the animation tests in memory, so that no asset files are needed. Clips and
 * catalogues become byte vectors, and LoadResource passes such bytes through a read stream to the
 * resource loader, which makes them available by name. ArmModel holds the scene side: Build links
 * skeleton, frames, atomic and clump, and Destroy takes them apart again. The engine modules from
 * Attach must be in place before clips or models are made.
 */
#include "animtestsupport.h"

#include <cstring>

#include <gtest/gtest.h>

#include "baclump.h"
#include "baframe.h"
#include "baworld.h"
#include "plcore/babinary.h"
#include "plcore/bamemory.h"
#include "plcore/bastream.h"
#include "resourcelist.h"
#include "rzphanim.h"
#include "rzplodatm.h"
#include "rzpskin.h"
#include "rzpusrdat.h"
#include "rztanim.h"
#include "stdkey.h"

namespace animtest {

void AnimTest::Attach() {
    ASSERT_TRUE(RzBspWorldModuleAttach());
    ASSERT_TRUE(RztAnimAttach());
    ASSERT_TRUE(RzpHAnimAttach());
    ASSERT_TRUE(RzpSkinAttach());
    ASSERT_TRUE(RzpUserDataAttach());
    ASSERT_TRUE(RzpLodAtmAttach());
}

// Resources go first, while the framework that the base class shuts down is still running.
void AnimTest::TearDown() {
    FreeAllResources();
    fwtest::FrameworkTest::TearDown();
}

// Returns null if the clip can't be created. Both keys of a node hold the same pose, so sampling
// at any time gives the same position.
RztAnimClip *MakeClip(float x, float duration) {
    RztAnimClip *clip = RztAnimClipCreate(RZP_HANIM_PLAIN_SCHEME_ID, 4, duration, 0);
    if (!clip) {
        return nullptr;
    }
    RzpHAnimPlainKey *keys = static_cast<RzpHAnimPlainKey *>(clip->frames);
    for (int i = 0; i < 4; ++i) {
        const int node = i % 2;
        // Keys are ordered by time, then node: 0 and 1 start the two nodes, 2 and 3 end them. Key
        // 3 therefore links back to key 1, the same node two places earlier.
        keys[i].prevFrame = i < 2 ? nullptr : &keys[i - 2];
        keys[i].time = i < 2 ? 0.0f : duration;
        keys[i].q = RztQuat{0.0f, 0.0f, 0.0f, 1.0f};
        keys[i].t = node == 0 ? RzV3d{x, 0.0f, 0.0f} : RzV3d{0.0f, 1.0f, 0.0f};
    }
    return clip;
}

std::vector<std::uint8_t> ClipChunk(const RztAnimClip *clip) {
    RzMemoryStreamResult memory = {nullptr, 0};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_WRITE, &memory);
    EXPECT_NE(stream, nullptr);
    // The header precedes the body and carries its size, so the size is computed before anything
    // is written.
    const RzInt32 size = RztAnimClipStreamSize(clip);
    RzByteStreamWriteChunkHeaderCurrent(stream, RZT_ANIM_CHUNK_CLIP, static_cast<RzUInt32>(size));
    EXPECT_NE(RztAnimClipWriteStream(clip, stream), nullptr);
    RzByteStreamClose(stream, &memory);
    // The buffer filled in by closing the stream belongs to this function: copy it, then free it
    // with the engine's allocator.
    const std::uint8_t *bytes = static_cast<const std::uint8_t *>(memory.buffer);
    std::vector<std::uint8_t> out(bytes, bytes + memory.length);
    RzEngineFree(memory.buffer);
    return out;
}

// Shifting makes the byte order independent of the host: 0x36003 is stored as 03 60 03 00.
void PutLE32(std::vector<std::uint8_t> &out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

std::vector<std::uint8_t> TextChunk(const std::string &text) {
    std::vector<std::uint8_t> out;
    PutLE32(out, rzID_EXTENSION);
    // The size counts the text alone, without the 12 header bytes.
    PutLE32(out, static_cast<std::uint32_t>(text.size()));
    PutLE32(out, 0x36003u);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

void *LoadResource(const char *name, const char *type, const std::vector<std::uint8_t> &bytes) {
    // The cast only satisfies the struct's non-const pointer; the stream is opened for reading.
    RzMemoryStreamResult memory = {const_cast<std::uint8_t *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
    if (!stream) {
        return nullptr;
    }
    void *data = LoadEmbeddedResource(name, name, type, stream, static_cast<std::uint32_t>(bytes.size()));
    RzByteStreamClose(stream, nullptr);
    return data;
}

bool ArmModel::Build() {
    const RzInt32 flags[2] = {0, RzpHAnimNodePop};
    const RzInt32 ids[2] = {0, 1};
    skeleton = RzpHAnimSkeletonCreate(2, flags, ids, 0, sizeof(RzpHAnimInterpFrame));
    clump = RzClumpModelNew();
    root = RzFrameNew();
    child = RzFrameNew();
    RzDrawableAtomic *atomic = RzDrawableAtomicNew();
    // On failure the members stay set for Destroy; the atomic is only a local, so it is deleted
    // here.
    if (!skeleton || !clump || !root || !child || !atomic) {
        RzDrawableAtomicDelete(atomic);
        return false;
    }
    RzpHAnimFrameSetNodeId(root, 0);
    RzpHAnimFrameSetNodeId(child, 1);
    RzFrameAddChild(root, child);
    RzpHAnimFrameAttachSkeleton(root, skeleton);
    RzClumpModelSetFrame(clump, root);
    RzDrawableAtomicAttachFrame(atomic, child);
    RzClumpModelAddAtomic(clump, atomic);
    return true;
}

void ArmModel::Destroy() {
    if (root) {
        // Detach before deleting, or the root frame would keep a pointer to a dead skeleton.
        RzpHAnimFrameAttachSkeleton(root, nullptr);
    }
    RzpHAnimSkeletonDelete(skeleton);
    if (clump) {
        RzClumpModelDelete(clump);
    } else if (root) {
        RzFrameDeleteTree(root);
    }
    clump = nullptr;
    root = child = nullptr;
    skeleton = nullptr;
}

std::vector<std::uint8_t> CatalogBody(const std::vector<CatalogEntry> &entries, std::uint32_t header0) {
    std::vector<std::uint8_t> out;
    PutLE32(out, header0);
    PutLE32(out, static_cast<std::uint32_t>(entries.size()));
    // Offsets count from the start of this body. With two entries the data starts at 8 + 2 * 56 =
    // 120; if the first holds 5 bytes, the second gets offset 125.
    std::uint32_t at = 8u + 56u * static_cast<std::uint32_t>(entries.size());
    std::vector<std::uint8_t> data;
    for (const CatalogEntry &e : entries) {
        char name[48] = {};
        // A name of 48 bytes or more is cut to 48 and has no terminating NUL; shorter ones are
        // zero-padded.
        std::memcpy(name, e.name.data(), e.name.size() < 48 ? e.name.size() : 48);
        out.insert(out.end(), name, name + 48);
        const std::uint32_t offset = e.offset >= 0 ? static_cast<std::uint32_t>(e.offset) : at + static_cast<std::uint32_t>(data.size());
        PutLE32(out, offset);
        PutLE32(out, e.size >= 0 ? static_cast<std::uint32_t>(e.size) : static_cast<std::uint32_t>(e.data.size()));
        // An entry with an explicit offset adds no data, so it can point anywhere, even past the
        // end. An explicit size changes only the table, not the bytes appended.
        if (e.offset < 0) {
            data.insert(data.end(), e.data.begin(), e.data.end());
        }
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<std::uint8_t> CatalogResource(const std::vector<std::uint8_t> &body) {
    std::vector<std::uint8_t> out;
    PutLE32(out, rzID_EXTENSION);
    PutLE32(out, static_cast<std::uint32_t>(body.size()));
    PutLE32(out, 0x36003u);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

} // namespace animtest
