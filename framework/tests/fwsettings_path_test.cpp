// The settings path when the current directory is long: the directory, the
// separator and "settings.cfg" must all fit in the path buffer. A program of
// its own, because the path is built once per run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fwsettings.h"

namespace {

namespace fs = std::filesystem;

TEST(SettingsPathTest, LongCurrentDirectoryFitsWithTheFileName) {
    const fs::path start = fs::current_path();
    const fs::path top = start / "longdir";
    fs::remove_all(top);
    // Grow the directory to 256 characters (beyond the file name's room in
    // a 264-character buffer, within the 260 a directory may have).
    fs::path dir = top;
    while (dir.string().size() < 256) {
        const size_t room = 256 - dir.string().size() - 1;
        dir /= std::string(room < 60 ? room : 60, 'd');
    }
    ASSERT_EQ(dir.string().size(), 256u);
    fs::create_directories(dir);
    fs::current_path(dir);

    const std::string path = GetSettingsFilePath();
    fs::current_path(start);
    fs::remove_all(top);
    EXPECT_EQ(path, (dir / "settings.cfg").string());
}

} // namespace
