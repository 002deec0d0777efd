#include "cylindricalcover.h"

#include <new>

#include "entityclassregistration.h"

namespace {

CCommandHandler *CreateCylindricalCover(const CCommandPacket &) { return new (std::nothrow) CylindricalCover(); }

const CEntityClassRegistration cylindricalCoverClass("CylindricalCover", CreateCylindricalCover);

} // namespace
