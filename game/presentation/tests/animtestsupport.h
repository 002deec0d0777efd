// Test models for the animation tests: a two-node skeleton on a clump, clips
// whose node 0 stands at a fixed x, catalogues built byte by byte.
#ifndef ANIMTESTSUPPORT_H
#define ANIMTESTSUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "fwtestfixture.h"

struct RzClumpModel;
struct RzFrame;
struct RzpHAnimSkeleton;
struct RztAnimClip;

namespace animtest {

// A framework test with the world module, the animation toolkit and the
// skeleton, skin and user-data plug-ins; every resource is freed at the end.
class AnimTest : public fwtest::FrameworkTest {
protected:
    void Attach() override;
    void TearDown() override;
};

// A clip of two nodes (scheme 1), duration d, node 0 at (x, 0, 0) and node 1
// at (0, 1, 0) throughout. The caller owns it.
RztAnimClip *MakeClip(float x, float duration);
// The engine chunk (header and body) of a clip.
std::vector<std::uint8_t> ClipChunk(const RztAnimClip *clip);
// An engine chunk of the given type around text (no NUL).
std::vector<std::uint8_t> TextChunk(const std::string &text);
// Adds a resource through its type handler from the bytes.
void *LoadResource(const char *name, const char *type, const std::vector<std::uint8_t> &bytes);

// Root frame (node 0) with one child frame (node 1), a skeleton of two nodes
// on the root, an atomic on the child frame; all in a clump.
struct ArmModel {
    RzClumpModel *clump = nullptr;
    RzFrame *root = nullptr;
    RzFrame *child = nullptr;
    RzpHAnimSkeleton *skeleton = nullptr;
    bool Build();
    void Destroy();
};

// One catalogue entry: name and data (placed one after another after the
// table unless offset is given).
struct CatalogEntry {
    std::string name;
    std::vector<std::uint8_t> data;
    std::int64_t offset = -1;  // −1: next free position
    std::int64_t size = -1;    // −1: the data's size
};
// Catalogue bytes from the 8-byte header on: header words, 56-byte entries
// written field by field, data.
std::vector<std::uint8_t> CatalogBody(const std::vector<CatalogEntry> &entries, std::uint32_t header0 = 0);
// The same behind a 12-byte chunk header, as the resource handler gets it.
std::vector<std::uint8_t> CatalogResource(const std::vector<std::uint8_t> &body);

void PutLE32(std::vector<std::uint8_t> &out, std::uint32_t value);

} // namespace animtest

#endif
