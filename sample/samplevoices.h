// The sample content's spoken lines: the enemies' shouts, the hero's grunt
// and the game level's briefing, spoken by espeak-ng at build time
// (scripts/gen-voices.sh from sample/voices.txt) into a folder of the build
// tree, read from there by the generator: the shouts become IMA ADPCM waves
// of the desert's sound bank, the briefing MP3 frames of its stream. Needs
// no engine. Also the readers of the two file kinds that folder holds.
#ifndef SAMPLEVOICES_H
#define SAMPLEVOICES_H

#include <string>
#include <vector>

#include "fxsoundbank.h"
#include "samplestreams.h"

namespace samplevoices {

using Bytes = std::vector<RzUInt8>;

// 16-bit mono PCM and its rate.
struct MonoPcm {
    RzUInt32 rate = 0;
    std::vector<RzInt16> samples;
};

// Reads a RIFF WAVE file of 16-bit mono PCM: its "fmt " chunk must say PCM,
// one channel and 16 bits, its "data" chunk must lie within the file (the
// chunks between are skipped). False, out untouched, for anything else.
bool ReadMonoWav(const Bytes &file, MonoPcm *out);

// The frames of an MP3 file as the sample streams hold them: MPEG-1 layer
// III, mono, 48 kHz, 128 kbit/s, no CRC and no padding, so every frame is
// samplestreams::kMp3FrameBytes long. A first frame holding an encoder's
// "Xing" or "Info" tag is left out. False, out untouched, when the file is
// empty or anything in it is not such a frame.
bool ReadMp3Frames(const Bytes &file, Bytes *out);

// One spoken line: a wave of the bank, or the frames of a stream.
struct Line {
    std::string name;
    bool stream = false;
    bool positional = false;  // a shout: its wave is heard where it is played
    MonoPcm pcm;  // the words as spoken (a stream's before it became MP3)
    Bytes frames;  // a stream's MP3 frames
};

// The folder the build speaks the lines into (on Windows through drive Z:).
std::string VoiceFolder();

// Reads the folder's index and every line's file. False, with a line on
// standard error naming what is missing or wrong, when anything fails.
bool ReadLines(const std::string &folder, std::vector<Line> *out);

// A wave of the bank from a spoken line: trimmed of the silence before and
// after the words, its loudest sample brought to kVoicePeak, IMA ADPCM at
// the line's rate; positional or heard as it is wherever it is played.
constexpr RzInt32 kVoicePeak = 24000;
rzfix::BankWave VoiceWave(const std::string &name, const MonoPcm &pcm, bool positional);
// The samples a voice wave holds before encoding (trimmed and brought to
// the peak), for checks that look for them in a mix.
std::vector<RzInt16> VoiceSamples(const MonoPcm &pcm);

// The desert's bank: the demo bank of the fixtures with every spoken wave
// line of the folder, each in place of a wave of the same name or after
// the others, and the surface sounds last (samplesurfacesounds.h). False
// when the lines cannot be read.
bool DesertSoundBank(const std::string &folder, rzfix::SoundBank *out);
// Writes the desert's bank to path; false on failure.
bool WriteDesertSoundBank(const std::string &folder, const std::string &path);

// The MP3 frames of the stream line of that name; false when there is none
// or it cannot be read.
bool StreamFrames(const std::string &folder, const std::string &name, Bytes *out);

}  // namespace samplevoices

#endif
