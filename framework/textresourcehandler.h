// Resource type "TEXT": the resource's bytes as they are (not terminated),
// size = the byte count.
#ifndef TEXTRESOURCEHANDLER_H
#define TEXTRESOURCEHANDLER_H

#include "resourcetypehandler.h"

class CTextResourceHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override;
    void *Load(const char *name, const char *type, const char *path, RzByteStream *stream, std::uint32_t size,
               std::int32_t *outSize) override;
    bool Unload(const char *type, void *data) override;
};

#endif
