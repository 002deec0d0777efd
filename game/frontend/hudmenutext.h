// The menu widget's own texts, once per game language in language order
// (InLanguage picks one): the in-game headings, the difficulty heading, the
// footer's hints and the label of the exit item the title adds. Windows
// Western code-page text; "*D" and "*Q" are button glyphs.
#ifndef HUDMENUTEXT_H
#define HUDMENUTEXT_H

#include <cstdint>

#include "menulanguage.h"

// The two heading lines of in-game menus.
extern const char *const MenuHeadingPause[kMenuLanguages];
extern const char *const MenuHeadingSuspended[kMenuLanguages];
// The heading of the title's difficulty page.
extern const char *const MenuHeadingDifficulty[kMenuLanguages];
// The footer's first line, by the selected item's type.
extern const char *const MenuHintChoice[kMenuLanguages];
extern const char *const MenuHintSlider[kMenuLanguages];
extern const char *const MenuHintExit[kMenuLanguages];
// The footer's second line: on a confirm item, and on pages that can be
// left with back.
extern const char *const MenuHintConfirm[kMenuLanguages];
extern const char *const MenuHintExitMenu[kMenuLanguages];
// The label of the exit item that ends the title's main page.
extern const char *const MenuExitLabel[kMenuLanguages];

// The second hint of confirm items in a language (0 to 4; others English).
const char *MenuConfirmHint(std::int32_t language);

#endif
