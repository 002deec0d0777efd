/*
 * Reads menu pages out of script text and provides the layout, deletion and cursor steps that work
 * on them. MenuScriptReadSection goes over the text twice with NextWord: once to find the section
 * and count its labels, then again from the section's start to fill an array of that size. A
 * "-label" word opens an item, and the item words after it change that item until the next label.
 * The array sits behind an 8-byte header, so only MenuPageFreeItems may release it.
 */
#include "menuscript.h"

#include <cstdio>
#include <cstring>

#include "fwlog.h"
#include "fwmath.h"
#include "fwtext.h"
#include "hudfont.h"
#include "hudrenderer.h"

namespace {

// The next word of the script, skipping comments and empty lines; false at
// the end of the text.
bool NextWord(const char **cursor, char word[TEXT_WORD_BUFFER]) {
    while (**cursor) {
        const char *before = *cursor;
        if (TextReadWord(cursor, word) && word[0] != '#') {
            return true;
        }
        TextSkipLine(cursor);
        // Neither the read nor the skip moved the cursor, so going on would loop for ever.
        if (*cursor == before) {
            return false;
        }
    }
    return false;
}

// Longer texts are cut to 43 characters. The text is passed as an argument, not as the format, so
// a percent sign in a label is copied as it is.
void Store(char (&to)[MENU_TEXT_SIZE], const char *text) { std::snprintf(to, sizeof to, "%s", text); }

MenuItem DefaultItem() {
    MenuItem item;
    std::memset(&item, 0, sizeof item);
    item.type = MENU_ITEM_CHOICE;
    return item;
}

// A choice or confirm item's arguments: word, number, word.
void ReadChoice(const char **cursor, MenuItem *item, MenuItemType type) {
    char word[TEXT_WORD_BUFFER];
    float number = 0.0f;
    // The arguments are read even when there is no item, so that the caller's next word is a
    // keyword and not a leftover argument. The first word is stored before the second is read,
    // because both use the same buffer.
    const bool first = TextReadWord(cursor, word);
    if (item && first) {
        Store(item->firstChoice, word);
    }
    const bool hasNumber = TextReadFloat(cursor, &number);
    const bool second = TextReadWord(cursor, word);
    if (!item) {
        return;
    }
    if (hasNumber) {
        item->initial = number;
    }
    if (second) {
        Store(item->secondChoice, word);
    }
    item->type = type;
    item->value = item->initial;
}

} // namespace

bool StringsEqual(const char *a, const char *b) { return a && b && std::strcmp(a, b) == 0; }

void MenuPageFreeItems(MenuPage *page) {
    if (page->items) {
        // The array stands behind its element count.
        MemFree(reinterpret_cast<std::uint8_t *>(page->items) - sizeof(std::int64_t));
        page->items = nullptr;
    }
    page->count = 0;
}

void MenuScriptReadSection(const char *text, const char *name, MenuPage *page) {
    if (!page) {
        return;
    }
    // This frees whatever page->items points to, so a new page must have a null pointer there
    // before its first read. It also means that a failed read leaves no old items behind.
    MenuPageFreeItems(page);
    if (!text || !name) {
        return;
    }
    // Pass 1: where the section starts and how many labels it holds.
    char word[TEXT_WORD_BUFFER];
    const char *cursor = text;
    const char *start = nullptr;
    std::int32_t count = 0;
    while (NextWord(&cursor, word)) {
        if (!start) {
            if (StringsEqual(word, name)) {
                start = cursor;
            }
        } else if (StringsEqual(word, "-label")) {
            ++count;
        } else if (StringsEqual(word, "-end")) {
            break;
        }
    }
    if (!start || count == 0) {
        return;
    }
    // Each label takes at least its keyword's six characters of the text,
    // so the count is bounded by the text's length. The count is kept in
    // an 8-byte header to keep the items aligned.
    void *block = MemAlloc(sizeof(std::int64_t) + sizeof(MenuItem) * static_cast<std::size_t>(count));
    if (!block) {
        LogPrintf(LOG_ERROR, "menu script: no memory for the %d items of \"%s\"", static_cast<int>(count), name);
        return;
    }
    // The header keeps the number of items allocated, while page->count can fall later through the
    // trimming below or MenuPageDeleteItem.
    const std::int64_t header = count;
    std::memcpy(block, &header, sizeof header);
    page->items = reinterpret_cast<MenuItem *>(static_cast<std::uint8_t *>(block) + sizeof(std::int64_t));
    for (std::int32_t i = 0; i < count; ++i) {
        page->items[i] = DefaultItem();
    }
    page->count = count;

    // Pass 2: the items and the page's settings.
    cursor = start;
    std::int32_t index = -1;
    // The passes can disagree: the first looks at each word of a label's text, the second takes
    // the line whole. A label containing the word "-end" stops the count early, and the labels
    // after it have no room in the array. Their settings are skipped too, or they would land on
    // the last stored item.
    bool beyond = false;  // a label past the counted ones: ignore until "-end"
    while (NextWord(&cursor, word)) {
        if (StringsEqual(word, "-end")) {
            // A "-label" with an empty line was counted but takes no item. With three labels
            // counted and one of them empty, index ends at 1 and the count drops to 2.
            if (index + 1 < page->count) {
                page->count = index + 1;
            }
            break;
        }
        if (beyond) {
            continue;
        }
        // Null until the first label is stored. The branches below still read their arguments
        // then, but store nothing in an item.
        MenuItem *item = index >= 0 ? &page->items[index] : nullptr;
        if (StringsEqual(word, "-label")) {
            char line[TEXT_WORD_BUFFER];
            if (TextReadLine(&cursor, line) && line[0]) {
                if (index + 1 >= page->count) {
                    beyond = true;
                    continue;
                }
                ++index;
                MenuItem &next = page->items[index];
                Store(next.label, line);
                // The default tag is the item's position; a later "-tag" replaces it.
                next.tag = static_cast<std::uint16_t>(index);
                next.debug = 0;
            }
        } else if (StringsEqual(word, "-choice")) {
            ReadChoice(&cursor, item, MENU_ITEM_CHOICE);
        } else if (StringsEqual(word, "-confirm")) {
            ReadChoice(&cursor, item, MENU_ITEM_CONFIRM);
        } else if (StringsEqual(word, "-slider")) {
            float numbers[3];
            bool read[3];
            for (int k = 0; k < 3; ++k) {
                read[k] = TextReadFloat(&cursor, &numbers[k]);
            }
            // The script gives minimum, initial, maximum: "-slider 0 5 10" starts the value at 5.
            // A number that could not be read leaves its field as it was, zero in a new item.
            if (item) {
                float *fields[3] = {&item->minimum, &item->initial, &item->maximum};
                for (int k = 0; k < 3; ++k) {
                    if (read[k]) {
                        *fields[k] = numbers[k];
                    }
                }
                item->type = MENU_ITEM_SLIDER;
                item->value = item->initial;
            }
        } else if (StringsEqual(word, "-exit")) {
            if (item) {
                item->type = MENU_ITEM_EXIT;
            }
        } else if (StringsEqual(word, "-tag")) {
            std::uint16_t tag = 0;
            if (TextReadUInt16(&cursor, &tag) && item) {
                item->tag = tag;
            }
        } else if (StringsEqual(word, "-debug")) {
            if (item) {
                item->debug = 1;
            }
        } else if (StringsEqual(word, "-double")) {
            if (item) {
                item->doubleHeight = 1;
            }
        } else if (StringsEqual(word, "-menuID")) {
            TextReadUInt32(&cursor, &page->menuId);
        } else if (StringsEqual(word, "-menuType")) {
            char type[TEXT_WORD_BUFFER];
            if (TextReadWord(&cursor, type)) {
                page->menuType = type[0] == 'r' ? MENU_PAGE_ROLLING : MENU_PAGE_LIST;
            }
        }
    }
}

void MenuPageLayout(MenuPage *page, const HudFont &font) {
    if (!page) {
        return;
    }
    page->width = 0.0f;
    for (std::int32_t i = 0; page->items && i < page->count; ++i) {
        const MenuItem &item = page->items[i];
        std::int32_t n = 0;
        float width = HudRenderer::MeasureText(&n, font, item.label, '\n');
        // Both choices count, whichever is shown, so the width does not depend on the item's
        // value. A label of 200 with choices of 30 and 40 gives 200 + 128 + 70 = 398.
        if (item.type == MENU_ITEM_CHOICE || item.type == MENU_ITEM_CONFIRM) {
            width += 128.0f + HudRenderer::MeasureText(&n, font, item.firstChoice, ' ') +
                     HudRenderer::MeasureText(&n, font, item.secondChoice, ' ');
        }
        page->width = width > page->width ? width : page->width;
    }
}

void MenuPageDeleteItem(MenuPage *page, std::uint16_t tag) {
    if (!page || !page->items) {
        return;
    }
    for (std::int32_t i = 0; i < page->count; ++i) {
        if (page->items[i].tag != tag) {
            continue;
        }
        if (page->items[i].doubleHeight && i > 0) {
            page->items[i - 1].doubleHeight = 1;
        }
        // The items behind move up one place, three of them when item 1 of 5 goes. They keep their
        // tags, so from here on a default tag may differ from the item's index. page->cursor is
        // not adjusted.
        std::memmove(&page->items[i], &page->items[i + 1],
                     sizeof(MenuItem) * static_cast<std::size_t>(page->count - i - 1));
        page->count -= 1;
        return;
    }
}

std::int32_t MenuCursorStep(float stick, float *previous, float *cursor, float *shown, float lowest, float highest,
                            std::uint32_t presses, float threshold) {
    // The stick counts only on the call where it crosses the threshold, so holding it moves the
    // cursor one item; a press moves it on every call that passes one. Down wins when both
    // directions come together.
    const float p = *previous;
    if ((p < threshold && stick > threshold) || (presses & MENU_PRESS_DOWN)) {
        *cursor = static_cast<float>(static_cast<std::int32_t>(*cursor) + 1) + 0.1f;
    } else if ((p > -threshold && stick < -threshold) || (presses & MENU_PRESS_UP)) {
        *cursor = static_cast<float>(static_cast<std::int32_t>(*cursor) - 1) + 0.9f;
    }
    // The range is tested on the float, before truncation. With lowest 0, going up from 0.1 gives
    // -0.1, which wraps to highest, whereas truncated it would still read as item 0. The shown
    // cursor is set only on a wrap, where it jumps along; after an ordinary step it is left for
    // the caller to move.
    if (*cursor < lowest) {
        *cursor = highest;
        *shown = highest;
    } else if (*cursor > highest) {
        *cursor = lowest;
        *shown = lowest;
    }
    *previous = stick;
    return static_cast<std::int32_t>(*cursor);
}
