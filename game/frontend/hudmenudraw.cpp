// The menu widget's drawing: the background panel fitted to the page, the
// headings, the rows of list pages with their values and the footer's hints,
// and the three moving rows of rolling pages.
#include "hudmenu.h"

#include <cstdio>

#include "baraster.h"
#include "batextur.h"
#include "hudmenutext.h"
#include "menulanguage.h"

namespace {
// A row's alpha by its fade index (its distance from the cursor on rolling
// pages): each step halves it, about.
const float kRowFade[5] = {1.0f, 0.5f, 0.25f, 0.12f, 0.06f};
// The footer's pen and text scale; its band of panel holds its two lines
// (the second 1.2 lines below the first) with a margin above and below.
constexpr float kFooterX = 43.0f;
constexpr float kFooterY = 374.0f;
constexpr float kFooterScale = 0.26f;
constexpr float kFooterLines = 2.2f;
constexpr float kFooterMargin = 5.0f;
// Panels span the virtual screen with a little to spare.
constexpr float kPanelWidth = 660.0f;
} // namespace

// DrawSprite takes the vertical scale as an argument but the horizontal one from the renderer, so
// the renderer's xScale is swapped for this one call. Leaving it changed would also alter the
// centring and the row positions in DrawPage, which multiply by it.
void HudMenu::DrawPanel(RzCamera *camera, float y, float xScale, float yScale) {
    const float keep = renderer_.xScale;
    renderer_.xScale = xScale;
    const HudPosition at = {0.0f, y, position_.depth, position_.sentScale};
    renderer_.DrawSprite(camera, background_, at, placement_, yScale, red_, green_, blue_, panelAlpha_, sourceBlend_,
                         destinationBlend_);
    renderer_.xScale = keep;
}

float HudMenu::DrawRowText(const char *text, const HudPosition &pen, RzCamera *camera, std::int32_t fade,
                           bool debug) {
    // The index is clamped to the five entries of the table, so a larger distance gets the
    // faintest alpha and a negative one the full alpha.
    const std::int32_t f = fade < 0 ? 0 : fade > 4 ? 4 : fade;
    // With alpha_ at 255, index 1 gives 127.5, cut to 127, and index 0 keeps 255.
    const std::uint8_t alpha = static_cast<std::uint8_t>(alpha_ * kRowFade[f]);
    // Debug rows get a fixed yellow in place of the menu's colour, but fade like the others.
    const float end = renderer_.DrawText(font_, buttonTexture_, text, camera, pen, placement_, scale_,
                                         debug ? 240 : red_, debug ? 240 : green_, debug ? 20 : blue_, alpha,
                                         sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
    // The renderer's pen starts at the placement, not at the text's place,
    // and moves in placement-scaled units: where the text ends, in the units
    // of `pen`, is the pen's place plus that advance.
    const float placementScale = placement_.scale != 0.0f ? placement_.scale : 1.0f;
    // With a pen at 100, a placement at 10 with scale 2 and a returned end of 70, the text ends at
    // 100 + (70 - 10) / 2 = 130. DrawPage puts a row's value after this point.
    return pen.x + (end - placement_.x) / placementScale;
}

// Stores the offset and scales in the page for DrawPanel to use. Without a background the page's
// old values stay as they are.
void HudMenu::FitPanel(MenuPage *page) {
    if (!background_) {
        return;
    }
    const float line = font_.lineHeight * scale_;
    float h = 0.0f;
    if (page->menuType != MENU_PAGE_LIST) {
        // A rolling page gets a band for a single row, 1.2 lines high, however many items it has.
        h = line * 1.2f + 10.0f;
    } else {
        float rows = 0.0f;
        for (std::int32_t i = 0; i < page->count && page->items; ++i) {
            // Double-height rows count twice here because DrawPage moves down two lines after
            // them; the two must agree or the rows run past the panel.
            rows += page->items[i].doubleHeight ? 2.0f : 1.0f;
        }
        // The 4.8 lines cover the two in-game headings, which take two lines each, and leave 0.8
        // to spare. With a line of 20, three plain rows and a double one give 5 * 20 + 96 + 10 =
        // 206.
        h = rows * line + (inGame_ ? 4.8f * line : 0.0f) + 10.0f;
    }
    const RzDeviceRaster *raster = background_->raster;
    // A texture without a raster counts as size 0, which leads to the fallback below and not to a
    // division by zero.
    const float textureHeight = raster ? static_cast<float>(raster->height) : 0.0f;
    const float textureWidth = raster ? static_cast<float>(raster->width) : 0.0f;
    if (h > 0.0f && textureHeight > 0.0f && textureWidth > 0.0f) {
        // The 5 is half of the 10 units added to the height, so the margin is split between top
        // and bottom.
        page->panelYOffset = page->menuType != MENU_PAGE_LIST ? line * 2.0f - 5.0f : -5.0f;
        page->panelYScale = h / textureHeight;
        // The horizontal scale works on top of the vertical one, so that one is divided out. A
        // height of 100 on a texture 200 wide and 50 high gives a vertical scale of 2 and a
        // horizontal one of 660 / 400 = 1.65, and 200 * 2 * 1.65 is 660 again.
        page->panelXScale = kPanelWidth / (textureWidth * page->panelYScale);
    } else {
        page->panelYScale = 0.01f;
        page->panelXScale = 1.0f;
    }
}

void HudMenu::DrawPage(RzCamera *camera) {
    if (!visible_) {
        return;
    }
    MenuPage &page = pages_[current_];
    const float line = font_.lineHeight * scale_;
    // scale_ is changed during drawing because DrawRowText and FitPanel read the member. It must
    // be back at the end, or the quit page would shrink by another 0.85 with every draw.
    const float savedScale = scale_;
    if (page.menuId == MENU_ID_QUIT_CONFIRM) {
        scale_ *= 0.85f;
    }
    if (inGame_ && background_) {
        FitPanel(&page);
        DrawPanel(camera, position_.y + page.panelYOffset, page.panelXScale, page.panelYScale);
    }
    // Gives the left edge that centres a text on x = 320. A measured width of 400 at scale 0.5 and
    // xScale 1 is 200 wide and starts at 220; a text too wide for the screen starts at 0.
    auto centred = [&](const char *text, float scale) {
        std::int32_t count = 0;
        const float width = HudRenderer::MeasureText(&count, font_, text, '\n');
        const float x = 320.0f - width * scale * renderer_.xScale / 2.0f;
        return x < 0.0f ? 0.0f : x;
    };
    float y = position_.y;
    if (page.menuType == MENU_PAGE_LIST) {
        // Empty slots are skipped and take no height, so a page without headings starts its rows
        // right at position_.y, and an in-game page four lines lower.
        const char *headings[2] = {nullptr, nullptr};
        if (inGame_) {
            headings[0] = InLanguage(MenuHeadingPause);
            headings[1] = InLanguage(MenuHeadingSuspended);
        } else if (page.menuId == MENU_ID_DIFFICULTY) {
            headings[0] = InLanguage(MenuHeadingDifficulty);
        }
        for (const char *heading : headings) {
            if (!heading) {
                continue;
            }
            const float headingScale = scale_ * 1.2f;
            const HudPosition at = {centred(heading, headingScale), y, position_.depth, position_.sentScale};
            renderer_.DrawText(font_, buttonTexture_, heading, camera, at, placement_, headingScale, red_, green_,
                               blue_, alpha_, sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
            y += 2.0f * line;
        }
        // The rows share one left edge, found from the page's width and not from each label, so
        // they line up as a column.
        float x = 320.0f - page.width * scale_ * renderer_.xScale / 2.0f;
        x = x < 0.0f ? 0.0f : x;
        for (std::int32_t i = 0; i < page.count && page.items; ++i) {
            const MenuItem &item = page.items[i];
            const HudPosition pen = {x, y, position_.depth, position_.sentScale};
            // The highlight is drawn before the label so that the text lies on top of it; its
            // alpha is pulse_, apart from the row's own.
            if (i == page.cursor && rowPanel_) {
                renderer_.DrawTextPanel(camera, font_, rowPanel_, item.label, pen, placement_, scale_, red_, green_,
                                        blue_, pulse_, 1.0f);
            }
            const float end = DrawRowText(item.label, pen, camera, i == page.cursor ? 0 : 1, item.debug != 0);
            if (item.type == MENU_ITEM_CHOICE || item.type == MENU_ITEM_CONFIRM) {
                const HudPosition at1 = {end + 64.0f * scale_, y, position_.depth, position_.sentScale};
                // The choice that is not picked is dimmed: value 0 leaves the first bright and
                // value 1 the second. Each text starts 64 scaled units after the end of the one
                // before, so long words push the next one right.
                const float end1 = DrawRowText(item.firstChoice, at1, camera, item.value == 1.0f ? 1 : 0, false);
                const HudPosition at2 = {end1 + 64.0f * scale_, y, position_.depth, position_.sentScale};
                DrawRowText(item.secondChoice, at2, camera, item.value == 0.0f ? 1 : 0, false);
            } else if (item.type == MENU_ITEM_SLIDER) {
                // Sixteen characters hold any 32-bit number: the longest has eleven with its sign,
                // plus the terminator.
                char number[16];
                std::snprintf(number, sizeof number, "%d", Rounded(item.value));
                const HudPosition at = {end + 64.0f * scale_, y, position_.depth, position_.sentScale};
                DrawRowText(number, at, camera, 0, false);
            }
            y += line * (item.doubleHeight ? 2.0f : 1.0f);
        }
        // The footer: a band of the background panel behind it in in-game
        // menus, the hint of the selected item's type and the second hint.
        const RzDeviceRaster *panel = inGame_ && background_ ? background_->raster : nullptr;
        if (panel && panel->height > 0 && panel->width > 0) {
            // With a line height of 50 the band is 2.2 * 50 * 0.26 + 10 = 38.6 high, and it starts
            // one margin above the footer's pen.
            const float height = kFooterLines * font_.lineHeight * kFooterScale + 2.0f * kFooterMargin;
            const float yScale = height / static_cast<float>(panel->height);
            DrawPanel(camera, kFooterY - kFooterMargin, kPanelWidth / (static_cast<float>(panel->width) * yScale),
                      yScale);
        }
        // A cursor outside the items, or a page without items, draws no hints.
        if (page.items && page.cursor >= 0 && page.cursor < page.count) {
            const MenuItem &item = page.items[page.cursor];
            const char *hint = item.type == MENU_ITEM_SLIDER ? InLanguage(MenuHintSlider)
                               : item.type == MENU_ITEM_EXIT ? InLanguage(MenuHintExit)
                                                             : InLanguage(MenuHintChoice);
            // The confirm hint goes first because it names both buttons. Other items get the exit
            // hint, except on the title's main page and the pause page, which show one line only.
            const char *second = item.type == MENU_ITEM_CONFIRM ? InLanguage(MenuHintConfirm)
                                 : (page.menuId != MENU_ID_TITLE_MAIN && page.menuId != MENU_ID_PAUSE)
                                     ? InLanguage(MenuHintExitMenu)
                                     : nullptr;
            const HudPosition at = {kFooterX, kFooterY, position_.depth, position_.sentScale};
            renderer_.DrawText(font_, buttonTexture_, hint, camera, at, placement_, kFooterScale, red_, green_, blue_,
                               alpha_, sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
            if (second) {
                const HudPosition below = {kFooterX, kFooterY + 1.2f * font_.lineHeight * kFooterScale,
                                           position_.depth, position_.sentScale};
                renderer_.DrawText(font_, buttonTexture_, second, camera, below, placement_, kFooterScale, red_, green_,
                                   blue_, alpha_, sourceBlend_, destinationBlend_, 0xFFFFFFFFu);
            }
        }
    } else if (page.items && page.count > 0) {
        // Rolling pages: the rows around the cursor, moving with the shown
        // cursor.
        const float rowGap = 2.0f * line;
        // The rows trail the cursor by the part the shown cursor still has to go: moving from 1 to
        // 2, a shown cursor of 1.5 puts them half a gap lower, and they slide up as it catches up.
        float top = y + rowGap * (static_cast<float>(page.cursor) - shownCursor_);
        if (page.cursor == 0) {
            top += rowGap;
        }
        for (std::int32_t i = page.cursor - 1; i <= page.cursor + 1; ++i, top += rowGap) {
            if (i < 0 || i >= page.count) {
                continue;
            }
            const MenuItem &item = page.items[i];
            const std::int32_t distance = i < page.cursor ? page.cursor - i : i - page.cursor;
            const float rowScale = i == page.cursor ? scale_ * 1.2f : scale_;
            const HudPosition pen = {centred(item.label, rowScale), top, position_.depth, position_.sentScale};
            if (i == page.cursor && rowPanel_) {
                renderer_.DrawTextPanel(camera, font_, rowPanel_, item.label, pen, placement_, rowScale, red_,
                                        green_, blue_, pulse_, 1.0f);
            }
            // DrawRowText has no scale parameter, so the row's scale goes through the member. It
            // is put back after each row because the next row's scale is computed from it.
            const float keep = scale_;
            scale_ = rowScale;
            float end = DrawRowText(item.label, pen, camera, distance, item.debug != 0);
            if (item.type == MENU_ITEM_CHOICE || item.type == MENU_ITEM_CONFIRM) {
                const HudPosition at1 = {end + 64.0f * scale_, top, position_.depth, position_.sentScale};
                end = DrawRowText(item.firstChoice, at1, camera, item.value == 1.0f ? 1 : 0, false);
                const HudPosition at2 = {end + 64.0f * scale_, top, position_.depth, position_.sentScale};
                DrawRowText(item.secondChoice, at2, camera, item.value == 0.0f ? 1 : 0, false);
            } else if (item.type == MENU_ITEM_SLIDER) {
                char number[16];
                std::snprintf(number, sizeof number, "%d", static_cast<std::int32_t>(item.value));
                const HudPosition at = {end + 64.0f * scale_, top, position_.depth, position_.sentScale};
                DrawRowText(number, at, camera, distance, false);
            }
            scale_ = keep;
        }
    }
    scale_ = savedScale;
}
