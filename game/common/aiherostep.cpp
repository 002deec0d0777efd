/*
 * Holds one replaceable callback and calls it only while one is registered.
 */
#include "aiherostep.h"

namespace {
AiHeroTickStep registeredStep = nullptr;
} // namespace

void SetAiHeroTickStep(AiHeroTickStep step) { registeredStep = step; }

void RunAiHeroTickStep() {
    if (registeredStep) {
        registeredStep();
    }
}
