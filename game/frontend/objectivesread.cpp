/*
 * Turns the objectives text into an array of ObjectiveDef. A first pass counts the "-objective"
 * lines to size the array, and a second reads block by block into the next free slot, which is
 * counted only if the block has a usable name. Dependencies become indices into the definitions
 * kept so far, so an objective can depend only on one that stands earlier in the text. The list
 * owns the array and its texts until ObjectivesFree; a single text can be moved out with
 * ObjectiveTakeText.
 */
#include "objectivesread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "fwlog.h"
#include "fwmath.h"
#include "fwtext.h"

namespace {

// Copies a text into a MemAlloc block with `spare` bytes behind it (its NUL
// and more); null when memory runs out.
char *CopyText(const char *text, std::size_t spare) {
    const std::size_t length = std::strlen(text);
    char *copy = static_cast<char *>(MemAlloc(length + spare));
    if (copy) {
        // The terminating NUL comes from this fill, as the copy below leaves it out; spare must
        // therefore be at least 1.
        std::memset(copy, 0, length + spare);
        std::memcpy(copy, text, length);
    }
    return copy;
}

// Clears each pointer after releasing it, so the definition can be filled or freed again without
// touching a released block.
void FreeTexts(ObjectiveDef &def) {
    for (char **text : {&def.shortText, &def.countText, &def.doneText, &def.failText}) {
        MemFree(*text);
        *text = nullptr;
    }
}

// Joins name and suffix, "gate" and "_start" giving "gate_start". A longer result is cut to
// OBJECTIVE_EVENT_NAME, so out must have that much room.
void EventName(char *out, const char *name, const char *suffix) {
    std::snprintf(out, OBJECTIVE_EVENT_NAME, "%s%s", name, suffix);
}

// Walks back over blanks from at: an indented word still counts as beginning its line, while one
// with other text before it does not.
bool StartsLine(const char *text, const char *at) {
    while (at > text && (at[-1] == ' ' || at[-1] == '\t' || at[-1] == '\v' || at[-1] == '\f')) {
        --at;
    }
    return at == text || at[-1] == '\n' || at[-1] == '\r';
}

// The counting pass: "-objective" words that begin a line; *first at the
// first one.
std::int32_t CountObjectives(const char *text, const char **first) {
    std::int32_t count = 0;
    const char *cursor = text;
    char word[TEXT_WORD_BUFFER];
    while (*cursor) {
        TextSkipSpaces(&cursor);
        const char *at = cursor;
        if (TextReadWord(&cursor, word) && std::strcmp(word, "-objective") == 0 && StartsLine(text, at)) {
            if (count == 0) {
                *first = at;
            }
            ++count;
        }
        // Only the first word of a line is looked at, so an "-objective" further along is not
        // counted.
        TextSkipLine(&cursor);
    }
    return count;
}

// Looks name up among the kept definitions and stores its index. The first of two equal names
// wins; an unknown name, the block's own or a later one adds nothing and is not logged.
void AddDependency(const ObjectiveList &list, std::int32_t *indices, std::int32_t *count, const char *name) {
    for (std::int32_t i = 0; i < list.count; ++i) {
        if (std::strcmp(list.defs[i].name, name) == 0) {
            if (*count >= OBJECTIVE_DEPENDENCY_MAX) {
                LogPrintf(LOG_WARNING, "Objectives: too many dependencies on \"%s\"", name);
                return;
            }
            indices[(*count)++] = i;
            return;
        }
    }
}

// A missing string becomes an empty text rather than null, and a repeated option replaces the
// earlier text. False means only that the copy could not be allocated.
bool ReadTextArgument(const char **cursor, char **out, std::size_t spare) {
    char buffer[TEXT_STRING_BUFFER];
    if (!TextReadString(cursor, buffer)) {
        buffer[0] = '\0';
    }
    MemFree(*out);
    *out = CopyText(buffer, spare);
    return *out != nullptr;
}

// PARSE_DROPPED means a block was read but its name was unusable; PARSE_END means no block was
// left to read.
enum ParseResult { PARSE_KEPT, PARSE_DROPPED, PARSE_OUT_OF_MEMORY, PARSE_END };

// Reads one block from *cursor into def (zeroed by the caller), dependencies
// resolved against the list's definitions so far; leaves the cursor before
// the next block's "-objective".
ParseResult ParseObjective(const char **cursor, const ObjectiveList &list, ObjectiveDef &def) {
    bool opened = false;
    bool named = false;
    bool rejected = false;
    char word[TEXT_WORD_BUFFER];
    // The zeroed definition would otherwise have a target of 0; without "-count" one event is
    // enough.
    def.target = 1;
    while (**cursor) {
        TextSkipSpaces(cursor);
        const char *at = *cursor;
        if (!TextReadWord(cursor, word) || word[0] == '#') {
            TextSkipLine(cursor);
            continue;
        }
        if (std::strcmp(word, "-objective") == 0) {
            // A second "-objective" belongs to the next block, so the cursor goes back in front of
            // it for the next call.
            if (opened) {
                *cursor = at;
                break;
            }
            opened = true;
            if (TextReadWord(cursor, word) && std::strlen(word) <= OBJECTIVE_NAME_MAX) {
                std::strcpy(def.name, word);
                named = true;
                EventName(def.startEvent, word, "_start");
                EventName(def.completeEvent, word, "_complete");
                EventName(def.enableEvent, word, "_enable");
                EventName(def.disableEvent, word, "_disable");
                EventName(def.resetEvent, word, "_reset");
                EventName(def.countEvent, word, "_count");
            } else {
                // The rest of a rejected block is still read, which brings the cursor to the next
                // block; the caller then throws the result away.
                rejected = true;
                LogPrintf(LOG_WARNING, "Objectives: an objective without a name of at most %d characters is left out",
                          static_cast<int>(OBJECTIVE_NAME_MAX));
            }
            continue;
        }
        if (!opened) {
            continue;
        }
        bool memory = true;
        if (std::strcmp(word, "-shorttext") == 0) {
            // The second spare byte lets the short text grow by one character and still end in a
            // NUL.
            memory = ReadTextArgument(cursor, &def.shortText, 2);
        } else if (std::strcmp(word, "-counttext") == 0) {
            memory = ReadTextArgument(cursor, &def.countText, 1);
        } else if (std::strcmp(word, "-longtext") == 0) {
            // The long text is not kept, but must be read past: a word such as "-endlevel" inside
            // it would otherwise be taken as an option.
            char ignored[TEXT_STRING_BUFFER];
            TextReadString(cursor, ignored);
        } else if (std::strcmp(word, "-donetext") == 0) {
            memory = ReadTextArgument(cursor, &def.doneText, 1);
        } else if (std::strcmp(word, "-failtext") == 0) {
            memory = ReadTextArgument(cursor, &def.failText, 1);
        } else if (std::strcmp(word, "-enabled") == 0) {
            def.enabled = 1;
        } else if (std::strcmp(word, "-eDependent") == 0 || std::strcmp(word, "-cDependent") == 0) {
            // Must be settled before the next read, which overwrites word with the dependency's
            // name.
            const bool enable = word[1] == 'e';
            if (TextReadWord(cursor, word)) {
                if (enable) {
                    AddDependency(list, def.enableDependencies, &def.enableDependencyCount, word);
                } else {
                    AddDependency(list, def.completeDependencies, &def.completeDependencyCount, word);
                }
            }
        } else if (std::strcmp(word, "-conditional") == 0) {
            def.conditional = 1;
            // A missing or non-numeric threshold reads as 0.
            def.threshold1 = TextReadWord(cursor, word) ? std::atoi(word) : 0;
            def.threshold2 = TextReadWord(cursor, word) ? std::atoi(word) : 0;
            EventName(def.checkEvent, def.name, "_check");
            EventName(def.condition1Event, def.name, "_cond1");
            EventName(def.condition2Event, def.name, "_cond2");
        } else if (std::strcmp(word, "-failable") == 0) {
            def.failable = 1;
            EventName(def.checkEvent, def.name, "_check");
            EventName(def.failEvent, def.name, "_fail");
        } else if (std::strcmp(word, "-killable") == 0) {
            def.killable = 1;
        } else if (std::strcmp(word, "-endlevel") == 0) {
            def.endLevel = 1;
        } else if (std::strcmp(word, "-count") == 0) {
            const std::int32_t target = TextReadWord(cursor, word) ? std::atoi(word) : 0;
            // Keeps the target at 1 or more: "-count 5" gives 5, while "-count 0", "-count x" or a
            // missing number gives 1.
            def.target = target < 1 ? 1 : target;
            EventName(def.countEvent, def.name, "_count");
        } else if (std::strcmp(word, "-optional") == 0) {
            def.optional = 1;
        } else if (std::strcmp(word, "-overrideC") == 0) {
            if (TextReadWord(cursor, word)) {
                std::strcpy(def.completeEvent, word);
            }
        } else if (std::strcmp(word, "-overrideD") == 0) {
            if (TextReadWord(cursor, word)) {
                std::strcpy(def.disableEvent, word);
            }
        } else if (std::strcmp(word, "-overrideF") == 0) {
            // "-failable" writes the default fail event, so this override lasts only if it comes
            // after that option.
            if (TextReadWord(cursor, word)) {
                std::strcpy(def.failEvent, word);
            }
        } else if (std::strcmp(word, "-trigger") == 0) {
            if (TextReadWord(cursor, word)) {
                // Unlike an over-long objective name, an over-long trigger name costs only the
                // trigger; the objective stays.
                if (std::strlen(word) <= OBJECTIVE_NAME_MAX) {
                    EventName(def.triggerEnableEvent, word, "_enable");
                } else {
                    LogPrintf(LOG_WARNING, "Objectives: trigger name of \"%s\" longer than %d characters left out",
                              def.name, static_cast<int>(OBJECTIVE_NAME_MAX));
                }
            }
        }
        if (!memory) {
            return PARSE_OUT_OF_MEMORY;
        }
    }
    if (!opened) {
        return PARSE_END;
    }
    // Done after the whole block is read, so the order of the two options does not matter and an
    // overridden fail event is picked up too. For "gate", "gate_cond1" becomes "gate_fail".
    if (def.conditional && def.failable) {
        // Falling short of the first threshold is the failure.
        std::strcpy(def.condition1Event, def.failEvent);
    }
    return named && !rejected ? PARSE_KEPT : PARSE_DROPPED;
}

} // namespace

// Overwrites list without freeing what it held. A null text or one without objectives succeeds
// with an empty list; false means memory ran out, and the list is empty then too.
bool ObjectivesRead(const char *text, ObjectiveList *list) {
    list->defs = nullptr;
    list->count = 0;
    if (!text) {
        return true;
    }
    const char *cursor = nullptr;
    const std::int32_t count = CountObjectives(text, &cursor);
    if (count == 0) {
        return true;
    }
    ObjectiveDef *defs = static_cast<ObjectiveDef *>(MemAlloc(sizeof(ObjectiveDef) * static_cast<std::size_t>(count)));
    if (!defs) {
        return false;
    }
    // ParseObjective and FreeTexts rely on this: unread texts must be null, counts and flags 0.
    std::memset(defs, 0, sizeof(ObjectiveDef) * static_cast<std::size_t>(count));
    // Set before parsing, since dependency lookups read the earlier definitions through the list
    // and ObjectivesFree releases the array through it.
    list->defs = defs;
    // Only the blocks actually read with a name become objectives.
    while (list->count < count) {
        ObjectiveDef &def = defs[list->count];
        const ParseResult result = ParseObjective(&cursor, *list, def);
        if (result == PARSE_KEPT) {
            ++list->count;
            continue;
        }
        // The slot is not in list->count yet, so ObjectivesFree would miss its texts. Clearing it
        // also readies it for the next block: of three blocks with the second dropped, the third
        // lands in slot 1 and the count ends at 2.
        FreeTexts(def);
        std::memset(&def, 0, sizeof def);
        if (result == PARSE_OUT_OF_MEMORY) {
            ObjectivesFree(list);
            return false;
        }
        if (result == PARSE_END) {
            break;
        }
    }
    // With every block dropped the array is released, so an empty list has null defs.
    if (list->count == 0) {
        ObjectivesFree(list);
    }
    return true;
}

// Frees the texts of the counted definitions, then the array, and leaves the list empty for reuse.
void ObjectivesFree(ObjectiveList *list) {
    for (std::int32_t i = 0; i < list->count; ++i) {
        FreeTexts(list->defs[i]);
    }
    MemFree(list->defs);
    list->defs = nullptr;
    list->count = 0;
}

// Hands the text over to the caller, who must release it. The null left behind keeps
// ObjectivesFree from freeing it as well, and a second take returns null.
char *ObjectiveTakeText(char **text) {
    char *taken = *text;
    *text = nullptr;
    return taken;
}
