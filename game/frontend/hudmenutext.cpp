/*
 * Holds the menu's fixed texts as tables of string pointers, one entry per language in the order
 * English, French, German, Italian, Spanish. The drawing code indexes them by language, so the
 * order must be the same in each table, and a table with too few entries would end in null
 * pointers. The header has to be included here: its extern declarations give these const arrays
 * external linkage, without which other files could not link to them.
 */
#include "hudmenutext.h"

const char *const MenuHeadingPause[kMenuLanguages] = {
    "PAUSE MENU",
    "MENU PAUSE",
    "PAUSE-MEN\334",
    "MENU DI PAUSA",
    "MEN\332 DE PAUSA",
};
// Accented letters are written as three-digit octal escapes, which end after the third digit. A
// hex escape would swallow the B and E that follow the umlaut in the German text.
const char *const MenuHeadingSuspended[kMenuLanguages] = {
    "DATASTREAM SUSPENDED",
    "CONNEXION SUSPENDUE",
    "DATEN\334BERTRAGUNG ZEITWEILIG UNTERBROCHEN",
    "FLUSSO DI DATI INTERROTTO",
    "FLUJO DE DATOS INTERRUMPIDO",
};
const char *const MenuHeadingDifficulty[kMenuLanguages] = {
    "SELECT DIFFICULTY",
    "SELECTIONNER LA DIFFICULT\311",
    "W\304HLEN SIE SCHWIERIGKEIT VOR",
    "SELEZIONI LA DIFFICOLT\300",
    "SELECCIONE LA DIFICULTAD",
};
const char *const MenuHintChoice[kMenuLanguages] = {
    "Use Cursor Keys or Joystick to select option.",
    "Touches de direction ou joystick pour choisir une option.",
    "Pfeiltasten oder Joystick benutzen, um eine Option anzuw\344hlen.",
    "Usa i tasti freccia o il joystick per selezionare un'opzione.",
    "Usa los cursores o el joystick para elegir opci\363n.",
};
const char *const MenuHintSlider[kMenuLanguages] = {
    "Use Cursor Keys or Joystick to set value.",
    "Touches de direction ou joystick pour choisir une valeur.",
    "Pfeiltasten oder Joystick benutzen, um einen Wert einzustellen.",
    "Usa i tasti freccia o il joystick per impostare il valore.",
    "Usa los cursores o el joystick para fijar valor.",
};
const char *const MenuHintExit[kMenuLanguages] = {
    "Press *D to select.",
    "Appuyer sur *D pour faire votre s\351lection.",
    "Zum Ausw\344hlen *D dr\374cken.",
    "Premi *D per selezionare.",
    "Pulsa *D para seleccionar.",
};
const char *const MenuHintConfirm[kMenuLanguages] = {
    "Press *D to select. Press *Q to exit Menu.",
    "Appuyer sur *D pour s\351lectionner et sur *Q pour quitter.",
    "Zum Ausw\344hlen *D dr\374cken. *Q dr\374cken, um das Men\374 zu verlassen.",
    "Premi *D per selezionare. Premi *Q per uscire dal menu.",
    "Pulsa *D para seleccionar. Pulsa *Q para salir del men\372.",
};
const char *const MenuHintExitMenu[kMenuLanguages] = {
    "Press *Q to exit menu.",
    "Appuyer sur *Q pour quitter le menu.",
    "*Q dr\374cken, um das Men\374 zu verlassen.",
    "Premi *Q per uscire dal menu.",
    "Pulsa *Q para salir del men\372.",
};
const char *const MenuExitLabel[kMenuLanguages] = {
    "EXIT",
    "EXIT",
    "EXIT",
    "ESCI",
    "EXIT",
};

// A language outside the table falls back to entry 0, so -1 or 5 gives the English text and never
// reads past the array.
const char *MenuConfirmHint(std::int32_t language) {
    return MenuHintConfirm[language >= 0 && language < kMenuLanguages ? language : 0];
}
