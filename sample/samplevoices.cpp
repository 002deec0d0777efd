/*
 * Turns a folder of spoken lines, listed in its index.txt, into sound bank waves and stream
 * frames. ReadLines is the common entry: it loads each row's WAVE file through ReadMonoWav and,
 * for a stream, its MP3 through ReadMp3Frames. DesertSoundBank passes the rows that are not
 * streams to VoiceWave, which trims, levels and encodes them, and merges the results into the demo
 * bank; StreamFrames hands out one stream row's frames. Nothing is cached, so each call reads the
 * folder again.
 */
#include "samplevoices.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "rzaadpcm.h"
#include "samplesurfacesounds.h"

#ifndef SAMPLE_VOICE_FOLDER
#error "SAMPLE_VOICE_FOLDER names the folder the build speaks the lines into"
#endif

namespace samplevoices {

namespace {

RzUInt32 Le16(const Bytes &b, std::size_t at) { return static_cast<RzUInt32>(b[at] | b[at + 1] << 8); }

// Each byte is widened to unsigned before its shift, since a top byte of 0x80 or more would not
// fit a signed int when shifted by 24. The caller makes sure that four bytes exist at the offset.
RzUInt32 Le32(const Bytes &b, std::size_t at) {
    return static_cast<RzUInt32>(b[at]) | static_cast<RzUInt32>(b[at + 1]) << 8 |
           static_cast<RzUInt32>(b[at + 2]) << 16 | static_cast<RzUInt32>(b[at + 3]) << 24;
}

// The array bound of 5 takes four-letter literals with their terminator, which is not compared.
// The caller checks the range.
bool Tag(const Bytes &b, std::size_t at, const char (&tag)[5]) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (b[at + i] != static_cast<RzUInt8>(tag[i])) return false;
    }
    return true;
}

bool ReadFile(const std::string &path, Bytes *out) {
    // Opening at the end lets tellg give the size, hence the seek back to 0 before the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) return false;
    out->resize(static_cast<std::size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char *>(out->data()), size));
}

// Returns false so that a caller can report and leave in one statement.
bool Fail(const std::string &what) {
    std::fprintf(stderr, "sample voices: %s\n", what.c_str());
    return false;
}

// The first and one past the last sample louder than the floor, widened by
// a little room on each side; an empty range for silence.
void Words(const std::vector<RzInt16> &s, std::size_t *first, std::size_t *end) {
    const RzInt32 floor = 256;  // some 42 dB below full scale
    // The room is clamped to the recording's ends. With 10000 samples, the first loud one at 1000
    // and the last at 4999, the range becomes 780 to 5220.
    const std::size_t room = 220;  // 10 ms at espeak-ng's 22050 Hz
    std::size_t a = 0, b = s.size();
    while (a < b && std::abs(static_cast<RzInt32>(s[a])) < floor) ++a;
    while (b > a && std::abs(static_cast<RzInt32>(s[b - 1])) < floor) --b;
    *first = a > room ? a - room : 0;
    *end = a == b ? *first : (b + room < s.size() ? b + room : s.size());
}

}  // namespace

// Walks the chunks until the first data chunk, which must come after the format chunk; other
// chunks are skipped. The output is left alone unless the whole read succeeds.
bool ReadMonoWav(const Bytes &file, MonoPcm *out) {
    if (file.size() < 12 || !Tag(file, 0, "RIFF") || !Tag(file, 8, "WAVE")) return false;
    bool haveFormat = false;
    RzUInt32 rate = 0;
    // The subtraction is unsigned, so the offset must never pass the file's end; the check at the
    // bottom of the loop keeps that true.
    for (std::size_t at = 12; file.size() - at >= 8;) {
        const RzUInt64 size = Le32(file, at + 4);
        const std::size_t body = at + 8;
        // Compared with the bytes left rather than by adding the size to the offset, so a huge
        // size cannot wrap around.
        if (size > file.size() - body) return false;
        if (Tag(file, at, "fmt ")) {
            // Format tag 1 (PCM), one channel, 16 bits a sample.
            if (size < 16 || Le16(file, body) != 1 || Le16(file, body + 2) != 1 || Le16(file, body + 14) != 16) {
                return false;
            }
            rate = Le32(file, body + 4);
            haveFormat = rate != 0;
            if (!haveFormat) return false;
        } else if (Tag(file, at, "data")) {
            if (!haveFormat) return false;
            MonoPcm pcm;
            pcm.rate = rate;
            // An odd last byte is dropped, as it makes no whole sample.
            pcm.samples.resize(static_cast<std::size_t>(size / 2));
            for (std::size_t i = 0; i < pcm.samples.size(); ++i) {
                pcm.samples[i] = static_cast<RzInt16>(Le16(file, body + 2 * i));
            }
            *out = std::move(pcm);
            return true;
        }
        // Chunks are padded to an even length.
        at = body + static_cast<std::size_t>(size) + static_cast<std::size_t>(size & 1u);
        // The pad byte can carry the offset one past the end when an odd-sized last chunk lacks
        // it.
        if (at > file.size()) return false;
    }
    return false;
}

// Accepts nothing but whole frames of one fixed format, so a frame's place is a multiple of 384. A
// leading tag frame is cut off: three frames with a tag, 1152 bytes, give 768 bytes.
bool ReadMp3Frames(const Bytes &file, Bytes *out) {
    const std::size_t frame = samplestreams::kMp3FrameBytes;
    if (file.empty() || file.size() % frame != 0) return false;
    std::size_t first = 0;
    for (std::size_t at = 0; at < file.size(); at += frame) {
        // Sync, MPEG-1, layer III, no CRC; 128 kbit/s, 48 kHz, no padding
        // (the private bit may be either); mono.
        if (file[at] != 0xFF || file[at + 1] != 0xFB || (file[at + 2] & 0xFE) != 0x94 || (file[at + 3] & 0xC0) != 0xC0) {
            return false;
        }
    }
    // An encoder's tag sits where the main data of the first frame would
    // start: after the header and a mono frame's 17 bytes of side data.
    const std::size_t tag = 4 + 17;
    if (Tag(file, tag, "Xing") || Tag(file, tag, "Info")) first = frame;
    // A file holding just the tag frame has no sound to give.
    if (first == file.size()) return false;
    out->assign(file.begin() + static_cast<std::ptrdiff_t>(first), file.end());
    return true;
}

std::string VoiceFolder() { return SAMPLE_VOICE_FOLDER; }

// Each row is kind, name and file, split by tabs, with a source WAVE as fourth field for streams.
// One bad row or unreadable file fails the whole list, and the output is assigned after the last
// row has passed.
bool ReadLines(const std::string &folder, std::vector<Line> *out) {
    Bytes index;
    if (!ReadFile(folder + "/index.txt", &index)) {
        return Fail("no " + folder + "/index.txt: the build speaks the lines there (its target samplevoices, "
                    "scripts/gen-voices.sh, needs espeak-ng and lame)");
    }
    std::vector<Line> lines;
    std::istringstream text(std::string(index.begin(), index.end()));
    std::string row;
    while (std::getline(text, row)) {
        if (row.empty()) continue;
        const std::size_t tab1 = row.find('\t');
        const std::size_t tab2 = tab1 == std::string::npos ? tab1 : row.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) return Fail(folder + "/index.txt: a row without kind, name and file");
        const std::string kind = row.substr(0, tab1);
        Line line;
        line.name = row.substr(tab1 + 1, tab2 - tab1 - 1);
        // A stream's row ends in the WAVE file its MP3 was made from.
        const std::size_t tab3 = row.find('\t', tab2 + 1);
        const std::string file = row.substr(tab2 + 1, tab3 == std::string::npos ? tab3 : tab3 - tab2 - 1);
        const std::string source = tab3 == std::string::npos ? std::string() : row.substr(tab3 + 1);
        // The last test rejects both a stream without a source and a shout or wave that has one.
        if ((kind != "shout" && kind != "wave" && kind != "stream") || line.name.empty() ||
            (kind == "stream") == source.empty()) {
            return Fail(folder + "/index.txt: a row of unknown kind \"" + kind + "\", without a name or a stream's source");
        }
        line.stream = kind == "stream";
        line.positional = kind == "shout";
        // The samples come from a WAVE file for every kind; for a stream that is the source, as
        // its file field names the MP3.
        const std::string wav = folder + "/" + (line.stream ? source : file);
        Bytes bytes;
        if (!ReadFile(wav, &bytes)) return Fail("cannot read " + wav);
        if (!ReadMonoWav(bytes, &line.pcm)) return Fail(wav + " is not a WAVE file of 16-bit mono PCM");
        if (line.stream) {
            const std::string mp3 = folder + "/" + file;
            if (!ReadFile(mp3, &bytes)) return Fail("cannot read " + mp3);
            if (!ReadMp3Frames(bytes, &line.frames)) return Fail(mp3 + " is not MP3 of mono 48 kHz 128 kbit/s frames");
        }
        lines.push_back(std::move(line));
    }
    if (lines.empty()) return Fail(folder + "/index.txt lists no lines");
    *out = std::move(lines);
    return true;
}

std::vector<RzInt16> VoiceSamples(const MonoPcm &pcm) {
    std::size_t first = 0, end = 0;
    Words(pcm.samples, &first, &end);
    std::vector<RzInt16> out(pcm.samples.begin() + static_cast<std::ptrdiff_t>(first),
                             pcm.samples.begin() + static_cast<std::ptrdiff_t>(end));
    RzInt32 peak = 0;
    for (RzInt16 v : out) peak = std::max(peak, std::abs(static_cast<RzInt32>(v)));
    // Reached with peak 0 just when the range is empty, since any other holds a sample of at least
    // 256; returning here avoids dividing by zero.
    if (peak == 0) return out;
    // Integers only, so the bytes are the same on every platform.
    for (RzInt16 &v : out) v = static_cast<RzInt16>(static_cast<RzInt64>(v) * kVoicePeak / peak);
    return out;
}

rzfix::BankWave VoiceWave(const std::string &name, const MonoPcm &pcm, bool positional) {
    std::vector<RzInt16> samples = VoiceSamples(pcm);
    // A silent line still gets one sample, and so one block, instead of a wave without data.
    if (samples.empty()) samples.push_back(0);
    rzfix::BankWave wave;
    wave.name = name;
    wave.source.dataType = &rzaDATATYPE_IMAADPCM;
    wave.source.rate = pcm.rate;
    wave.source.bits = 4;
    wave.source.channels = 1;
    wave.positional = positional;
    // 36-byte blocks of 64 samples; the last one ends in silence.
    wave.data.resize((samples.size() + 63) / 64 * 36);
    RzaImaAdpcmEncodeMono(samples.data(), wave.data.data(), static_cast<RzUInt32>(samples.size()));
    return wave;
}

bool DesertSoundBank(const std::string &folder, rzfix::SoundBank *out) {
    std::vector<Line> lines;
    if (!ReadLines(folder, &lines)) return false;
    rzfix::SoundBank bank = rzfix::DemoSoundBank();
    for (const Line &line : lines) {
        if (line.stream) continue;
        rzfix::BankWave wave = VoiceWave(line.name, line.pcm, line.positional);
        bool replaced = false;
        for (rzfix::BankWave &old : bank.waves) {
            if (old.name == line.name) {
                // Copied, not moved, because the loop goes on and may meet the same name again.
                // Lines added earlier are searched too, so of two rows with one name the later
                // wins.
                old = wave;
                replaced = true;
            }
        }
        if (!replaced) bank.waves.push_back(std::move(wave));
    }
    // Surface sounds are appended without a look at the names already there.
    for (rzfix::BankWave &wave : sample::SurfaceSoundWaves()) bank.waves.push_back(std::move(wave));
    *out = std::move(bank);
    return true;
}

bool WriteDesertSoundBank(const std::string &folder, const std::string &path) {
    rzfix::SoundBank bank;
    if (!DesertSoundBank(folder, &bank)) return false;
    const rzfix::BankBytes bytes = rzfix::SoundBankChunk(bank);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return Fail("cannot write " + path);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The file is closed first, whatever the write gave, and a failed close counts as failure
    // because buffered bytes may be written then.
    return std::fclose(file) == 0 && written;
}

bool StreamFrames(const std::string &folder, const std::string &name, Bytes *out) {
    std::vector<Line> lines;
    if (!ReadLines(folder, &lines)) return false;
    // The lines are a local copy, so the frames can be moved out; the first stream of that name is
    // taken.
    for (Line &line : lines) {
        if (line.stream && line.name == name) {
            *out = std::move(line.frames);
            return true;
        }
    }
    return Fail(folder + "/index.txt has no stream " + name);
}

}  // namespace samplevoices
