// Resource types "rzID_" + WORLD, TEXDICTIONARY, CLUMP, ATOMIC,
// HANIMANIMATION, 2DMAESTRO, 2DPLUGIN or PITEXDICTIONARY: the engine object
// of the chunk found in the resource's bytes. What was loaded is remembered
// with the data, so an unload deletes the object that was read whatever type
// string the level gave it.
#ifndef ENGINEOBJECTHANDLER_H
#define ENGINEOBJECTHANDLER_H

#include <map>

#include "resourcetypehandler.h"

struct Rzt2dTypeface;

// Enters the typeface under the name in the 2D toolkit's typeface cache
// (which owns it from then on) unless the name is listed already: false
// then, or when the name is null or memory ran out (the typeface stays the
// caller's).
bool RegisterTypefaceName(const char *name, Rzt2dTypeface *typeface);

class CEngineObjectHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override;
    // Worlds, clumps, atomics, game texture dictionaries, animations and 2D
    // typefaces (entered into the toolkit's cache under the resource name;
    // kept by the resource itself when the cache lists the name already)
    // are read with their readers; chunks of kinds not read here come back as
    // a MemAlloc block of their payload.
    // The chunk must lie within size bytes.
    void *Load(const char *name, const char *type, const char *path, RzByteStream *stream, std::uint32_t size,
               std::int32_t *outSize) override;
    bool Unload(const char *type, void *data) override;

private:
    std::map<void *, std::uint32_t> loaded_;  // data → chunk id it was read from (0: raw payload)
};

#endif
