// Stand-in for the framework entity class still to come: the level-name
// holder.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {"CLevelName", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
