#include "samplesavepoint.h"

#include "levelwriter.h"
#include "samplelevelflow.h"

namespace sample {

const char *const kSavePointEvent = "iMsgSavePoint";

void SavePointBox(float (&centre)[3], float (&half)[3]) {
    // Further up the course than the end marker, on its left edge: the
    // walks of the other checks stop at the marker or stay right of it.
    centre[0] = kEndTriggerCentre[0];
    centre[1] = kEndTriggerCentre[1];
    centre[2] = kEndTriggerCentre[2] + 60.0f;
    half[0] = 8.0f;
    half[1] = 25.0f;
    half[2] = 8.0f;
}

void AddSavePoint(LevelWriter &level, std::int32_t id) {
    float centre[3], half[3];
    SavePointBox(centre, half);
    level.CreateEntity(HiddenBoxTrigger(id, centre, half, kSavePointEvent));
}

} // namespace sample
