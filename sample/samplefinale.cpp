#include "samplefinale.h"

#include "levelwriter.h"
#include "samplesavepoint.h"

namespace sample {

const char *const kShowCreditsEvent = "iMsgShowCredits";

void FinaleBox(float (&centre)[3], float (&half)[3]) {
    SavePointBox(centre, half);
    centre[2] += 80.0f;
}

void AddDemoFinale(LevelWriter &level, std::int32_t id) {
    float centre[3], half[3];
    FinaleBox(centre, half);
    level.CreateEntity(HiddenBoxTrigger(id, centre, half, kShowCreditsEvent));
}

} // namespace sample
