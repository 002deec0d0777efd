/*
 * Keeps one sorted step list per hook and runs it on request. A registration's constructor inserts
 * its steps and its destructor removes them, while RunGameHook walks the list by index. Entries
 * point back to their registration for its name.
 */
#include "gamesystem.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "fwlog.h"

namespace {

struct HookStep {
    std::int32_t order;
    const GameSystemRegistration *system;
    const char *name;
    bool (*run)(void *data);
};

// The steps of every hook, kept sorted; built on first use, since
// registrations of other files may be made before this file's statics.
std::vector<HookStep> *Steps() {
    // A static registration that enters a step calls this inside its constructor, so the lists are
    // complete first and outlive it at exit.
    static std::vector<HookStep> steps[GAME_HOOK_COUNT];
    return steps;
}

bool Before(const HookStep &a, const HookStep &b) {
    if (a.order != b.order) {
        return a.order < b.order;
    }
    return std::strcmp(a.system->Name(), b.system->Name()) < 0;
}

} // namespace

void (*GameHookTrace)(GameHook hook, const char *systemName, const char *stepName) = nullptr;

GameSystemRegistration::GameSystemRegistration(const char *name, std::initializer_list<GameSystemStep> steps)
    : name_(name) {
    for (const GameSystemStep &step : steps) {
        if (step.hook < 0 || step.hook >= GAME_HOOK_COUNT || !step.run) {
            continue;
        }
        std::vector<HookStep> &list = Steps()[step.hook];
        const HookStep entry = {step.order, this, step.name ? step.name : "", step.run};
        // upper_bound places an entry behind its equals, so steps of one system with the same
        // order run as listed.
        list.insert(std::upper_bound(list.begin(), list.end(), entry, Before), entry);
    }
}

GameSystemRegistration::~GameSystemRegistration() {
    for (int hook = 0; hook < GAME_HOOK_COUNT; ++hook) {
        std::vector<HookStep> &list = Steps()[hook];
        list.erase(std::remove_if(list.begin(), list.end(), [this](const HookStep &s) { return s.system == this; }),
                   list.end());
    }
}

bool RunGameHook(GameHook hook, void *data) {
    if (hook < 0 || hook >= GAME_HOOK_COUNT) {
        return false;
    }
    bool all = true;
    const std::vector<HookStep> &list = Steps()[hook];
    for (std::size_t i = 0; i < list.size(); ++i) {
        // A copy, since a step that registers another system can reallocate the list; the index
        // and the size read anew on each pass still work then.
        const HookStep step = list[i];
        if (GameHookTrace) {
            GameHookTrace(hook, step.system->Name(), step.name);
        }
        if (!step.run(data)) {
            // Only the engine start's hooks give their results a meaning.
            if (hook == GAME_HOOK_ATTACH || hook == GAME_HOOK_START) {
                LogPrintf(LOG_ERROR, "game start: %s of system %s failed", step.name, step.system->Name());
            }
            all = false;
        }
    }
    return all;
}
