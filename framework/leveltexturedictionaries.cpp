/*
 * Holds the level's texture dictionaries in one file-wide vector, which owns each dictionary from
 * its addition until all are deleted together.
 */
#include "leveltexturedictionaries.h"

#include <new>
#include <vector>

#include "batexdict.h"

namespace {
std::vector<RzTextureDictionary *> dictionaries;
} // namespace

bool AddLevelTextureDictionary(RzTextureDictionary *dictionary) {
    if (!dictionary) {
        return true;
    }
    try {
        dictionaries.push_back(dictionary);
    } catch (const std::bad_alloc &) {
        RzTextureDictionaryDelete(dictionary);
        return false;
    }
    return true;
}

void DeleteLevelTextureDictionaries() {
    std::vector<RzTextureDictionary *> list;
    // The shared vector is empty before the first deletion, so nothing can reach a deleted
    // dictionary through it.
    list.swap(dictionaries);
    for (RzTextureDictionary *dictionary : list) {
        RzTextureDictionaryDelete(dictionary);
    }
}

std::size_t CountLevelTextureDictionaries() { return dictionaries.size(); }
