// Resource ids of qgtsetup: dialogs, their controls, and the pictures that
// the program draws itself at start (bitmaps and icon are generated, not
// stored).
#ifndef LSRESOURCE_H
#define LSRESOURCE_H

#define IDD_MAIN 102
#define IDD_GRAPHICS 204
#define IDD_AUDIO 130
#define IDD_LANGUAGE 202
#define IDD_KEYBOARD_PAGE 135
#define IDD_MOUSE_PAGE 203
#define IDD_JOYSTICK_PAGE 136

// Main dialog.
#define IDC_PLAY_GAME 2007
#define IDC_GRAPHICS_SETTINGS 2004
#define IDC_AUDIO_SETTINGS 2010
#define IDC_CONTROL_SETTINGS 2006
#define IDC_LANGUAGE_SETTINGS 2009
#define IDC_VISIT_WEB_PAGE 2008
#define IDC_EXIT 2005
#define IDC_PICTURE 2020
#define IDC_BANNER 2021

// Graphics dialog.
#define IDC_RESOLUTION 1106
#define IDC_WINDOWED 1107
#define IDC_RESOLUTION_GROUP 1108

// Audio dialog.
#define IDC_AUDIO_LINE1 1003
#define IDC_AUDIO_LINE2 1004
#define IDC_AUDIO_LINE3 1005
#define IDC_AUDIO_TRADEMARK 1006
#define IDC_AUDIO_LOGO1 1007
#define IDC_AUDIO_LOGO2 1008

// Language dialog.
#define IDC_LANGUAGE_GROUP 1002
#define IDC_ENGLISH 2010
#define IDC_SPANISH 2014
#define IDC_FLAG_FIRST 2015

// Binding pages.
#define IDC_ACTIVE_DEVICE 1034
#define IDC_CHANGE_HINT 1123
#define IDC_RESTORE_DEFAULTS 1124
#define IDC_CYCLE_WEAPON 1137
#define IDC_MOUSE_WHEEL 1138
#define IDC_JOYSTICK_LABEL 1141

#endif
