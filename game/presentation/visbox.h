// Visibility boxes: axis-aligned boxes that own the world sectors, managed
// emitters and dust storms within them. Those are live while the viewer
// stands in the box, or in a box whose links name it, and off otherwise. All boxes of a
// level sit in one registry (at most 32, at most 5 containing one point).
#ifndef VISBOX_H
#define VISBOX_H

#include <cstdint>

#include "commandhandler.h"
#include "eventhandler.h"
#include "plcore/bamatrix.h"
#include "plcore/bavector.h"

struct RzClumpModel;
struct RzBspSector;
class BasicEmitter;
class CDustStorm;

#define VISBOX_NAME_LENGTH 32
#define VISBOX_REGISTRY_SIZE 32
#define VISBOX_CURRENT_SIZE 5

// The commands of the "CVisBox" section.
enum VisBoxCommand : std::uint32_t {
    VISBOX_NAME = 0,            // name
    VISBOX_LINKS = 1,           // text: the names of the linked boxes
    VISBOX_FIT_TO_SECTORS = 2,  // int
};

class CVisBox : public CCommandHandler, public CEventHandler {
public:
    struct Link {
        char name[VISBOX_NAME_LENGTH + 1];  // always terminated
        CVisBox *box;
    };

    // Enters the registry (when it has room) and collects emitters and
    // storms with its bounds still zero.
    explicit CVisBox(const CCommandPacket &packet);
    // Frees its arrays and clump and leaves the registry (and every other
    // box's links).
    ~CVisBox() override;

    void ApplyCommands(const CCommandPacket &packet) override;
    void OnMessage(const CMessage *message) override;

    void SetActive(bool on);
    void SetLinksActive(bool on);
    // Both faces count as inside.
    bool Contains(const float point[3]) const;
    bool Overlaps(const float minimum[3], const float maximum[3]) const;
    void FitToSectors();
    void CollectEmitters();
    void CollectStorms();
    // Splits the text at ";", line feed, form feed, "," and space; each
    // name cut to 32 characters. Null or empty keeps the old links.
    void ParseLinks(const char *text);
    // Bounds from a placement matrix: half extents 50 × the diagonal.
    void SetBoundsFromMatrix(const RzAffineMatrix &matrix);
    void SetBounds(const float minimum[3], const float maximum[3]);
    void SetName(const char *name);
    // Sector array of capacity entries (old one freed); false without memory.
    bool ReserveSectors(std::int32_t capacity);
    void AddSector(RzBspSector *sector);
    // Forgets an emitter or storm that is being deleted.
    void RemoveEmitter(const BasicEmitter *emitter);
    void RemoveStorm(const CDustStorm *storm);
    void ForgetLinksTo(const CVisBox *box);

    const char *Name() const { return name_; }
    std::int32_t LinkCount() const { return linkCount_; }
    const Link &LinkAt(std::int32_t i) const { return links_[i]; }
    void ResolveLink(std::int32_t i, CVisBox *box) { links_[i].box = box; }
    std::int32_t SectorCount() const { return sectorCount_; }
    std::int32_t EmitterCount() const { return emitterCount_; }
    std::int32_t StormCount() const { return stormCount_; }
    const float *Minimum() const { return minimum_; }
    const float *Maximum() const { return maximum_; }

private:
    std::int32_t sectorCapacity_ = 0;
    std::int32_t sectorCount_ = 0;
    RzBspSector **sectors_ = nullptr;
    std::int32_t linkCount_ = 0;
    Link *links_ = nullptr;
    std::int32_t emitterCount_ = 0;
    BasicEmitter **emitters_ = nullptr;
    std::int32_t stormCount_ = 0;
    CDustStorm **storms_ = nullptr;
    float maximum_[3] = {0, 0, 0};
    float minimum_[3] = {0, 0, 0};
    char name_[VISBOX_NAME_LENGTH + 1] = {};
    RzClumpModel *clump_ = nullptr;
    std::int32_t fitToSectors_ = 0;
};

// The registry of the level's boxes and of the boxes holding the viewer.
class VisBoxRegistry {
public:
    // Appends; false (not added) when 32 boxes are registered.
    bool Add(CVisBox *box);
    void Remove(const CVisBox *box);
    void Clear();
    // First box whose name equals name ignoring case, or null.
    CVisBox *FindByName(const char *name) const;
    void ResolveLinks();
    // Sectors of the main world into the boxes that overlap them (switched
    // off), then FitToSectors.
    void AssignSectors();
    // Switches boxes round the viewer point; the number of boxes that hold it
    // (at most 5: further boxes are left out).
    std::int32_t Update(const float point[3]);

    std::int32_t Count() const { return count_; }
    CVisBox *At(std::int32_t i) const { return boxes_[i]; }
    std::int32_t CurrentCount() const { return currentCount_; }
    CVisBox *CurrentAt(std::int32_t i) const { return current_[i]; }

private:
    std::int32_t count_ = 0;
    CVisBox *boxes_[VISBOX_REGISTRY_SIZE] = {};
    std::int32_t currentCount_ = 0;
    CVisBox *current_[VISBOX_CURRENT_SIZE] = {};
};

// The one registry.
VisBoxRegistry &VisBoxes();
// Level-unload hook and world-render destruction: the registry empties.
void VisBoxRegistryClear();
// Level-start hook: links resolved, sectors assigned.
void VisBoxLevelStart();
// The hero's tick: the viewer point (null is ignored).
void VisBoxUpdateViewer(const RzV3d *point);
void VisBoxCollectAllEmitters();
void VisBoxCollectAllStorms();
// An emitter or storm being deleted leaves every box.
void VisBoxForgetEmitter(const BasicEmitter *emitter);
void VisBoxForgetStorm(const CDustStorm *storm);

#endif
