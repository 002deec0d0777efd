// Sets the frame loop's tick length for as long as it lives and puts the
// one it found back when it goes, so a test that needs a fixed tick leaves
// the clock as it was even when it stops early.
#ifndef SCOPEDFRAMETIME_H
#define SCOPEDFRAMETIME_H

#include "frameloop.h"

namespace fwtest {

class ScopedFrameTime {
public:
    explicit ScopedFrameTime(float seconds) : saved_(FrameTime) { FrameTime = seconds; }
    ~ScopedFrameTime() { FrameTime = saved_; }
    ScopedFrameTime(const ScopedFrameTime &) = delete;
    ScopedFrameTime &operator=(const ScopedFrameTime &) = delete;

private:
    float saved_;
};

} // namespace fwtest

#endif
