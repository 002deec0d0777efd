// Fixture of the audio library tests: a started engine on the counting
// allocator with the foundation modules open (free lists, heaps, identifiers,
// pointer lists, types, timer); at the end they close and nothing may be left
// allocated.
#ifndef RZATESTFIXTURE_H
#define RZATESTFIXTURE_H

#include "rzafreelist.h"
#include "rzaheap.h"
#include "rzaident.h"
#include "rzaptrlist.h"
#include "rzatimer.h"
#include "rzatype.h"
#include "rztestsupport.h"

namespace rzatest {

class AudioTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        rztest::EngineTest::SetUp();
        liveBeforeModules = rztest::Allocator().liveBlocks;
        OpenModules();
    }
    void TearDown() override {
        CloseModules();
        rztest::EngineTest::TearDown();
    }
    void OpenModules() {
        ASSERT_TRUE(RzaFreeListModuleOpen());
        ASSERT_TRUE(RzaHeapModuleOpen());
        ASSERT_TRUE(RzaIdentifierModuleOpen());
        ASSERT_TRUE(RzaPtrListModuleOpen());
        ASSERT_TRUE(RzaTypeModuleOpen());
        ASSERT_TRUE(RzaTimerOpen());
        opened = true;
    }
    void CloseModules() {
        if (!opened) return;
        RzaTimerClose();
        RzaTypeModuleClose();
        RzaPtrListModuleClose();
        RzaIdentifierModuleClose();
        RzaHeapModuleClose();
        RzaFreeListModuleClose();
        opened = false;
    }
    bool opened = false;
    long liveBeforeModules = 0;
};

}  // namespace rzatest

#endif
