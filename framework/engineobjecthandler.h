// Resource types "rzID_" + WORLD, TEXDICTIONARY, CLUMP, ATOMIC,
// HANIMANIMATION, 2DMAESTRO, 2DPLUGIN or PITEXDICTIONARY: the engine object
// of the chunk found in the resource's bytes. What was loaded is remembered
// with the data, so an unload deletes the object that was read whatever type
// string the level gave it.
#ifndef ENGINEOBJECTHANDLER_H
#define ENGINEOBJECTHANDLER_H

#include <map>

#include "resourcetypehandler.h"

class CEngineObjectHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override;
    // Worlds, clumps and atomics are read with the engine's readers; chunks
    // of kinds not read here come back as a MemAlloc block of their payload.
    // The chunk must lie within size bytes.
    void *Load(const char *name, const char *type, const char *path, RzByteStream *stream, std::uint32_t size,
               std::int32_t *outSize) override;
    bool Unload(const char *type, void *data) override;

private:
    std::map<void *, std::uint32_t> loaded_;  // data → chunk id it was read from (0: raw payload)
};

#endif
