// Resource type "rzID_TEXTFILE": the resource's bytes plus a NUL; null for
// an empty resource.
#ifndef TEXTFILERESOURCEHANDLER_H
#define TEXTFILERESOURCEHANDLER_H

#include "resourcetypehandler.h"

class CTextFileResourceHandler : public CResourceTypeHandler {
public:
    bool CanHandle(const char *type) override;
    void *Load(const char *name, const char *type, const char *path, RzByteStream *stream, std::uint32_t size,
               std::int32_t *outSize) override;
    bool Unload(const char *type, void *data) override;
};

#endif
