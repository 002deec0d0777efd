// The movie player stand-in over the codec stand-in: the file a movie name
// opens, and a movie that cannot be opened ending at its first update.
#include <gtest/gtest.h>

#include "movieplayer.h"

namespace {

TEST(MoviePlayerTest, NamesLoseTheirDriveAndOpenTheCodecFile) {
    struct Case {
        const char *name;
        const char *file;
    };
    const Case cases[] = {
        {"d:\\movies\\pbq.xmv", "movies\\pbq.bik"},  // 0: the intro list's form
        {"d:\\movies\\xmvs\\a.xmv", "movies\\biks\\a.xmv"},  // 1: only the first "xmv"
        {"d:\\movies\\a.bik", "movies\\a.bik"},      // 2: no "xmv": unchanged
        {"d:", ""},                                  // 3: shorter than the drive
        {nullptr, ""},                               // 4
    };
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        MoviePlayer player;
        player.Open(cases[i].name, nullptr, 0);
        EXPECT_EQ(MovieFileName(), cases[i].file) << "row " << i;
        player.Close();
    }
}

TEST(MoviePlayerTest, AMovieTheCodecCannotOpenEndsAtOnce) {
    MoviePlayer player;
    EXPECT_EQ(player.playing, 0);
    EXPECT_FALSE(player.Update(1.0f));  // nothing prepared
    int device = 0;                     // only kept, never called by the stand-in
    EXPECT_EQ(player.Open("d:\\movies\\pbq.xmv", reinterpret_cast<IDirect3DDevice9 *>(&device), 0), 0);
    EXPECT_EQ(player.playing, 1);
    EXPECT_FALSE(player.Update(1.0f));
    EXPECT_FALSE(player.Update(1.0f));
    MoviePause();  // no movie open: nothing to pause
    MovieResume();
    EXPECT_EQ(player.Close(), 0);
    EXPECT_EQ(player.playing, 0);
    EXPECT_FALSE(player.Update(1.0f));  // the device is forgotten
}

} // namespace
