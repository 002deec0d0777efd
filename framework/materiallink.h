// Material lists and the material link. A MaterialRefList keeps materials
// with a reference count per entry; the material-link extension (one pointer
// on every material) names the MaterialLinkOwner that hears when a linked
// material is copied or destroyed, so an owner never keeps a dead material.
#ifndef MATERIALLINK_H
#define MATERIALLINK_H

#include <cstdint>

struct RzSurfaceMaterial;

#define MATERIAL_LINK_PLUGIN_ID 0x7FE

// A doubly linked list of materials, new entries at the head. Entries come
// from the engine's allocator; the list frees them, never the materials.
class MaterialRefList {
public:
    struct Entry {
        Entry *next;
        Entry *previous;
        RzSurfaceMaterial *material;
        std::int32_t count;
    };

    MaterialRefList() = default;
    MaterialRefList(const MaterialRefList &) = delete;
    MaterialRefList &operator=(const MaterialRefList &) = delete;
    ~MaterialRefList() { Clear(); }

    // An existing entry gets one more reference, else a new entry (count 1)
    // goes to the head. False only when no entry could be allocated.
    bool Add(RzSurfaceMaterial *material);
    // The material's entry, or null.
    Entry *Find(const RzSurfaceMaterial *material) const;
    // Drops one reference; the entry goes at 0. Nothing for an unknown one.
    void Remove(const RzSurfaceMaterial *material);
    // Drops the material's entry whatever its count.
    void Erase(const RzSurfaceMaterial *material);
    // Calls callback (material, data) for every entry, head first; the next
    // entry is taken before the call, so the callback may remove the current.
    void ForEach(void (*callback)(RzSurfaceMaterial *, void *), void *data) const;
    // Every entry goes, whatever its count.
    void Clear();
    bool Empty() const { return head_ == nullptr; }

private:
    void Unlink(Entry *entry);

    Entry *head_ = nullptr;
};

// The module's use count: game start and stop, and every MaterialLinkOwner.
void MaterialRefListOpen();
void MaterialRefListClose();

// What a linked material tells its owner. The owner keeps its materials in
// its list.
class MaterialLinkOwner {
public:
    MaterialLinkOwner() { MaterialRefListOpen(); }
    MaterialLinkOwner(const MaterialLinkOwner &) = delete;
    MaterialLinkOwner &operator=(const MaterialLinkOwner &) = delete;
    virtual ~MaterialLinkOwner() {
        materials_.Clear();
        MaterialRefListClose();
    }
    // A copy of a linked material was made (it carries the same link).
    virtual void OnMaterialCopied(RzSurfaceMaterial *source, RzSurfaceMaterial *copy) = 0;
    // A linked material is being destroyed.
    virtual void OnMaterialDestroyed(RzSurfaceMaterial *material) = 0;

    MaterialRefList &Materials() { return materials_; }

private:
    MaterialRefList materials_;
};

// Registers the link extension on materials (before the engine opens).
// True, or false when the registration was refused.
bool MaterialLinkPluginAttach();
// The material's link slot, or null before the plug-in is attached or for
// a null material.
MaterialLinkOwner **MaterialLinkSlot(RzSurfaceMaterial *material);
// Points the material's link at owner (null: no owner). Returns material.
RzSurfaceMaterial *MaterialLinkSet(RzSurfaceMaterial *material, MaterialLinkOwner *owner);

#endif
