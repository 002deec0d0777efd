// The game level's flow: how it opens (TV static, cinema bars, the title
// card, the briefing's voice-over and the music), its objectives, the marker
// whose box ends the level, and an ambush that kills the hero when its event
// arrives (nothing in the level sends it). Also the files they read: the
// objectives and level titles in "pc/english text", the "tv_lines" picture
// and the music and speech streams.
#ifndef SAMPLELEVELFLOW_H
#define SAMPLELEVELFLOW_H

#include <cstdint>
#include <string>

namespace sample {

class LevelWriter;

// The entities, by their offset from the first id.
enum SampleLevelFlowEntity : std::int32_t {
    SAMPLE_FLOW_TRANSITION = 0,
    SAMPLE_FLOW_OBJECTIVES = 1,
    SAMPLE_FLOW_END_TRIGGER = 2,
    SAMPLE_FLOW_CINEMA = 3,
    SAMPLE_FLOW_TITLE = 4,
    SAMPLE_FLOW_MUSIC = 5,
    SAMPLE_FLOW_BRIEFING = 6,
    SAMPLE_FLOW_AMBUSH = 7,
};

// Where the end marker's box stands (its centre) and its half sizes. It is
// the level's one end, so the hero must meet it wherever he comes up the
// ramp that ends his way, before anything there can hold him. The ramp
// keeps the road's width (x −24..24) up to a landing at the demo scene
// floor's height, 16 deep, from whose far end the way goes on at the
// floor's width (x −12..12) for 16 more to that floor. The box spans the
// landing from its front edge, across the width its sides leave him (his
// feet stay 5.5 from a side: x −18.5..18.5), the way on and the scene's
// floor 10 in, across the width the walls at their sides leave him (x
// −6.5..6.5). What stands across his way stops his body well short of it
// (his feet stay 7.5 before what he walks into): the landing's far end 8.5
// into the landing, the scene's breakable 1.5 into the floor, the glass
// pane 6 in until the first blast breaks it, the back wall 8.5 in. So he is
// in the box as soon as he steps off the ramp onto the landing, wherever
// across it. The box tests the hero's chest (x and z of his feet, y of his
// chest, some 10.5 above his feet): it reaches from 8 to 13 above the
// floor's height, round the chest of a hero standing or walking there. The
// objectives name the place.
extern const float kEndTriggerCentre[3];
extern const float kEndTriggerHalf[3];
// The level's title (the fifth counted line of "titles.txt"), the event
// that starts the ambush and the cinema bars' height and speed.
extern const char *const kDesertTitle;
extern const char *const kAmbushEvent;
// The title card's colour (it tints the font's cells) and the top of its
// line, in 640 × 480 units; it stands 40 units in from the right edge.
constexpr std::uint32_t kDesertTitleColour = 0xF0E0A0;
constexpr float kDesertTitleY = 320.0f;
constexpr float kCinemaBarsHeight = 60.0f;
constexpr float kCinemaBarsSpeed = 4.0f;
// The track names (control events) of the music and the briefing.
extern const char *const kDesertMusicEvent;
extern const char *const kBriefingEvent;

// Writes "Desert2Objectives.txt" and "titles.txt" into "pc/english text",
// "tv_lines" into the folder and the scene folder, and the music and speech
// streams. False when one was not written.
bool WriteLevelFlowFiles(const std::string &folder, const std::string &sceneFolder);

// The level flow's entities of the game level (ids firstId ...).
void AddLevelFlow(LevelWriter &level, std::int32_t firstId);

} // namespace sample

#endif
