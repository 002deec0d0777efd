// How the game's systems join the program without the framework naming
// them: each system has one static registration, a name and the steps it
// runs at the framework's hooks (engine start and stop, level load, unload
// and start, every tick, every frame, ...). The framework runs a hook by
// walking its steps in ascending order; steps of equal order run in the
// order of their systems' names, so the sequence never depends on the order
// in which static objects happen to be built.
//
// Registrations sit in static libraries: the libraries of game systems are
// linked whole, like those of entity classes.
#ifndef GAMESYSTEM_H
#define GAMESYSTEM_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>

struct RzAffineMatrix;
struct RzCamera;

// The hooks, in the order of a program's life. What the step's data points
// to is given with each; "answers" says what a step's result means (where
// nothing is said, the result is ignored).
enum GameHook : std::int32_t {
    // Engine start, before the device opens: attach the extensions of engine
    // objects. Answers false to fail the start (every step still runs).
    GAME_HOOK_ATTACH,
    // Engine start, after the framework started. Answers false to fail the
    // start (every step still runs).
    GAME_HOOK_START,
    // Engine stop, after every entity and unlocked resource went.
    GAME_HOOK_STOP,
    // The intro before the first level, once per idle pass until every step
    // answers true (done).
    GAME_HOOK_INTRO,
    // The program window became active or inactive; data: const bool, true
    // when active.
    GAME_HOOK_APP_ACTIVATE,
    // Before a gameplay level's files are read.
    GAME_HOOK_LEVEL_LOAD,
    // The loading text of a gameplay level; data: LoadingTextDraw.
    GAME_HOOK_LOADING_TEXT,
    // A level begins to unload: after "Unloading Level" went out, before its
    // entities are deleted.
    GAME_HOOK_LEVEL_UNLOADING,
    // Level unload, after "CleanUpLevel" and the entities, while the deferred
    // lists still hold their nodes.
    GAME_HOOK_LEVEL_UNLOAD,
    // Level unload, after the deferred lists ran and every game-event
    // subscription was cleared.
    GAME_HOOK_LEVEL_UNLOAD_LATE,
    // Level unload, after the level's texture dictionaries went, before the
    // engine's resource arena is emptied.
    GAME_HOOK_LEVEL_UNLOAD_LAST,
    // Level start, after the boot points, before "iMsgAfterLevelLoad".
    GAME_HOOK_LEVEL_START_EARLY,
    // Level start, after "iMsgAfterLevelLoad".
    GAME_HOOK_LEVEL_START,
    // Every tick, before the mode's tick event.
    GAME_HOOK_TICK_BEGIN,
    // Every tick while slow motion runs; data: const float, the seconds of
    // slow motion left after this tick (0 or less on its last tick).
    GAME_HOOK_SLOW_MOTION,
    // Every tick, after the entities that asked to die were deleted.
    GAME_HOOK_TICK_END,
    // The overlay pass that world renderers end with; data: OverlayPass.
    GAME_HOOK_OVERLAY,
    // After the frame was presented.
    GAME_HOOK_FRAME_END,
    // A world, clump or atomic of the engine-object handler was read (clumps
    // and atomics only) or is about to be deleted; data: EngineObjectEvent.
    GAME_HOOK_OBJECT_LOADED,
    GAME_HOOK_OBJECT_UNLOADING,
    // A light is about to be deleted; data: RzLightSource.
    GAME_HOOK_LIGHT_DESTROYED,
    // The virtual pad claimed a controller port, or was reset.
    GAME_HOOK_PAD_PORT_CLAIMED,
    GAME_HOOK_PAD_RESET,
    GAME_HOOK_COUNT
};

// Data of GAME_HOOK_LOADING_TEXT: the text style block that the loading
// screen asked the HUD for (LOADING_TEXT_BLOCK_SIZE bytes, aligned for
// pointers, a 32-bit ready flag first), the text to draw with it and the
// loading screen's three font textures ("falpha", "fpunc", "pc_euro"; any
// may be null), which the level manager loads and releases.
enum : std::size_t { LOADING_TEXT_BLOCK_SIZE = 256, LOADING_TEXT_FONTS = 3 };
struct LoadingTextDraw {
    void *textBlock;
    const char *text;
    struct RzNamedTexture *const *fonts;
};

// Data of GAME_HOOK_OVERLAY: the camera in its render pass, the inverse of
// its frame's matrix and that matrix.
struct OverlayPass {
    RzCamera *camera;
    const RzAffineMatrix *inverse;  // null when the camera has no frame
    const RzAffineMatrix *matrix;
};

// Data of GAME_HOOK_OBJECT_LOADED and GAME_HOOK_OBJECT_UNLOADING.
enum EngineObjectKind : std::int32_t { ENGINE_OBJECT_WORLD, ENGINE_OBJECT_CLUMP, ENGINE_OBJECT_ATOMIC };
struct EngineObjectEvent {
    EngineObjectKind kind;
    void *object;  // RzBspWorld, RzClumpModel or RzDrawableAtomic
};

// One step of a system: the hook, its place among the hook's steps, a name
// for logs and traces (what it does, usually the function it calls) and
// what it runs. A captureless lambda serves as `run`.
struct GameSystemStep {
    GameHook hook;
    std::int32_t order;
    const char *name;
    bool (*run)(void *data);
};

// The static registration of one game system. Built during static
// initialisation: enters the steps under the name; destroyed at exit: takes
// them out again.
class GameSystemRegistration {
public:
    GameSystemRegistration(const char *name, std::initializer_list<GameSystemStep> steps);
    ~GameSystemRegistration();
    GameSystemRegistration(const GameSystemRegistration &) = delete;
    GameSystemRegistration &operator=(const GameSystemRegistration &) = delete;

    const char *Name() const { return name_; }

private:
    const char *name_;
};

// Runs the steps of the hook in order, every one of them; true when every
// step answered true (and when there is none).
bool RunGameHook(GameHook hook, void *data = nullptr);

// Seam for tests: called with the system's and the step's name before each
// step runs (null for none).
extern void (*GameHookTrace)(GameHook hook, const char *systemName, const char *stepName);

#endif
