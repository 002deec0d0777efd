// "CEntity": the level data's class for a model taken from a resource. Its
// create function picks CEntityAtomic, CEntityClump or CEntityWorld by the
// type of the resource the packet attaches.
#ifndef ENTITY_H
#define ENTITY_H

#include <cstdint>

// The commands of the "CEntity" section, read by CEntityAtomic (the first
// only) and CEntityClump.
enum EntityCommand : std::uint32_t {
    ENTITY_TRANSPARENT = 0,  // int32: non-zero joins the transparency list, zero leaves it
    ENTITY_SHOW_EVENT = 1,   // name of the game event that puts the clump into the main world
    ENTITY_HIDE_EVENT = 2,   // name of the game event that takes it out of its world
};

#endif
