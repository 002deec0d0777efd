// The outpost: a group of enemies on the east side of the hero's course
// (x 44..82, z −625..−545, by the ground's far end), asleep until the hero
// walks up to it, that shows what the enemies can do besides standing and
// taking cover. A gunner mans a mounted minigun facing the course
// ("toweapon") and carries a rifle that falls as a pickup when it dies; a
// grenadier changes its strategy on sighting the hero and throws, and rolls
// when hit; a basher changes its cover group and strikes with the gun butt,
// and panics when hit; a vaulter goes over a low block; one follows the
// hero's view ("playersPet"); one switches itself off ("inSuspension") on
// sighting the hero until the alarm he raises a little further in (an event
// of its strategy) brings it back as a watcher. In front of them two talk:
// the talker's dialog, once over, sends the event its level data names for
// the animation after it; the talker is promoted ("changeRank") and runs to
// the best cover of any group ("supercover"); the event makes the other
// give the attack signal and go back to what it did ("lastBehavior"), a
// while on the alert ("timedMetaAI") and then on guard, until the hero
// comes within 40 of it and it gives up (the ceasefire). Their own ranks
// (4 to 6) differ in outfit, face and hat. A removal box in the back
// corner takes away enemies that run there, and a "speech" object stands
// by (nothing can name it).
#ifndef SAMPLEOUTPOST_H
#define SAMPLEOUTPOST_H

#include <cstdint>

#include "levelwriter.h"

namespace sample {

// Entity ids from the first id given to AddOutpost.
enum OutpostEntity : std::int32_t {
    OUTPOST_RANKS = 0,
    OUTPOST_GUN = 1,
    OUTPOST_GUNNER = 2,
    OUTPOST_GRENADIER = 3,
    OUTPOST_BASHER = 4,
    OUTPOST_VAULTER = 5,
    OUTPOST_PET = 6,
    OUTPOST_SLEEPER = 7,
    OUTPOST_WAKE_BOX = 8,
    OUTPOST_ALARM_BOX = 9,
    OUTPOST_REMOVAL_BOX = 10,
    OUTPOST_BLOCK = 11,      // the vaulter's block as the player sees it
    OUTPOST_TALKER = 12,
    OUTPOST_SIGNALLER = 13,
    OUTPOST_COVER = 14,       // the cover the talker runs to
    OUTPOST_BEHAVIOURS = 20,  // the behaviours, one id each from here
    OUTPOST_STRATEGIES = 40,  // the strategies, one id each from here
};

// The mounted gun's pivot on the ground, its barrel facing −z (toward the
// hero's start), and the query name the gunner's "toweapon" asks for.
extern const float kOutpostGun[3];
constexpr const char *kOutpostGunName = "_outpostGun";
// The outpost's enemies wear ranks of their own, this one and the two
// after it (the course's enemies wear ranks 0 to 3). The gunner's is the
// first: it carries the rifle (weapon type 3), whose model tumbles as a
// pickup when dropped.
constexpr std::int32_t kOutpostFirstRank = 4;
constexpr std::int32_t kOutpostGunnerRank = kOutpostFirstRank;
// The outpost's enemies wake on this event, which the box about the centre
// (half sizes in x, y, z) sends as the hero walks in from the start's side;
// the alarm box a little further in, at the west edge, sends the alarm
// event.
constexpr const char *kOutpostWakeEvent = "_outpostWake";
constexpr const char *kOutpostAlarmEvent = "_outpostAlarm";
extern const float kOutpostWakeCentre[3];
extern const float kOutpostWakeHalf[3];
extern const float kOutpostAlarmCentre[3];
extern const float kOutpostAlarmHalf[3];
// The cover group the outpost's enemies start in, and the one the basher
// moves to ("changeCoverGroup") when it wakes; neither holds a cover, so the
// course's covers stay the course's enemies'.
constexpr const char *kOutpostCoverGroup = "G4";
constexpr const char *kOutpostRegroupGroup = "G5";
// The talk: where the two stand (side by side, facing the course), the
// event the talker's dialog sends with the animation after it, the rank
// the talker is promoted to, and the cover it then takes (its group holds
// no other).
extern const float kOutpostTalker[3];
extern const float kOutpostSignaller[3];
extern const float kOutpostTalkCover[3];
constexpr const char *kOutpostTalkDoneEvent = "_outpostTalkDone";
constexpr std::int32_t kOutpostPromotedRank = kOutpostFirstRank + 2;
constexpr const char *kOutpostTalkCoverGroup = "G6";
// The signaller gives up when the hero comes this near (stimulus 11).
constexpr float kOutpostSurrenderReach = 40.0f;
// The removal box: centre and half sizes.
extern const float kOutpostRemovalCentre[3];
extern const float kOutpostRemovalHalf[3];

// The outpost's entities from firstId on (ids up to firstId + 59); after
// AddEnemies and AddCovers, whose ranks, model and behaviours it uses.
void AddOutpost(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
