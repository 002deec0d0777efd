// The sound layer's place in the program's life: it starts last with the
// game and stops first; a full level load makes the voices and stream
// players anew; a level's start makes ready the decoders its streams will
// need; a level's end stops every voice and drops the level's range table,
// music controller and kept decoders; every tick brackets the game's work with the
// audio library's update and commit passes, while sound is on and neither
// released nor suspended.
#include "gamesystem.h"
#include "gamesound.h"

namespace {

bool SoundRunning() { return SoundIsEnabled() && !SoundVoicesReleased() && !SoundIsSuspended(); }

const GameSystemRegistration registration(
    "sound", {
                 {GAME_HOOK_START, 70, "SoundStart", [](void *) { return SoundStart(); }},
                 {GAME_HOOK_STOP, 10, "SoundShutdown", [](void *) { SoundShutdown(); return true; }},
                 {GAME_HOOK_LEVEL_LOAD, 10, "SoundRecreateVoices",
                  [](void *) {
                      if (SoundIsEnabled()) {
                          SoundReleaseVoices();
                          SoundDestroyStreamPlayers();
                          SoundCreateStreamPlayers();
                          SoundCreateVoices();
                      }
                      return true;
                  }},
                 {GAME_HOOK_LEVEL_START_EARLY, 10, "SoundPrepareLevelStreams",
                  [](void *) {
                      SoundPrepareLevelStreams();
                      return true;
                  }},
                 {GAME_HOOK_LEVEL_UNLOAD, 10, "SoundStopAllVoices", [](void *) { SoundStopAllVoices(); return true; }},
                 {GAME_HOOK_LEVEL_UNLOAD, 11, "SoundForgetLevelStreams",
                  [](void *) {
                      SoundForgetLevelStreams();
                      return true;
                  }},
                 {GAME_HOOK_LEVEL_UNLOAD, 60, "SoundDeleteLevelSingletons",
                  [](void *) { SoundDeleteLevelSingletons(); return true; }},
                 {GAME_HOOK_TICK_BEGIN, 10, "RzaUpdate",
                  [](void *) {
                      if (SoundRunning()) {
                          RzaUpdate();
                      }
                      return true;
                  }},
                 {GAME_HOOK_TICK_END, 10, "RzaCommit",
                  [](void *) {
                      if (SoundRunning()) {
                          RzaCommit();
                      }
                      return true;
                  }},
             });

} // namespace
