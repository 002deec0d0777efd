// The objectives text read into plain definitions, one per "-objective"
// block, before any objective exists: names, texts, flags, event names and
// the dependencies on earlier objectives. Every block is read from the
// text's words (keys are exact, case-sensitive words; '#' starts a comment
// to the end of its line). All memory comes from MemAlloc.
#ifndef OBJECTIVESREAD_H
#define OBJECTIVESREAD_H

#include <cstdint>

enum : std::int32_t {
    OBJECTIVE_NAME_MAX = 90,         // an objective's or a trigger's name, so that its events fit
    OBJECTIVE_EVENT_NAME = 128,      // room for an event name (a word and its NUL)
    OBJECTIVE_DEPENDENCY_MAX = 16,   // per list; more are logged and left out
};

struct ObjectiveDef {
    char name[OBJECTIVE_EVENT_NAME];
    // Texts (MemAlloc, null when none). The short text has two bytes behind
    // its characters (its NUL and the typewriter's spare byte); the others one.
    char *shortText;
    char *countText;
    char *doneText;
    char *failText;
    std::int32_t enabled;
    std::int32_t conditional;
    std::int32_t failable;
    std::int32_t killable;
    std::int32_t endLevel;
    std::int32_t optional;
    std::int32_t target;      // at least 1
    std::int32_t threshold1;
    std::int32_t threshold2;
    // Event names ("" for none).
    char startEvent[OBJECTIVE_EVENT_NAME];
    char completeEvent[OBJECTIVE_EVENT_NAME];
    char enableEvent[OBJECTIVE_EVENT_NAME];
    char disableEvent[OBJECTIVE_EVENT_NAME];
    char resetEvent[OBJECTIVE_EVENT_NAME];
    char countEvent[OBJECTIVE_EVENT_NAME];
    char checkEvent[OBJECTIVE_EVENT_NAME];
    char failEvent[OBJECTIVE_EVENT_NAME];
    char condition1Event[OBJECTIVE_EVENT_NAME];
    char condition2Event[OBJECTIVE_EVENT_NAME];
    char triggerEnableEvent[OBJECTIVE_EVENT_NAME];
    // Indices of earlier definitions in this list.
    std::int32_t enableDependencies[OBJECTIVE_DEPENDENCY_MAX];
    std::int32_t enableDependencyCount;
    std::int32_t completeDependencies[OBJECTIVE_DEPENDENCY_MAX];
    std::int32_t completeDependencyCount;
};

struct ObjectiveList {
    ObjectiveDef *defs;  // MemAlloc, null when count is 0
    std::int32_t count;
};

// Reads every objective block of the NUL-terminated text (null: none) into
// list. A block whose name is missing or longer than OBJECTIVE_NAME_MAX is
// logged and left out, and so is a trigger name that long. False, with the
// list empty, when memory ran out.
bool ObjectivesRead(const char *text, ObjectiveList *list);
// Frees the definitions and their texts; the list is empty after.
void ObjectivesFree(ObjectiveList *list);
// Takes the text out of a definition (the caller now frees it with MemFree).
char *ObjectiveTakeText(char **text);

#endif
