// Proxy clumps: the proxies of a model gathered from its frames, stepped,
// placed and queried together.
#include "proxyclump.h"

#include <cstring>
#include <new>

#include "baclump.h"
#include "baframe.h"
#include "colllasthit.h"
#include "fwmath.h"
#include "fwtext.h"
#include "fysxstate.h"
#include "fysxproxy.h"
#include "fysxqueries.h"
#include "gameutilities.h"
#include "rzpusrdat.h"

namespace {

// Among the frame's user-data arrays, the first with the key in its name.
const RzpUserDataBlock *FindBlock(RzFrame *frame, const char *key) {
    // Blocks without elements are passed over, so the caller can read element 0 of the result
    // unchecked. Null means that no block fits.
    const RzInt32 count = RzpUserDataFrameBlockCount(frame);
    for (RzInt32 i = 0; i < count; ++i) {
        const RzpUserDataBlock *block = RzpUserDataFrameGetBlock(frame, i);
        if (block && block->name && std::strstr(block->name, key) && block->count > 0 && block->elements) {
            return block;
        }
    }
    return nullptr;
}

} // namespace

ProxyClump::ProxyClump() : FysxCollider(&Fysx().proxyClumpList) {}

// The clump owns its proxies, also those left by a Build that failed part way: proxyCount counts
// just the finished ones. proxies is still null if Build never got its array.
ProxyClump::~ProxyClump() {
    for (int i = 0; proxies && i < proxyCount; ++i) {
        delete proxies[i];
    }
    MemFree(proxies);
}

// Appends the proxies that one frame describes. True with nothing added means that the frame has
// no usable proxy data, which is no error. False ends the whole Build; proxies added before the
// failure stay in the array for the destructor.
bool ProxyClump::ReadFrame(RzFrame *frame, int capacity) {
    const RzpUserDataBlock *number = FindBlock(frame, ".NumProxyStrings");
    const RzpUserDataBlock *text = FindBlock(frame, ".CProxyString");
    if (!number || !text || number->format != RzpUserDataInteger || text->format != RzpUserDataString) {
        return true;
    }
    const int count = RzpUserDataBlockGetElement(number, 0).integer;
    const char *source = RzpUserDataBlockGetElement(text, 0).string;
    if (count <= 0) {
        return true;
    }
    // A frame may not announce more proxies than the whole model.
    if (count > capacity - proxyCount || !source) {
        return false;
    }
    // The string is the frame's own user data and the line breaks are stripped in place, so the
    // work is done on a copy.
    const std::size_t length = std::strlen(source);
    char *copy = static_cast<char *>(MemAlloc(length + 1));
    if (!copy) {
        return false;
    }
    std::memcpy(copy, source, length + 1);
    TextStripLineBreaks(copy);
    // One cursor serves the whole loop: each Build gets its address and can move it on, so the
    // proxies must be built in text order.
    const char *cursor = copy;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        FysxProxy *proxy = new (std::nothrow) FysxProxy();
        if (!proxy) {
            ok = false;
            break;
        }
        if (!proxy->Build(frame, &cursor)) {
            delete proxy;
            ok = false;
            break;
        }
        // Stored only after its Build succeeded, so each slot below proxyCount holds a finished
        // proxy. The capacity check above keeps the index inside the array.
        proxies[proxyCount++] = proxy;
    }
    MemFree(copy);
    return ok;
}

// Depth first: a frame, then its children by recursion, then its next sibling by the loop. A null
// frame counts as success, so leaves need no check.
bool ProxyClump::ReadTree(RzFrame *frame, int capacity) {
    for (; frame; frame = frame->next) {
        if (!ReadFrame(frame, capacity) || !ReadTree(frame->child, capacity)) {
            return false;
        }
    }
    return true;
}

// Works once per clump: an array left by an earlier call, even a failed one, makes it return
// false. After a failure the destructor frees what was built.
bool ProxyClump::Build(RzClumpModel *model, RzpHAnimSkeleton **skeletonRef) {
    clump = model;
    RzFrame *root = model ? RzClumpModelFrame(model) : nullptr;
    const int n = CountProxyStrings(model);
    if (n <= 0 || !root || proxies) {
        return false;
    }
    proxies = static_cast<FysxProxy **>(MemAlloc(sizeof(FysxProxy *) * static_cast<std::size_t>(n)));
    if (!proxies) {
        return false;
    }
    std::memset(static_cast<void *>(proxies), 0, sizeof(FysxProxy *) * static_cast<std::size_t>(n));
    proxyCount = 0;
    // The root is read by itself, because ReadTree would also go on to the root's siblings.
    bool ok = ReadFrame(root, n) && ReadTree(root->child, n);
    // ReadFrame passes silently over a frame whose blocks are missing or of the wrong format; the
    // total shows it. With 5 counted and 4 built, Build fails.
    ok = ok && proxyCount == n;
    if (ok && skeletonRef) {
        for (int i = 0; i < proxyCount; ++i) {
            // The call stands left of the && so that the remaining proxies are still bound after
            // one has failed.
            ok = proxies[i]->BindToSkeleton(skeletonRef) && ok;
        }
    }
    return ok;
}

void ProxyClump::SetScale(float scale) {
    for (int i = 0; i < proxyCount; ++i) {
        proxies[i]->SetScale(scale);
    }
}

// One proxy in view is enough: the first unblocked line to a proxy's position gives true. A clump
// without proxies gives false.
bool ProxyClump::HasClearLineFrom(const Vector3 &point) {
    for (int i = 0; i < proxyCount; ++i) {
        Vector3 position = ToVector3(proxies[i]->GetMatrix()->pos);
        if (!CollLineBlocked(&point, &position, 1)) {
            return true;
        }
    }
    return false;
}

void ProxyClump::UpdateBounds() {
    if (proxyCount == 0) {
        return;
    }
    bounds = proxies[0]->bounds;
    if (proxyCount > 1) {
        Vector3 sum = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < proxyCount; ++i) {
            sum += proxies[i]->bounds.centre;
        }
        bounds.centre = sum * (1.0f / static_cast<float>(proxyCount));
        for (int i = 1; i < proxyCount; ++i) {
            bounds.Merge(proxies[i]->bounds);
        }
    }
}

void ProxyClump::SetState(int newState) {
    for (int i = 0; i < proxyCount; ++i) {
        proxies[i]->SetState(newState);
    }
    FysxCollider::SetState(newState);
}

// The clump's bounds derive from the proxies' spheres, so they are renewed after the last proxy
// has stepped.
void ProxyClump::Step() {
    for (int i = 0; i < proxyCount; ++i) {
        proxies[i]->Step();
    }
    UpdateBounds();
}

// The order counts: the frame moves first, Step then renews the bounds, and the tree is updated
// last so that it does not work from the old ones.
void ProxyClump::PlaceAt(const RzAffineMatrix *matrix) {
    if (clump && RzClumpModelFrame(clump)) {
        SetFrameWorldMatrix(RzClumpModelFrame(clump), const_cast<RzAffineMatrix *>(matrix));
    }
    Step();
    UpdateInTree();
}

RzAffineMatrix *ProxyClump::GetMatrix() {
    RzFrame *frame = clump ? RzClumpModelFrame(clump) : nullptr;
    return frame ? RzFrameWorldMatrix(frame) : nullptr;
}

bool ProxyClump::TestLine(FysxLineQuery *query) {
    bool hit = false;
    for (int i = 0; i < proxyCount; ++i) {
        FysxProxy *proxy = proxies[i];
        // A lone proxy's sphere is the clump's own bounds, so testing it here could only repeat a
        // test of the clump.
        if (proxyCount != 1 && !proxy->bounds.HitsSegment(*query->start, *query->end)) {
            continue;
        }
        if (proxy->TestLine(query)) {
            hit = true;
            // Without this flag the remaining proxies are tested too, all with the same query
            // record.
            if (query->flags & FYSX_QUERY_FIRST_HIT) {
                return true;
            }
        }
    }
    return hit;
}

bool ProxyClump::TestThickLine(FysxThickLineQuery *query) {
    for (int i = 0; i < proxyCount; ++i) {
        FysxProxy *proxy = proxies[i];
        if (proxyCount != 1 && !proxy->bounds.HitsSegment(*query->b0, *query->b1)) {
            continue;
        }
        if (proxy->TestThickLine(query)) {
            return true;
        }
    }
    return false;
}

// The sense is the reverse of the line tests: the first proxy in reach that returns false decides,
// and a clump with none in reach gives true.
bool ProxyClump::TestBox(FysxBoxQuery *query) {
    const Vector3 mid = (query->min + query->max) * 0.5f;
    for (int i = 0; i < proxyCount; ++i) {
        const BoundingSphere &s = proxies[i]->bounds;
        const float reach = s.radius + query->radius;
        // Squares are compared to save the root. With radii 2 and 3 the reach is 5, so centres 4
        // apart (16 <= 25) get the full test.
        if ((s.centre - mid).LengthSquared() <= reach * reach && !proxies[i]->TestBox(query)) {
            return false;
        }
    }
    return true;
}

bool ProxyClump::TestSphere(FysxSphereQuery *query) {
    const BoundingSphere sphere = {query->centre, query->radius};
    for (int i = 0; i < proxyCount; ++i) {
        if (proxies[i]->bounds.Overlaps(sphere) && !proxies[i]->TestSphere(query)) {
            return false;
        }
    }
    return true;
}

// A clump keeps no damage of its own here: the hit goes to forwardTarget, or comes back unchanged
// if there is none.
ShotHit ProxyClump::TakeHit(const ShotHit &hit, const Vector3 *origin, const Vector3 *velocity, int weaponType,
                            const BulletShooter *shooter) {
    return forwardTarget ? forwardTarget->TakeHit(hit, origin, velocity, weaponType, shooter) : hit;
}

ShotHit ProxyClump::AnswerBulletRay(const BulletMessage &ray, const ShotHit &nearest) {
    return forwardTarget ? forwardTarget->AnswerBulletRay(ray, nearest) : nearest;
}

int ProxyClump::TestBulletMessage(BulletMessage *message) {
    return forwardTarget ? forwardTarget->TestBulletMessage(message) : 0;
}
