/*
 * Forwards each call through one file-wide pointer to the registered record. Both the pointer and
 * the slot are tested before the call, so a record may leave slots null; an empty position slot
 * answers false.
 */
#include "inputowner.h"

namespace {
const InputOwner *registeredOwner = nullptr;
} // namespace

void SetInputOwner(const InputOwner *owner) { registeredOwner = owner; }

const InputOwner *GetInputOwner() { return registeredOwner; }

bool InputOwnerPosition(Vector3 *out) {
    return registeredOwner && registeredOwner->position && registeredOwner->position(out);
}

void InputOwnerSetDisabledGroups(std::int32_t groups) {
    if (registeredOwner && registeredOwner->setDisabledInputGroups) {
        registeredOwner->setDisabledInputGroups(groups);
    }
}

void InputOwnerReadPad() {
    if (registeredOwner && registeredOwner->readPad) {
        registeredOwner->readPad();
    }
}
