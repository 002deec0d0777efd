// A googletest fixture for running-game checks whose cases share one game
// start: the engine, its device and the sample data are made once for the
// suite, and each case gets the game level loaded afresh on them. A case
// then costs a level load instead of a whole start, and its first frames
// find the renderer's shaders already built by the cases before it.
#ifndef DEMOSUITE_H
#define DEMOSUITE_H

#include <gtest/gtest.h>

#include "demoview.h"

namespace fwtest {

// The suite's own fixture derives from this one, starts the game in its
// SetUpTestSuite (StartShared) and stops it in its TearDownTestSuite
// (StopShared). Every case begins on a freshly loaded level (the first on
// the one the start loaded); a suite whose SetUp does more calls
// DemoSuite::SetUp first, under ASSERT_NO_FATAL_FAILURE.
class DemoSuite : public ::testing::Test {
protected:
    static void StartShared(int width, int height, const char *name,
                            const sample::SampleOptions &options = sample::SampleOptions()) {
        shared_ = new DemoView;
        started_ = shared_->Start(width, height, name, options);
        fresh_ = true;
    }
    static void StopShared() {
        delete shared_;
        shared_ = nullptr;
        started_ = false;
    }
    // True before the first case's SetUp: the level is still the one the
    // start loaded.
    static bool StartsLevel() { return fresh_; }
    void SetUp() override {
        ASSERT_TRUE(started_) << "the game did not start";
        // The first case takes the level as the start loaded it.
        const bool fresh = fresh_;
        fresh_ = false;
        ASSERT_TRUE(fresh || shared_->Reload()) << "the game level did not load again";
    }

    DemoView &view = *shared_;

private:
    static inline DemoView *shared_ = nullptr;
    static inline bool started_ = false;
    static inline bool fresh_ = false;
};

}  // namespace fwtest

#endif
