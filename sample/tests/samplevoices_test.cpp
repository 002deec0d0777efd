// The spoken lines of the sample content: every shout and wave line of
// voices.txt is speech in the desert's bank (IMA ADPCM that decodes back to
// the words at the voice peak, a shout positional, the hero's tone grunt
// replaced), the briefing line is MP3 frames of the stream format, and the
// readers of the build's files refuse what is not theirs: a folder without
// the speech fails the generator instead of writing a silent bank.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "rzaadpcm.h"
#include "samplerunfolder.h"
#include "samplestreams.h"
#include "samplesurfacesounds.h"
#include "samplevoices.h"

// Named: the test programs build their sources as one unit.
namespace voicetest {

using samplevoices::Bytes;

void Put16(Bytes &b, RzUInt32 v) {
    b.push_back(static_cast<RzUInt8>(v));
    b.push_back(static_cast<RzUInt8>(v >> 8));
}

void Put32(Bytes &b, RzUInt32 v) {
    Put16(b, v & 0xFFFFu);
    Put16(b, v >> 16);
}

void PutTag(Bytes &b, const char *tag) { b.insert(b.end(), tag, tag + 4); }

// A WAVE file: RIFF header, a "LIST" chunk of odd length (padded), "fmt "
// of the format tag, channels and bits given, and "data" of the samples;
// `dataSize` overrides the data chunk's length when not zero.
Bytes Wav(const std::vector<RzInt16> &samples, RzUInt32 tag = 1, RzUInt32 channels = 1, RzUInt32 bits = 16,
          RzUInt32 dataSize = 0) {
    Bytes b;
    PutTag(b, "RIFF");
    Put32(b, 0);
    PutTag(b, "WAVE");
    PutTag(b, "LIST");
    Put32(b, 3);
    b.insert(b.end(), {'a', 'b', 'c', 0});
    PutTag(b, "fmt ");
    Put32(b, 16);
    Put16(b, tag);
    Put16(b, channels);
    Put32(b, 22050);
    Put32(b, 22050 * channels * bits / 8);
    Put16(b, channels * bits / 8);
    Put16(b, bits);
    PutTag(b, "data");
    Put32(b, dataSize != 0 ? dataSize : static_cast<RzUInt32>(samples.size() * 2));
    for (RzInt16 s : samples) Put16(b, static_cast<RzUInt16>(s));
    return b;
}

TEST(SampleVoicesTest, TheWaveReaderTakesMonoPcmAndRefusesTheRest) {
    const std::vector<RzInt16> samples = {1, -2, 300, -32768, 32767};
    samplevoices::MonoPcm pcm;
    ASSERT_TRUE(samplevoices::ReadMonoWav(Wav(samples), &pcm));
    EXPECT_EQ(pcm.rate, 22050u);
    EXPECT_EQ(pcm.samples, samples);

    Bytes dataFirst = Wav(samples);
    // The "fmt " chunk renamed: the data comes before any format.
    dataFirst[24] = 'x';
    Bytes truncated = Wav(samples);
    truncated.resize(truncated.size() - 1);
    const Bytes headerOnly(truncated.begin(), truncated.begin() + 12);
    const struct {
        const char *what;
        Bytes file;
    } refused[] = {
        {"empty", {}},
        {"not RIFF", Bytes(64, 'R')},
        {"stereo", Wav(samples, 1, 2)},
        {"8-bit", Wav(samples, 1, 1, 8)},
        {"not PCM", Wav(samples, 3)},
        {"no format", dataFirst},
        {"data past the end", truncated},
        {"a huge data chunk", Wav(samples, 1, 1, 16, 0xFFFFFFF0u)},
        {"header only", headerOnly},
    };
    for (const auto &c : refused) {
        samplevoices::MonoPcm untouched;
        untouched.rate = 7;
        EXPECT_FALSE(samplevoices::ReadMonoWav(c.file, &untouched)) << c.what;
        EXPECT_EQ(untouched.rate, 7u) << c.what;
    }
}

// n frames of the stream's format (header FF FB 94 C4), byte 4 on counting
// the frame.
Bytes Frames(int n) {
    Bytes b;
    for (int f = 0; f < n; ++f) {
        Bytes frame(samplestreams::kMp3FrameBytes, 0);
        frame[0] = 0xFF, frame[1] = 0xFB, frame[2] = 0x94, frame[3] = 0xC4, frame[4] = static_cast<RzUInt8>(f);
        b.insert(b.end(), frame.begin(), frame.end());
    }
    return b;
}

TEST(SampleVoicesTest, TheMp3ReaderTakesOnlyTheStreamsFramesAndDropsATagFrame) {
    Bytes frames;
    ASSERT_TRUE(samplevoices::ReadMp3Frames(Frames(3), &frames));
    EXPECT_EQ(frames, Frames(3));
    Bytes tagged = Frames(3);
    std::copy_n("Info", 4, tagged.begin() + 21);
    ASSERT_TRUE(samplevoices::ReadMp3Frames(tagged, &frames));
    EXPECT_EQ(frames, Bytes(tagged.begin() + samplestreams::kMp3FrameBytes, tagged.end()));

    const auto changed = [](std::size_t at, RzUInt8 value) {
        Bytes b = Frames(2);
        b[at] = value;
        return b;
    };
    Bytes partial = Frames(2);
    partial.pop_back();
    Bytes onlyTag = Frames(1);
    std::copy_n("Xing", 4, onlyTag.begin() + 21);
    const struct {
        const char *what;
        Bytes file;
    } refused[] = {
        {"empty", {}},
        {"a part frame", partial},
        {"an ID3 tag", changed(0, 'I')},
        {"the second frame padded", changed(384 + 2, 0x96)},
        {"44.1 kHz", changed(2, 0x90)},
        {"160 kbit/s", changed(2, 0xA4)},
        {"with CRC", changed(1, 0xFA)},
        {"stereo", changed(3, 0x44)},
        {"the tag frame alone", onlyTag},
    };
    for (const auto &c : refused) {
        Bytes untouched = {1, 2, 3};
        EXPECT_FALSE(samplevoices::ReadMp3Frames(c.file, &untouched)) << c.what;
        EXPECT_EQ(untouched, (Bytes{1, 2, 3})) << c.what;
    }
}

bool WriteText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

TEST(SampleVoicesTest, AFolderWithoutTheSpokenLinesGivesNoBank) {
    const std::string folder = sampletest::RunFolder("voices_missing");
    ASSERT_FALSE(folder.empty());
    rzfix::SoundBank bank;
    const std::function<bool()> cases[] = {
        // No index at all.
        [&] { return true; },
        // A line whose file is not there.
        [&] { return WriteText(folder + "/index.txt", "wave\tENVO_there1\t0.wav\n"); },
        // A file that is not what its line says.
        [&] {
            return WriteText(folder + "/index.txt", "wave\tENVO_there1\t0.wav\n") &&
                   WriteText(folder + "/0.wav", "RIFF....WAVE");
        },
        // A row of an unknown kind.
        [&] { return WriteText(folder + "/index.txt", "tone\tENVO_there1\t0.wav\n"); },
        // A stream without the WAVE file its MP3 was made from.
        [&] { return WriteText(folder + "/index.txt", "stream\tBRIEFING\t0.mp3\n"); },
        // An index of no lines.
        [&] { return WriteText(folder + "/index.txt", "\n"); },
    };
    for (std::size_t k = 0; k < sizeof cases / sizeof cases[0]; ++k) {
        ASSERT_TRUE(cases[k]()) << k;
        EXPECT_FALSE(samplevoices::DesertSoundBank(folder, &bank)) << k;
        EXPECT_FALSE(samplevoices::WriteDesertSoundBank(folder, folder + "/bank.rzs")) << k;
        Bytes frames;
        EXPECT_FALSE(samplevoices::StreamFrames(folder, "BRIEFING", &frames)) << k;
    }
}

// The root of the mean square of the samples.
double Rms(const std::vector<RzInt16> &s) {
    double sum = 0.0;
    for (RzInt16 v : s) sum += static_cast<double>(v) * v;
    return s.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(s.size()));
}

TEST(SampleVoicesTest, EveryWaveLineIsSpeechInTheDesertBankAndTheBriefingIsMp3) {
    std::vector<samplevoices::Line> lines;
    ASSERT_TRUE(samplevoices::ReadLines(samplevoices::VoiceFolder(), &lines));
    rzfix::SoundBank bank;
    ASSERT_TRUE(samplevoices::DesertSoundBank(samplevoices::VoiceFolder(), &bank));
    int waves = 0, streams = 0;
    for (const samplevoices::Line &line : lines) {
        SCOPED_TRACE(line.name);
        if (line.stream) {
            ++streams;
            // The briefing: whole seconds of speech, in the stream format.
            const double seconds = static_cast<double>(line.frames.size()) / samplestreams::kMp3FrameBytes *
                                   samplestreams::kMp3FrameSamples / 48000.0;
            EXPECT_GT(seconds, 4.0);
            EXPECT_LT(seconds, 10.0);
            continue;
        }
        ++waves;
        // Speech: under three seconds, with its pauses and its loud parts.
        const std::vector<RzInt16> words = samplevoices::VoiceSamples(line.pcm);
        EXPECT_GT(words.size(), line.pcm.rate / 10);
        EXPECT_LT(words.size(), 3 * line.pcm.rate);
        RzInt32 peak = 0;
        for (RzInt16 v : words) peak = std::max(peak, std::abs(static_cast<RzInt32>(v)));
        EXPECT_EQ(peak, samplevoices::kVoicePeak);
        // Exactly one wave of the name, IMA ADPCM at the line's rate,
        // positional for a shout, which decodes back to the words.
        const rzfix::BankWave *wave = nullptr;
        int named = 0;
        for (const rzfix::BankWave &w : bank.waves) {
            if (w.name == line.name) {
                wave = &w;
                ++named;
            }
        }
        ASSERT_EQ(named, 1);
        EXPECT_EQ(wave->positional, line.positional);
        EXPECT_EQ(wave->source.dataType, &rzaDATATYPE_IMAADPCM);
        EXPECT_EQ(wave->source.rate, line.pcm.rate);
        ASSERT_EQ(wave->data.size() % 36, 0u);
        std::vector<RzInt16> decoded(wave->data.size() / 36 * 64);
        ASSERT_TRUE(RzaImaAdpcmDecodeMono(wave->data.data(), decoded.data(), static_cast<RzUInt32>(wave->data.size() / 36)));
        ASSERT_GE(decoded.size(), words.size());
        std::vector<RzInt16> error(words.size());
        for (std::size_t i = 0; i < words.size(); ++i) {
            error[i] = static_cast<RzInt16>(std::max(-32768, std::min(32767, decoded[i] - words[i])));
        }
        EXPECT_LT(Rms(error), 0.1 * Rms(words));
    }
    EXPECT_GE(waves, 58);
    EXPECT_EQ(streams, 1);
    // The spoken waves follow the demo bank's own, whose grunt they replace,
    // and the surface sounds follow them.
    const rzfix::SoundBank demo = rzfix::DemoSoundBank();
    EXPECT_EQ(bank.waves.size(),
              demo.waves.size() + static_cast<std::size_t>(waves) - 1 + sample::SurfaceSoundWaves().size());
    // No other wave shares a surface sound's name, which finds it.
    for (const rzfix::BankWave &surface : sample::SurfaceSoundWaves()) {
        EXPECT_EQ(std::count_if(bank.waves.begin(), bank.waves.end(),
                                [&](const rzfix::BankWave &w) { return w.name == surface.name; }),
                  1)
            << surface.name;
    }
    // The briefing's stream holds those frames.
    Bytes briefing;
    ASSERT_TRUE(samplevoices::StreamFrames(samplevoices::VoiceFolder(), samplestreams::kBriefingLine, &briefing));
    for (const samplestreams::NamedStream &named : samplestreams::SampleStreams()) {
        if (named.path == samplestreams::kBriefingPath) {
            ASSERT_GE(named.stream.data.size(), briefing.size());
            EXPECT_TRUE(std::equal(briefing.begin(), briefing.end(), named.stream.data.begin()));
            EXPECT_EQ(named.stream.segments[0].lengths[0], briefing.size());
        }
    }
}

}  // namespace voicetest
