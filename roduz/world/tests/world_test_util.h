// Shared helpers of the world module's tests: the engine fixture with the
// world module attached, reading chunks from bytes, a test texture loader,
// and tri-strip decoding.
#ifndef WORLD_TEST_UTIL_H
#define WORLD_TEST_UTIL_H

#include <array>
#include <functional>
#include <vector>

#include "fxlive.h"
#include "rzfixtures.h"
#include "rztestsupport.h"

struct RzDrawableAtomic;

namespace wtest {

using rzfix::Bytes;

// A started engine with the world module attached.
// A started engine with the world module attached.
class WorldTest : public rztest::EngineTest {
protected:
    void Attach() override;
};

// Live objects after a call (see fxlive.h): entries rather than pool blocks,
// since entry pools take and give back whole blocks (of engine lifetime) as
// their entries come and go; the engine fixture checks at shut-down that the
// blocks went too.
inline long LiveObjectBlocks() { return rzfix::LiveObjects(); }

// Opens a memory stream on the bytes, reads a chunk header that must be of
// the type and hands the stream and the body length to the reader. What the
// reader returned (null when the header did not match or no stream could be
// opened). With `consumed`, the number of bytes read is stored there.
void *ReadChunk(const Bytes &bytes, RzUInt32 type, const std::function<void *(RzByteStream *, RzUInt32)> &read,
                RzUInt32 *consumed = nullptr);

// The same through a custom stream whose callbacks copy out of the bytes, as
// a file stream would: readers cannot take such a stream's bytes in place.
void *ReadChunkThroughCallbacks(const Bytes &bytes, RzUInt32 type,
                                const std::function<void *(RzByteStream *, RzUInt32)> &read);

// Installs a texture loader that makes an empty texture for every name but
// "missing".
void InstallTestTextureLoader();

// Out-of-memory sweep: runs `attempt` with the Nth allocation failing, for N
// = 0, 1, ... until it succeeds. Each failing run must return false with the
// out-of-memory error pending and leave no block allocated.
void OutOfMemorySweep(const std::function<bool()> &attempt, long limit = 2000);

using Triangle = std::array<RzUInt16, 3>;
// The triangles a strip draws (odd positions swapped), degenerate ones left out.
std::vector<Triangle> StripTriangles(const RzUInt16 *indices, RzUInt32 count);
// The same triangle rotated so that its smallest index comes first (the
// winding is kept).
Triangle Canonical(Triangle t);
// Canonical triangles, sorted.
std::vector<Triangle> Sorted(std::vector<Triangle> triangles);

// Deletes <atomic> and the frame it hangs from.
void DeleteAtomicAndFrame(RzDrawableAtomic *atomic);

}  // namespace wtest

#endif
