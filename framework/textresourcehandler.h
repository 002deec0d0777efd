// The two text resource types, one handler each:
//   "TEXT"           the bytes as they are (no terminator), size = the byte
//                    count; an empty text still gets a block of one byte so
//                    that the resource exists
//   "rzID_TEXTFILE"  the bytes plus a NUL, size 0; an empty one loads nothing
#ifndef TEXTRESOURCEHANDLER_H
#define TEXTRESOURCEHANDLER_H

#include "resourcetypehandler.h"

class CTextResourceHandler : public CResourceTypeHandler {
public:
    // Terminated: the "rzID_TEXTFILE" form. The type text must outlive the
    // handler.
    CTextResourceHandler(const char *type, bool terminated) : type_(type), terminated_(terminated) {}

    bool CanHandle(const char *type) override;
    void *Load(const char *name, const char *type, const char *path, RzByteStream *stream, std::uint32_t size,
               std::int32_t *outSize) override;
    // The terminated form frees only data of its own type.
    bool Unload(const char *type, void *data) override;

private:
    const char *type_;
    bool terminated_;
};

#endif
