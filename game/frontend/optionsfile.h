// The options file: the in-game options block (framework's gameoptions.h)
// read from it, and the options the front end keeps beside the block.
#ifndef OPTIONSFILE_H
#define OPTIONSFILE_H

// Resets the options block to its defaults (the hard-difficulty flag stays
// as it is, the applied flag of "UserPreference" is cleared) and reads the
// options file. 0 only when the file was there but refused; 1 otherwise.
int GameOptionsLoad();
// The music volume, 0 to 1.
float GameOptionsMusicVolume();

#endif
