/*
 * Keeps the parts of a level near the viewer live and the rest dormant. Each box gathers the world
 * sectors, emitters and dust storms that overlap it and switches them off as it takes them; the
 * one file-wide registry then turns whole boxes on and off as the viewer point moves. Names, links
 * and bounds have to be in place before the level-start call, which first turns link names into
 * pointers and then hands out sectors. After that, viewer updates drive the switching. Boxes hold
 * plain pointers to things owned elsewhere, so whatever is deleted has to be taken out of them
 * first.
 */
#include "visbox.h"

#include <cctype>
#include <cstring>
#include <new>

#include "babbox.h"
#include "baclump.h"
#include "baframe.h"
#include "basector.h"
#include "baworld.h"
#include "basicemitter.h"
#include "commandpacketreader.h"
#include "duststorm.h"
#include "entityclassregistration.h"
#include "frameloop.h"
#include "fwmath.h"
#include "gameevents.h"
#include "placementbox.h"
#include "renderextensions.h"
#include "systemcommands.h"

namespace {

// The nothrow form yields null when memory runs out, instead of an exception.
CCommandHandler *CreateVisBox(const CCommandPacket &packet) { return new (std::nothrow) CVisBox(packet); }

const CEntityClassRegistration registration("CVisBox", CreateVisBox);

VisBoxRegistry registry;

const char kSeparators[] = ";\n\f, ";

// The sector's enabled word, which the world render reads.
void VisBoxSetSectorEnabled(RzBspSector *sector, bool on) {
    // A sector without attached data is left alone.
    if (SectorData *data = GetSectorData(sector)) {
        data->enabled = on ? 1 : 0;
    }
}

bool EqualNoCase(const char *a, const char *b) {
    for (; *a && *b; ++a, ++b) {
        // The cast to unsigned char is required: tolower is undefined for negative values, which
        // plain char can hold for codes above 127.
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) {
            return false;
        }
    }
    // At least one string has ended here, so this is true only when both have. "hall" against
    // "hallway" compares the terminator with 'w' and fails.
    return *a == *b;
}

bool BoxesOverlap(const float aMin[3], const float aMax[3], const float bMin[3], const float bMax[3]) {
    for (int i = 0; i < 3; ++i) {
        // Strict comparisons make touching boxes overlap: one ending at 10 and one starting at 10
        // match. A sector on a shared face can therefore belong to several boxes.
        if (aMax[i] < bMin[i] || aMin[i] > bMax[i]) {
            return false;
        }
    }
    return true;
}

bool SectorOverlaps(const CVisBox *box, const RzBspSector *sector) {
    const RzBoundBox &b = sector->geometryBox;
    const float minimum[3] = {b.minimum.x, b.minimum.y, b.minimum.z};
    const float maximum[3] = {b.maximum.x, b.maximum.y, b.maximum.z};
    return box->Overlaps(minimum, maximum);
}

// Walks the listeners subscribed to the event name; each answers the query
// with its own address (the emitters' and storms' pointer events).
template <typename T, typename F> void EachAnswering(const char *eventName, F f) {
    std::uint32_t id = 0;
    GameEventIdFromName(&id, eventName);
    GameEventIterator it;
    for (CGameEventListener *l = FindFirstGameEventListener(&id, &it); l; l = FindNextGameEventListener(&it)) {
        // Reset for each listener, so one that leaves the query unanswered is skipped rather than
        // credited with the previous answer.
        T *object = nullptr;
        l->OnGameEvent(&id, &object);
        if (object) {
            f(object);
        }
    }
}

// Fills a fresh array with the managed objects that overlap the box; every
// one is switched off. count and array are replaced.
template <typename T, typename Off>
void Collect(const CVisBox *box, const char *eventName, std::int32_t &count, T **&array, Off off) {
    // The count drops to zero before the array is freed, so an early return below leaves an empty,
    // consistent pair.
    count = 0;
    MemFree(array);
    array = nullptr;
    std::int32_t n = 0;
    auto matches = [box](T *object) { return object->IsManaged() && object->BoxOverlaps(box->Minimum(), box->Maximum()); };
    // First walk only counts, so the array can be allocated at its exact size; the second walk
    // repeats the same test and fills it.
    EachAnswering<T>(eventName, [&](T *object) { n += matches(object) ? 1 : 0; });
    if (n == 0) {
        return;
    }
    // If this fails, nothing has been switched off yet, so no object is stopped without a box that
    // could start it again.
    array = static_cast<T **>(MemAlloc(sizeof(T *) * static_cast<std::size_t>(n)));
    if (!array) {
        return;
    }
    std::memset(array, 0, sizeof(T *) * static_cast<std::size_t>(n));
    EachAnswering<T>(eventName, [&](T *object) {
        // The bound on count protects the array should the second walk match more objects than the
        // first.
        if (count < n && matches(object)) {
            array[count++] = object;
            off(object);
        }
    });
}

// The two sector walks of the level start: count per box, then store.
struct AssignPass {
    // False on the counting walk, true on the storing walk. Counts are indexed by registry
    // position, so the registry must not change between the two.
    bool store;
    std::int32_t counts[VISBOX_REGISTRY_SIZE];
};

RzBspSector *AssignSector(RzBspSector *sector, void *data) {
    AssignPass *pass = static_cast<AssignPass *>(data);
    // There is no early exit: a sector goes to every box it overlaps, not just the first.
    for (std::int32_t i = 0; i < registry.Count(); ++i) {
        CVisBox *box = registry.At(i);
        if (SectorOverlaps(box, sector)) {
            if (pass->store) {
                box->AddSector(sector);
            } else {
                ++pass->counts[i];
            }
        }
    }
    return sector;
}

} // namespace

CVisBox::CVisBox(const CCommandPacket &packet) {
    clump_ = CloneClumpFromPacket(packet, this);
    // The result is ignored. A box refused by a full registry still exists, but it gets no
    // sectors, is not tested against the viewer and cannot be found as a link target.
    registry.Add(this);
    CollectEmitters();
    CollectStorms();
}

CVisBox::~CVisBox() {
    // Leaving the registry comes first, so no other box's link and no current entry still points
    // here while the members are torn down. Only the pointer arrays are freed, not the emitters,
    // storms or sectors they refer to.
    registry.Remove(this);
    MemFree(sectors_);
    MemFree(links_);
    MemFree(emitters_);
    MemFree(storms_);
    DestroyClumpAndClear(&clump_);
}

void CVisBox::SetBoundsFromMatrix(const RzAffineMatrix &m) { BoxFromPlacement(m, minimum_, maximum_); }

void CVisBox::SetBounds(const float minimum[3], const float maximum[3]) {
    // The size comes from the member array; the parameter is really a pointer, and its sizeof
    // would be the size of a pointer.
    std::memcpy(minimum_, minimum, sizeof minimum_);
    std::memcpy(maximum_, maximum, sizeof maximum_);
}

void CVisBox::SetName(const char *name) {
    // The buffer is one byte longer than the longest name and zeroed first, so strncpy leaves a
    // terminator even when it copies all 32 characters.
    std::memset(name_, 0, sizeof name_);
    if (name) {
        std::strncpy(name_, name, VISBOX_NAME_LENGTH);
    }
}

void CVisBox::ApplyCommands(const CCommandPacket &packet) {
    if (clump_) {
        ApplySystemCommandsToClump(clump_, packet);
    }
    // The matrix is read back from the clump's frame, so this loop has to follow the clump's own
    // handling of the commands. Without a clump or frame the bounds stay as they are.
    for (CCommandPacketReader r(packet, "CSystemCommands"); !r.AtEnd(); r.Next()) {
        RzFrame *frame = clump_ ? RzClumpModelFrame(clump_) : nullptr;
        if (r.GetEntry().GetCommand() == SYSTEM_MATRIX && frame) {
            SetBoundsFromMatrix(*RzFrameModellingMatrix(frame));
        }
    }
    for (CCommandPacketReader r(packet, "CVisBox"); !r.AtEnd(); r.Next()) {
        const CCommandEntry &e = r.GetEntry();
        std::int32_t v = 0;
        switch (e.GetCommand()) {
        case VISBOX_NAME:
            SetName(e.GetString());
            break;
        case VISBOX_LINKS:
            ParseLinks(e.GetString());
            break;
        case VISBOX_FIT_TO_SECTORS:
            if (e.GetInt32(&v)) {
                fitToSectors_ = v;
                // Before any sectors are assigned this call changes nothing; the stored flag then
                // takes effect when AssignSectors fits the boxes.
                FitToSectors();
            }
            break;
        default:
            break;
        }
    }
}

void CVisBox::OnMessage(const CMessage *) {}

void CVisBox::ParseLinks(const char *text) {
    if (!text || !*text) {
        return;
    }
    // Two passes over the text: count the names, then copy them.
    std::int32_t count = 0;
    for (const char *p = text; *p;) {
        // A run of separators counts as one, so "hall; ;yard" gives two names and no empty entry
        // between them.
        p += std::strspn(p, kSeparators);
        if (!*p) break;
        ++count;
        p += std::strcspn(p, kSeparators);
    }
    // The old links go only once the text is known to be non-empty. Text made up of separators
    // alone therefore clears the list.
    MemFree(links_);
    links_ = nullptr;
    linkCount_ = 0;
    if (count == 0) {
        return;
    }
    links_ = static_cast<Link *>(MemAlloc(sizeof(Link) * static_cast<std::size_t>(count)));
    if (!links_) {
        return;
    }
    for (const char *p = text; *p && linkCount_ < count;) {
        p += std::strspn(p, kSeparators);
        if (!*p) break;
        const std::size_t length = std::strcspn(p, kSeparators);
        Link &link = links_[linkCount_++];
        std::memset(link.name, 0, sizeof link.name);
        std::memcpy(link.name, p, length < VISBOX_NAME_LENGTH ? length : VISBOX_NAME_LENGTH);
        // Stays null until ResolveLinks finds a registered box of this name; null links are
        // skipped when switching.
        link.box = nullptr;
        p += length;
    }
}

// Entries can be null because deleted emitters and storms are blanked in place.
void CVisBox::SetActive(bool on) {
    for (std::int32_t i = 0; i < sectorCount_; ++i) {
        if (sectors_[i]) {
            VisBoxSetSectorEnabled(sectors_[i], on);
        }
    }
    for (std::int32_t i = 0; i < emitterCount_; ++i) {
        if (emitters_[i]) {
            on ? emitters_[i]->Start() : emitters_[i]->Stop();
        }
    }
    for (std::int32_t i = 0; i < stormCount_; ++i) {
        if (storms_[i]) {
            on ? storms_[i]->On() : storms_[i]->Off();
        }
    }
}

// Calls SetActive on the linked boxes, not SetLinksActive, so switching reaches one link deep and
// two boxes that name each other cannot recurse.
void CVisBox::SetLinksActive(bool on) {
    for (std::int32_t i = 0; i < linkCount_; ++i) {
        if (links_[i].box) {
            links_[i].box->SetActive(on);
        }
    }
}

bool CVisBox::Contains(const float p[3]) const {
    for (int i = 0; i < 3; ++i) {
        if (p[i] < minimum_[i] || p[i] > maximum_[i]) {
            return false;
        }
    }
    return true;
}

bool CVisBox::Overlaps(const float minimum[3], const float maximum[3]) const {
    return BoxesOverlap(minimum_, maximum_, minimum, maximum);
}

// Replaces the bounds with the union of the sectors' boxes. The first sector overwrites the old
// bounds and later ones only widen them: x ranges 0 to 10 and 5 to 30 give 0 to 30.
void CVisBox::FitToSectors() {
    if (!fitToSectors_ || sectorCount_ == 0) {
        return;
    }
    for (std::int32_t i = 0; i < sectorCount_; ++i) {
        const RzBoundBox &b = sectors_[i]->geometryBox;
        const float lo[3] = {b.minimum.x, b.minimum.y, b.minimum.z};
        const float hi[3] = {b.maximum.x, b.maximum.y, b.maximum.z};
        for (int k = 0; k < 3; ++k) {
            if (i == 0 || lo[k] < minimum_[k]) minimum_[k] = lo[k];
            if (i == 0 || hi[k] > maximum_[k]) maximum_[k] = hi[k];
        }
    }
}

void CVisBox::CollectEmitters() {
    Collect<BasicEmitter>(this, "GetBasicEmitterPtr", emitterCount_, emitters_,
                          [](BasicEmitter *emitter) { emitter->Stop(); });
}

void CVisBox::CollectStorms() {
    Collect<CDustStorm>(this, "GetDustStormPtr", stormCount_, storms_, [](CDustStorm *storm) { storm->Off(); });
}

// The capacity is raised only after the allocation succeeds, so after a failure AddSector finds no
// room and stores nothing.
bool CVisBox::ReserveSectors(std::int32_t capacity) {
    MemFree(sectors_);
    sectors_ = nullptr;
    sectorCount_ = 0;
    sectorCapacity_ = 0;
    if (capacity == 0) {
        return true;
    }
    sectors_ = static_cast<RzBspSector **>(MemAlloc(sizeof(RzBspSector *) * static_cast<std::size_t>(capacity)));
    if (!sectors_) {
        return false;
    }
    sectorCapacity_ = capacity;
    return true;
}

void CVisBox::AddSector(RzBspSector *sector) {
    if (sectorCount_ < sectorCapacity_ && sectors_) {
        sectors_[sectorCount_++] = sector;
        // Sectors start switched off; only a viewer update that selects this box, or one linking
        // to it, enables them through SetActive.
        VisBoxSetSectorEnabled(sector, false);
    }
}

void CVisBox::RemoveEmitter(const BasicEmitter *emitter) {
    for (std::int32_t i = 0; i < emitterCount_; ++i) {
        // The slot is blanked rather than closed up, so count and order stay valid for the other
        // entries.
        if (emitters_[i] == emitter) emitters_[i] = nullptr;
    }
}

void CVisBox::RemoveStorm(const CDustStorm *storm) {
    for (std::int32_t i = 0; i < stormCount_; ++i) {
        if (storms_[i] == storm) storms_[i] = nullptr;
    }
}

void CVisBox::ForgetLinksTo(const CVisBox *box) {
    for (std::int32_t i = 0; i < linkCount_; ++i) {
        if (links_[i].box == box) links_[i].box = nullptr;
    }
}

bool VisBoxRegistry::Add(CVisBox *box) {
    if (count_ >= VISBOX_REGISTRY_SIZE) {
        return false;
    }
    boxes_[count_++] = box;
    return true;
}

// Closes the gap in both lists while keeping their order, and clears links to the box in each one
// that remains.
void VisBoxRegistry::Remove(const CVisBox *box) {
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < count_; ++i) {
        if (boxes_[i] != box) {
            boxes_[kept++] = boxes_[i];
            boxes_[i]->ForgetLinksTo(box);
        }
    }
    count_ = kept;
    kept = 0;
    for (std::int32_t i = 0; i < currentCount_; ++i) {
        if (current_[i] != box) current_[kept++] = current_[i];
    }
    currentCount_ = kept;
}

// Only the counts are reset. The registry does not own its boxes, so none is deleted or switched
// here.
void VisBoxRegistry::Clear() {
    count_ = 0;
    currentCount_ = 0;
}

CVisBox *VisBoxRegistry::FindByName(const char *name) const {
    if (!name) {
        return nullptr;
    }
    for (std::int32_t i = 0; i < count_; ++i) {
        if (EqualNoCase(boxes_[i]->Name(), name)) {
            return boxes_[i];
        }
    }
    return nullptr;
}

void VisBoxRegistry::ResolveLinks() {
    for (std::int32_t i = 0; i < count_; ++i) {
        CVisBox *box = boxes_[i];
        for (std::int32_t k = 0; k < box->LinkCount(); ++k) {
            // A name without a match leaves the link as it was. With duplicate names the box
            // registered first wins.
            if (CVisBox *found = FindByName(box->LinkAt(k).name)) {
                box->ResolveLink(k, found);
            }
        }
    }
}

void VisBoxRegistry::AssignSectors() {
    if (!MainWorld) {
        return;
    }
    // Count, reserve, store: each box gets an array of exactly the size the first walk found for
    // it.
    AssignPass pass = {false, {}};
    RzBspWorldEachSector(MainWorld, AssignSector, &pass);
    for (std::int32_t i = 0; i < count_; ++i) {
        boxes_[i]->ReserveSectors(pass.counts[i]);
    }
    pass.store = true;
    RzBspWorldEachSector(MainWorld, AssignSector, &pass);
    // Fitting has to wait until every sector is stored. It moves the bounds, and doing so earlier
    // would make the second walk's overlap tests disagree with the counts.
    for (std::int32_t i = 0; i < count_; ++i) {
        boxes_[i]->FitToSectors();
    }
}

std::int32_t VisBoxRegistry::Update(const float point[3]) {
    // A sole current box is kept aside instead of being switched off at once, so a viewer who
    // stays in it does not make its emitters and storms stop and start on every call.
    CVisBox *single = currentCount_ == 1 ? current_[0] : nullptr;
    if (!single) {
        for (std::int32_t i = 0; i < currentCount_; ++i) {
            current_[i]->SetActive(false);
            current_[i]->SetLinksActive(false);
        }
    }
    currentCount_ = 0;
    for (std::int32_t i = 0; i < count_ && currentCount_ < VISBOX_CURRENT_SIZE; ++i) {
        if (boxes_[i]->Contains(point)) {
            current_[currentCount_++] = boxes_[i];
        }
    }
    // Still in the same single box: everything is already on.
    if (currentCount_ == 1 && current_[0] == single) {
        return currentCount_;
    }
    // Everything old goes off before anything new goes on. Boxes can share sectors and links, and
    // the last call decides the state, so the reverse order could darken a sector the new boxes
    // need. Going from A to A and B switches A off, then both on.
    if (single) {
        single->SetActive(false);
        single->SetLinksActive(false);
    }
    for (std::int32_t i = 0; i < currentCount_; ++i) {
        current_[i]->SetActive(true);
        current_[i]->SetLinksActive(true);
    }
    return currentCount_;
}

VisBoxRegistry &VisBoxes() { return registry; }

void VisBoxRegistryClear() { registry.Clear(); }

void VisBoxLevelStart() {
    registry.ResolveLinks();
    registry.AssignSectors();
}

void VisBoxUpdateViewer(const RzV3d *point) {
    if (point) {
        const float p[3] = {point->x, point->y, point->z};
        registry.Update(p);
    }
}

void VisBoxCollectAllEmitters() {
    // Each box rebuilds its list against its present bounds, replacing the one gathered when it
    // was constructed.
    for (std::int32_t i = 0; i < registry.Count(); ++i) {
        registry.At(i)->CollectEmitters();
    }
}

void VisBoxCollectAllStorms() {
    for (std::int32_t i = 0; i < registry.Count(); ++i) {
        registry.At(i)->CollectStorms();
    }
}

void VisBoxForgetEmitter(const BasicEmitter *emitter) {
    // An object can sit in several overlapping boxes, so the search covers all registered ones.
    for (std::int32_t i = 0; i < registry.Count(); ++i) {
        registry.At(i)->RemoveEmitter(emitter);
    }
}

void VisBoxForgetStorm(const CDustStorm *storm) {
    for (std::int32_t i = 0; i < registry.Count(); ++i) {
        registry.At(i)->RemoveStorm(storm);
    }
}
