/*
 * Keeps sky domes in two priority-ordered lists and draws each list in one camera pass. The domes
 * are the nodes themselves, linked through their ListNode base, and the lists own none of them. A
 * list's ends are known by its first and last pointers and its count, not by null links, so walks
 * stop on those. Insert and Remove keep these three and the dome's inList_ flag in step, which
 * also keeps a dome from being in both lists at once.
 */
#include "skydomelist.h"

#include <cstring>

#include "bacamera.h"
#include "baclump.h"
#include "barendst.h"
#include "skydome.h"
#include "worldrenderstates.h"
#include "worldrendersettings.h"

SkydomeList &Skydomes() {
    static SkydomeList list;
    return list;
}

namespace {

// The blocks compare as words, as they are stored.
bool SameStates(const SkydomeStates &a, const SkydomeStates &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

Skydome *SkydomeList::Next(const Skydome *dome, int list) const {
    if (!dome || dome == lists_[list].last) {
        return nullptr;
    }
    return static_cast<Skydome *>(dome->ListNode::Next());
}

void SkydomeList::Insert(Skydome *dome, std::int32_t list) {
    if (!dome || list < 0 || list > 1 || dome->inList_) {
        return;
    }
    List &l = lists_[list];
    dome->ListNode::Unlink();
    if (l.count == 0) {
        l.first = l.last = dome;
    } else {
        // Before the first node of greater priority, else last: ascending
        // order with equal priorities in order of arrival, a list of one
        // node included.
        Skydome *n = l.first;
        // Into priorities 1, 3, 3 a new 3 passes all three and goes last, a 2 stops at the first 3
        // and goes before it, and a 0 stops at once and becomes the new first.
        for (std::int32_t i = 0; i < l.count && n && n->priority_ <= dome->priority_; ++i) {
            n = Next(n, list);
        }
        if (!n) {
            l.last->InsertAfter(dome);
            l.last = dome;
        } else {
            n->InsertBefore(dome);
            if (n == l.first) {
                l.first = dome;
            }
        }
    }
    l.count += 1;
    dome->inList_ = true;
}

void SkydomeList::Remove(Skydome *dome, std::int32_t list) {
    if (!dome || list < 0 || list > 1) {
        return;
    }
    List &l = lists_[list];
    Skydome *n = l.first;
    for (std::int32_t i = 0; i < l.count && n; ++i, n = Next(n, list)) {
        if (n != dome) {
            continue;
        }
        // Both neighbours are read before Unlink cuts the links. For the only node both are null,
        // which empties first and last.
        Skydome *next = Next(dome, list);
        Skydome *previous = dome == l.first ? nullptr : static_cast<Skydome *>(dome->ListNode::Previous());
        if (dome == l.first) {
            l.first = next;
        }
        if (dome == l.last) {
            l.last = previous;
        }
        dome->ListNode::Unlink();
        dome->inList_ = false;
        l.count -= 1;
        return;
    }
}

// The next node is taken before the unlink, and inList_ is cleared so that a dome can be inserted
// again.
void SkydomeList::Clear() {
    for (List &l : lists_) {
        Skydome *n = l.first;
        for (std::int32_t i = 0; i < l.count && n; ++i) {
            Skydome *next = n == l.last ? nullptr : static_cast<Skydome *>(n->ListNode::Next());
            n->ListNode::Unlink();
            n->inList_ = false;
            n = next;
        }
        l = List{};
    }
}

void SkydomeList::RenderFirst(RzCamera *camera) { RenderPass(camera, lists_[0].first, lists_[0].count); }

void SkydomeList::RenderSecond(RzCamera *camera) { RenderPass(camera, lists_[1].first, lists_[1].count); }

void SkydomeList::RenderPass(RzCamera *camera, Skydome *first, std::int32_t count) {
    if (!camera || !first || count <= 0) {
        return;
    }
    const float savedNear = camera->nearPlane;
    const float savedFar = camera->farPlane;
    WorldRenderSetCameraClip(camera, first->states_.nearPlane, first->states_.farPlane);
    RzCameraSetFogDistance(camera, first->states_.fogDistance);
    if (RzCameraStartRender(camera)) {
        std::int32_t saved[7];
        WorldRenderStatesSave(saved);
        const SkydomeStates *set = nullptr;
        Skydome *n = first;
        for (std::int32_t i = 0; i < count && n; ++i) {
            SkydomeStates &s = n->states_;
            // For blocks A, A, B the states are set for the first and third dome only. The whole
            // block counts, so two domes that differ only in their near plane still set everything
            // again.
            if (!set || !SameStates(s, *set)) {
                RzRenderStateSetInt(RZ_RS_SOURCE_BLEND, s.sourceBlend);
                RzRenderStateSetInt(RZ_RS_DESTINATION_BLEND, s.destinationBlend);
                RzRenderStateSetInt(RZ_RS_DEPTH_WRITE, s.depthWrite);
                RzRenderStateSetInt(RZ_RS_DEPTH_TEST, s.depthTest);
                RzRenderStateSetInt(RZ_RS_CULL_MODE, s.cullMode);
                WorldRenderSetFog(s.fogType, s.fogColour, &s.fogDensity);
                set = &s;
            }
            n->RenderClump();
            // The walk ends when the link comes back to the first node; count bounds it in any
            // case.
            n = n->ListNode::Next() == first ? nullptr : static_cast<Skydome *>(n->ListNode::Next());
        }
        WorldRenderStatesEnd(saved);
        RzCameraFinishRender(camera);
    }
    // Runs also when the camera did not start, since the planes were changed before that.
    WorldRenderSetCameraClip(camera, savedNear, savedFar);
}
