// A folder of the test program's own for each run, under the system's
// temporary folder: made with a unique name on first use and removed, with
// all it holds, when the program ends. Two runs at once (two worktrees, two
// builds) never write into or delete each other's files.
#ifndef SAMPLERUNFOLDER_H
#define SAMPLERUNFOLDER_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace sampletest {

// The full path of a fresh, empty folder `name` inside this run's folder
// (what an earlier test left under that name is removed first); empty when
// the run's folder or this one could not be made, or `name` is empty.
inline std::string RunFolder(const std::string &name) {
    struct Run {
        std::string path;
        Run() {
            std::string pattern = ::testing::TempDir() + "quellgate-sample-XXXXXX";
            if (mkdtemp(&pattern[0])) {
                path = pattern;
            }
        }
        ~Run() {
            std::error_code ignored;
            if (!path.empty()) {
                std::filesystem::remove_all(path, ignored);
            }
        }
    };
    static Run run;
    if (run.path.empty() || name.empty()) {
        return std::string();
    }
    const std::filesystem::path folder = std::filesystem::path(run.path) / name;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!error) {
        std::filesystem::create_directories(folder, error);
    }
    return error ? std::string() : folder.string();
}

} // namespace sampletest

#endif
