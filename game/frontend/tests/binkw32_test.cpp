// The codec stand-in: no movie opens and every call takes a null handle.
#include <gtest/gtest.h>

#include "binkw32.h"

namespace {

TEST(Binkw32Test, OpensNothingAndAcceptsNull) {
    EXPECT_NE(BinkSetSoundSystem(BinkOpenDirectSound, 0), 0);
    EXPECT_EQ(BinkOpen("movies\\intro.bik", 0), nullptr);
    BinkSetVolume(nullptr, 0, 32768);
    BinkGoto(nullptr, 1, 0);
    EXPECT_NE(BinkWait(nullptr), 0);
    EXPECT_EQ(BinkDoFrame(nullptr), 0);
    unsigned char pixels[16] = {};
    EXPECT_EQ(BinkCopyToBufferRect(nullptr, pixels, 8, 2, 0, 0, 0, 0, 2, 2, 0), 0);
    BinkNextFrame(nullptr);
    EXPECT_EQ(BinkPause(nullptr, 1), 0);
    BinkClose(nullptr);
}

} // namespace
