// The running game's benchmark: the generated game level on a window along
// a fixed camera path, the game clock stepped 17 ms a frame and presentation
// immediate, with everything the device is asked counted at the Direct3D
// seam (d3d9recorder.h). Prints frames a second (median and 1 % low), the
// device calls per frame and the time spent waiting inside them (a buffer
// lock that must wait for the renderer shows there), the slowest frames
// with what the game did in each (its tick, render and frame-end times, the
// engine's and the game heap's allocations, the entities registered, the
// files opened, the device resources and shaders made, draws with states
// the device had not drawn with, the longest buffer lock), the path's cost
// stretch by stretch and the frames well over their stretch's median (the
// hitches, told apart from a heavier view), the level's load against reading its files (up to the
// first frame presented and up to the renderer having drawn it), the
// engine's and the device's memory and the process's resident memory at the
// level's start and at the end, then records one frame's Direct3D calls and
// replays them on a device of its own with no engine code, and prints the
// game's frame time against the replay's (medians and means), the replay's
// first frame and what each drawing call of the frame costs the renderer.
// A frame from the middle of each stretch is recorded too and replayed with
// each draw's pixels counted by occlusion queries (what its primitives
// cover, what passed the depth test and was written, blended or not, into
// the back buffer or a target of its own): what the renderer is asked to
// draw along the path in figures the machine's load does not change, and
// the game's time of each stretch against its frame replayed alone; the
// stretch the game drew slowest is replayed as long as the path for the
// game-to-replay ratio where the path costs most.
// Timing figures are printed, never judged.
//
// Usage: gamebench [--tiny] [--frames N] [--record-at N] [--minutes N] [--replay-minutes N]
//                  [--pixel-stretches N] [--draw-pixels] [--pictures DIR]
//   --tiny       a small window and a few frames: checks only that it runs
//   --frames N   timed frames along the camera path (default 600)
//   --record-at N  the frame of the path recorded and replayed (default: the
//                middle one), to compare the renderer's cost of two views
//   --minutes N  after the timed frames, keep running the path for N minutes
//                of wall time before the end figures (memory growth)
//   --replay-minutes N  after the replay's timed frames, keep replaying the
//                recorded frame for N minutes and print the process's
//                memory growth over them: the renderer's own growth, with no
//                engine or game code running
//   --pixel-stretches N  stretches whose frame is counted, spread evenly
//                over the path's twenty (default 20, --tiny 2; 0: none)
//   --draw-pixels  print every counted draw with its pixels and states
//   --pictures DIR  write each counted stretch's frame, replayed, as
//                DIR/frame-NNNN.ppm: two builds' pictures along the path
//                compared show whether a change alters what is seen
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "appshell.h"
#include "commandhandler.h"
#include "d3d9device.h"
#include "d3d9recorder.h"
#include "d3d9recording.h"
#include "d3d9replay.h"
#include "enginestart.h"
#include "frameloop.h"
#include "gamesystem.h"
#include "fwclock.h"
#include "fwmath.h"
#include "heroservices.h"
#include "herotestview.h"
#include "levelmanager.h"
#include "plcore/bafsys.h"
#include "plcore/bamemory.h"
#include "rzadsdecoder.h"
#include "samplecontent.h"

namespace {

// ---------------------------------------------------------------------------
// Clock

double NowMs() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return 1000.0 * static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The process's processor time (the game's threads and the renderer's)
// compares two builds better than the wall clock on a busy machine;
// Direct3D's command thread, when on, adds the time it spins waiting.
using rzd3d9rec::ProcessCpuMs;

// ---------------------------------------------------------------------------
// The engine's allocator table, counting live bytes by the allocating kind
// (the memory hint's low 16 bits). Each block carries its size and hint in a
// 16-byte header, which keeps malloc's alignment.

struct BlockHeader {
    std::uint64_t size;
    RzMemoryHint hint;
    std::uint32_t pad;
};
static_assert(sizeof(BlockHeader) == 16, "a 16-byte header keeps the alignment");

std::atomic<long long> gKindBytes[0x10000];
std::atomic<long long> gEngineBytes{0};
std::atomic<long long> gEngineBlocks{0};
// Allocations made so far, and by the allocating module (the hint id's high
// byte: 0x04 the world's objects, 0x08 the audio library, ...), for what
// each frame allocated.
std::atomic<long long> gAllocs{0};
std::atomic<long long> gAllocBytes{0};
std::atomic<long long> gModuleAllocs[0x100];

void Count(const BlockHeader *h, long long sign) {
    gKindBytes[h->hint & 0xFFFF] += sign * static_cast<long long>(h->size);
    gEngineBytes += sign * static_cast<long long>(h->size);
    gEngineBlocks += sign;
}

void *CountedMalloc(std::size_t size, RzMemoryHint hint) {
    BlockHeader *h = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + size));
    if (h == nullptr) return nullptr;
    h->size = size;
    h->hint = hint;
    Count(h, 1);
    gAllocs++;
    gAllocBytes += static_cast<long long>(size);
    gModuleAllocs[(hint >> 8) & 0xFF]++;
    return h + 1;
}

void CountedFree(void *block) {
    if (block == nullptr) return;
    BlockHeader *h = static_cast<BlockHeader *>(block) - 1;
    Count(h, -1);
    std::free(h);
}

void *CountedRealloc(void *block, std::size_t size, RzMemoryHint hint) {
    if (block == nullptr) return CountedMalloc(size, hint);
    BlockHeader *old = static_cast<BlockHeader *>(block) - 1;
    const BlockHeader before = *old;
    BlockHeader *h = static_cast<BlockHeader *>(std::realloc(old, sizeof(BlockHeader) + size));
    if (h == nullptr) return nullptr;
    Count(&before, -1);
    h->size = size;
    Count(h, 1);
    return h + 1;
}

void *CountedCalloc(std::size_t count, std::size_t size, RzMemoryHint hint) {
    if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
    void *block = CountedMalloc(count * size, hint);
    if (block != nullptr) std::memset(block, 0, count * size);
    return block;
}

const RzAllocatorTable kCountedTable = {CountedMalloc, CountedFree, CountedRealloc, CountedCalloc};

// ---------------------------------------------------------------------------
// The engine's file table, noting every file the level opens.

std::set<std::string> gOpened;
long gOpens = 0;             // files opened so far
std::string gLastOpened;     // the last of them
void *(*gOpen)(const RzChar *, const RzChar *) = nullptr;

long gFailedOpens = 0;       // opens of files that are not there (a search's probes)
double gFailedOpenMs = 0.0;  // the time they took

void *NotingOpen(const RzChar *name, const RzChar *mode) {
    const double start = NowMs();
    void *file = gOpen(name, mode);
    if (file == nullptr) {
        ++gFailedOpens;
        gFailedOpenMs += NowMs() - start;
    }
    if (file != nullptr && name != nullptr) {
        gOpened.insert(name);
        ++gOpens;
        gLastOpened = name;
    }
    return file;
}

// The game heap's allocations, counted through its gate (never refused).
long gGameAllocs = 0;
bool CountingGate(std::size_t) {
    ++gGameAllocs;
    return true;
}

// ---------------------------------------------------------------------------
// Memory and machine

// The process's memory as Windows reports it. Under Wine the working set is
// the Linux process's resident size (VmRSS) and the private bytes its
// anonymous resident memory and swap.
struct ProcessMemory {
    double residentMb = 0;
    double peakResidentMb = 0;
    double privateMb = 0;
    // What the process's Windows heaps hold in use (the C run-time's, the
    // game's own allocations outside the engine, Direct3D's bookkeeping):
    // the part of the resident memory the heaps explain. The rest is the
    // renderer's own memory on the host side and the mapped code.
    double heapMb = 0;
    long heapBlocks = 0;
    int heaps = 0;
};

// Walks every heap of the process under its lock and adds up the blocks in
// use.
void AddHeapTotals(ProcessMemory *m) {
    HANDLE handles[64];
    const DWORD count = GetProcessHeaps(64, handles);
    unsigned long long bytes = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        if (!HeapLock(handles[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(handles[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
                bytes += entry.cbData;
                m->heapBlocks++;
            }
        }
        HeapUnlock(handles[i]);
        m->heaps++;
    }
    m->heapMb = bytes / 1048576.0;
}

ProcessMemory ReadProcessMemory() {
    ProcessMemory m;
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters))) {
        m.residentMb = counters.WorkingSetSize / 1048576.0;
        m.peakResidentMb = counters.PeakWorkingSetSize / 1048576.0;
        m.privateMb = counters.PagefileUsage / 1048576.0;
    }
    AddHeapTotals(&m);
    return m;
}

int CoresUsed() {
    DWORD_PTR process = 0, system = 0;
    int n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        for (; process != 0; process &= process - 1) ++n;
    }
    return n;
}


// ---------------------------------------------------------------------------
// Window

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcA(window, message, w, l);
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

HWND MakeWindow(int width, int height) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "quellgate gamebench";
        RegisterClassA(&windowClass);
        registered = true;
    }
    RECT rect = {0, 0, width, height};
    AdjustWindowRectEx(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HWND window = CreateWindowExA(0, "quellgate gamebench", "gamebench", WS_OVERLAPPEDWINDOW, 0, 0,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOWNORMAL);
        PumpMessages();
    }
    return window;
}

// ---------------------------------------------------------------------------
// The game's clock: 17 ms a read, one read a tick, so each frame is the same
// sixtieth of a second of game time however long it takes. The tick's wait
// for the rest of a sixtieth is counted and skipped.

std::uint32_t gSteppedNow = 0;
long gWaits = 0;
std::uint32_t SteppedClock() { return gSteppedNow += 17; }
void CountedSleep(std::uint32_t) { ++gWaits; }

// The camera path: once round a circle of radius 7 about the level's middle,
// 2.5 above the floor, looking at the middle, in `frames` frames.
HeroTestView gView = {};
void PlaceCamera(long frame, long frames) {
    float eye[3], target[3];
    sample::SceneCircleView(frame, frames, eye, target);
    gView.eye = {eye[0], eye[1], eye[2]};
    gView.target = {target[0], target[1], target[2]};
    HeroSetTestView(&gView);
}

// ---------------------------------------------------------------------------
// One frame, its steps timed apart, with what the game did in it: what it
// allocated (the engine's allocator by module, the game heap), the entities
// it registered, the files it opened and what it asked of the device.

struct FrameWork {
    double ms = 0;
    double tickMs = 0;    // the tick: the game's systems and entities
    double renderMs = 0;  // the render and the present
    double endMs = 0;     // the frame-end steps
    long long allocs = 0;
    long long allocBytes = 0;
    std::string byModule;  // the modules that allocated most, "0x04 12, 0x08 3"
    long gameAllocs = 0;
    long entities = 0;     // registered entities, after less before
    long opens = 0;
    std::string lastOpened;
    long decoderGraphs = 0;  // the audio library's open decoder graphs, after less before
    rzd3d9rec::FrameCounts device;
};

struct FrameMark {
    double ms;
    long long allocs, allocBytes;
    long long modules[0x100];
    long gameAllocs;
    long entities;
    long opens;
    long decoderGraphs;
    rzd3d9rec::FrameCounts device;
};

void Mark(FrameMark *m) {
    m->ms = NowMs();
    m->allocs = gAllocs.load();
    m->allocBytes = gAllocBytes.load();
    for (int i = 0; i < 0x100; ++i) m->modules[i] = gModuleAllocs[i].load();
    m->gameAllocs = gGameAllocs;
    m->entities = static_cast<long>(CountRegisteredEntities());
    m->opens = gOpens;
    m->decoderGraphs = static_cast<long>(RzaDSGraphOpenCount());
    m->device = rzd3d9rec::Counts();
}

// What the frame's steps did, from the marks before it and after it.
FrameWork Between(const FrameMark &a, const FrameMark &b) {
    FrameWork w;
    w.ms = b.ms - a.ms;
    w.allocs = b.allocs - a.allocs;
    w.allocBytes = b.allocBytes - a.allocBytes;
    std::vector<std::pair<long long, int>> modules;
    for (int i = 0; i < 0x100; ++i) {
        if (b.modules[i] != a.modules[i]) modules.push_back({b.modules[i] - a.modules[i], i});
    }
    std::sort(modules.rbegin(), modules.rend());
    for (std::size_t i = 0; i < modules.size() && i < 3; ++i) {
        char text[32];
        std::snprintf(text, sizeof(text), "%s0x%02X %lld", i ? ", " : "", modules[i].second, modules[i].first);
        w.byModule += text;
    }
    w.gameAllocs = b.gameAllocs - a.gameAllocs;
    w.entities = b.entities - a.entities;
    w.opens = b.opens - a.opens;
    if (w.opens != 0) w.lastOpened = gLastOpened;
    w.decoderGraphs = b.decoderGraphs - a.decoderGraphs;
    return w;
}

// The frame loop's frame (RunFrame's steps: the tick, the render with its
// present, the frame-end steps), each timed; the device's counts are the
// frame's when they were reset before it.
FrameWork TimedFrame() {
    FrameMark start, ticked, rendered, end;
    Mark(&start);
    TickFrame();
    Mark(&ticked);
    RenderFrame();
    Mark(&rendered);
    RunGameHook(GAME_HOOK_FRAME_END);
    PumpMessages();
    Mark(&end);
    FrameWork w = Between(start, end);
    w.tickMs = ticked.ms - start.ms;
    w.renderMs = rendered.ms - ticked.ms;
    w.endMs = end.ms - rendered.ms;
    w.device = rzd3d9rec::Counts();
    return w;
}

// One line of what a frame did.
void PrintFrameWork(long frame, const FrameWork &w) {
    const rzd3d9rec::FrameCounts &c = w.device;
    std::printf("    #%ld %.1f ms: tick %.1f, render %.1f (present %.1f, buffer locks %.1f, draws %.1f, making "
                "resources %.1f, texture locks %.1f, targets, clears and copies %.1f), end %.1f; %ld draws, %ld "
                "buffer locks (%ld discarding)",
                frame, w.ms, w.tickMs, w.renderMs, c.presentMs,
                c.bufferLockMs[0] + c.bufferLockMs[1] + c.bufferLockMs[2] + c.bufferLockMs[3], c.drawMs, c.createMs,
                c.textureLockMs, c.targetMs, w.endMs,
                c.draws,
                c.bufferLocks[0] + c.bufferLocks[1] + c.bufferLocks[2] + c.bufferLocks[3],
                c.bufferLocks[rzd3d9rec::LOCK_DISCARD]);
    if (!c.longestBufferLock.empty()) {
        std::printf(" (longest %.1f ms: %s)", c.longestBufferLockMs, c.longestBufferLock.c_str());
    }
    if (c.newDrawStates != 0) std::printf(", %ld with draw states new to the device", c.newDrawStates);
    // A reset makes the render targets and the renderer's shaders anew: the
    // next frame pays for them again.
    if (c.resets != 0) std::printf(", %ld device resets", c.resets);
    std::printf("\n      created:");
    bool any = false;
    for (int k = 0; k < rzd3d9rec::RES_KINDS; ++k) {
        if (c.createsByKind[k] != 0) {
            std::printf("%s %ld %s", any ? "," : "", c.createsByKind[k], rzd3d9rec::ResourceKindName(k));
            any = true;
        }
    }
    if (c.shadersCreated != 0) {
        std::printf("%s %ld shaders and declarations", any ? "," : "", c.shadersCreated);
        any = true;
    }
    if (!any) std::printf(" nothing on the device");
    std::printf("; engine allocations %lld (%.1f KB%s%s), game heap allocations %ld, entities %+ld, files opened "
                "%ld%s%s, sound decoder graphs %+ld\n",
                w.allocs, w.allocBytes / 1024.0, w.byModule.empty() ? "" : "; by module ", w.byModule.c_str(),
                w.gameAllocs, w.entities, w.opens, w.opens ? ", the last " : "", w.lastOpened.c_str(),
                w.decoderGraphs);
}

// ---------------------------------------------------------------------------
// Figures

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t i = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
    return values[i];
}

// The mean of the values, the first tenth left out (warming up).
double MeanAfterWarmUp(const std::vector<double> &values) {
    const std::size_t from = values.size() / 10;
    if (values.size() <= from) return 0.0;
    double sum = 0.0;
    for (std::size_t i = from; i < values.size(); ++i) sum += values[i];
    return sum / static_cast<double>(values.size() - from);
}

// The figures growth is measured with.
struct MemoryMark {
    double ms = 0;
    double residentMb = 0;
    double engineMb = 0;
    double deviceMb = 0;
};

MemoryMark PrintMemory(const char *when) {
    const ProcessMemory m = ReadProcessMemory();
    const rzd3d9rec::ResourceTotals live = rzd3d9rec::LiveResources(8);
    std::printf("\nmemory, %s:\n", when);
    std::printf("  process: resident (working set) %.1f MB, peak %.1f MB, private %.1f MB; its %d heaps hold %.2f MB "
                "in %ld blocks\n",
                m.residentMb, m.peakResidentMb, m.privateMb, m.heaps, m.heapMb, m.heapBlocks);
    std::printf("  engine allocator: %.2f MB live in %lld blocks; game heap: %ld blocks live\n",
                gEngineBytes.load() / 1048576.0, gEngineBlocks.load(), MemLiveBlocks);
    std::vector<std::pair<long long, int>> kinds;
    for (int kind = 0; kind < 0x10000; ++kind) {
        const long long bytes = gKindBytes[kind].load();
        if (bytes > 0) kinds.push_back({bytes, kind});
    }
    std::sort(kinds.rbegin(), kinds.rend());
    std::printf("  engine allocator by kind (memory hint id), largest first:");
    for (std::size_t i = 0; i < kinds.size() && i < 8; ++i) {
        std::printf("%s 0x%04X %.2f MB", i ? "," : "", kinds[i].second, kinds[i].first / 1048576.0);
    }
    std::printf("\n  device resources: %ld alive, %.2f MB of data\n", live.Count(), live.Bytes() / 1048576.0);
    static const char *const kPools[] = {"default", "managed", "system memory", "scratch"};
    for (int kind = 0; kind < rzd3d9rec::RES_KINDS; ++kind) {
        for (int pool = 0; pool < 4; ++pool) {
            const rzd3d9rec::ResourceTotal &t = live.byKind[kind][pool];
            if (t.count != 0) {
                std::printf("    %-20s %-14s %5ld  %8.2f MB\n", rzd3d9rec::ResourceKindName(kind), kPools[pool],
                            t.count, t.bytes / 1048576.0);
            }
        }
    }
    std::printf("  largest device resources:\n");
    for (const rzd3d9rec::ResourceTotals::Big &big : live.largest) {
        std::printf("    %8.2f MB  %s (%s, %s)\n", big.bytes / 1048576.0, rzd3d9rec::ResourceKindName(big.kind),
                    big.what.c_str(), big.pool >= 0 && big.pool < 4 ? kPools[big.pool] : "?");
    }
    return MemoryMark{NowMs(), m.residentMb, gEngineBytes.load() / 1048576.0, live.Bytes() / 1048576.0};
}

void PrintCounts(const rzd3d9rec::FrameCounts &c, long frames) {
    const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
    std::printf("\nper frame, at the Direct3D seam (mean of %ld frames):\n", frames);
    std::printf("  draw calls %.1f, primitives %.1f\n", c.draws / n, c.primitives / n);
    std::printf("  state changes %.1f: render states %.1f, sampler states %.1f, stage states %.1f, textures %.1f,\n"
                "    transforms %.1f, shaders and declarations %.1f, shader constants %.1f, streams and indices "
                "%.1f, other %.1f\n",
                c.StateChanges() / n, c.renderStates / n, c.samplerStates / n, c.stageStates / n, c.textures / n,
                c.transforms / n, c.shaders / n, c.constants / n, c.streams / n, c.otherStates / n);
    std::printf("  of those, setting the value the device held already %.1f: render states %.1f, sampler states "
                "%.1f, stage states %.1f, textures %.1f,\n    transforms %.1f, shaders and declarations %.1f, streams "
                "and indices %.1f, viewports and materials %.1f\n",
                c.RepeatedStates() / n, c.repeatedRenderStates / n, c.repeatedSamplerStates / n,
                c.repeatedStageStates / n, c.repeatedTextures / n, c.repeatedTransforms / n, c.repeatedShaders / n,
                c.repeatedStreams / n, c.repeatedOther / n);
    std::printf("  texture locks:");
    for (int k = 0; k < rzd3d9rec::LOCK_KINDS; ++k) {
        std::printf("%s %s %.2f", k ? "," : "", rzd3d9rec::LockKindName(k), c.textureLocks[k] / n);
    }
    std::printf("\n  buffer locks:");
    for (int k = 0; k < rzd3d9rec::LOCK_KINDS; ++k) {
        std::printf("%s %s %.2f", k ? "," : "", rzd3d9rec::LockKindName(k), c.bufferLocks[k] / n);
    }
    std::printf(", past the buffer's end %.2f", c.bufferLocksPastEnd / n);
    std::printf("\n  render-target switches %.2f, read-backs %.2f, copies %.2f, clears %.2f, presents %.2f, "
                "resets %.2f, resources created %.2f\n",
                c.renderTargetSwitches / n, c.readBacks / n, c.copies / n, c.clears / n, c.presents / n,
                c.resets / n, c.creates / n);
    std::printf("  time inside the calls (ms): buffer locks %.2f (default pool %.2f, managed %.2f, system memory "
                "%.2f), unlocks %.2f, draws %.2f, present %.2f\n",
                (c.bufferLockMs[0] + c.bufferLockMs[1] + c.bufferLockMs[2] + c.bufferLockMs[3]) / n,
                c.bufferLockMs[D3DPOOL_DEFAULT] / n, c.bufferLockMs[D3DPOOL_MANAGED] / n,
                c.bufferLockMs[D3DPOOL_SYSTEMMEM] / n, c.bufferUnlockMs / n, c.drawMs / n, c.presentMs / n);
    std::printf("    making resources %.2f, texture locks %.2f, targets, clears and copies %.2f\n", c.createMs / n,
                c.textureLockMs / n, c.targetMs / n);
    std::printf("  time inside buffer locks by their flags (ms):");
    for (int k = 0; k < rzd3d9rec::LOCK_KINDS; ++k) {
        std::printf("%s %s %.2f", k ? "," : "", rzd3d9rec::LockKindName(k), c.bufferLockKindMs[k] / n);
    }
    std::printf("\n");
}

// Hitches apart from the view's cost: each frame against the median of the
// stretch of the path it sits in (the frames that look at about the same
// view). A frame well over its stretch's median is a hitch; the 1 % low of
// the frames divided by their local median shows what the path's slowest
// frames would be with the views all equally heavy.
const double kHitchFactor = 1.33;

void PrintHitches(const std::vector<FrameWork> &perFrame, const std::vector<long> &frameOf, std::size_t stretch,
                  const std::vector<double> &stretchMedians) {
    std::vector<double> local(perFrame.size(), 0.0);
    for (std::size_t i = 0; i < perFrame.size(); ++i) local[i] = stretchMedians[frameOf[i] / stretch];
    std::vector<double> relative;
    std::vector<std::pair<double, std::size_t>> hitches;  // frame / local median, index
    for (std::size_t i = 0; i < perFrame.size(); ++i) {
        if (local[i] <= 0.0) continue;
        const double r = perFrame[i].ms / local[i];
        relative.push_back(r);
        if (r > kHitchFactor) hitches.push_back({r, i});
    }
    const double slowRelative = Percentile(relative, 0.99);
    std::printf("  hitches (frames over %.2fx their stretch's median): %zu of %zu; the frames' 1%% low against their "
                "stretch's median %.2fx (local median / 1%% slowest %.2f)\n",
                kHitchFactor, hitches.size(), perFrame.size(), slowRelative,
                slowRelative > 0 ? 1.0 / slowRelative : 0.0);
    std::sort(hitches.rbegin(), hitches.rend());
    for (std::size_t k = 0; k < hitches.size() && k < 8; ++k) {
        const std::size_t i = hitches[k].second;
        std::printf("    %.2fx its stretch's median %.1f ms:\n", hitches[k].first, local[i]);
        PrintFrameWork(frameOf[i], perFrame[i]);
    }
}

void Add(rzd3d9rec::FrameCounts *total, const rzd3d9rec::FrameCounts &c) {
    total->draws += c.draws;
    total->primitives += c.primitives;
    total->renderStates += c.renderStates;
    total->samplerStates += c.samplerStates;
    total->stageStates += c.stageStates;
    total->textures += c.textures;
    total->transforms += c.transforms;
    total->shaders += c.shaders;
    total->constants += c.constants;
    total->streams += c.streams;
    total->otherStates += c.otherStates;
    total->repeatedRenderStates += c.repeatedRenderStates;
    total->repeatedSamplerStates += c.repeatedSamplerStates;
    total->repeatedStageStates += c.repeatedStageStates;
    total->repeatedTextures += c.repeatedTextures;
    total->repeatedTransforms += c.repeatedTransforms;
    total->repeatedShaders += c.repeatedShaders;
    total->repeatedStreams += c.repeatedStreams;
    total->repeatedOther += c.repeatedOther;
    for (int k = 0; k < rzd3d9rec::LOCK_KINDS; ++k) {
        total->textureLocks[k] += c.textureLocks[k];
        total->bufferLocks[k] += c.bufferLocks[k];
    }
    total->bufferLocksPastEnd += c.bufferLocksPastEnd;
    total->renderTargetSwitches += c.renderTargetSwitches;
    total->readBacks += c.readBacks;
    total->copies += c.copies;
    total->clears += c.clears;
    total->presents += c.presents;
    total->resets += c.resets;
    total->creates += c.creates;
    for (int pool = 0; pool < 4; ++pool) total->bufferLockMs[pool] += c.bufferLockMs[pool];
    for (int k = 0; k < rzd3d9rec::LOCK_KINDS; ++k) total->bufferLockKindMs[k] += c.bufferLockKindMs[k];
    total->bufferUnlockMs += c.bufferUnlockMs;
    total->drawMs += c.drawMs;
    total->presentMs += c.presentMs;
    total->createMs += c.createMs;
    total->textureLockMs += c.textureLockMs;
    total->targetMs += c.targetMs;
}

// The path's stretches: a view that costs more shows as a slow stretch, a
// one-off as one frame.
const int kStretches = 20;

struct Options {
    int width = 640;
    int height = 480;
    long frames = 600;
    double minutes = 0.0;
    double replayMinutes = 0.0;
    // Frames of the replay timed one by one; 0: as many as the path has
    // (at least 100), so that its 1 % low counts as many frames as the
    // path's.
    int replayFrames = 0;
    long recordAt = -1;  // the frame recorded for the replay; -1: the path's middle
    // Stretches whose middle frame is recorded for the pixel count (evenly
    // spread over the path's twenty; 0: none).
    int pixelStretches = kStretches;
    bool drawPixels = false;  // print each recorded draw's pixels
    std::string pictures;     // folder for the counted frames' pictures (empty: none)
    bool tiny = false;
};

// Reads every named file whole, timing it; the byte count in *bytes.
double ReadFilesMs(const std::set<std::string> &names, long long *bytes) {
    std::vector<char> buffer(1 << 16);
    *bytes = 0;
    const double start = NowMs();
    for (const std::string &name : names) {
        FILE *f = std::fopen(name.c_str(), "rb");
        if (f == nullptr) continue;
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) *bytes += static_cast<long long>(n);
        std::fclose(f);
    }
    return NowMs() - start;
}

// The benchmark's heading and the machine it runs on.
void PrintMachine(const Options &o) {
    std::printf("quellgate game benchmark: game level at %dx%d, %ld timed frames%s\n", o.width, o.height, o.frames,
                o.tiny ? " (tiny)" : "");
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    std::printf("cores: %d in the process's affinity mask, %lu processors reported\n", CoresUsed(),
                static_cast<unsigned long>(system.dwNumberOfProcessors));
}

// What the game's start changed, for its stop to undo.
struct Session {
    std::string base;    // the working folder the program started in
    std::string folder;  // the generated data's, made anew for the run
    HWND window = nullptr;
    RzFileIoTable *files = nullptr;
    void (*plainSleep)(std::uint32_t) = nullptr;
};

enum StartResult {
    START_OK,
    START_NO_DATA,  // the engine runs but the data is missing: the game is stopped again
    START_FAILED,   // nothing to stop: the run ends at once
};

// The window, the engine on the counting allocator with the recorder at the
// device, the generated data written and made the working folder, the file
// table noting opens, the first empty frame presented, and the game's clock
// stepped.
StartResult StartGame(const Options &o, Session *s) {
    char base[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof(base), base);
    s->base = base;
    s->folder = s->base + "\\gamebench_data";
    std::filesystem::remove_all(s->folder);

    s->window = MakeWindow(o.width, o.height);
    if (s->window == nullptr) {
        std::printf("gamebench: the window could not be made\n");
        return START_FAILED;
    }
    rzd3d9rec::InstallRecorder();
    EngineStartParams params = {};
    params.width = o.width;
    params.height = o.height;
    params.depth = 32;
    params.zBufferDepth = 16;
    params.window = &s->window;
    params.memory = &kCountedTable;
    if (!StartEngine(params)) {
        std::printf("gamebench: the engine did not start\n");
        rzd3d9rec::RemoveRecorder();
        return START_FAILED;
    }
    // Under Wine a device made for software vertex processing keeps its
    // buffers on the processor's side, and every lock of them waits for the
    // renderer: worth knowing beside the lock times.
    std::printf("vertex processing: %s\n", RzD3D9HasHardwareVertexProcessing() ? "hardware" : "software");
    StartResult result = START_OK;
    if (!sample::WriteSampleData(s->folder) || !SetCurrentDirectoryA(s->folder.c_str())) {
        std::printf("gamebench: the sample data could not be written\n");
        result = START_NO_DATA;
    }
    s->files = RzEngineFileIoTable();
    gOpen = s->files->open;
    s->files->open = NotingOpen;
    MemAllocGate = CountingGate;

    // Level load: from the request to the first frame presented.
    MainWindow = s->window;
    EnableRender(true);
    // The game presents empty frames at its start, as the game's own start
    // does: the first present puts the device to the presentation the game
    // asks for (a device reset, which makes every render target and the
    // renderer's shaders anew), so the level's first picture does not.
    if (result == START_OK) RenderEmptyFrames(1);
    s->plainSleep = TickSleep;
    TickClock = SteppedClock;
    TickSleep = CountedSleep;
    PlaceCamera(0, o.frames);
    return result;
}

// The game stopped, the engine and the recorder gone, the window closed.
void StopGame(Session *s) {
    HeroSetTestView(nullptr);
    TickClock = GetTimeMs;
    SetCurrentDirectoryA(s->base.c_str());
    MainWindow = nullptr;
    DeleteLevelManager();
    s->files->open = gOpen;
    MemAllocGate = nullptr;
    StopEngine();
    rzd3d9rec::RemoveRecorder();
    DestroyWindow(s->window);
    s->window = nullptr;
}

// The level load's times, from the request.
struct LoadFigures {
    double loadMs = 0.0;      // to the first frame presented
    double loadedMs = 0.0;    // to the level manager saying it is loaded
    double loadDoneMs = 0.0;  // to the first picture done by the renderer
    double readMs = 0.0;      // reading the level's files
};

// One pass of the level manager, timed with what it did.
FrameWork TimedLevelPass(CLevelManager *levels) {
    FrameMark before, after;
    rzd3d9rec::ResetCounts();
    Mark(&before);
    levels->Update();
    Mark(&after);
    FrameWork w = Between(before, after);
    w.tickMs = w.ms;
    w.device = rzd3d9rec::Counts();
    return w;
}

// Loads the game level up to its first frame presented and done, printing
// the load's passes and frames. 0, or 1 when the level did not load or
// present.
int LoadLevel(LoadFigures *load) {
    int status = 0;
    // The level manager is made first, apart: in the game it exists from
    // the first logos on (with the loading screen's fonts it loads), long
    // before a level is asked for. Its files are not the level's.
    const double made = NowMs();
    CLevelManager *levels = GetLevelManager();
    std::printf("\nthe level manager made (before the load, as in the game): %.1f ms, %ld files opened\n",
                NowMs() - made, gOpens);
    gOpened.clear();
    gFailedOpens = 0;
    gFailedOpenMs = 0.0;
    const double start = NowMs();
    FrameMark beforeRequest, afterRequest;
    rzd3d9rec::ResetCounts();
    Mark(&beforeRequest);
    const bool requested = levels != nullptr && levels->RequestLevel(LEVEL_GAME);
    Mark(&afterRequest);
    FrameWork request = Between(beforeRequest, afterRequest);
    request.tickMs = request.ms;
    request.device = rzd3d9rec::Counts();
    if (!requested) {
        std::printf("gamebench: the game level's request failed\n");
        status = 1;
    }
    // Each pass of the level manager up to the level loaded, timed with
    // what it did (files read, entities, device resources, decoder
    // graphs): the stages of the load before its first frame.
    std::vector<FrameWork> loadPasses{request};
    for (int pass = 0; status == 0 && pass < 20 && !(levels->CurrentLevel() == LEVEL_GAME && levels->IsLoaded());
         ++pass) {
        loadPasses.push_back(TimedLevelPass(levels));
    }
    if (status == 0 && (levels->CurrentLevel() != LEVEL_GAME || !levels->IsLoaded())) {
        std::printf("gamebench: the game level did not load\n");
        status = 1;
    }
    load->loadedMs = NowMs() - start;
    rzd3d9rec::ResetCounts();
    // Each frame up to the first one presented, timed with what it did
    // and asked of the device: the part of the load that is not reading
    // the level.
    std::vector<FrameWork> loadFrames;
    for (int frame = 0; status == 0 && frame < 10 && (loadFrames.empty() || loadFrames.back().device.presents == 0);
         ++frame) {
        rzd3d9rec::ResetCounts();
        loadFrames.push_back(TimedFrame());
    }
    load->loadMs = NowMs() - start;
    // The first picture done: the renderer has carried out the frame.
    if (status == 0) {
        rzd3d9rec::WaitForRenderer(RzD3D9State.device);
        load->loadDoneMs = NowMs() - start;
    }
    if (!loadPasses.empty()) {
        std::printf("\nthe load's request (#0), then the level manager's passes (each is the tick):\n");
        for (std::size_t i = 0; i < loadPasses.size(); ++i) PrintFrameWork(static_cast<long>(i), loadPasses[i]);
    }
    if (!loadFrames.empty()) {
        std::printf("\nframes of the load up to the first presented:\n");
        for (std::size_t i = 0; i < loadFrames.size(); ++i) PrintFrameWork(static_cast<long>(i), loadFrames[i]);
    }
    if (status == 0 && (loadFrames.empty() || loadFrames.back().device.presents == 0)) {
        std::printf("gamebench: the game level presented no frame\n");
        status = 1;
    }
    return status;
}

// The load against reading its files whole (timed on a warm cache, as the
// load found it).
void PrintLoadAgainstReading(const std::set<std::string> &levelFiles, LoadFigures *load) {
    long long bytes = 0;
    ReadFilesMs(levelFiles, &bytes);  // once to warm the cache as the load found it
    load->readMs = ReadFilesMs(levelFiles, &bytes);
    std::printf("\nthe load's opens of files that are not there: %ld, %.1f ms\n", gFailedOpens, gFailedOpenMs);
    std::printf("\nlevel load, request to first frame presented: %.1f ms (loaded after %.1f ms, then the first "
                "frame), to the first picture done %.1f ms; reading its %zu files' %lld bytes: %.2f ms (ratio "
                "%.0fx)\n",
                load->loadMs, load->loadedMs, load->loadDoneMs, levelFiles.size(), bytes, load->readMs,
                load->readMs > 0 ? load->loadMs / load->readMs : 0.0);
}

// A frame of the path recorded for the replay, with what it asked of the
// device.
struct RecordedFrame {
    long frame = 0;
    std::shared_ptr<rzd3d9rec::Recording> recording;
    std::string skipped;  // calls the recording leaves out
    rzd3d9rec::FrameCounts counts;
};

// The timed frames along the camera path, and the frames recorded for the
// replay, which the timed figures leave out: the one asked for and one in
// the middle of each stretch counted.
struct PathRun {
    std::vector<double> frameMs;
    std::vector<std::pair<double, long>> slowest;  // time, frame
    std::vector<FrameWork> perFrame;
    std::vector<long> frameOf;  // the path's frame of each timed frame
    rzd3d9rec::FrameCounts total;
    long recordAt = 0;
    RecordedFrame recorded;
    // The path's first frame: the view the level's first picture showed.
    RecordedFrame firstView;
    std::vector<RecordedFrame> stretchFrames;  // in the path's order
    std::size_t stretch = 1;                   // frames a stretch
    std::vector<double> stretchMedians;        // each stretch's median frame ms (0: none timed)
    long frames = 0;                           // the path's frames, recorded ones among them
    double median = 0.0;  // frame ms
    double slow = 0.0;    // the 1 % low's frame ms
    double cpuMs = 0.0;   // the process's processor time over the whole path
};

// Whether the frame is the middle of a stretch whose pixels are counted:
// exactly --pixel-stretches of the twenty, spread evenly (a partial stretch
// after the twentieth is never one).
bool CountsStretch(const Options &o, std::size_t stretch, long frame) {
    const long counted = std::min(o.pixelStretches, kStretches);
    if (counted <= 0) return false;
    const long index = frame / static_cast<long>(stretch);
    return index < kStretches && (index * counted) % kStretches < counted &&
           frame == index * static_cast<long>(stretch) + static_cast<long>(stretch) / 2;
}

PathRun RunPath(const Options &o) {
    PathRun run;
    run.recordAt = o.recordAt >= 0 && o.recordAt < o.frames ? o.recordAt : o.frames / 2;
    run.frames = o.frames;
    run.stretch = std::max<std::size_t>(1, static_cast<std::size_t>(o.frames) / kStretches);
    gWaits = 0;
    const double cpuFrom = ProcessCpuMs();
    for (long frame = 0; frame < o.frames; ++frame) {
        PlaceCamera(frame, o.frames);
        rzd3d9rec::ResetCounts();
        const bool asked = frame == run.recordAt;
        const bool counted = CountsStretch(o, run.stretch, frame);
        const bool first = frame == 0;
        if (asked || counted || first) rzd3d9rec::StartRecording();
        const FrameWork w = TimedFrame();
        if (asked || counted || first) {
            RecordedFrame r;
            r.frame = frame;
            r.recording = rzd3d9rec::StopRecording(&r.skipped);
            r.counts = rzd3d9rec::Counts();
            if (counted) run.stretchFrames.push_back(r);
            if (asked) run.recorded = r;
            if (first) run.firstView = r;
        } else {
            run.frameMs.push_back(w.ms);
            run.slowest.push_back({w.ms, frame});
            run.perFrame.push_back(w);
            run.frameOf.push_back(frame);
            Add(&run.total, w.device);
        }
    }
    run.cpuMs = ProcessCpuMs() - cpuFrom;
    run.median = Percentile(run.frameMs, 0.5);
    run.slow = Percentile(run.frameMs, 0.99);
    const std::size_t stretches = (static_cast<std::size_t>(o.frames) + run.stretch - 1) / run.stretch;
    std::vector<std::vector<double>> byStretch(stretches);
    for (std::size_t i = 0; i < run.perFrame.size(); ++i) {
        byStretch[run.frameOf[i] / run.stretch].push_back(run.perFrame[i].ms);
    }
    for (const std::vector<double> &v : byStretch) run.stretchMedians.push_back(Percentile(v, 0.5));
    return run;
}

// The path's frame number of a timed frame's index (the recorded frames are
// not among them).
long PathFrame(const PathRun &run, std::size_t i) { return run.frameOf[i]; }

// The slowest frames, the path's first ones and the draws with states new
// to the device.
void PrintSlowAndFirstFrames(PathRun *run) {
    std::sort(run->slowest.rbegin(), run->slowest.rend());
    std::printf("  slowest frames, with what the game did in them:\n");
    for (std::size_t i = 0; i < run->slowest.size() && i < 8; ++i) {
        const long frame = run->slowest[i].second;
        const std::size_t at = static_cast<std::size_t>(
            std::lower_bound(run->frameOf.begin(), run->frameOf.end(), frame) - run->frameOf.begin());
        PrintFrameWork(frame, run->perFrame[at]);
    }
    const std::vector<FrameWork> &perFrame = run->perFrame;
    // Frame #0 is recorded (the first view), so untimed.
    std::printf("  the path's first frames, ms (draws with states new to the device): #0 recorded (%ld)",
                run->firstView.counts.newDrawStates);
    for (std::size_t i = 0; i < perFrame.size() && i < 12; ++i) {
        std::printf(" %.0f (%ld)", perFrame[i].ms, perFrame[i].device.newDrawStates);
    }
    long laterNew = 0;
    for (std::size_t i = 12; i < perFrame.size(); ++i) laterNew += perFrame[i].device.newDrawStates;
    std::printf("; later frames: %ld draws with new states\n", laterNew);
}

// The frames that made device resources or shaders, and those that opened
// files or changed the sound decoder graphs.
void PrintFramesThatMadeOrOpened(const PathRun &run) {
    const std::vector<FrameWork> &perFrame = run.perFrame;
    std::printf("  frames that made device resources or shaders, ms (how many: what):");
    long making = 0;
    for (std::size_t i = 0; i < perFrame.size(); ++i) {
        if (perFrame[i].device.creates != 0 || perFrame[i].device.shadersCreated != 0) {
            const long frame = PathFrame(run, i);
            const rzd3d9rec::FrameCounts &c = perFrame[i].device;
            std::printf(" #%ld %.0f (%ld:", frame, perFrame[i].ms, c.creates + c.shadersCreated);
            for (int k = 0; k < rzd3d9rec::RES_KINDS; ++k) {
                if (c.createsByKind[k] != 0) std::printf(" %ld %s", c.createsByKind[k], rzd3d9rec::ResourceKindName(k));
            }
            if (c.shadersCreated != 0) std::printf(" %ld shaders and declarations", c.shadersCreated);
            std::printf(")");
            ++making;
        }
    }
    std::printf("%s\n", making == 0 ? " none" : "");
    // Streams start with their file's open (on the audio library's file
    // thread, counted in the frame it happened in) and, for a stream the
    // library decodes through the system, a decoder graph made in the
    // tick: each such frame with its tick time.
    std::printf("  frames that opened files or changed the sound decoder graphs, ms (tick ms):");
    long opening = 0;
    for (std::size_t i = 0; i < perFrame.size(); ++i) {
        if (perFrame[i].opens != 0 || perFrame[i].decoderGraphs != 0) {
            const long frame = PathFrame(run, i);
            std::printf(" #%ld %.0f (%.1f; %ld files, the last %s; decoder graphs %+ld)", frame, perFrame[i].ms,
                        perFrame[i].tickMs, perFrame[i].opens, perFrame[i].lastOpened.c_str(),
                        perFrame[i].decoderGraphs);
            ++opening;
        }
    }
    std::printf("%s\n", opening == 0 ? " none" : "");
}

// The frames along the path in stretches of a twentieth, the hitches, and
// a median frame's tick and render.
void PrintStretches(const PathRun &run) {
    const std::vector<FrameWork> &perFrame = run.perFrame;
    std::printf("  along the path, each twentieth's median ms (draws):");
    std::vector<long> draws(run.stretchMedians.size(), 0), frames(run.stretchMedians.size(), 0);
    for (std::size_t i = 0; i < perFrame.size(); ++i) {
        draws[run.frameOf[i] / run.stretch] += perFrame[i].device.draws;
        frames[run.frameOf[i] / run.stretch]++;
    }
    for (std::size_t k = 0; k < run.stretchMedians.size(); ++k) {
        std::printf(" %.0f (%ld)", run.stretchMedians[k], frames[k] != 0 ? draws[k] / frames[k] : 0L);
    }
    std::printf("\n");
    PrintHitches(perFrame, run.frameOf, run.stretch, run.stretchMedians);
    std::printf("  a median frame: tick %.2f ms, render %.2f ms\n",
                Percentile([&] {
                    std::vector<double> v;
                    for (const FrameWork &w : perFrame) v.push_back(w.tickMs);
                    return v;
                }(), 0.5),
                Percentile([&] {
                    std::vector<double> v;
                    for (const FrameWork &w : perFrame) v.push_back(w.renderMs);
                    return v;
                }(), 0.5));
}

void PrintPath(PathRun *run) {
    const double median = run->median;
    const double slow = run->slow;
    std::printf("\nframes a second: median %.1f (%.2f ms), 1%% low %.1f (%.2f ms), 1%% low / median %.2f; tick "
                "waits skipped %ld\n",
                median > 0 ? 1000.0 / median : 0.0, median, slow > 0 ? 1000.0 / slow : 0.0, slow,
                slow > 0 ? median / slow : 0.0, gWaits);
    std::printf("processor time of the process along the path: %.2f ms a frame (its recorded frames included)\n",
                run->frames > 0 ? run->cpuMs / run->frames : 0.0);
    PrintCounts(run->total, static_cast<long>(run->frameMs.size()));
    PrintSlowAndFirstFrames(run);
    PrintFramesThatMadeOrOpened(*run);
    PrintStretches(*run);
}

// Runs the path on for the options' minutes of wall time and prints the
// memory's growth over them.
void RunLonger(const Options &o) {
    const ProcessMemory before = ReadProcessMemory();
    const double engineBefore = gEngineBytes.load() / 1048576.0;
    const double deviceBefore = rzd3d9rec::LiveResources(0).Bytes() / 1048576.0;
    const double from = NowMs();
    const double until = from + o.minutes * 60000.0;
    rzd3d9rec::ResetCounts();
    long frame = 0;
    while (NowMs() < until) {
        PlaceCamera(frame++, o.frames);
        RunFrame();
        PumpMessages();
    }
    const ProcessMemory after = ReadProcessMemory();
    const double seconds = (NowMs() - from) / 1000.0;
    std::printf("\nran %ld more frames in %.1f minutes: resident %.1f MB to %.1f MB (%+.1f KB/s), heaps "
                "%.2f MB to %.2f MB (%+.2f KB/s), engine allocator %+.2f KB/s, device resources %+.2f KB/s\n",
                frame, o.minutes, before.residentMb, after.residentMb,
                (after.residentMb - before.residentMb) * 1024.0 / seconds, before.heapMb, after.heapMb,
                (after.heapMb - before.heapMb) * 1024.0 / seconds,
                (gEngineBytes.load() / 1048576.0 - engineBefore) * 1024.0 / seconds,
                (rzd3d9rec::LiveResources(0).Bytes() / 1048576.0 - deviceBefore) * 1024.0 / seconds);
    const rzd3d9rec::FrameCounts &c = rzd3d9rec::Counts();
    std::printf("  over those frames: %ld draws, %ld resources created, %ld resets, %ld buffer locks past "
                "the buffer's end\n",
                c.draws, c.creates, c.resets, c.bufferLocksPastEnd);
}

// The memory at the end and its growth since the level's start.
void PrintGrowth(const Options &o, const MemoryMark &first) {
    const MemoryMark last = PrintMemory(o.minutes > 0.0 ? "at the end of the long run" : "at the end");
    const double seconds = (last.ms - first.ms) / 1000.0;
    if (seconds > 0) {
        std::printf("  growth over %.0f s: resident %+.1f KB/s, engine allocator %+.2f KB/s, device resources "
                    "%+.2f KB/s\n",
                    seconds, (last.residentMb - first.residentMb) * 1024.0 / seconds,
                    (last.engineMb - first.engineMb) * 1024.0 / seconds,
                    (last.deviceMb - first.deviceMb) * 1024.0 / seconds);
    }
}

// What each drawing call of the recorded frame costs the renderer alone.
void PrintCallCosts(const rzd3d9rec::ReplayResult &replay) {
    std::vector<rzd3d9rec::ReplayResult::CallCost> costs = replay.costs;
    double costTotal = 0.0;
    for (const auto &cost : costs) costTotal += cost.ms;
    std::sort(costs.begin(), costs.end(), [](const auto &a, const auto &b) { return a.ms > b.ms; });
    std::printf("  the frame's drawing calls one at a time, the renderer waited for after each: %.1f ms "
                "in %zu calls; the costliest:\n",
                costTotal, costs.size());
    for (std::size_t i = 0; i < costs.size() && i < 10; ++i) {
        std::printf("    %5.2f ms  call %zu: %s\n", costs[i].ms, costs[i].call, costs[i].what.c_str());
    }
}

// The replay's figures against the game's: its frames, its first frame
// against the level's load, and the frame times' ratios.
void PrintReplay(const Options &o, const PathRun &run, const LoadFigures &load,
                 const rzd3d9rec::ReplayResult &replay) {
    const double replayMedian = Percentile(replay.frameMs, 0.5);
    std::printf("replay, Direct3D 9 alone: %d frames, %ld calls a frame (%ld refused), %ld resources "
                "(%.2f MB); median %.2f ms (%.1f frames a second)\n",
                o.replayFrames, replay.callsPerFrame, replay.failedCalls, replay.resources,
                replay.resourceBytes / 1048576.0, replayMedian, replayMedian > 0 ? 1000.0 / replayMedian : 0.0);
    PrintCallCosts(replay);
    // The frames about the recorded one show the same content.
    const std::vector<double> &frameMs = run.frameMs;
    std::vector<double> about;
    for (std::size_t i = 0; i < frameMs.size(); ++i) {
        if (std::labs(run.frameOf[i] - run.recordAt) <= 10) about.push_back(frameMs[i]);
    }
    const double nearby = Percentile(about, 0.5);
    std::printf("  replay frames: fastest %.2f ms, 90th percentile %.2f ms; the game's frames about the "
                "recorded one: median %.2f ms (recorded frame: %ld draws, %ld primitives)\n",
                Percentile(replay.frameMs, 0.0), Percentile(replay.frameMs, 0.9), nearby, run.recorded.counts.draws,
                run.recorded.counts.primitives);
    // One frame of fixed content drawn over and over still varies with the
    // machine and the renderer: the least spread the path's 1 % low against
    // its median could show here. The first frame is left out (it builds
    // the renderer's states).
    const std::vector<double> steady(replay.frameMs.size() > 1 ? replay.frameMs.begin() + 1 : replay.frameMs.begin(),
                                     replay.frameMs.end());
    const double steadyMedian = Percentile(steady, 0.5);
    const double steadySlow = Percentile(steady, 0.99);
    std::printf("  the same frame drawn %zu times: median %.2f ms, 1%% low %.2f ms, 1%% low / median %.2f "
                "(the path's: %.2f)\n",
                steady.size(), steadyMedian, steadySlow, steadySlow > 0 ? steadyMedian / steadySlow : 0.0,
                run.slow > 0 ? run.median / run.slow : 0.0);
    // The replay's first frame draws content the renderer has not drawn
    // before on a fresh device: what a level's first frame costs on this
    // renderer whatever the engine does.
    std::printf("  replay's start: device and resources made in %.1f ms, first frame %.1f ms, done (the "
                "renderer finished it) after %.1f ms\n",
                replay.createMs, replay.frameMs.empty() ? 0.0 : replay.frameMs.front(), replay.firstFrameDoneMs);
    std::printf("level load against the replay: request to first picture done %.1f ms; reading the "
                "level's bytes + the replay's first frame done %.1f ms: ratio %.2f\n",
                load.loadDoneMs, load.readMs + replay.firstFrameDoneMs,
                load.readMs + replay.firstFrameDoneMs > 0 ? load.loadDoneMs / (load.readMs + replay.firstFrameDoneMs)
                                                          : 0.0);
    std::printf("game frame / replay frame: %.2fx (game median over the path), %.2fx (game frames about "
                "the recorded one)\n",
                replayMedian > 0 ? run.median / replayMedian : 0.0, replayMedian > 0 ? nearby / replayMedian : 0.0);
    // Medians alone mislead when presentation runs ahead of the renderer
    // and some frames only queue work: the means over the warm frames (the
    // first tenth of each left out) compare throughput.
    const double gameMean = MeanAfterWarmUp(frameMs);
    const double replayMean = MeanAfterWarmUp(replay.frameMs);
    std::printf("means: game %.2f ms, replay %.2f ms; game frame / replay frame: %.2fx (means)\n", gameMean,
                replayMean, replayMean > 0 ? gameMean / replayMean : 0.0);
}

// Replays the recorded frame on a device of its own, with no engine, and
// prints its figures. 0, or 1 when no frame was recorded or the replay
// failed.
int ReplayRecordedFrame(const Options &o, const PathRun &run, const LoadFigures &load) {
    const rzd3d9rec::Recording *recording = run.recorded.recording.get();
    if (recording == nullptr) {
        std::printf("gamebench: no frame was recorded\n");
        return 1;
    }
    std::printf("\nrecorded frame (#%ld of the path): %zu calls, %zu resources, %zu bytes of call data; "
                "calls the replay leaves out: %s\n",
                run.recordAt, recording->calls.size(), recording->resources.size(), recording->blob.size(),
                run.recorded.skipped.empty() ? "none" : run.recorded.skipped.c_str());
    HWND replayWindow = MakeWindow(o.width, o.height);
    rzd3d9rec::ReplayOptions replayOptions;
    replayOptions.frames = o.replayFrames;
    replayOptions.profile = true;
    replayOptions.longMs = o.replayMinutes * 60000.0;
    ProcessMemory longBefore;
    double longFrom = 0.0;
    replayOptions.longRun = [&](bool end, long frames) {
        if (!end) {
            longBefore = ReadProcessMemory();
            longFrom = NowMs();
            return;
        }
        const ProcessMemory after = ReadProcessMemory();
        const double seconds = (NowMs() - longFrom) / 1000.0;
        std::printf("\nreplay ran %ld more frames in %.1f minutes: resident %.1f MB to %.1f MB (%+.1f MB, "
                    "%+.1f KB/s), heaps %.2f MB to %.2f MB (%+.2f KB/s)\n",
                    frames, seconds / 60.0, longBefore.residentMb, after.residentMb,
                    after.residentMb - longBefore.residentMb,
                    (after.residentMb - longBefore.residentMb) * 1024.0 / seconds, longBefore.heapMb, after.heapMb,
                    (after.heapMb - longBefore.heapMb) * 1024.0 / seconds);
    };
    const rzd3d9rec::ReplayResult replay = rzd3d9rec::ReplayRecording(*recording, replayWindow, replayOptions);
    if (replayWindow) DestroyWindow(replayWindow);
    if (!replay.ok) {
        std::printf("gamebench: the replay failed: %s\n", replay.error.c_str());
        return 1;
    }
    PrintReplay(o, run, load, replay);
    return 0;
}

// What the renderer was asked to draw in one recorded frame, in pixels
// counted by the replay's occlusion queries.
struct PixelFigures {
    long draws = 0;
    long primitives = 0;
    long long covered = 0;         // what the draws' primitives cover, tests off
    long long drawn = 0;           // what passed the tests and was written
    long long blendedCovered = 0;  // of those, the blended draws'
    long long blendedDrawn = 0;
    long long ownTargets = 0;    // written into targets other than the back buffer
    // Written into a target that an opaque draw later writes whole: never
    // seen, however it was drawn.
    long long coveredWhole = 0;
    long unseenDraws = 0;        // draws that cover pixels and write none
    long long unseenCovered = 0;  // what those cover
    long emptyDraws = 0;         // draws that cover no pixel (off the target or culled)
    long uncounted = 0;          // draws the renderer could not count
};

PixelFigures SumPixels(const std::vector<rzd3d9rec::ReplayResult::DrawPixels> &draws) {
    PixelFigures f;
    std::map<int, long long> sinceWhole;  // by target: written since an opaque draw last wrote it whole
    for (const rzd3d9rec::ReplayResult::DrawPixels &d : draws) {
        f.draws++;
        f.primitives += d.primitives;
        if (d.covered < 0 || d.drawn < 0) {
            f.uncounted++;
            continue;
        }
        // A draw that covers every pixel of its target once and writes them
        // all (a full-target quad, say) hides what the target held.
        const int target = d.intoBackBuffer ? -1 : d.target;
        if (!d.blended && d.targetPixels > 0 && d.covered == d.targetPixels && d.drawn == d.targetPixels) {
            f.coveredWhole += sinceWhole[target];
            sinceWhole[target] = 0;
        }
        sinceWhole[target] += d.drawn;
        f.covered += d.covered;
        f.drawn += d.drawn;
        if (d.blended) {
            f.blendedCovered += d.covered;
            f.blendedDrawn += d.drawn;
        }
        if (!d.intoBackBuffer) f.ownTargets += d.drawn;
        if (d.covered == 0) {
            f.emptyDraws++;
        } else if (d.drawn == 0) {
            f.unseenDraws++;
            f.unseenCovered += d.covered;
        }
    }
    return f;
}

void AddPixels(PixelFigures *total, const PixelFigures &f) {
    total->draws += f.draws;
    total->primitives += f.primitives;
    total->covered += f.covered;
    total->drawn += f.drawn;
    total->blendedCovered += f.blendedCovered;
    total->blendedDrawn += f.blendedDrawn;
    total->ownTargets += f.ownTargets;
    total->coveredWhole += f.coveredWhole;
    total->unseenDraws += f.unseenDraws;
    total->unseenCovered += f.unseenCovered;
    total->emptyDraws += f.emptyDraws;
    total->uncounted += f.uncounted;
}

// One line of pixel figures, in screens (the window's pixels), `frames`
// frames' worth averaged.
void PrintPixels(const PixelFigures &f, double screen, long frames) {
    const double n = frames > 0 ? static_cast<double>(frames) : 1.0;
    std::printf("%.1f draws, %.0f primitives; covered %.2f screens, written %.2f; blended covered %.2f, written "
                "%.2f; into targets of their own %.2f; written and then written over whole %.2f; %.1f draws unseen "
                "(covering %.2f), %.1f covering nothing",
                f.draws / n, f.primitives / n, f.covered / screen / n, f.drawn / screen / n,
                f.blendedCovered / screen / n, f.blendedDrawn / screen / n, f.ownTargets / screen / n,
                f.coveredWhole / screen / n, f.unseenDraws / n, f.unseenCovered / screen / n, f.emptyDraws / n);
    if (f.uncounted != 0) std::printf(" (%ld draws not counted)", f.uncounted);
    std::printf("\n");
}

// The frame replayed once more and its picture written to the folder as
// frame-NNNN.ppm (binary PPM: the game has stopped, and with it the
// engine's image writers); false when the replay, the read-back or the
// file failed.
bool WritePicture(const std::string &folder, const RecordedFrame &r, const Options &o, HWND window) {
    const rzd3d9rec::ReplayResult replay = rzd3d9rec::ReplayRecording(*r.recording, window, 1, true);
    if (!replay.ok || replay.backBuffer.size() != static_cast<std::size_t>(o.width) * o.height) return false;
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04ld.ppm", r.frame);
    FILE *f = std::fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", o.width, o.height);
    std::vector<unsigned char> rgb;
    rgb.reserve(replay.backBuffer.size() * 3);
    for (const std::uint32_t pixel : replay.backBuffer) {
        rgb.push_back(static_cast<unsigned char>(pixel >> 16));
        rgb.push_back(static_cast<unsigned char>(pixel >> 8));
        rgb.push_back(static_cast<unsigned char>(pixel));
    }
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
    return std::fclose(f) == 0 && written;
}

// Frames each counted stretch's frame is replayed for its time; the first
// of them builds the renderer's states and is left out.
const int kStretchReplayFrames = 12;

// Each counted stretch's frame replayed with its draws' pixels counted:
// what the renderer is asked to draw along the path, in figures that do
// not depend on the machine's load, and the replay's time of the frame
// beside the game's. 0, or 1 when a replay failed.
int PrintStretchPixels(const Options &o, const PathRun &run, HWND window) {
    if (run.stretchFrames.empty()) return 0;
    const double screen = static_cast<double>(o.width) * o.height;
    std::printf("\nwhat the renderer is asked to draw, one frame of each stretch counted (pixels in screens of "
                "%dx%d; covered: what the draws' primitives cover with the depth, stencil and alpha tests off; "
                "written: what passed them, the renderer's cost: a pixel that fails the depth test costs it little; "
                "written over whole: written into a target that an opaque draw then writes whole; unseen: draws "
                "that cover pixels and write none), and the game's time against the frame replayed alone "
                "(medians):\n",
                o.width, o.height);
    PixelFigures total;
    std::vector<double> gameMs, replayMs;
    if (!o.pictures.empty()) {
        std::error_code error;
        std::filesystem::create_directories(o.pictures, error);
    }
    double replayCpuMs = 0.0;
    long replayCpuFrames = 0;
    for (const RecordedFrame &r : run.stretchFrames) {
        rzd3d9rec::ReplayOptions options;
        options.frames = o.tiny ? 2 : kStretchReplayFrames;
        options.countPixels = true;
        const rzd3d9rec::ReplayResult replay = rzd3d9rec::ReplayRecording(*r.recording, window, options);
        if (!replay.ok) {
            std::printf("gamebench: the replay of frame #%ld failed: %s\n", r.frame, replay.error.c_str());
            return 1;
        }
        const PixelFigures f = SumPixels(replay.draws);
        AddPixels(&total, f);
        const std::size_t k = static_cast<std::size_t>(r.frame) / run.stretch;
        const double replayMedian =
            Percentile(std::vector<double>(replay.frameMs.begin() + 1, replay.frameMs.end()), 0.5);
        // A stretch of one frame, the counted one, has no game time.
        if (run.stretchMedians[k] > 0.0) {
            gameMs.push_back(run.stretchMedians[k]);
            replayMs.push_back(replayMedian);
        }
        const long later = static_cast<long>(replay.frameMs.size()) - 1;
        replayCpuMs += replay.laterFramesCpuMs;
        replayCpuFrames += later;
        std::printf("  stretch %2zu, frame #%ld (game %.1f ms, replay %.1f ms, processor %.1f ms): ", k, r.frame,
                    run.stretchMedians[k], replayMedian, later > 0 ? replay.laterFramesCpuMs / later : 0.0);
        PrintPixels(f, screen, 1);
        if (!o.pictures.empty() && !WritePicture(o.pictures, r, o, window)) {
            std::printf("gamebench: the picture of frame #%ld was not written into %s\n", r.frame,
                        o.pictures.c_str());
        }
        if (o.drawPixels) {
            for (const rzd3d9rec::ReplayResult::DrawPixels &d : replay.draws) {
                std::printf("      call %3zu: covered %7ld, written %7ld: %s\n", d.call, d.covered, d.drawn,
                            d.what.c_str());
            }
        }
    }
    std::printf("  a counted frame's mean: ");
    PrintPixels(total, screen, static_cast<long>(run.stretchFrames.size()));
    const double game = std::accumulate(gameMs.begin(), gameMs.end(), 0.0);
    const double alone = std::accumulate(replayMs.begin(), replayMs.end(), 0.0);
    if (!gameMs.empty()) {
        std::printf("  the counted stretches' mean: game %.2f ms, replay %.2f ms; game frame / replay frame: "
                    "%.2fx\n",
                    game / gameMs.size(), alone / replayMs.size(), alone > 0 ? game / alone : 0.0);
    }
    // The processor time a replayed frame takes, over all the counted
    // frames: the renderer's work along the path, less dependent on what
    // else the machine runs than any wall time.
    const double replayCpu = replayCpuFrames > 0 ? replayCpuMs / replayCpuFrames : 0.0;
    const double pathCpu = run.frames > 0 ? run.cpuMs / run.frames : 0.0;
    std::printf("  processor time a frame: the game along the path %.2f ms, the counted frames replayed %.2f ms; "
                "game / replay %.2fx\n",
                pathCpu, replayCpu, replayCpu > 0 ? pathCpu / replayCpu : 0.0);
    return 0;
}

// The counted stretch the game drew slowest, its frame replayed alone: the
// game against the replay where the path costs most. 0, or 1 when the
// replay failed.
int ReplayCostliestStretch(const Options &o, const PathRun &run, HWND window) {
    const RecordedFrame *costliest = nullptr;
    for (const RecordedFrame &r : run.stretchFrames) {
        const double ms = run.stretchMedians[r.frame / run.stretch];
        if (ms > 0.0 && (costliest == nullptr || ms > run.stretchMedians[costliest->frame / run.stretch])) {
            costliest = &r;
        }
    }
    if (costliest == nullptr) {
        std::printf("\nno counted stretch has timed frames beside its counted one\n");
        return 0;
    }
    const std::size_t k = static_cast<std::size_t>(costliest->frame) / run.stretch;
    rzd3d9rec::ReplayOptions options;
    options.frames = o.replayFrames;
    const rzd3d9rec::ReplayResult replay = rzd3d9rec::ReplayRecording(*costliest->recording, window, options);
    if (!replay.ok) {
        std::printf("gamebench: the replay of frame #%ld failed: %s\n", costliest->frame, replay.error.c_str());
        return 1;
    }
    std::vector<double> stretchMs;
    for (std::size_t i = 0; i < run.perFrame.size(); ++i) {
        if (static_cast<std::size_t>(run.frameOf[i]) / run.stretch == k) stretchMs.push_back(run.frameMs[i]);
    }
    const double replayMedian = Percentile(replay.frameMs, 0.5);
    const double replayMean = MeanAfterWarmUp(replay.frameMs);
    const double stretchMean =
        stretchMs.empty() ? 0.0 : std::accumulate(stretchMs.begin(), stretchMs.end(), 0.0) / stretchMs.size();
    std::printf("\nthe costliest stretch (%zu, frames #%zu-#%zu: the game's median %.2f ms, mean %.2f ms), its frame "
                "#%ld replayed %d times: median %.2f ms, mean %.2f ms (%ld draws, %ld primitives)\n",
                k, k * run.stretch, std::min<std::size_t>((k + 1) * run.stretch, o.frames) - 1,
                run.stretchMedians[k], stretchMean, costliest->frame, o.replayFrames, replayMedian, replayMean,
                costliest->counts.draws, costliest->counts.primitives);
    std::printf("game frame / replay frame at the costliest stretch: %.2fx (medians), %.2fx (means)\n",
                replayMedian > 0 ? run.stretchMedians[k] / replayMedian : 0.0,
                replayMean > 0 ? stretchMean / replayMean : 0.0);
    return 0;
}

// The level's load against reading its files and drawing the view of its
// first picture (the path's first frame) on a fresh device: both sides draw
// the same content and build the renderer's states for it, so the ratio is
// what the load adds to the reading and the drawing. 0, or 1 when the
// replay failed.
int ReplayFirstView(const PathRun &run, const LoadFigures &load, HWND window) {
    if (run.firstView.recording == nullptr) return 0;
    const rzd3d9rec::ReplayResult replay = rzd3d9rec::ReplayRecording(*run.firstView.recording, window, 1);
    if (!replay.ok) {
        std::printf("gamebench: the replay of the first view failed: %s\n", replay.error.c_str());
        return 1;
    }
    const double against = load.readMs + replay.firstFrameDoneMs;
    std::printf("\nlevel load against the replay of its first view (frame #0, %ld draws): request to first picture "
                "done %.1f ms; reading the level's bytes + that frame done on a fresh device %.1f ms: ratio %.2f\n",
                run.firstView.counts.draws, load.loadDoneMs, against, against > 0 ? load.loadDoneMs / against : 0.0);
    return 0;
}

// The path's recorded frames replayed: the stretches' pixels and the
// costliest timed, then the first view against the load. 0, or 1 when a
// replay failed.
int ReplayPathFrames(const Options &o, const PathRun &run, const LoadFigures &load) {
    HWND window = MakeWindow(o.width, o.height);
    int status = PrintStretchPixels(o, run, window);
    if (status == 0 && !run.stretchFrames.empty()) status = ReplayCostliestStretch(o, run, window);
    if (status == 0) status = ReplayFirstView(run, load, window);
    if (window) DestroyWindow(window);
    return status;
}

// The loaded level's run: the timed path, the long run if asked for and
// the memory's growth; then the game stops and its recorded frames are
// replayed. 0, or 1 when a replay could not be made.
int MeasureLoadedLevel(const Options &o, Session *s, const std::set<std::string> &levelFiles, LoadFigures *load) {
    PrintLoadAgainstReading(levelFiles, load);
    const MemoryMark first = PrintMemory("at the level's start");
    PathRun run = RunPath(o);
    PrintPath(&run);
    if (o.minutes > 0.0) RunLonger(o);
    PrintGrowth(o, first);
    StopGame(s);
    const int status = ReplayRecordedFrame(o, run, *load);
    return status == 0 ? ReplayPathFrames(o, run, *load) : status;
}

int Run(const Options &o) {
    PrintMachine(o);
    Session s;
    const StartResult started = StartGame(o, &s);
    if (started == START_FAILED) return 1;
    int status = started == START_OK ? 0 : 1;
    LoadFigures load;
    if (status == 0) status = LoadLevel(&load);
    // The files the level's load read; the table keeps counting the frames'
    // opens until the game stops.
    const std::set<std::string> levelFiles = gOpened;
    if (status == 0) {
        status = MeasureLoadedLevel(o, &s, levelFiles, &load);
    } else {
        StopGame(&s);
    }
    TickSleep = s.plainSleep;
    std::filesystem::remove_all(s.folder);
    std::printf("\ngamebench: %s\n", status == 0 ? "done" : "FAILED");
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tiny") == 0) {
            o.tiny = true;
            o.width = 320;
            o.height = 240;
            o.frames = 20;
            o.replayFrames = 5;
            o.pixelStretches = 2;
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            o.frames = std::max(2L, std::atol(argv[++i]));
        } else if (std::strcmp(argv[i], "--record-at") == 0 && i + 1 < argc) {
            o.recordAt = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--minutes") == 0 && i + 1 < argc) {
            o.minutes = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--replay-minutes") == 0 && i + 1 < argc) {
            o.replayMinutes = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--pixel-stretches") == 0 && i + 1 < argc) {
            o.pixelStretches = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--draw-pixels") == 0) {
            o.drawPixels = true;
        } else if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc) {
            o.pictures = argv[++i];
        } else {
            std::fprintf(stderr, "usage: gamebench [--tiny] [--frames N] [--record-at N] [--minutes N] "
                                 "[--replay-minutes N] [--pixel-stretches N] [--draw-pixels] [--pictures DIR]\n");
            return 2;
        }
    }
    if (o.replayFrames == 0) o.replayFrames = static_cast<int>(std::max(100L, std::min(o.frames, 100000L)));
    setvbuf(stdout, nullptr, _IONBF, 0);
    return Run(o);
}
