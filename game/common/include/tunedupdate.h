// The length of update the game's movement and gaits were tuned for, and
// the one test of whether an update is that long. The frame loop waits in
// whole milliseconds, so its sixtieth of a second comes as 17 ms: code that
// runs one tuned update apart from a longer one asks IsTunedUpdate rather
// than comparing with 1/60 s, which the running game never gives.
#ifndef TUNEDUPDATE_H
#define TUNEDUPDATE_H

constexpr float kTunedUpdate = 1.0f / 60.0f;
// How far past kTunedUpdate a step still counts as one tuned update: the
// loop's rounding up to 17 ms lies within it; a millisecond late (18 ms) or
// a thirtieth of a second does not.
constexpr float kTunedUpdateSlack = 0.001f;

// True for a step no longer than one tuned update as the loop paces it
// (shorter ones, as slow motion gives, count too).
inline bool IsTunedUpdate(float seconds) { return !(seconds > kTunedUpdate + kTunedUpdateSlack); }

#endif
