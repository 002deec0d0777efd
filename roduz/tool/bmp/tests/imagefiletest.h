// Shared pieces of the image-file toolkit tests: an engine on in-memory
// files, failure tables for readers and the out-of-memory sweep of a read.
#ifndef IMAGEFILETEST_H
#define IMAGEFILETEST_H

#include <gtest/gtest.h>

#include <vector>

#include "baimage.h"
#include "rztestsupport.h"

namespace imagefiletest {

using Bytes = std::vector<RzUInt8>;
using ImageReader = RzPixelImage *(*)(const RzChar *name);

// Plain entries (an image left alive shows up as a leak) and in-memory files.
class ImageFileTest : public rztest::EngineTest {
protected:
    ImageFileTest() {
        options.bootFlags = 1;
        options.memoryFiles = true;
    }
};

inline Bytes Rgba(const RzUInt8 *p) { return {p[0], p[1], p[2], p[3]}; }

// Bytes that a reader must refuse with `code`.
struct ReadFailure {
    const char *what;
    Bytes bytes;
    RzUInt32 code;
};

// Reads each case's bytes as the file `name`: no image, the case's error and
// no file left open.
inline void ExpectReadFailures(const std::vector<ReadFailure> &cases, ImageReader read, const char *name) {
    for (const ReadFailure &c : cases) {
        SCOPED_TRACE(c.what);
        rztest::Files().files[name] = c.bytes;
        EXPECT_EQ(read(name), nullptr);
        EXPECT_EQ(static_cast<RzUInt32>(rztest::TakeError().code), c.code);
        EXPECT_EQ(rztest::Files().openFiles, 0);
    }
}

// Reads the file `name` with the Nth allocation failing, N = 0, 1, ... until
// a read succeeds: every failed read reports out of memory, leaves no block
// behind and no file open.
inline void ExpectReadSurvivesOutOfMemory(ImageReader read, const char *name) {
    rztest::OutOfMemoryOptions oom;
    oom.limit = 50;
    oom.afterFailure = [](long n) { EXPECT_EQ(rztest::Files().openFiles, 0) << n; };
    rztest::OutOfMemorySweep(
        [&] {
            RzPixelImage *image = read(name);
            if (image == nullptr) return false;
            RzPixelImageDelete(image);
            EXPECT_EQ(rztest::Files().openFiles, 0);
            return true;
        },
        oom);
}

}  // namespace imagefiletest

#endif
