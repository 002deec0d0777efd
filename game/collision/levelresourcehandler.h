// Resource type "TORVO_LEVEL": a level's world, collision world, clumps,
// texture dictionary (game layout) and navigation grid in one resource. Each
// resource gets a record of its own, so two level resources keep their own
// objects.
#ifndef LEVELRESOURCEHANDLER_H
#define LEVELRESOURCEHANDLER_H

#include "resourcetypehandler.h"
#include "torvolevelresource.h"

class CLevelResourceHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override;
    // Reads the chunks of the resource in order: worlds (0x0B, 0x4C430002;
    // the first only, read with the level dictionary current), clumps (0x10,
    // inserted into the level world when there is one), a game texture
    // dictionary (0x16, current afterwards), the navigation grid
    // (0x4C420001) and the collision world (0x4C430003, which becomes
    // CollisionWorld); others are skipped. A chunk that claims more than is
    // left or cannot be read ends the load with what was read. Gives the
    // record (never null unless memory ran out).
    void *Load(const char *name, const char *type, const char *path, RzByteStream *stream, std::uint32_t size,
               std::int32_t *outSize) override;
    // Deletes the record's objects; its dictionary goes to the level's
    // dictionaries (deleted at the next level unload).
    bool Unload(const char *type, void *data) override;
};

#endif
