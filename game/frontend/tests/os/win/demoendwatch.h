// Whether the demo end's picture was up in a frame: a frame-end hook of the
// running-game checks that watches the level manager's picture. The demo
// end runs its frames inside the level manager's pass, so a check cannot
// look between them.
#ifndef DEMOENDWATCH_H
#define DEMOENDWATCH_H

#include "batextur.h"
#include "gamesystem.h"
#include "levelmanager.h"
#include "plcore/rzstring.h"

namespace fwtest {

// Set by the hook once a frame shows "demoend.png"; the check clears it.
inline bool demoEndSeen = false;

inline const GameSystemRegistration demoEndWatch("demoendwatch",
                                                 {{GAME_HOOK_FRAME_END, 90, "WatchDemoEnd", [](void *) {
                                                       if (LevelPicture && RzStringCompareNoCase(LevelPicture->name,
                                                                                                 "demoend.png") == 0) {
                                                           demoEndSeen = true;
                                                       }
                                                       return true;
                                                   }}});

}  // namespace fwtest

#endif
