/*
 * Parses a text script into steps and replays them as the inputs of a controller and a keyboard.
 * plPadScriptLoad reads a file and hands its text to plPadScriptRead, which walks it once to check
 * and count the steps and again to store them. setScript moves the result into the pad, whose
 * update advances a game-time clock, finds the step it falls in and applies that step to the axis,
 * button and key arrays. The query methods read those arrays, and plScriptedKeyboard combines the
 * pad's keys with the system keyboard's.
 */
#include "plscriptedpad.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plinputdevices.h"
#include "plinputlocal.h"

const plGuid plScriptedPadGuid = {0x7153B0A1u, 0x5CD2, 0x4D0B, {0x9A, 0x11, 0x50, 0x41, 0x44, 0x53, 0x43, 0x52}};

namespace {

void *HeapAllocate(std::size_t size) { return std::malloc(size); }
void HeapRelease(void *block) { std::free(block); }
// A script keeps a pointer to its allocator for the later release, so an allocator must outlive
// the scripts made with it, as this constant does.
const plPadAllocator kHeap = {HeapAllocate, HeapRelease};

// The place in this list is both the index into a step's axes and the word's bit in ReadLine's
// seen mask, so the order matters.
const char *const kAxisNames[8] = {"x", "y", "z", "rz", "rx", "ry", "s0", "s1"};

struct PovName {
    const char *name;
    std::uint32_t angle;  // hundredths of a degree, as a controller reports it
};
const PovName kPovNames[] = {
    {"centre", 0xFFFFFFFFu}, {"up", 0},        {"up-right", 4500},  {"right", 9000},  {"down-right", 13500},
    {"down", 18000},         {"down-left", 22500}, {"left", 27000}, {"up-left", 31500},
};

// Always returns false, so a caller can report and leave in one statement. A null error is
// allowed, and a reason too long for the buffer is cut.
bool Fail(plPadScriptError *error, std::int32_t line, const char *reason) {
    if (error) {
        error->line = line;
        std::snprintf(error->reason, sizeof error->reason, "%s", reason);
    }
    return false;
}

// Counting the carriage return as blank lets files with Windows line ends parse.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Words point into the script text and have no terminator, hence the explicit length. Comparing
// lengths first keeps "up" from matching "up-right".
bool WordIs(const char *word, std::size_t length, const char *name) {
    return std::strlen(name) == length && std::memcmp(word, name, length) == 0;
}

// An optionally signed decimal of at most 7 digits (every value the format
// allows fits; more digits are out of range anyway).
bool ReadNumber(const char *text, std::size_t length, std::int32_t *value) {
    std::size_t i = 0;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    // Refuses an empty text or a lone sign. Seven digits reach at most 9999999, so the sum below
    // cannot overflow 32 bits.
    if (i == length || length - i > 7) {
        return false;
    }
    std::int32_t v = 0;
    for (; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        v = v * 10 + (text[i] - '0');
    }
    *value = negative ? -v : v;
    return true;
}

// A comma-separated list of numbers in [low, high], each passed to take;
// false on an empty item, a bad number or take refusing.
template <typename Take>
bool ReadList(const char *text, std::size_t length, std::int32_t low, std::int32_t high, Take take) {
    std::size_t start = 0;
    // Runs one place past the end so that the end closes the last item like a comma. "3,7" yields
    // 3 at i = 1 and 7 at i = 3, while "3," fails on its empty last item.
    for (std::size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != ',') {
            continue;
        }
        std::int32_t v = 0;
        if (!ReadNumber(text + start, i - start, &v) || v < low || v > high || !take(v)) {
            return false;
        }
        start = i + 1;
    }
    return true;
}

// One line (comment removed) into step; false with the reason otherwise.
// A line with no word sets *empty.
bool ReadLine(const char *text, std::size_t length, plPadStep *step, bool *empty, const char **reason) {
    // Whatever the line does not name stays zero: centred axes, no buttons, no direction, no keys.
    std::memset(step, 0, sizeof *step);
    std::uint32_t seen = 0;  // bit per word kind: axes 0-7, b 8, pov 9, k 10
    bool first = true;
    std::size_t i = 0;
    *empty = true;
    while (i < length) {
        while (i < length && Blank(text[i])) {
            ++i;
        }
        if (i == length) {
            break;
        }
        const std::size_t begin = i;
        while (i < length && !Blank(text[i])) {
            ++i;
        }
        const char *word = text + begin;
        const std::size_t size = i - begin;
        *empty = false;
        if (first) {
            first = false;
            // The first word must be the bare tick count. The minimum of 1 gives every step some
            // length on the replay clock.
            if (!ReadNumber(word, size, &step->ticks) || step->ticks < 1 || step->ticks > PL_PAD_SCRIPT_MAX_TICKS) {
                *reason = "the step does not start with a tick count 1-1000000";
                return false;
            }
            continue;
        }
        // Splits at the first equals sign; a second one ends up in the value, where the readers
        // refuse it.
        const char *equals = static_cast<const char *>(std::memchr(word, '=', size));
        if (!equals) {
            *reason = "a word is not NAME=VALUE";
            return false;
        }
        const std::size_t nameLength = static_cast<std::size_t>(equals - word);
        const char *value = equals + 1;
        const std::size_t valueLength = size - nameLength - 1;
        std::int32_t kind = -1;
        for (std::int32_t a = 0; a < 8; ++a) {
            if (WordIs(word, nameLength, kAxisNames[a])) {
                kind = a;
            }
        }
        // Kinds 8 to 10 extend the axis indexes 0 to 7, so one number serves as the case below and
        // as the bit in seen.
        kind = WordIs(word, nameLength, "b") ? 8 : WordIs(word, nameLength, "pov") ? 9
               : WordIs(word, nameLength, "k") ? 10 : kind;
        if (kind < 0) {
            *reason = "unknown name (axes x y z rz rx ry s0 s1, b, pov, k)";
            return false;
        }
        // With "x=5 x=6" the first word sets bit 0 and the second finds it set, so the line is
        // refused rather than the later value winning.
        if (seen & (1u << kind)) {
            *reason = "a name is given twice in one step";
            return false;
        }
        seen |= 1u << kind;
        if (kind < 8) {
            if (!ReadNumber(value, valueLength, &step->axes[kind]) || step->axes[kind] < -1000 ||
                step->axes[kind] > 1000) {
                *reason = "an axis value is not a number -1000..1000";
                return false;
            }
        } else if (kind == 8) {
            // Each number sets one bit, so "b=0,3" gives 1 | 8 = 9, and repeating a number changes
            // nothing.
            if (!ReadList(value, valueLength, 0, 15, [step](std::int32_t b) {
                    step->buttons = static_cast<std::uint16_t>(step->buttons | (1u << b));
                    return true;
                })) {
                *reason = "b= takes button numbers 0-15 separated by commas";
                return false;
            }
        } else if (kind == 9) {
            bool found = false;
            for (const PovName &p : kPovNames) {
                if (WordIs(value, valueLength, p.name)) {
                    // Stored as direction bits rather than as an angle, so that testPovDirection
                    // only has to test a bit.
                    step->pov = plPovDirectionBits(p.angle);
                    found = true;
                }
            }
            if (!found) {
                *reason = "pov= takes centre, up, up-right, right, down-right, down, down-left, left or up-left";
                return false;
            }
        } else if (!ReadList(value, valueLength, 1, 255, [step](std::int32_t k) {
                       // Refusing the ninth key keeps the write inside keys. A repeated scan code
                       // uses up a place too.
                       if (step->keyCount == PL_PAD_SCRIPT_MAX_KEYS) {
                           return false;
                       }
                       step->keys[step->keyCount++] = static_cast<std::uint8_t>(k);
                       return true;
                   })) {
            *reason = "k= takes at most 8 scan codes 1-255 separated by commas";
            return false;
        }
    }
    return true;
}

// Walks the text; fills steps when given (room for the count a first walk
// found). The count of steps, or −1 with the error set.
std::int32_t ReadSteps(const char *text, std::size_t size, plPadStep *steps, plPadScriptError *error) {
    std::int32_t count = 0;
    std::int32_t line = 0;
    std::size_t at = 0;
    while (at < size) {
        // Blank and comment lines count too, so the number in an error matches what a text editor
        // shows.
        ++line;
        const char *begin = text + at;
        const char *newline = static_cast<const char *>(std::memchr(begin, '\n', size - at));
        const std::size_t length = newline ? static_cast<std::size_t>(newline - begin) : size - at;
        // Steps over the newline if there is one; a last line without it is still read.
        at += length + (newline ? 1 : 0);
        // Checked over the whole line, so a NUL byte is refused even inside a comment.
        if (std::memchr(begin, '\0', length)) {
            Fail(error, line, "the line holds a NUL byte");
            return -1;
        }
        const char *hash = static_cast<const char *>(std::memchr(begin, '#', length));
        const std::size_t used = hash ? static_cast<std::size_t>(hash - begin) : length;
        plPadStep step;
        bool empty = true;
        const char *reason = "";
        if (!ReadLine(begin, used, &step, &empty, &reason)) {
            Fail(error, line, reason);
            return -1;
        }
        if (!empty) {
            if (steps) {
                steps[count] = step;
            }
            ++count;
        }
    }
    if (count == 0) {
        Fail(error, 0, "the script has no step");
        return -1;
    }
    return count;
}

} // namespace

bool plPadScriptRead(const char *text, std::size_t size, const plPadAllocator *allocator, plPadScript *script,
                     plPadScriptError *error) {
    const plPadAllocator *heap = allocator ? allocator : &kHeap;
    // Overwrites the fields without freeing anything, so steps still held by script would be lost;
    // free it first.
    script->steps = nullptr;
    script->count = 0;
    script->allocator = heap;
    if (error) {
        error->line = 0;
        error->reason[0] = '\0';
    }
    if (!text && size != 0) {
        return Fail(error, 0, "no text");
    }
    const std::int32_t count = ReadSteps(text, size, nullptr, error);
    if (count < 0) {
        return false;
    }
    // The first walk has accepted every line, so count is at least 1 and the block has its exact
    // size.
    plPadStep *steps = static_cast<plPadStep *>(heap->allocate(sizeof(plPadStep) * static_cast<std::size_t>(count)));
    if (!steps) {
        return Fail(error, 0, "out of memory");
    }
    // The same text passed the first walk, so this one cannot fail and its result is not needed.
    ReadSteps(text, size, steps, nullptr);
    script->steps = steps;
    script->count = count;
    return true;
}

bool plPadScriptLoad(const char *path, const plPadAllocator *allocator, plPadScript *script, plPadScriptError *error) {
    const plPadAllocator *heap = allocator ? allocator : &kHeap;
    script->steps = nullptr;
    script->count = 0;
    script->allocator = heap;
    std::FILE *file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        return Fail(error, 0, "the file cannot be opened");
    }
    // The extra byte tells a file of exactly the limit from a larger one: if it gets filled, the
    // file is too big.
    char *text = static_cast<char *>(heap->allocate(PL_PAD_SCRIPT_MAX_BYTES + 1));
    if (!text) {
        std::fclose(file);
        return Fail(error, 0, "out of memory");
    }
    const std::size_t size = std::fread(text, 1, PL_PAD_SCRIPT_MAX_BYTES + 1, file);
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    bool ok = false;
    if (readError) {
        Fail(error, 0, "the file cannot be read");
    } else if (size > PL_PAD_SCRIPT_MAX_BYTES) {
        Fail(error, 0, "the file is larger than 1 MB");
    } else {
        ok = plPadScriptRead(text, size, heap, script, error);
    }
    // The steps hold values and no pointers into the text, so the text can go whether or not
    // parsing succeeded.
    heap->release(text);
    return ok;
}

// Does nothing to an empty script, and clearing steps makes a second call harmless.
void plPadScriptFree(plPadScript *script) {
    if (script->steps && script->allocator) {
        script->allocator->release(script->steps);
    }
    script->steps = nullptr;
    script->count = 0;
}

plScriptedPadDevice::plScriptedPadDevice() {
    std::memset(axes_, 0, sizeof axes_);
    std::memset(down_, 0, sizeof down_);
    std::memset(pressed_, 0, sizeof pressed_);
    std::memset(released_, 0, sizeof released_);
    std::memset(keyDown_, 0, sizeof keyDown_);
    std::memset(keyPressed_, 0, sizeof keyPressed_);
    std::memset(keyReleased_, 0, sizeof keyReleased_);
}

plScriptedPadDevice::~plScriptedPadDevice() { plPadScriptFree(&script_); }

// Ownership of the block moves: the old script is freed and the argument is emptied, so the steps
// are released only once. The clock restarts but the update time stays as set. The input arrays
// are not cleared; the next update applies the new step over them.
void plScriptedPadDevice::setScript(plPadScript *script) {
    plPadScriptFree(&script_);
    script_ = *script;
    script->steps = nullptr;
    script->count = 0;
    index_ = -1;
    now_ = 0;
    stepEnd_ = 0;
}

bool plScriptedPadDevice::create(std::int32_t) { return script_.count > 0; }

// Passes the full state of all 16 buttons and 256 scan codes to plApplyEdge, not just the changes,
// so inputs missing from this step count as released. 0x80 is the bit DirectInput sets for a
// pressed button or key.
void plScriptedPadDevice::apply(const plPadStep &step) {
    std::memcpy(axes_, step.axes, sizeof axes_);
    pov_ = step.pov;
    for (std::int32_t b = 0; b < 16; ++b) {
        plApplyEdge(down_, pressed_, released_, b, (step.buttons >> b) & 1 ? 0x80u : 0u);
    }
    // Turns the short key list into a lookup by scan code, so that the loop below handles each
    // code once even if the list repeats it.
    std::uint8_t held[256] = {};
    for (std::int32_t k = 0; k < step.keyCount; ++k) {
        held[step.keys[k]] = 1;
    }
    for (std::int32_t scan = 0; scan < 256; ++scan) {
        plApplyEdge(keyDown_, keyPressed_, keyReleased_, scan, held[scan] ? 0x80u : 0u);
    }
}

bool plScriptedPadDevice::update() {
    // Presses and releases belong to one update, so the old ones go before the new step is
    // applied.
    std::memset(pressed_, 0, sizeof pressed_);
    std::memset(released_, 0, sizeof released_);
    std::memset(keyPressed_, 0, sizeof keyPressed_);
    std::memset(keyReleased_, 0, sizeof keyReleased_);
    if (index_ < 0) {
        // The first update shows the first step at game time 0.
        index_ = 0;
        // Widened before multiplying: the longest step, 1000000 ticks, lasts 17000000000
        // microseconds, which does not fit in 32 bits.
        stepEnd_ = script_.count > 0 ? static_cast<std::int64_t>(script_.steps[0].ticks) * PL_PAD_TICK_MICROSECONDS : 0;
    } else if (index_ < script_.count) {
        // The clock stops once the last step is over, and scriptTick stops with it.
        now_ += updateTime_;
    }
    // On to the step the clock is in: steps that ended before it are passed
    // over, whether this update saw them or not.
    while (index_ < script_.count && now_ >= stepEnd_) {
        // A step's end belongs to the next step. Steps of 2 and 3 ticks end at 34000 and 85000, so
        // updates of 17000 show the first at 0 and 17000 and the second from 34000. One long
        // update can pass several steps.
        ++index_;
        if (index_ < script_.count) {
            stepEnd_ += static_cast<std::int64_t>(script_.steps[index_].ticks) * PL_PAD_TICK_MICROSECONDS;
        }
    }
    if (index_ < script_.count) {
        apply(script_.steps[index_]);
    } else {
        // An all-zero step holds nothing, so applying it lets go of whatever the last step held
        // and centres the axes.
        const plPadStep idle = {};
        apply(idle);
    }
    return true;
}

bool plScriptedPadDevice::testButtonState(std::int32_t index, std::int32_t query) const {
    if (index < 0 || index > 15) {
        return false;
    }
    return plQueryEdgeState(down_, pressed_, released_, index, query);
}

// An index outside 0 to 7 reads as a centred axis.
std::int32_t plScriptedPadDevice::getAxis(std::int32_t index) const {
    return index >= 0 && index < 8 ? axes_[index] : 0;
}

bool plScriptedPadDevice::testPovDirection(std::int32_t index) const {
    return index >= 0 && index < 4 && (pov_ & (1 << index)) != 0;
}

bool plScriptedPadDevice::testKeyState(std::int32_t scan, std::int32_t query) const {
    if (scan < 0 || scan > 255) {
        return false;
    }
    return plQueryEdgeState(keyDown_, keyPressed_, keyReleased_, scan, query);
}

// Each source answers from its own state and one yes is enough; the two states are not merged.
// pad_ must be set, while system_ may be null.
bool plScriptedKeyboard::testKeyState(std::int32_t scan, std::int32_t query) const {
    return pad_->testKeyState(scan, query) || (system_ && system_->testKeyState(scan, query));
}

// Typed keys come from the system keyboard alone; keys held by the script are never queued here,
// so they show only through testKeyState.
plKeyEvent plScriptedKeyboard::popTypedKey() { return system_ ? system_->popTypedKey() : plKeyEvent{0, 0, 0}; }

void plScriptedKeyboard::clearTypedKeys() {
    if (system_) {
        system_->clearTypedKeys();
    }
}

const char *plScriptedKeyboard::getKeyName(std::int32_t scan) { return system_ ? system_->getKeyName(scan) : nullptr; }

// Clears the system keyboard only. The script's keys stay as the pad's last update left them.
void plScriptedKeyboard::clearKeyStates() {
    if (system_) {
        system_->clearKeyStates();
    }
}
