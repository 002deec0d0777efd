#include "samplesavepoint.h"

#include "levelwriter.h"
#include "samplelevelflow.h"
#include "samplelocomotion.h"

namespace sample {

const char *const kSavePointEvent = "iMsgSavePoint";

void SavePointBox(float (&centre)[3], float (&half)[3]) {
    // On the course's right edge (−x, as the hero walks up it) beyond the
    // enemies' rows: the walks of the other checks stay left of it.
    centre[0] = -65.0f;
    centre[1] = kCourseGround + 10.0f;
    centre[2] = kCourseZ + 160.0f;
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
