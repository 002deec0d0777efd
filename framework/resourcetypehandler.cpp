/*
 * Keeps the list that ties type strings to handlers: construction and destruction maintain it, and
 * a search asks each handler in turn until one accepts.
 */
#include "resourcetypehandler.h"

#include <algorithm>

std::vector<CResourceTypeHandler *> &GetResourceTypeHandlers() {
    // Built on first use, so static handlers in other source files can register whatever the order
    // of initialization.
    static std::vector<CResourceTypeHandler *> handlers;
    return handlers;
}

CResourceTypeHandler::CResourceTypeHandler() {
    auto &handlers = GetResourceTypeHandlers();
    handlers.insert(handlers.begin(), this);
}

CResourceTypeHandler::~CResourceTypeHandler() {
    auto &handlers = GetResourceTypeHandlers();
    handlers.erase(std::remove(handlers.begin(), handlers.end(), this), handlers.end());
}

CResourceTypeHandler *FindResourceTypeHandler(const char *type) {
    if (!type) {
        return nullptr;
    }
    for (CResourceTypeHandler *handler : GetResourceTypeHandlers()) {
        if (handler->CanHandle(type)) {
            return handler;
        }
    }
    return nullptr;
}
