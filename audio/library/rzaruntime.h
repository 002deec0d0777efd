// Starting and stopping the audio library: its sixteen modules open in the
// order of one table and close in reverse. Also here: the memory functions
// the library is given, the per-frame walk over the object tree (run as two
// halves) and the registration of the built-in interfaces and classes.
#ifndef RZARUNTIME_H
#define RZARUNTIME_H

#include "rzamemory.h"

struct RzaModule {
    RzBool (*open)(void);  // non-zero on success
    void (*close)(void);
};
// Called after each open (its result replaces the open's) and after each close.
typedef RzBool (*RzaModuleCallback)(const RzaModule *module, RzInt32 index);

// Opens the modules in order. When an open (or the after-open callback of
// that module, which then closes it too) fails, the modules before it are
// closed from the last to the first and 0 is returned; else 1.
RzBool RzaModulesOpen(const RzaModule *table, RzInt32 count, RzaModuleCallback afterOpen, RzaModuleCallback afterClose);
// Closes the modules from the last to the first.
void RzaModulesClose(const RzaModule *table, RzInt32 count, RzaModuleCallback afterClose);

// The library's table of sixteen modules.
#define RZA_MODULE_COUNT 16
const RzaModule *RzaModuleTable(void);

// Opens the library with the memory-function table (null: the engine's
// allocator table as it stands). With engineRunning the engine is left
// alone; otherwise the library boots, opens and starts it. 1 / 0 (every
// module opened so far closed again).
RzBool RzaOpen(const RzAllocatorTable *memoryFunctions, RzBool engineRunning);
// Runs a pending commit, closes every module in reverse order. Returns 0.
RzBool RzaClose(void);
// First half of the frame: voice-manager clock, update pass over the object
// tree, voice-manager pass.
void RzaUpdate(void);
// Second half: commit pass; returns the new frame count.
RzUInt32 RzaCommit(void);
void RzaProcess(void);
RzUInt32 RzaFrameCount(void);
RzBool RzaIsOpen(void);

// The padding unit of names written to stream files: a name and its NUL
// take a whole number of units. A unit under 16 is raised to 16.
void RzaSetStringUnit(RzUInt32 unit);
RzUInt32 RzaStringUnit(void);

// The device, voice and 3D voice interfaces, the listener class and the
// memory data handler, in that order: 1, or 0 at the first failure (what was
// registered stays registered).
RzBool RzaRegisterCoreInterfaces(void);

// The virtual-voice manager's module and per-frame entries. Until a manager
// is installed, the module slot opens and closes nothing and the frame
// entries do nothing. Null restores that.
struct RzaVoiceManagerHooks {
    RzBool (*open)(void);
    void (*close)(void);
    void (*tick)(void);    // advances its millisecond clock
    void (*update)(void);  // lends real voices and pushes values
};
void RzaSetVoiceManagerHooks(const RzaVoiceManagerHooks *hooks);

#endif
