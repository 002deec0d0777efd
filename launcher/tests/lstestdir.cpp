/*
 * Gives the launcher tests a fresh temporary directory and small file helpers. The environment
 * creates the directory, makes it current and records its path before the first test, then deletes
 * it after the last. The recorded path is empty until that set-up has run.
 */
#include "lstestdir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace lstest {
namespace {

std::string &Directory() {
    static std::string directory;
    return directory;
}

class TestDirectoryEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::path dir = fs::temp_directory_path(error);
        ASSERT_FALSE(error);
        dir /= "lsdata_tests_" + std::to_string(std::random_device{}());
        fs::remove_all(dir, error);
        fs::create_directories(dir, error);
        ASSERT_FALSE(error) << dir.string();
        fs::current_path(dir, error);
        ASSERT_FALSE(error) << dir.string();
        // Read back from the system after the change, so it has the spelling other code gets for
        // the current directory. Appending "" adds the trailing separator.
        Directory() = (fs::current_path() / "").string();
    }
    void TearDown() override {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path dir = fs::current_path();
        // Step out first, since Windows will not delete a process's current directory.
        fs::current_path(fs::temp_directory_path(error), error);
        fs::remove_all(dir, error);
    }
};

// Registers during static initialisation, before main. GoogleTest owns and deletes the object.
[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new TestDirectoryEnvironment);

} // namespace

const std::string &TestDirectory() { return Directory(); }

std::string ReadFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return "<missing>";
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void RemovePath(const std::string &path) {
    std::error_code error;
    std::filesystem::remove(path, error);
}

} // namespace lstest
