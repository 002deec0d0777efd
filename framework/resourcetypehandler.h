// The loader of one kind of resource, found by its type string. Handlers are
// static objects; each enters itself at the front of the handler list when
// built and leaves it when destroyed.
#ifndef RESOURCETYPEHANDLER_H
#define RESOURCETYPEHANDLER_H

#include <cstdint>
#include <vector>

struct RzByteStream;

class CResourceTypeHandler {
public:
    CResourceTypeHandler();
    CResourceTypeHandler(const CResourceTypeHandler &) = delete;
    CResourceTypeHandler &operator=(const CResourceTypeHandler &) = delete;
    virtual ~CResourceTypeHandler();

    // True when the handler loads resources of the type.
    virtual bool CanHandle(const char *type) = 0;
    // Reads the resource from the stream, which holds exactly size bytes for
    // it (the handler may read fewer). Returns the data (owned by the
    // resource list afterwards) and its size in *outSize, or null.
    virtual void *Load(const char *name, const char *type, const char *path, RzByteStream *stream,
                       std::uint32_t size, std::int32_t *outSize) = 0;
    // Frees data of Load; false keeps the resource.
    virtual bool Unload(const char *type, void *data) = 0;
    // False while the handler's resources are not wanted (sound banks with
    // sound off): the level stream passes over those embedded in it.
    virtual bool Active() { return true; }
};

// The handler list, the most recently built handler first.
std::vector<CResourceTypeHandler *> &GetResourceTypeHandlers();
// The first handler in list order that accepts the type, or null.
CResourceTypeHandler *FindResourceTypeHandler(const char *type);

#endif
