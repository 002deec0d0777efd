#include "skydomelist.h"

#include <cstring>

#include "bacamera.h"
#include "badevice.h"
#include "baframe.h"
#include "baclump.h"
#include "plcore/bamatrix.h"
#include "skydome.h"

SkydomeList Skydomes;

namespace {

enum : RzInt32 {
    kStateDepthTest = 6,
    kStateDepthWrite = 8,
    kStateSourceBlend = 10,
    kStateDestinationBlend = 11,
    kStateVertexAlpha = 12,
    kStateFogEnable = 14,
    kStateFogColour = 15,
    kStateFogType = 16,
    kStateFogDensity = 17,
    kStateCullMode = 20,
};

void *StateValue(std::int32_t value) { return reinterpret_cast<void *>(static_cast<std::intptr_t>(value)); }

bool SetState(RzInt32 state, void *value) {
    return RzEngineInstance->device.setRenderState && RzEngineInstance->device.setRenderState(state, value);
}

void SetClip(RzCamera *camera, float nearDistance, float farDistance) {
    if (nearDistance < camera->farPlane) {
        RzCameraSetNearDistance(camera, nearDistance);
        RzCameraSetFarDistance(camera, farDistance);
    } else {
        RzCameraSetFarDistance(camera, farDistance);
        RzCameraSetNearDistance(camera, nearDistance);
    }
}

void Reclassify(RzCamera *camera) {
    if (RzFrame *frame = RzCameraFrame(camera)) {
        RzAffineMatrixClassify(RzFrameWorldMatrix(frame), nullptr);
    }
}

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
    SetClip(camera, first->states_.nearPlane, first->states_.farPlane);
    Reclassify(camera);
    RzCameraSetFogDistance(camera, first->states_.fogDistance);
    if (RzCameraStartRender(camera)) {
        const RzInt32 saved[] = {kStateSourceBlend, kStateDestinationBlend, kStateDepthWrite, kStateDepthTest,
                                 kStateCullMode,    kStateFogEnable,        kStateVertexAlpha};
        RzInt32 values[sizeof saved / sizeof saved[0]] = {};
        for (std::size_t i = 0; i < sizeof saved / sizeof saved[0]; ++i) {
            if (RzEngineInstance->device.getRenderState) {
                RzEngineInstance->device.getRenderState(saved[i], &values[i]);
            }
        }
        const SkydomeStates *set = nullptr;
        Skydome *n = first;
        for (std::int32_t i = 0; i < count && n; ++i) {
            SkydomeStates &s = n->states_;
            if (!set || !SameStates(s, *set)) {
                SetState(kStateSourceBlend, StateValue(s.sourceBlend));
                SetState(kStateDestinationBlend, StateValue(s.destinationBlend));
                SetState(kStateDepthWrite, StateValue(s.depthWrite));
                SetState(kStateDepthTest, StateValue(s.depthTest));
                SetState(kStateCullMode, StateValue(s.cullMode));
                if (s.fogType == 0) {
                    SetState(kStateFogEnable, StateValue(0));
                } else {
                    SetState(kStateFogEnable, StateValue(1));
                    if (!SetState(kStateFogType, StateValue(s.fogType))) {
                        SetState(kStateFogEnable, StateValue(0));
                    } else {
                        SetState(kStateFogColour, StateValue(static_cast<std::int32_t>(s.fogColour)));
                        SetState(kStateFogDensity, &s.fogDensity);
                    }
                }
                set = &s;
            }
            n->RenderClump();
            n = n->ListNode::Next() == first ? nullptr : static_cast<Skydome *>(n->ListNode::Next());
        }
        for (std::size_t i = 0; i < sizeof saved / sizeof saved[0]; ++i) {
            SetState(saved[i], StateValue(values[i]));
        }
        RzCameraFinishRender(camera);
    }
    SetClip(camera, savedNear, savedFar);
    Reclassify(camera);
}
