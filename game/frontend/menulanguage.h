// The menus keep each text once per game language, in language order; a
// language index outside the table shows the English text.
#ifndef MENULANGUAGE_H
#define MENULANGUAGE_H

#include <cstdint>

#include "appshell.h"

constexpr std::int32_t kMenuLanguages = 5;

inline const char *InLanguage(const char *const texts[kMenuLanguages]) {
    return LanguageIndex >= 0 && LanguageIndex < kMenuLanguages ? texts[LanguageIndex] : texts[0];
}

#endif
