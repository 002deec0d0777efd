// Stand-in for the entity classes of the game's sound layer until they exist.
#include "inertentity.h"

namespace {

const char *const kClassNames[] = {"CSoundPropertyHelper", "SoundStream", "StreamingAudioHandler", "SoundMicrophone",
                                   "TriggeredSound", nullptr};

const CInertEntityRegistrations registrations(kClassNames);

} // namespace
