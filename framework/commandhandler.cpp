#include "commandhandler.h"

#include <map>

namespace {

std::map<std::int32_t, CCommandHandler *> &Registry() {
    static std::map<std::int32_t, CCommandHandler *> registry;
    return registry;
}

} // namespace

CCommandHandler::~CCommandHandler() {
    if (instanceId_ == 0) {
        return;
    }
    auto &registry = Registry();
    const auto it = registry.find(instanceId_);
    if (it != registry.end() && it->second == this) {
        registry.erase(it);
    }
}

void CCommandHandler::ApplyCommands(const CCommandPacket &) {}

void CCommandHandler::RegisterInstanceId(std::int32_t id) {
    instanceId_ = id;
    if (id != 0) {
        Registry().emplace(id, this);
    }
}

void UnregisterInstanceId(std::int32_t id) {
    if (id != 0) {
        Registry().erase(id);
    }
}

CCommandHandler *FindEntityByInstanceId(std::int32_t id) {
    auto &registry = Registry();
    const auto it = registry.find(id);
    return it == registry.end() ? nullptr : it->second;
}

void DeleteAllEntities() {
    auto &registry = Registry();
    while (!registry.empty()) {
        const auto first = registry.begin();
        CCommandHandler *entity = first->second;
        // The destructor removes the entry; an entry left behind by a
        // destructor that did not (another entity under the same id) would
        // loop, so it is dropped first.
        registry.erase(first);
        delete entity;
    }
}

std::size_t CountRegisteredEntities() { return Registry().size(); }
