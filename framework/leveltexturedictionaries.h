// Texture dictionaries that resource handlers created for the current level;
// deleted at level unload. The list grows as needed.
#ifndef LEVELTEXTUREDICTIONARIES_H
#define LEVELTEXTUREDICTIONARIES_H

#include <cstddef>

struct RzTextureDictionary;

// Appends; false when memory ran out (the dictionary is deleted then, so it
// never outlives its level).
bool AddLevelTextureDictionary(RzTextureDictionary *dictionary);
// Deletes every listed dictionary in list order; the list is empty after.
void DeleteLevelTextureDictionaries();
std::size_t CountLevelTextureDictionaries();

#endif
