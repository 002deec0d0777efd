// Menu scripts: the plain texts, attached to a menu widget as its text
// resource, whose named sections each describe one menu page: its id, its
// type and its items (choices, sliders, confirmations, exit entries). The
// reader turns one section into a page; a page can be measured for
// centring and lose an item by tag; MenuCursorStep moves a page's cursor.
#ifndef MENUSCRIPT_H
#define MENUSCRIPT_H

#include <cstdint>

struct HudFont;

enum MenuItemType : std::int32_t {
    MENU_ITEM_CHOICE = 0,
    MENU_ITEM_SLIDER = 1,
    MENU_ITEM_EXIT = 2,
    MENU_ITEM_CONFIRM = 3,
};

// Texts are kept to 43 characters and their terminator.
enum : std::int32_t { MENU_TEXT_SIZE = 44 };

// The page types a script names: "-menuType" words beginning with 'r' roll.
enum MenuPageType : std::int32_t { MENU_PAGE_LIST = 0, MENU_PAGE_ROLLING = 1 };

// What a "down" and an "up" press add to the presses of MenuCursorStep.
enum : std::uint32_t { MENU_PRESS_UP = 1, MENU_PRESS_DOWN = 2 };

struct MenuItem {
    std::int32_t type;                  // MenuItemType
    char label[MENU_TEXT_SIZE];
    char firstChoice[MENU_TEXT_SIZE];   // shown for value 0
    char secondChoice[MENU_TEXT_SIZE];  // shown for value 1
    float value;
    float minimum;
    float initial;
    float maximum;
    std::uint16_t tag;                  // the item's index in its section unless "-tag" says otherwise
    std::uint8_t debug;
    std::uint8_t doubleHeight;          // the row takes two lines
};

struct MenuPage {
    MenuItem *items;       // owned (MenuPageFreeItems); null without items
    std::uint32_t menuId;
    std::int32_t menuType;  // MenuPageType; the owner sets the default before reading
    std::int32_t count;
    std::int32_t cursor;
    float panelXScale;
    float panelYScale;
    float panelYOffset;
    float width;           // the widest row in font units (MenuPageLayout)
};

// Reads the section `name` of the NUL-terminated script into the page: its
// items (the page's old items are freed first), and its id and type when
// the section gives them. A section starts after the first word of the
// whole text equal to its name and runs to the first "-end" after it or to
// the end of the text. No section, no text, no name or no memory: count 0
// and no items (memory running out is logged).
void MenuScriptReadSection(const char *text, const char *name, MenuPage *page);
// Frees the page's items; count 0.
void MenuPageFreeItems(MenuPage *page);
// The page's width: over its items, the label's widest line, and for choice
// and confirm items that plus 128 plus the first words of both choices.
void MenuPageLayout(MenuPage *page, const HudFont &font);
// Removes the first item with the tag (its double height passes to the item
// above it); nothing when no item has it.
void MenuPageDeleteItem(MenuPage *page, std::uint16_t tag);
// Moves a cursor held as a float one item down when the stick crosses the
// threshold downwards or a down press came, else one up likewise; past
// `highest` it wraps to `lowest` and below `lowest` to `highest` (the shown
// cursor following). Keeps the stick in *previous; returns the cursor
// truncated.
std::int32_t MenuCursorStep(float stick, float *previous, float *cursor, float *shown, float lowest, float highest,
                            std::uint32_t presses, float threshold);
// Exact equality of two texts; false when either is null.
bool StringsEqual(const char *a, const char *b);

#endif
