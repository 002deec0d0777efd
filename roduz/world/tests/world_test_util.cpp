/*
 * Feeds bytes held in memory to the engine's chunk readers and supplies small pieces the world
 * tests compare or clean up with. Both read functions open a stream, check the header's type, let
 * the caller's function read the body, close the stream and return the object. StripTriangles
 * decodes a strip, and Sorted, by way of Canonical, brings triangle lists into one comparable
 * form.
 */
#include "world_test_util.h"

#include <algorithm>
#include <cstring>

#include "baclump.h"
#include "baframe.h"
#include "batexpriv.h"
#include "batextur.h"
#include "bawldpriv.h"
#include "baworld.h"

namespace wtest {

void WorldTest::Attach() { ASSERT_TRUE(RzBspWorldModuleAttach()); }

void *ReadChunk(const Bytes &bytes, RzUInt32 type, const std::function<void *(RzByteStream *, RzUInt32)> &read,
                RzUInt32 *consumed) {
    RzMemoryStreamResult block = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &block);
    if (stream == nullptr) {
        return nullptr;
    }
    void *object = nullptr;
    RzUInt32 found = 0;
    RzUInt32 length = 0;
    if (RzByteStreamReadChunkHeader(stream, &found, &length, nullptr, nullptr) && found == type) {
        object = read(stream, length);
    }
    // The position lives in the stream, so it is taken before the close. A header mismatch stores
    // it too; a stream that did not open leaves *consumed untouched.
    if (consumed != nullptr) {
        *consumed = stream->u.memory.position;
    }
    RzByteStreamClose(stream, nullptr);
    return object;
}

namespace {

struct CallbackSource {
    const Bytes *bytes;
    std::size_t position;
};

RzUInt32 CallbackRead(void *data, void *buffer, RzUInt32 n) {
    CallbackSource *source = static_cast<CallbackSource *>(data);
    // Cannot wrap below zero: both callbacks check what is left before they advance, so position
    // never passes the size.
    const std::size_t left = source->bytes->size() - source->position;
    const std::size_t m = n < left ? n : left;
    if (m > 0) {
        std::memcpy(buffer, source->bytes->data() + source->position, m);
    }
    source->position += m;
    return static_cast<RzUInt32>(m);
}

RzBool CallbackSkip(void *data, RzUInt32 n) {
    CallbackSource *source = static_cast<CallbackSource *>(data);
    // Unlike a read, which is cut short at the end, a skip past the end fails whole and leaves the
    // position alone.
    if (n > source->bytes->size() - source->position) {
        return RZ_FALSE;
    }
    source->position += n;
    return RZ_TRUE;
}

}  // namespace

void *ReadChunkThroughCallbacks(const Bytes &bytes, RzUInt32 type,
                                const std::function<void *(RzByteStream *, RzUInt32)> &read) {
    CallbackSource source = {&bytes, 0};
    RzCustomStreamCallbacks callbacks = {nullptr, CallbackRead, nullptr, CallbackSkip, &source, nullptr};
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_CUSTOM, RZ_STREAM_READ, &callbacks);
    if (stream == nullptr) {
        return nullptr;
    }
    void *object = nullptr;
    RzUInt32 found = 0;
    RzUInt32 length = 0;
    if (RzByteStreamReadChunkHeader(stream, &found, &length, nullptr, nullptr) && found == type) {
        object = read(stream, length);
    }
    RzByteStreamClose(stream, nullptr);
    return object;
}

static RzNamedTexture *TestLoader(const RzChar *name, const RzChar *mask) {
    if (std::string(name) == "missing") {
        return nullptr;
    }
    RzNamedTexture *texture = RzNamedTextureNew(nullptr);
    if (texture != nullptr) {
        RzNamedTextureSetName(texture, name);
        RzNamedTextureSetMaskName(texture, mask);
    }
    return texture;
}

void InstallTestTextureLoader() { RzNamedTextureSetLoader(TestLoader); }

void OutOfMemorySweep(const std::function<bool()> &attempt, long limit) {
    rztest::OutOfMemoryOptions options;
    options.limit = limit;
    options.live = LiveObjectBlocks;
    rztest::OutOfMemorySweep(attempt, options);
}

std::vector<Triangle> StripTriangles(const RzUInt16 *indices, RzUInt32 count) {
    std::vector<Triangle> triangles;
    // Indices 0 1 2 3 give {0, 1, 2} at k = 2 and, swapped, {2, 1, 3} at k = 3. A degenerate
    // triangle still uses up its k, so the winding of later ones stays right. Fewer than three
    // indices give nothing.
    for (RzUInt32 k = 2; k < count; ++k) {
        Triangle t = (k % 2 == 0) ? Triangle{indices[k - 2], indices[k - 1], indices[k]}
                                  : Triangle{indices[k - 1], indices[k - 2], indices[k]};
        if (t[0] != t[1] && t[1] != t[2] && t[2] != t[0]) {
            triangles.push_back(t);
        }
    }
    return triangles;
}

Triangle Canonical(Triangle t) {
    // {2, 1, 3} becomes {1, 3, 2} after one turn. The comparisons are strict, so equal indices
    // cannot keep the loop going.
    while (t[0] > t[1] || t[0] > t[2]) {
        t = Triangle{t[1], t[2], t[0]};
    }
    return t;
}

std::vector<Triangle> Sorted(std::vector<Triangle> triangles) {
    for (Triangle &t : triangles) {
        t = Canonical(t);
    }
    std::sort(triangles.begin(), triangles.end());
    return triangles;
}

void DeleteAtomicAndFrame(RzDrawableAtomic *atomic) {
    // The frame can only be asked for while the atomic still exists.
    RzFrame *frame = RzDrawableAtomicFrame(atomic);
    RzDrawableAtomicDelete(atomic);
    RzFrameDelete(frame);
}

}  // namespace wtest
