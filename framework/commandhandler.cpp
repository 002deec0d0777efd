#include "commandhandler.h"

#include <map>
#include <set>

namespace {

std::map<std::int32_t, CCommandHandler *> &Registry() {
    static std::map<std::int32_t, CCommandHandler *> registry;
    return registry;
}

// Entities registered without an instance id (a packet with id 0 or none):
// nothing finds them by id, but deleting every entity reaches them too.
std::set<CCommandHandler *> &Anonymous() {
    static std::set<CCommandHandler *> anonymous;
    return anonymous;
}

} // namespace

CCommandHandler::~CCommandHandler() {
    if (instanceId_ == 0) {
        Anonymous().erase(this);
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
    } else {
        Anonymous().insert(this);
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
    auto &anonymous = Anonymous();
    while (!anonymous.empty()) {
        CCommandHandler *entity = *anonymous.begin();
        anonymous.erase(anonymous.begin());
        delete entity;
    }
}

std::size_t CountRegisteredEntities() { return Registry().size(); }
