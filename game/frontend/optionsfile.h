// The options file: the in-game options block (framework's gameoptions.h)
// read from it, and the options the front end keeps beside the block.
#ifndef OPTIONSFILE_H
#define OPTIONSFILE_H

// Resets the options block to its defaults and reads the options file.
int GameOptionsLoad();
// The music volume, 0 to 1.
float GameOptionsMusicVolume();

#endif
