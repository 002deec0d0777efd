#include "wrapangle.h"

#include <cmath>

#include "gamepi.h"

float WrapAngle(float angle) {
    const double pi = 3.14159265358979323846;
    if (!std::isfinite(angle) || (angle <= kPi && angle >= -kPi)) {
        return angle;
    }
    // Whole turns taken off in one step (a loop would run long for large
    // angles), in double so that the result stays inside the range.
    const double wrapped = std::remainder(static_cast<double>(angle), 2.0 * pi);
    return static_cast<float>(wrapped > pi ? wrapped - 2.0 * pi : (wrapped < -pi ? wrapped + 2.0 * pi : wrapped));
}
