/*
 * Brings the audio library up and down and drives it frame by frame. RzaOpen records the caller's
 * choices in one static record and opens the table's modules in order; RzaClose finishes a
 * half-done frame, ends the player thread and closes the table backwards. In between, RzaUpdate
 * and then RzaCommit walk the object tree from the root for each frame, with the voice manager's
 * hooks running before and after the update walk.
 */
#include "rzaruntime.h"

#include "badevice.h"
#include "rzafreelist.h"
#include "rzaformat.h"
#include "rzaheap.h"
#include "rzaident.h"
#include "rzalistener.h"
#include "rzanumber.h"
#include "rzaobject.h"
#include "rzaplayer.h"
#include "rzaptrlist.h"
#include "rzatimer.h"
#include "rzatype.h"
#include "rzawave.h"

namespace {

struct Runtime {
    RzAllocatorTable memoryFunctions;
    RzBool haveMemoryFunctions;
    RzBool engineRunning;
    RzBool opened;
    RzBool closing;
    RzBool updating;
    RzUInt32 frames;
    RzUInt32 stringUnit;
};
Runtime runtime = {{}, 0, 0, 0, 0, 0, 0, 16};

RzaVoiceManagerHooks voiceManager = {RzReturnOne, DoNothing, DoNothing, DoNothing};

// A failing step undoes the steps before it here, because RzaModulesOpen does not close a module
// whose own open answered 0.
RzBool EngineModuleOpen(void) {
    if (runtime.engineRunning) return 1;
    if (!RzEngineBoot(runtime.haveMemoryFunctions ? &runtime.memoryFunctions : nullptr, 0, 1024)) return 0;
    void *openParams[1] = {reinterpret_cast<void *>(static_cast<RzUIntPtr>(1))};
    if (!RzEngineOpenDevice(openParams)) {
        RzEngineShutDown();
        return 0;
    }
    if (!RzEngineStartDevice()) {
        RzEngineCloseDevice();
        RzEngineShutDown();
        return 0;
    }
    return 1;
}

void EngineModuleClose(void) {
    if (runtime.engineRunning) return;
    RzEngineStopDevice();
    RzEngineCloseDevice();
    RzEngineShutDown();
}

// The hooks are looked up at the call: the module table is constant, while the installed manager
// can change.
RzBool VoiceManagerOpen(void) { return voiceManager.open(); }
void VoiceManagerClose(void) { voiceManager.close(); }

const RzaModule kModules[RZA_MODULE_COUNT] = {
    {EngineModuleOpen, EngineModuleClose},
    {RzReturnOne, DoNothing},
    {RzaFreeListModuleOpen, RzaFreeListModuleClose},
    {RzaHeapModuleOpen, RzaHeapModuleClose},
    {RzaIdentifierModuleOpen, RzaIdentifierModuleClose},
    {RzaPtrListModuleOpen, RzaPtrListModuleClose},
    {RzaTypeModuleOpen, RzaTypeModuleClose},
    {RzaClassModuleOpen, RzaClassModuleClose},
    {RzaObjectModuleOpen, RzaObjectModuleClose},
    {RzaInterfaceModuleOpen, RzaInterfaceModuleClose},
    {RzaDataHandlerModuleOpen, RzaDataHandlerModuleClose},
    // Slots 11 and 12 pair each open with the other's close: closing in
    // reverse destroys the dictionaries (with their waves) before the wave
    // free list.
    {RzaWaveDictModuleOpen, RzaWaveModuleClose},
    {RzaWaveModuleOpen, RzaWaveDictModuleClose},
    {VoiceManagerOpen, VoiceManagerClose},
    {RzaRefModuleOpen, RzaRefModuleClose},
    {RzaTimerOpen, RzaTimerClose},
};

// After the engine module opened, the kept memory functions become the
// engine context's allocator table (or the engine's own are kept).
RzBool ModuleAfterOpen(const RzaModule *, RzInt32 index) {
    // Slot 0 alone is handled, so the allocator table is settled before slot 2 opens the free
    // lists. Without a caller's table the engine's is copied, and the flag then reads 1 as well.
    if (index != 0) return 1;
    if (runtime.haveMemoryFunctions) return RzaSetMemoryFunctions(&runtime.memoryFunctions);
    runtime.memoryFunctions = *RzEngineAllocatorTable();
    runtime.haveMemoryFunctions = 1;
    return 1;
}

}  // namespace

RzBool RzaModulesOpen(const RzaModule *table, RzInt32 count, RzaModuleCallback afterOpen, RzaModuleCallback afterClose) {
    for (RzInt32 i = 0; i < count; ++i) {
        RzBool ok = table[i].open();
        if (ok && afterOpen != nullptr) {
            ok = afterOpen(&table[i], i);
            if (!ok) {
                table[i].close();
                if (afterClose != nullptr) afterClose(&table[i], i);
            }
        }
        if (!ok) {
            // If slot 3 fails to open, slots 2, 1 and 0 are closed; if the callback refuses slot
            // 3, that one is closed first and the same three follow.
            for (RzInt32 j = i - 1; j >= 0; --j) {
                table[j].close();
                if (afterClose != nullptr) afterClose(&table[j], j);
            }
            return 0;
        }
    }
    return 1;
}

void RzaModulesClose(const RzaModule *table, RzInt32 count, RzaModuleCallback afterClose) {
    for (RzInt32 i = count - 1; i >= 0; --i) {
        table[i].close();
        if (afterClose != nullptr) afterClose(&table[i], i);
    }
}

const RzaModule *RzaModuleTable(void) { return kModules; }

RzBool RzaOpen(const RzAllocatorTable *memoryFunctions, RzBool engineRunning) {
    if (runtime.opened) return 0;
    RzaSetStringUnit(16);
    // Set anew at each open, as ModuleAfterOpen leaves the flag at 1 even when no table was given.
    // Otherwise a reopen would boot the engine with the table kept from the last run.
    runtime.haveMemoryFunctions = memoryFunctions != nullptr;
    if (memoryFunctions != nullptr) runtime.memoryFunctions = *memoryFunctions;
    runtime.engineRunning = engineRunning;
    if (!RzaModulesOpen(kModules, RZA_MODULE_COUNT, ModuleAfterOpen, nullptr)) return 0;
    runtime.opened = 1;
    runtime.updating = 0;
    runtime.frames = 0;
    return 1;
}

RzBool RzaClose(void) {
    if (!runtime.opened) return 0;
    runtime.closing = 1;
    // An update still lacking its commit is completed while the objects and modules exist. This
    // adds one to the frame count, which goes back to 0 at the next open, not here.
    if (runtime.updating) RzaCommit();
    // No player thread outlives the library, whether or not the device
    // classes were unregistered first.
    RzaPlayerUnregister();
    RzaModulesClose(kModules, RZA_MODULE_COUNT, nullptr);
    runtime.opened = 0;
    runtime.closing = 0;
    return 0;
}

void RzaUpdate(void) {
    runtime.updating = 1;
    voiceManager.tick();
    RzaObjectUpdate(RzaRootObject(), 0);
    voiceManager.update();
}

RzUInt32 RzaCommit(void) {
    RzaObjectCommit(RzaRootObject(), 0);
    runtime.updating = 0;
    return ++runtime.frames;
}

void RzaProcess(void) {
    RzaUpdate();
    RzaCommit();
}

RzUInt32 RzaFrameCount(void) { return runtime.frames; }
RzBool RzaIsOpen(void) { return runtime.opened; }

// RzaOpen puts the unit back to 16, so another unit has to be set after opening. 10 becomes 16,
// while 20 stays 20.
void RzaSetStringUnit(RzUInt32 unit) { runtime.stringUnit = unit < 16 ? 16 : unit; }
RzUInt32 RzaStringUnit(void) { return runtime.stringUnit; }

RzBool RzaRegisterCoreInterfaces(void) {
    static const RzaStepFunc kInterfaces[] = {RzaRegisterDeviceInterface, RzaVoiceInterfacesRegister};
    static const RzaStepFunc kClasses[] = {[]() -> RzBool { return RzaListenerRegister() != nullptr; }};
    static const RzaStepFunc kHandlers[] = {RzaMemoryDataHandlerRegister};
    return RzaRunSteps(kInterfaces, 2) && RzaRunSteps(kClasses, 1) && RzaRunSteps(kHandlers, 1);
}

void RzaSetVoiceManagerHooks(const RzaVoiceManagerHooks *hooks) {
    static const RzaVoiceManagerHooks kNone = {RzReturnOne, DoNothing, DoNothing, DoNothing};
    // The table is copied, so the caller's record need not outlive the call. Its four entries are
    // called without a null check and must all be set. For its open hook to run, a manager has to
    // be installed before RzaOpen reaches slot 13.
    voiceManager = hooks != nullptr ? *hooks : kNone;
}
