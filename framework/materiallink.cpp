/*
 * Ties materials to owner objects and, separately, keeps counted lists of materials. A material
 * plug-in reserves room for one owner pointer in each material, and its construct, destroy and
 * copy callbacks maintain that pointer and tell the owner what happened. The lists hold one entry
 * per distinct material, found by linear search; they store the bare pointer and take no reference
 * on the material.
 */
#include "materiallink.h"

#include "bamateri.h"
#include "plcore/bamemory.h"
#include "plcore/batkreg.h"
#include "gamesystem.h"

namespace {

const RzMemoryHint kEntryHint = RZ_MEMHINT(RZ_MEMHINT_DUR_OBJECT, MATERIAL_LINK_PLUGIN_ID);

std::int32_t openCount = 0;

MaterialLinkOwner *&Slot(void *material, RzInt32 offset) { return *RZ_EXT_DATA(material, offset, MaterialLinkOwner *); }

void *LinkConstruct(void *object, RzInt32 offset, RzInt32) {
    Slot(object, offset) = nullptr;
    return object;
}

void *LinkDestroy(void *object, RzInt32 offset, RzInt32) {
    MaterialLinkOwner *owner = Slot(object, offset);
    // Emptied before the owner is told, so an owner that looks at the slot from its callback finds
    // no link.
    Slot(object, offset) = nullptr;
    if (owner) owner->OnMaterialDestroyed(static_cast<RzSurfaceMaterial *>(object));
    return object;
}

void *LinkCopy(void *destination, const void *source, RzInt32 offset, RzInt32) {
    MaterialLinkOwner *owner = Slot(const_cast<void *>(source), offset);
    // The copy shares the source's owner. It is stored before the call, so the owner can still
    // replace it from OnMaterialCopied.
    Slot(destination, offset) = owner;
    if (owner) {
        owner->OnMaterialCopied(static_cast<RzSurfaceMaterial *>(const_cast<void *>(source)),
                                static_cast<RzSurfaceMaterial *>(destination));
    }
    return destination;
}

// The game holds the material lists open from its start to its stop.
const GameSystemRegistration registration(
    "materials", {
                     {GAME_HOOK_START, 60, "MaterialRefListOpen", [](void *) { MaterialRefListOpen(); return true; }},
                     {GAME_HOOK_STOP, 40, "MaterialRefListClose", [](void *) { MaterialRefListClose(); return true; }},
                 });

} // namespace

// Counts repeated additions in one entry: after two calls for a material, the first Remove lowers
// the count from 2 to 1 and the second drops the entry. False means that memory ran out and the
// list is unchanged.
bool MaterialRefList::Add(RzSurfaceMaterial *material) {
    Entry *entry = Find(material);
    if (entry) {
        ++entry->count;
        return true;
    }
    entry = static_cast<Entry *>(RzMalloc(sizeof(Entry), kEntryHint));
    if (!entry) {
        return false;
    }
    entry->next = head_;
    entry->previous = nullptr;
    entry->material = material;
    entry->count = 1;
    if (head_) {
        head_->previous = entry;
    }
    head_ = entry;
    return true;
}

MaterialRefList::Entry *MaterialRefList::Find(const RzSurfaceMaterial *material) const {
    for (Entry *entry = head_; entry; entry = entry->next) {
        if (entry->material == material) {
            return entry;
        }
    }
    return nullptr;
}

// Also frees the entry, so callers must not touch it afterwards. An entry without a predecessor is
// the head, which then moves on.
void MaterialRefList::Unlink(Entry *entry) {
    if (entry->previous) {
        entry->previous->next = entry->next;
    } else {
        head_ = entry->next;
    }
    if (entry->next) {
        entry->next->previous = entry->previous;
    }
    RzEngineFree(entry);
}

void MaterialRefList::Remove(const RzSurfaceMaterial *material) {
    Entry *entry = Find(material);
    if (entry && --entry->count <= 0) {
        Unlink(entry);
    }
}

// Drops the entry whatever its count, unlike Remove.
void MaterialRefList::Erase(const RzSurfaceMaterial *material) {
    Entry *entry = Find(material);
    if (entry) {
        Unlink(entry);
    }
}

void MaterialRefList::ForEach(void (*callback)(RzSurfaceMaterial *, void *), void *data) const {
    for (Entry *entry = head_; entry;) {
        // Read before the callback, which may therefore remove the material it was given, but not
        // the one after it.
        Entry *next = entry->next;
        callback(entry->material, data);
        entry = next;
    }
}

void MaterialRefList::Clear() {
    while (head_) {
        Unlink(head_);
    }
}

void MaterialRefListOpen() { ++openCount; }

void MaterialRefListClose() {
    if (openCount > 0) {
        --openCount;
    }
}

// A negative offset from the registration means failure.
bool MaterialLinkPluginAttach() {
    return RzSurfaceMaterialAddExtension(sizeof(MaterialLinkOwner *), MATERIAL_LINK_PLUGIN_ID, LinkConstruct,
                                         LinkDestroy, LinkCopy) >= 0;
}

// Null for a null material or when the plug-in is not registered, so callers must check the
// result.
MaterialLinkOwner **MaterialLinkSlot(RzSurfaceMaterial *material) {
    // Asked of the registry each time: an engine started without the
    // plug-in has no slot, whatever an earlier engine had.
    const RzInt32 offset = material ? RzExtensionRegistryOffset(RzSurfaceMaterialRegistry(), MATERIAL_LINK_PLUGIN_ID) : -1;
    return offset >= 0 ? &Slot(material, offset) : nullptr;
}

// Overwrites the link without telling the previous owner. Without a slot nothing is stored, and
// the returned material does not show it.
RzSurfaceMaterial *MaterialLinkSet(RzSurfaceMaterial *material, MaterialLinkOwner *owner) {
    MaterialLinkOwner **slot = MaterialLinkSlot(material);
    if (slot) {
        *slot = owner;
    }
    return material;
}
