// Fixtures of the audio library tests: a started engine on the counting
// allocator with the foundation modules open (free lists, heaps, identifiers,
// pointer lists, types, timer), or with the whole library open; at the end
// they close and nothing may be left allocated.
#ifndef RZATESTFIXTURE_H
#define RZATESTFIXTURE_H

#include "rzafreelist.h"
#include "rzaheap.h"
#include "rzaident.h"
#include "rzaptrlist.h"
#include "rzatimer.h"
#include "rzatype.h"
#include "rzaobject.h"
#include "rzaruntime.h"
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

// The whole library opened on the started engine (memory functions: the
// engine's counting allocator), with the core interfaces, the listener class
// and the memory data handler registered; closed at the end.
class LibraryTest : public rztest::EngineTest {
protected:
    void SetUp() override {
        rztest::EngineTest::SetUp();
        ASSERT_TRUE(RzaOpen(nullptr, 1));
        ASSERT_TRUE(RzaRegisterCoreInterfaces());
    }
    void TearDown() override {
        if (RzaIsOpen()) {
            RzaUnregisterDeviceInterface();
            RzaClose();
        }
        rztest::EngineTest::TearDown();
    }
};

}  // namespace rzatest

#endif
