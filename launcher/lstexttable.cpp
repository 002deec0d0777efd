// The launcher's interface texts and the names of input elements, in
// English, French, German, Italian and Spanish (Windows-1252 text; accented
// letters are written as escapes).
#include "lstexts.h"

namespace launcher {

// One flat array holds five blocks of 81 texts, so German (2) text 24 is entry 2 * 81 + 24 = 186,
// "Abbrechen". The numbers behind the rows restart in each block and must stay in step, because
// the dialogs pass them as plain indices. A missing comma joins two neighbouring strings, moves
// every later text down one place and leaves a null pointer at the end, and the compiler accepts
// it. Literals such as "d\xE9" "faut" are split because a hex escape swallows every hex digit
// after it: unsplit, the f and a would join the escape.
const char *const LauncherTextTable[LANGUAGE_TEXT_COUNT * LAUNCHER_TEXT_COUNT] = {
    // English
    "Play game", // 0
    "Graphics settings", // 1
    "Control settings", // 2
    "Audio settings", // 3
    "Language settings", // 4
    "Select language", // 5
    "Visit web site", // 6
    "Exit", // 7
    "Revert to defaults", // 8
    "Are you sure ?", // 9
    "Yes", // 10
    "No", // 11
    "Screen resolution", // 12
    "Screen format", // 13
    "Texture format", // 14
    "Refresh rate", // 15
    "Bump mapping", // 16
    "Environment mapping", // 17
    "Graphics detail", // 18
    "Anti-aliasing", // 19
    "Anti-aliasing type", // 20
    "Anti-aliasing quality", // 21
    "Vertical sync", // 22
    "OK", // 23
    "Cancel", // 24
    "Display mode settings", // 25
    "Device settings", // 26
    "Adapter and device", // 27
    "Display adapter", // 28
    "Render device", // 29
    "Depth buffer format", // 30
    "Off", // 31
    "On", // 32
    "Default", // 33
    "This game features surround sound encoding.", // 34
    "Surround playback needs a surround sound decoder and speakers.", // 35
    "The surround encoding technology\xAE is a registered trademark of its owner.", // 36
    "Enable support for environmental audio (EAX)", // 37
    "Low", // 38
    "Medium", // 39
    "High", // 40
    "Keyboard", // 41
    "Mouse", // 42
    "Joystick", // 43
    "Move left", // 44
    "Move right", // 45
    "Move forwards", // 46
    "Move backwards", // 47
    "Aim left", // 48
    "Aim right", // 49
    "Aim up", // 50
    "Aim down", // 51
    "Next weapon", // 52
    "Previous weapon", // 53
    "Next grenade", // 54
    "Previous grenade", // 55
    "Dive", // 56
    "Bash", // 57
    "Action", // 58
    "Grenade", // 59
    "Crouch", // 60
    "Fire", // 61
    "Sniper mode", // 62
    "Reload", // 63
    "Pause", // 64
    "Accept", // 65
    "Take screenshot", // 66
    "Aim horizontally", // 67
    "Aim vertically", // 68
    "Move horizontally analog", // 69
    "Move vertically analog", // 70
    "Aim horizontally analog", // 71
    "Aim vertically analog", // 72
    "To change the control assigned to an action, click on the corresponding button.", // 73
    "Restore Default Settings", // 74
    "Disabled", // 75
    "Crouch (Analog)", // 76
    "Fire (Analog)", // 77
    "Joystick", // 78
    "Cycle Weapon", // 79
    "Mouse Wheel", // 80
    // French
    "Jouer", // 0
    "Param\xE8tres vid\xE9o", // 1
    "Commandes", // 2
    "Param\xE8tres audio", // 3
    "Param\xE8tres des dialogues", // 4
    "Choix de la langue", // 5
    "Visiter site internet", // 6
    "Quitter", // 7
    "R\xE9tablir les valeurs par d\xE9" "faut", // 8
    "\xCAtes-vous s\xFBr ?", // 9
    "Oui", // 10
    "Non", // 11
    "R\xE9solution de l'\xE9" "cran", // 12
    "Format de l'\xE9" "cran", // 13
    "Format des textures", // 14
    "Fr\xE9quence de rafra\xEE" "chissement", // 15
    "Placage de relief", // 16
    "Placage d'environnement", // 17
    "D\xE9tail graphique", // 18
    "Anticr\xE9nelage", // 19
    "Type d'anticr\xE9nelage", // 20
    "Qualit\xE9 de l'anticr\xE9nelage", // 21
    "Synchronisation verticale", // 22
    "OK", // 23
    "Annuler", // 24
    "Param\xE8tres du mode d'affichage", // 25
    "Param\xE8tres du p\xE9riph\xE9rique", // 26
    "Carte et p\xE9riph\xE9rique", // 27
    "Carte graphique", // 28
    "P\xE9riph\xE9rique de rendu", // 29
    "Format du tampon de profondeur", // 30
    "D\xE9sactiv\xE9", // 31
    "Activ\xE9", // 32
    "Par d\xE9" "faut", // 33
    "Ce jeu utilise un codage de son surround.", // 34
    "L'\xE9" "coute en surround demande un d\xE9" "codeur surround et des enceintes.", // 35
    "La technologie de codage surround\xAE est une marque d\xE9pos\xE9" "e de son propri\xE9taire.", // 36
    "Activer la prise en charge de l'audio environnemental (EAX)", // 37
    "Faible", // 38
    "Moyen", // 39
    "\xC9lev\xE9", // 40
    "Clavier", // 41
    "Souris", // 42
    "Manette", // 43
    "Gauche", // 44
    "Droite", // 45
    "Avancer", // 46
    "Reculer", // 47
    "Viser \xE0 gauche", // 48
    "Viser \xE0 droite", // 49
    "Viser en haut", // 50
    "Viser en bas", // 51
    "Arme suivante", // 52
    "Arme pr\xE9" "c\xE9" "dente", // 53
    "Grenade suivante", // 54
    "Grenade pr\xE9" "c\xE9" "dente", // 55
    "Plongeon", // 56
    "Coup", // 57
    "Action", // 58
    "Grenade", // 59
    "S'accroupir", // 60
    "Tirer", // 61
    "Mode sniper", // 62
    "Recharger", // 63
    "Pause", // 64
    "Valider", // 65
    "Capture d'\xE9" "cran", // 66
    "Viser horizontalement", // 67
    "Viser verticalement", // 68
    "D\xE9placement horizontal analogique", // 69
    "D\xE9placement vertical analogique", // 70
    "Vis\xE9" "e horizontale analogique", // 71
    "Vis\xE9" "e verticale analogique", // 72
    "Pour changer la commande d'une action, cliquez sur le bouton correspondant.", // 73
    "R\xE9tablir les param\xE8tres par d\xE9" "faut", // 74
    "D\xE9sactiv\xE9", // 75
    "S'accroupir (analogique)", // 76
    "Tirer (analogique)", // 77
    "Manette", // 78
    "Changer d'arme", // 79
    "Mollette", // 80
    // German
    "Spielen", // 0
    "Grafikeinstellungen", // 1
    "Steuerungseinstellungen", // 2
    "Audioeinstellungen", // 3
    "Spracheinstellungen", // 4
    "Sprache w\xE4hlen", // 5
    "Website besuchen", // 6
    "Verlassen", // 7
    "Standardwerte wiederherstellen", // 8
    "Sind Sie sicher ?", // 9
    "Ja", // 10
    "Nein", // 11
    "Bildschirmaufl\xF6sung", // 12
    "Bildschirmformat", // 13
    "Texturformat", // 14
    "Bildwiederholrate", // 15
    "Bump-Mapping", // 16
    "Umgebungs-Mapping", // 17
    "Grafikdetails", // 18
    "Kantengl\xE4ttung", // 19
    "Art der Kantengl\xE4ttung", // 20
    "Qualit\xE4t der Kantengl\xE4ttung", // 21
    "Vertikale Synchronisation", // 22
    "OK", // 23
    "Abbrechen", // 24
    "Anzeigemodus", // 25
    "Ger\xE4teeinstellungen", // 26
    "Grafikkarte und Ger\xE4t", // 27
    "Grafikkarte", // 28
    "Render-Ger\xE4t", // 29
    "Tiefenpufferformat", // 30
    "Aus", // 31
    "An", // 32
    "Standard", // 33
    "Dieses Spiel bietet Surround-Klangkodierung.", // 34
    "F\xFCr die Surround-Wiedergabe sind ein Surround-Decoder und Lautsprecher n\xF6tig.", // 35
    "Die Surround-Kodierungstechnologie\xAE ist ein eingetragenes Warenzeichen ihres Inhabers.", // 36
    "Unterst\xFCtzung f\xFCr Umgebungsaudio (EAX) aktivieren", // 37
    "Niedrig", // 38
    "Mittel", // 39
    "Hoch", // 40
    "Tastatur", // 41
    "Maus", // 42
    "Joystick", // 43
    "Nach links", // 44
    "Nach rechts", // 45
    "Vorw\xE4rts", // 46
    "R\xFC" "ckw\xE4rts", // 47
    "Nach links zielen", // 48
    "Nach rechts zielen", // 49
    "Nach oben zielen", // 50
    "Nach unten zielen", // 51
    "N\xE4" "chste Waffe", // 52
    "Vorherige Waffe", // 53
    "N\xE4" "chste Granate", // 54
    "Vorherige Granate", // 55
    "Hechtsprung", // 56
    "Schlag", // 57
    "Aktion", // 58
    "Granate", // 59
    "Ducken", // 60
    "Feuer", // 61
    "Scharfsch\xFCtzenmodus", // 62
    "Nachladen", // 63
    "Pause", // 64
    "Best\xE4tigen", // 65
    "Bildschirmfoto", // 66
    "Horizontal zielen", // 67
    "Vertikal zielen", // 68
    "Horizontal bewegen (analog)", // 69
    "Vertikal bewegen (analog)", // 70
    "Horizontal zielen (analog)", // 71
    "Vertikal zielen (analog)", // 72
    "Um die Steuerung einer Aktion zu \xE4ndern, klicken Sie auf die entsprechende Schaltfl\xE4" "che.", // 73
    "Standardeinstellungen wiederherstellen", // 74
    "Deaktiviert", // 75
    "Ducken (analog)", // 76
    "Feuer (analog)", // 77
    "Joystick", // 78
    "Waffe wechseln", // 79
    "Tastenrad", // 80
    // Italian
    "Gioca", // 0
    "Impostazioni video", // 1
    "Comandi", // 2
    "Impostazioni audio", // 3
    "Lingua", // 4
    "Seleziona la lingua", // 5
    "Visita il sito web", // 6
    "Esci", // 7
    "Ripristina predefiniti", // 8
    "Sei sicuro ?", // 9
    "S\xEC", // 10
    "No", // 11
    "Risoluzione schermo", // 12
    "Formato schermo", // 13
    "Formato texture", // 14
    "Frequenza di aggiornamento", // 15
    "Bump mapping", // 16
    "Environment mapping", // 17
    "Dettaglio grafico", // 18
    "Anti-aliasing", // 19
    "Tipo di anti-aliasing", // 20
    "Qualit\xE0 anti-aliasing", // 21
    "Sincronia verticale", // 22
    "OK", // 23
    "Annulla", // 24
    "Impostazioni modalit\xE0 video", // 25
    "Impostazioni periferica", // 26
    "Scheda e periferica", // 27
    "Scheda video", // 28
    "Periferica di rendering", // 29
    "Formato depth buffer", // 30
    "Disattivato", // 31
    "Attivato", // 32
    "Predefinito", // 33
    "Questo gioco utilizza la codifica audio surround.", // 34
    "Per l'ascolto in surround servono un decodificatore surround e altoparlanti.", // 35
    "La tecnologia di codifica surround\xAE \xE8 un marchio registrato del suo proprietario.", // 36
    "Attiva il supporto per l'audio ambientale (EAX)", // 37
    "Basso", // 38
    "Medio", // 39
    "Alto", // 40
    "Tastiera", // 41
    "Mouse", // 42
    "Joystick", // 43
    "Sinistra", // 44
    "Destra", // 45
    "Avanti", // 46
    "Indietro", // 47
    "Mira a sinistra", // 48
    "Mira a destra", // 49
    "Mira in alto", // 50
    "Mira in basso", // 51
    "Arma successiva", // 52
    "Arma precedente", // 53
    "Granata successiva", // 54
    "Granata precedente", // 55
    "Tuffo", // 56
    "Colpo", // 57
    "Azione", // 58
    "Granata", // 59
    "Accovacciati", // 60
    "Fuoco", // 61
    "Modalit\xE0 cecchino", // 62
    "Ricarica", // 63
    "Pausa", // 64
    "Conferma", // 65
    "Cattura schermata", // 66
    "Mira orizzontale", // 67
    "Mira verticale", // 68
    "Movimento orizzontale analogico", // 69
    "Movimento verticale analogico", // 70
    "Mira orizzontale analogica", // 71
    "Mira verticale analogica", // 72
    "Per cambiare il comando assegnato a un'azione, fai clic sul pulsante corrispondente.", // 73
    "Ripristina impostazioni predefinite", // 74
    "Disattivo", // 75
    "Accovacciati (analogico)", // 76
    "Fuoco (analogico)", // 77
    "Joystick", // 78
    "Cambia arma", // 79
    "Tasto Scroller", // 80
    // Spanish
    "Jugar", // 0
    "Configuraci\xF3n de gr\xE1" "ficos", // 1
    "Configuraci\xF3n de control", // 2
    "Configuraci\xF3n de sonido", // 3
    "Configuraci\xF3n de idioma", // 4
    "Seleccionar idioma", // 5
    "Visitar sitio web", // 6
    "Salir", // 7
    "Restaurar valores predeterminados", // 8
    "\xBF" "Est\xE1s seguro?", // 9
    "S\xED", // 10
    "No", // 11
    "Resoluci\xF3n de pantalla", // 12
    "Formato de pantalla", // 13
    "Formato de texturas", // 14
    "Frecuencia de actualizaci\xF3n", // 15
    "Mapeado de relieve", // 16
    "Mapeado del entorno", // 17
    "Detalle gr\xE1" "fico", // 18
    "Suavizado de bordes", // 19
    "Tipo de suavizado", // 20
    "Calidad del suavizado", // 21
    "Sincronizaci\xF3n vertical", // 22
    "Aceptar", // 23
    "Cancelar", // 24
    "Configuraci\xF3n del modo de pantalla", // 25
    "Configuraci\xF3n del dispositivo", // 26
    "Adaptador y dispositivo", // 27
    "Adaptador de pantalla", // 28
    "Dispositivo de render", // 29
    "Formato del b\xFA" "fer de profundidad", // 30
    "Desactivado", // 31
    "Activado", // 32
    "Predeterminado", // 33
    "Este juego utiliza codificaci\xF3n de sonido envolvente.", // 34
    "Para o\xEDrlo en envolvente se necesitan un descodificador y altavoces envolventes.", // 35
    "La tecnolog\xED" "a de codificaci\xF3n envolvente\xAE es una marca registrada de su propietario.", // 36
    "Activar la compatibilidad con audio ambiental (EAX)", // 37
    "Bajo", // 38
    "Medio", // 39
    "Alto", // 40
    "Teclado", // 41
    "Rat\xF3n", // 42
    "Joystick", // 43
    "Moverse a la izquierda", // 44
    "Moverse a la derecha", // 45
    "Avanzar", // 46
    "Retroceder", // 47
    "Apuntar a la izquierda", // 48
    "Apuntar a la derecha", // 49
    "Apuntar arriba", // 50
    "Apuntar abajo", // 51
    "Arma siguiente", // 52
    "Arma anterior", // 53
    "Granada siguiente", // 54
    "Granada anterior", // 55
    "Lanzarse", // 56
    "Golpear", // 57
    "Acci\xF3n", // 58
    "Granada", // 59
    "Agacharse", // 60
    "Disparar", // 61
    "Modo francotirador", // 62
    "Recargar", // 63
    "Pausa", // 64
    "Aceptar", // 65
    "Capturar pantalla", // 66
    "Apuntar en horizontal", // 67
    "Apuntar en vertical", // 68
    "Movimiento horizontal anal\xF3gico", // 69
    "Movimiento vertical anal\xF3gico", // 70
    "Apuntar en horizontal anal\xF3gico", // 71
    "Apuntar en vertical anal\xF3gico", // 72
    "Para cambiar el control asignado a una acci\xF3n, haz clic en el bot\xF3n correspondiente.", // 73
    "Restaurar configuraci\xF3n predeterminada", // 74
    "Desactivado", // 75
    "Agacharse (anal\xF3gico)", // 76
    "Disparar (anal\xF3gico)", // 77
    "Joystick", // 78
    "Cambiar arma", // 79
    "Bot\xF3n rueda", // 80
};

// Eight names for each language, in the language order of the texts. Elements count from 0 but the
// shown names count from 1. Controller code 0x82 has the axis bit 0x80 and element 2, so in German
// it is entry 2 * 8 + 2 = 18, "Achse 3". A new language needs a full row of eight here, or the
// lookups for it run into null entries. The arrays in this file are const, which would make them
// private to it; the extern declarations in lstexts.h give them external linkage, so that include
// has to stay ahead of the definitions.
const char *const JoystickAxisNames[LANGUAGE_TEXT_COUNT * JOYSTICK_AXIS_NAME_COUNT] = {
    "Axis 1", "Axis 2", "Axis 3", "Axis 4",
    "Axis 5", "Axis 6", "Axis 7", "Axis 8",
    "Axe 1", "Axe 2", "Axe 3", "Axe 4",
    "Axe 5", "Axe 6", "Axe 7", "Axe 8",
    "Achse 1", "Achse 2", "Achse 3", "Achse 4",
    "Achse 5", "Achse 6", "Achse 7", "Achse 8",
    "Asse 1", "Asse 2", "Asse 3", "Asse 4",
    "Asse 5", "Asse 6", "Asse 7", "Asse 8",
    "Eje 1", "Eje 2", "Eje 3", "Eje 4",
    "Eje 5", "Eje 6", "Eje 7", "Eje 8",
};

// Sixteen names for each language, which covers every value that the low four bits of a controller
// code can take. Code 0x4F has 0x40 set and 0x80 clear, so it is button 15; in Spanish that is
// entry 4 * 16 + 15 = 79, the last one here, "Bot\xF3n 16". The bit 0x40 means a button only for a
// controller: in a mouse code the same bit marks an axis, so a code must be looked up with the
// function of its own device. The Spanish literals need no split, since n is not a hex digit and
// ends the escape by itself.
const char *const JoystickButtonNames[LANGUAGE_TEXT_COUNT * JOYSTICK_BUTTON_NAME_COUNT] = {
    "Button 1", "Button 2", "Button 3", "Button 4",
    "Button 5", "Button 6", "Button 7", "Button 8",
    "Button 9", "Button 10", "Button 11", "Button 12",
    "Button 13", "Button 14", "Button 15", "Button 16",
    "Touche 1", "Touche 2", "Touche 3", "Touche 4",
    "Touche 5", "Touche 6", "Touche 7", "Touche 8",
    "Touche 9", "Touche 10", "Touche 11", "Touche 12",
    "Touche 13", "Touche 14", "Touche 15", "Touche 16",
    "Taste 1", "Taste 2", "Taste 3", "Taste 4",
    "Taste 5", "Taste 6", "Taste 7", "Taste 8",
    "Taste 9", "Taste 10", "Taste 11", "Taste 12",
    "Taste 13", "Taste 14", "Taste 15", "Taste 16",
    "Pulsante 1", "Pulsante 2", "Pulsante 3", "Pulsante 4",
    "Pulsante 5", "Pulsante 6", "Pulsante 7", "Pulsante 8",
    "Pulsante 9", "Pulsante 10", "Pulsante 11", "Pulsante 12",
    "Pulsante 13", "Pulsante 14", "Pulsante 15", "Pulsante 16",
    "Bot\xF3n 1", "Bot\xF3n 2", "Bot\xF3n 3", "Bot\xF3n 4",
    "Bot\xF3n 5", "Bot\xF3n 6", "Bot\xF3n 7", "Bot\xF3n 8",
    "Bot\xF3n 9", "Bot\xF3n 10", "Bot\xF3n 11", "Bot\xF3n 12",
    "Bot\xF3n 13", "Bot\xF3n 14", "Bot\xF3n 15", "Bot\xF3n 16",
};

// Four names for each language, in the fixed order left, right, up, down; the position in the row
// is the direction number in the binding code, so reordering a row would show the wrong direction
// for bindings already stored. Code 0x22 has only the kind bit 0x20 and element 2, so in German it
// is entry 2 * 4 + 2 = 10, "ST aufw\xE4rts". The low bits can hold values up to 15, but only 0 to
// 3 have a name; larger ones show the unbound text and must not index this array.
const char *const HatDirectionNames[LANGUAGE_TEXT_COUNT * HAT_DIRECTION_NAME_COUNT] = {
    "D-Left", "D-Right", "D-Up", "D-Down",
    "BMD G", "BMD D", "BMD haut", "BMD bas",
    "ST links", "ST rechts", "ST aufw\xE4rts", "ST abw\xE4rts",
    "D-sinistra", "D-destra", "D-su", "D-gi\xF9",
    "D-Izquierda", "D-Derecha", "D-Arriba", "D-Abajo",
};

// Three names for each language: X, Y, then the wheel as axis 2. Mouse code 0x42 has the axis bit
// 0x40 and element 2, so in Italian it is entry 3 * 3 + 2 = 11, "Tasto Scroller". The wheel names
// are the same words as text 80 of each language, which the mouse page shows as a fixed label;
// change both together, or one page will call the wheel by two names. An axis number above 2 has
// no entry, and in the first four languages it would land in the next language's row, so the
// lookup has to refuse it.
const char *const MouseAxisNames[LANGUAGE_TEXT_COUNT * MOUSE_AXIS_NAME_COUNT] = {
    "X Axis", "Y Axis", "Mouse Wheel",
    "Axe X", "Axe Y", "Mollette",
    "X-Achse", "Y-Achse", "Tastenrad",
    "Asse X", "Asse Y", "Tasto Scroller",
    "Eje X", "Eje Y", "Bot\xF3n rueda",
};

// Eight names for each language. They repeat the first eight controller button names, yet the two
// arrays cannot stand in for each other, because the row length is part of the index. Mouse code
// 0x81 is button 1, in French entry 1 * 8 + 1 = 9, "Touche 2"; entry 9 of JoystickButtonNames is
// the English "Button 10". Rows here therefore have to grow or shrink together with
// MOUSE_BUTTON_NAME_COUNT. A button number from 8 to 15 fits the low four bits of a code but has
// no name here.
const char *const MouseButtonNames[LANGUAGE_TEXT_COUNT * MOUSE_BUTTON_NAME_COUNT] = {
    "Button 1", "Button 2", "Button 3", "Button 4",
    "Button 5", "Button 6", "Button 7", "Button 8",
    "Touche 1", "Touche 2", "Touche 3", "Touche 4",
    "Touche 5", "Touche 6", "Touche 7", "Touche 8",
    "Taste 1", "Taste 2", "Taste 3", "Taste 4",
    "Taste 5", "Taste 6", "Taste 7", "Taste 8",
    "Pulsante 1", "Pulsante 2", "Pulsante 3", "Pulsante 4",
    "Pulsante 5", "Pulsante 6", "Pulsante 7", "Pulsante 8",
    "Bot\xF3n 1", "Bot\xF3n 2", "Bot\xF3n 3", "Bot\xF3n 4",
    "Bot\xF3n 5", "Bot\xF3n 6", "Bot\xF3n 7", "Bot\xF3n 8",
};

} // namespace launcher
