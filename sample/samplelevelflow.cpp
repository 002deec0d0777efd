#include "samplelevelflow.h"

#include <filesystem>
#include <fstream>

#include "levelwriter.h"
#include "samplefinale.h"
#include "samplestreams.h"
#include "sampletexture.h"

namespace sample {

const float kEndTriggerCentre[3] = {0.0f, 6.5f, -7.0f};
const float kEndTriggerHalf[3] = {19.0f, 2.5f, 21.0f};
const char *const kDesertTitle = "Desert Gate";
const char *const kAmbushEvent = "DesertAmbush";
const char *const kDesertMusicEvent = "iMsgDesertMusic";
const char *const kBriefingEvent = "iMsgDesertBriefing";

namespace {

// Two optional objectives and the end-level one, which the end marker's box
// completes: the level ends as soon as the hero reaches it. In the order of
// the way: up the course past the enemies, then up the road and the ramp at
// its end, at whose top the marker begins.
const char kObjectives[] =
    "# The desert level's objectives\r\n"
    "-objective gate\r\n"
    "-shorttext \"Walk up the course.\"\r\n"
    "-donetext \"Course walked.\"\r\n"
    "-enabled\r\n"
    "-optional\r\n"
    "-objective targets\r\n"
    "-shorttext \"Clear the course.\"\r\n"
    "-counttext \"TARGETS\"\r\n"
    "-count 5\r\n"
    "-enabled\r\n"
    "-optional\r\n"
    "-objective e\r\n"
    "-shorttext \"Climb the ramp at the end of the road.\"\r\n"
    "-donetext \"Level complete.\"\r\n"
    "-enabled\r\n"
    "-endlevel\r\n";

// The levels' titles in level order; only the game level's (the fifth
// counted line) is shown, the starred ones are placeholders.
const char kTitles[] =
    "# Level titles, one a line in level order\r\n"
    "*boot\r\n"
    "*logo\r\n"
    "*engine logo\r\n"
    "*shell\r\n";

bool WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// The widgets' shared "Hud" section: drawn after the world render, blending
// by alpha, at (x, y) in the colour given.
PacketWriter &HudSection(PacketWriter &packet, std::int32_t x, std::int32_t y, std::int32_t colour) {
    return packet.Class("Hud")
        .Int(0, 0x100)
        .Int(1, colour)
        .Int(3, x)
        .Int(4, y)
        .Float(5, 1.0f)
        .Int(16, 4)   // source alpha
        .Int(17, 5);  // inverse source alpha
}

// A streamed track: its control event and file; playlist tracks belong to
// the music.
Bytes TrackPacket(std::int32_t id, const char *event, const char *path, bool playlist) {
    return PacketWriter()
        .Class("StreamingAudioHandler")
        .Id(id)
        .Class("StreamingAudioHandler")
        .Text(0, event)
        .Text(1, path)
        .Int(2, playlist ? 1 : 0)
        .Finish();
}

} // namespace

bool WriteLevelFlowFiles(const std::string &folder, const std::string &sceneFolder) {
    std::error_code error;
    const std::string text = folder + "/pc/english text/";
    std::filesystem::create_directories(text, error);
    bool ok = WriteFile(text + "Desert2Objectives.txt", kObjectives);
    ok = WriteFile(text + "titles.txt", std::string(kTitles) + kDesertTitle + "\r\n") && ok;
    // The static's scan lines: a bright line every fourth row.
    for (const std::string &dir : {folder + "/", folder + "/" + sceneFolder}) {
        std::filesystem::create_directories(dir, error);
        ok = WriteShadedTexture(dir + "tv_lines.png", 64, [](int, int y) {
            const RzUInt8 level = y % 4 == 0 ? 255 : 96;
            return RzRGBA{level, level, level, 255};
        }) && ok;
    }
    return samplestreams::WriteSampleStreams(folder) && ok;
}

void AddLevelFlow(LevelWriter &level, std::int32_t firstId) {
    // The sequencer: the level opens on TV static that switches off; the
    // bars come out and the briefing starts 1.5 s in (after the static, so
    // the bars show however fast the speech plays), skippable; at the end
    // the bars come out over the credits (samplefinale.h), which lead on to
    // the demo end long before the picture's switch-off would lead to the
    // title menu; a death fades in from black before the level loads again.
    level.CreateEntity(PacketWriter()
                           .Class("CTransitionMgr")
                           .Id(firstId + SAMPLE_FLOW_TRANSITION)
                           .Class("CTransitionMgr")
                           .Int(0, 3)  // level start: static, then switch-off
                           .Float(1, 0.0f)
                           .Text(2, kBriefingEvent)
                           .Float(3, 1.5f)   // the briefing's delay (and the music's duck)
                           .Float(4, 0.5f)
                           .Int(5, 1)
                           .Int(6, 1)
                           .Int(7, 1)
                           .Int(9, 2)   // level end: switch-off, after the credits' time
                           .Float(10, kLevelEndSwitchOffDelay)
                           .Int(18, 5)  // death: a fade from black
                           .Float(26, 0.05f)  // static jitter, longest interval, duration
                           .Float(27, 0.3f)
                           .Float(28, 0.5f)
                           .Finish());
    PacketWriter objectives;
    objectives.Class("CObjectiveManager").Id(firstId + SAMPLE_FLOW_OBJECTIVES);
    HudSection(objectives, 62, 110, 0xFFFFFF)
        .Class("CObjectiveManager")
        .Float(3, 32.0f)  // line height
        .Float(4, 32.0f)  // spacing: a glyph's height at the widget's scale
        .Float(7, 0.05f)  // typewriter interval
        .Float(8, 3.0f)   // display time
        .Text(11, "HBarBlkBkg");  // a dark band behind the pale text
    level.CreateEntity(objectives.Finish());
    // The end marker: a hidden crate whose box completes the end-level
    // objective.
    level.CreateEntity(HiddenBoxTrigger(firstId + SAMPLE_FLOW_END_TRIGGER, kEndTriggerCentre, kEndTriggerHalf,
                                        "e_complete"));
    PacketWriter cinema;
    cinema.Class("CHudCinema").Id(firstId + SAMPLE_FLOW_CINEMA);
    HudSection(cinema, 0, 0, 0x000000)
        .Class("CHudCinema")
        .Text(0, "iMsgCinemaBarsExtend")
        .Text(1, "iMsgCinemaBarsRetract")
        .Text(2, "iMsgCinemaBarsDisable")
        .Float(3, kCinemaBarsHeight)
        .Float(4, kCinemaBarsSpeed);
    level.CreateEntity(cinema.Finish());
    PacketWriter title;
    title.Class("HudTitle").Id(firstId + SAMPLE_FLOW_TITLE);
    HudSection(title, 0, static_cast<std::int32_t>(kDesertTitleY), static_cast<std::int32_t>(kDesertTitleColour))
        .Class("HudTitle")
        .Text(0, "iMsgShowTitle")
        .Float(1, 0.5f)
        .Float(2, 2.0f)
        .Float(3, 0.5f);
    level.CreateEntity(title.Finish());
    // The music's one playlist track and the briefing's voice-over: each
    // event the sequencer sends has its track to answer it.
    level.CreateEntity(TrackPacket(firstId + SAMPLE_FLOW_MUSIC, kDesertMusicEvent, "MUSIC\\DESERT.RZS", true));
    level.CreateEntity(TrackPacket(firstId + SAMPLE_FLOW_BRIEFING, kBriefingEvent, "SPEECH\\BRIEFING.RZS", false));
    level.CreateEntity(PacketWriter()
                           .Class("CChainReaction")
                           .Id(firstId + SAMPLE_FLOW_AMBUSH)
                           .Class("CChainReaction")
                           .Text(0, kAmbushEvent)
                           .Text(2, "iMsgKillHero;0.5")
                           .Finish());
}

} // namespace sample
