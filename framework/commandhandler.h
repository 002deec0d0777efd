// The interface of every entity the class factory creates, and the registry
// of live entities by instance id.
#ifndef COMMANDHANDLER_H
#define COMMANDHANDLER_H

#include <cstddef>
#include <cstdint>

class CCommandPacket;

class CCommandHandler {
public:
    CCommandHandler() = default;
    CCommandHandler(const CCommandHandler &) = delete;
    CCommandHandler &operator=(const CCommandHandler &) = delete;
    // Leaves the registry when the entity is the one registered under its id.
    virtual ~CCommandHandler();

    // Reads the entity's sections of the packet (as a rule "CSystemCommands"
    // first, then its own class) and copies what it keeps: the packet is freed
    // after the call. Called after creation (the id is still 0 then) and
    // whenever a stream re-sends a packet for the entity. Does nothing here.
    virtual void ApplyCommands(const CCommandPacket &packet);

    // Stores the id and enters (id → this) in the registry. An id already
    // present keeps its entry; an entity of id 0 is found by no id, but
    // DeleteAllEntities deletes it with the others.
    void RegisterInstanceId(std::int32_t id);
    std::int32_t GetInstanceId() const { return instanceId_; }

private:
    std::int32_t instanceId_ = 0;
};

// Removes the registry's entry for id; 0 is ignored.
void UnregisterInstanceId(std::int32_t id);
// The entity registered under id, or null.
CCommandHandler *FindEntityByInstanceId(std::int32_t id);
// Deletes every registered entity, lowest id first; entities that delete
// others in their destructors are handled (the first entry is read afresh).
void DeleteAllEntities();
// Number of registered entities.
std::size_t CountRegisteredEntities();

#endif
