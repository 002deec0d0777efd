// Waves, wave dictionaries and sound banks written by the project's bank
// writer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "badevice.h"
#include "fxsoundbank.h"
#include "plcore/babinary.h"
#include "plcore/bastream.h"
#include "rzaadpcm.h"
#include "rzaconvertref.h"
#include "rzaoomsweep.h"
#include "rzasoftwave.h"
#include "rzatestfixture.h"
#include "rzawave.h"

namespace {

using rzatest::LibraryTest;
using rzfix::BankBytes;
using rzfix::BankWave;
using rzfix::SoundBank;

class BankTest : public LibraryTest {
protected:
    // Reads the bytes as the payload of a 0x809 chunk into a new dictionary.
    // A stream that cannot be opened (allowed only under memory failures)
    // reads nothing.
    RzaWaveDict *Read(const BankBytes &bytes, bool mayFailToOpen = false) {
        RzMemoryStreamResult memory = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        if (!mayFailToOpen) {
            EXPECT_NE(stream, nullptr);
        }
        if (stream == nullptr) return nullptr;
        RzaWaveDict *dictionary = RzaWaveDictStreamRead(nullptr, stream, nullptr, nullptr, nullptr, 0);
        RzByteStreamClose(stream, nullptr);
        rztest::TakeError();
        return dictionary;
    }

    static std::vector<RzInt16> Stored(RzaWave *wave) {
        std::vector<RzInt16> samples((wave->stored.dataSize + 1) / 2);  // an odd last byte in a cleared sample
        if (samples.empty()) return samples;
        EXPECT_EQ(RzaWaveRead(wave, nullptr, 0, samples.data()), wave);
        return samples;
    }

    // An ADPCM wave (IMA, read in runs of whole blocks, or PSX, read whole)
    // of `blocks` blocks, kept as 16-bit PCM: decoded while it loads.
    static BankWave AdpcmWave(const std::string &name, const RzaGuid *type, RzUInt32 blocks) {
        BankWave wave = rzfix::ToneWave(name, 0, 1, 0);
        wave.stored = wave.source;
        wave.source.dataType = type;
        wave.source.bits = 4;
        const RzUInt32 blockBytes = type == &rzaDATATYPE_PSXADPCM ? 16 : 36;
        wave.data.resize(blocks * blockBytes);
        for (size_t i = 0; i < wave.data.size(); ++i) wave.data[i] = static_cast<RzUInt8>(i * 29 + 7);
        for (size_t at = 0; at < wave.data.size(); at += blockBytes) {
            if (blockBytes == 16) {
                wave.data[at] = static_cast<RzUInt8>(0x10 * (at / 16 % 5) + 4);  // filters 0 to 4, shift 4
            } else {
                wave.data[at + 2] = static_cast<RzUInt8>(at / 36 * 20);  // step index
                wave.data[at + 3] = 0;
            }
        }
        return wave;
    }

    // A handler registered as the output device's, keeping 16-bit PCM mono
    // as that one does; its callbacks are the caller's to set.
    static RzaDataHandler *DeviceHandler() {
        static const RzaFormatRange kPcm16Mono = {&rzaDATATYPE_PCM, 16, 1, 1, 0xFFFFFFFFu, 0x2};
        static const RzaFormatRange *const kRanges[] = {&kPcm16Mono};
        RzaDataHandler *device = RzaDataHandlerCreate(nullptr, nullptr);
        if (device == nullptr) return nullptr;
        RzaIdentifierSet(&device->id, &rzaHANDLER_DEVICE, nullptr);
        RzaDataHandlerSetRanges(device, kRanges, 1);
        return device;
    }

    static SoundBank TwoWaves() {
        SoundBank bank;
        bank.name = "small";
        bank.hasGuid = true;
        bank.guid = {0xABCD0123, 0x4567, 0x89AB, {1, 2, 3, 4, 5, 6, 7, 8}};
        bank.waves.push_back(rzfix::ToneWave("tone", 40, 8, 1000));
        BankWave other = rzfix::ToneWave("other", 30, 6, 2000);
        other.hasGuid = true;
        other.guid = {0x11, 0x22, 0x33, {4}};
        other.positional = true;
        bank.waves.push_back(other);
        return bank;
    }
};

// Offset of the nth chunk header of the type in a bank payload, stepping
// into the wave list and the wave chunks.
size_t ChunkAt(const BankBytes &bytes, RzUInt32 type, int nth) {
    size_t at = 0;
    while (at + 12 <= bytes.size()) {
        const RzUInt32 found = RzLoadLE32(bytes.data() + at);
        if (found == type && nth-- == 0) return at;
        at += found == 0x80C ? 16 : found == 0x802 ? 12 : 12 + RzLoadLE32(bytes.data() + at + 4);
    }
    ADD_FAILURE() << "no chunk 0x" << std::hex << type;
    return 0;
}

TEST_F(BankTest, ChunkStampsDecodeAsTheEngineDecodesThem) {
    for (RzUInt32 stamp : {0x1803FFFFu, 0x1C020001u, 0x0400FFFFu, 0x00000340u, 0x0000FFFFu, 0x00010000u}) {
        SCOPED_TRACE(stamp);
        const BankBytes bytes = rzfix::BankChunk(0x80A, {}, stamp);
        RzMemoryStreamResult memory = {const_cast<RzUInt8 *>(bytes.data()), static_cast<RzUInt32>(bytes.size())};
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_MEMORY, RZ_STREAM_READ, &memory);
        RzaChunkHeader header;
        ASSERT_EQ(RzaChunkHeaderRead(stream, &header), stream);
        RzByteStreamClose(stream, nullptr);
        RzUInt32 version = 0, build = 0;
        RzChunkStampDecode(stamp, &version, &build);
        EXPECT_EQ(header.version, version);
        EXPECT_EQ(header.build, build);
    }
    EXPECT_EQ(RzChunkStampEncode(RZ_LIBRARY_VERSION, RZ_LIBRARY_BUILD), 0x1803FFFFu);
}

TEST_F(BankTest, AnEmptyBankGivesAnEmptyDictionary) {
    SoundBank bank;
    RzaWaveDict *before = RzaWaveDictGetCurrent();
    RzaWaveDict *dictionary = Read(rzfix::SoundBankPayload(bank));
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(RzaWaveDictCount(dictionary), 0);
    EXPECT_EQ(dictionary->id.name, nullptr);
    EXPECT_EQ(RzaWaveDictGetCurrent(), before);
    RzaWaveDictDestroy(dictionary);
}

TEST_F(BankTest, OnePcmWaveNamedTone) {
    SoundBank bank;
    bank.name = "bank";
    bank.waves.push_back(rzfix::ToneWave("tone", 100, 10, 3000));
    RzaWaveDict *dictionary = Read(rzfix::SoundBankPayload(bank));
    ASSERT_NE(dictionary, nullptr);
    EXPECT_STREQ(dictionary->id.name, "bank");
    ASSERT_EQ(RzaWaveDictCount(dictionary), 1);
    RzaWave *wave = RzaWaveDictFind(dictionary, "tone");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(RzaWaveDictGetWave(dictionary, 0), wave);
    EXPECT_EQ(RzaWaveDictFind(dictionary, "Tone"), nullptr);
    EXPECT_EQ(wave->handler, RzaMemoryDataHandler());
    EXPECT_EQ(wave->stored.dataType, &rzaDATATYPE_PCM);
    EXPECT_EQ(wave->stored.rate, 48000u);
    EXPECT_EQ(wave->stored.dataSize, 200u);
    EXPECT_EQ(wave->flags & RZA_WAVE_POSITIONAL, 0u);
    std::vector<RzInt16> expected(100);
    std::memcpy(expected.data(), bank.waves[0].data.data(), 200);
    EXPECT_EQ(Stored(wave), expected);

    // Read out converted, from an offset.
    RzaSampleFormat eight = wave->stored;
    eight.bits = 8;
    eight.flags = RZA_FORMAT_UNSIGNED;
    std::vector<RzUInt8> bytes(50);
    EXPECT_EQ(RzaWaveRead(wave, &eight, 100, bytes.data()), wave);
    EXPECT_EQ(bytes[0], static_cast<RzUInt8>((expected[50] + 32768) * 0.003875732421875f));
    RzaWaveDictDestroy(dictionary);
}

TEST_F(BankTest, BigEndianBanksSwapPayloadValuesButNotChunkHeaders) {
    SoundBank little = TwoWaves();
    SoundBank big = little;
    big.bigEndian = true;
    const BankBytes bigBytes = rzfix::SoundBankPayload(big);
    EXPECT_EQ(RzLoadLE32(bigBytes.data()), 0x80Au);  // chunk headers stay little-endian
    RzaWaveDict *a = Read(rzfix::SoundBankPayload(little));
    RzaWaveDict *b = Read(bigBytes);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flags & RZA_WAVEDICT_BIG_ENDIAN, RZA_WAVEDICT_BIG_ENDIAN);
    EXPECT_EQ(RzaGuidCompare(a->id.guid, b->id.guid), 0);
    EXPECT_EQ(a->id.guid->data1, 0xABCD0123u);
    ASSERT_EQ(RzaWaveDictCount(b), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        RzaWave *x = RzaWaveDictGetWave(a, i);
        RzaWave *y = RzaWaveDictGetWave(b, i);
        EXPECT_STREQ(x->id.name, y->id.name);
        EXPECT_TRUE(RzaSampleFormatEqual(&x->source, &y->source));
        EXPECT_EQ(x->source.dataSize, y->source.dataSize);
        EXPECT_EQ(x->flags, y->flags);
        EXPECT_EQ(Stored(x), Stored(y));
    }
    RzaWave *other = RzaWaveDictFind(b, "other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->flags & RZA_WAVE_POSITIONAL, RZA_WAVE_POSITIONAL);
    EXPECT_EQ(other->id.guid->data1, 0x11u);
    RzaWaveDictDestroy(a);
    RzaWaveDictDestroy(b);
}

TEST_F(BankTest, AnImaWaveOver64KiBDecodesAsTheWholeData) {
    SoundBank bank;
    BankWave tone = rzfix::ToneWave("hum", 2000 * 64, 300, 9000);
    std::vector<RzInt16> pcm(tone.data.size() / 2);
    std::memcpy(pcm.data(), tone.data.data(), tone.data.size());
    BankWave ima;
    ima.name = "hum";
    ima.source = tone.source;
    ima.source.dataType = &rzaDATATYPE_IMAADPCM;
    ima.source.bits = 4;
    ima.stored = tone.source;  // kept as 16-bit PCM: decoded while it loads
    ima.data.resize(2000 * 36);
    ASSERT_EQ(RzaImaAdpcmEncodeMono(pcm.data(), ima.data.data(), static_cast<RzUInt32>(pcm.size())), 72000u);
    bank.waves.push_back(ima);

    std::vector<RzInt16> whole(2000 * 64);
    ASSERT_TRUE(RzaImaAdpcmDecodeMono(ima.data.data(), whole.data(), 2000));
    RzaWaveDict *dictionary = Read(rzfix::SoundBankPayload(bank));
    ASSERT_NE(dictionary, nullptr);
    RzaWave *wave = RzaWaveDictFind(dictionary, "hum");
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->stored.dataSize, 2000u * 128);
    EXPECT_TRUE(Stored(wave) == whole);
    RzaWaveDictDestroy(dictionary);
}

TEST_F(BankTest, NamesFillWholeStringUnitsAndAHugeHeaderGetsItsOwnBlock) {
    SoundBank bank;
    for (const char *name : {"fifteen_chars15", "sixteen_chars_16"}) bank.waves.push_back(rzfix::ToneWave(name, 10, 4, 100));
    EXPECT_EQ(rzfix::WaveHeaderPayload(bank.waves[0], false).size(), 4u + 44 + 44 + 4 + 16 + 16);
    EXPECT_EQ(rzfix::WaveHeaderPayload(bank.waves[1], false).size(), 4u + 44 + 44 + 4 + 32 + 16);
    bank.waves.push_back(rzfix::ToneWave(std::string(70000, 'n'), 10, 4, 100));
    RzaWaveDict *dictionary = Read(rzfix::SoundBankPayload(bank));
    ASSERT_NE(dictionary, nullptr);
    EXPECT_NE(RzaWaveDictFind(dictionary, "fifteen_chars15"), nullptr);
    EXPECT_NE(RzaWaveDictFind(dictionary, "sixteen_chars_16"), nullptr);
    EXPECT_NE(RzaWaveDictFind(dictionary, std::string(70000, 'n').c_str()), nullptr);
    RzaWaveDictDestroy(dictionary);
}

TEST_F(BankTest, CorruptBanksFailLeavingNothingAndTheCurrentDictionary) {
    RzaWaveDict *current = RzaWaveDictCreate(nullptr);
    RzaWaveDictSetCurrent(current);
    const BankBytes good = rzfix::SoundBankPayload(TwoWaves());
    RzaWaveDictDestroy(Read(good));  // the blocks modules keep exist before counting
    const long live = rztest::Allocator().liveBlocks;

    auto expectFailure = [&](const BankBytes &bytes, const std::string &what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(Read(bytes), nullptr);
        EXPECT_EQ(RzaWaveDictGetCurrent(), current);
        EXPECT_EQ(RzaWaveDictCount(current), 0);
        EXPECT_EQ(rztest::Allocator().liveBlocks, live);
    };
    // Cut anywhere before the last wave's sample data (cut inside it, the
    // wave keeps what there is).
    const size_t lastDataAt = good.size() - TwoWaves().waves[1].data.size();
    for (size_t n = 0; n < lastDataAt; ++n) expectFailure(BankBytes(good.begin(), good.begin() + n), "cut at " + std::to_string(n));

    // The first wave chunk's stamp with a version past the accepted range.
    SoundBank bank = TwoWaves();
    BankBytes payload = rzfix::BankChunk(0x80A, BankBytes(36, 0));
    BankBytes list = {1, 0, 0, 0};
    BankBytes wave = rzfix::WaveChunk(bank.waves[0], false);
    RzStoreLE32(wave.data() + 8, 0x1804FFFFu);  // version 0x36004
    list.insert(list.end(), wave.begin(), wave.end());
    BankBytes withList = payload;
    BankBytes listChunk = rzfix::BankChunk(0x80C, list);
    withList.insert(withList.end(), listChunk.begin(), listChunk.end());
    expectFailure(withList, "wave version 0x36004");

    BankBytes zeroStamp = good;
    RzStoreLE32(zeroStamp.data() + 8, 0);
    expectFailure(zeroStamp, "dictionary header stamp 0");

    // A dictionary name running to the end of its header.
    BankBytes header(36, 0);
    header[4] = 1;
    header.insert(header.end(), {'a', 'b', 'c'});
    BankBytes unterminated = rzfix::BankChunk(0x80A, header);
    unterminated.insert(unterminated.end(), listChunk.begin(), listChunk.end());
    expectFailure(unterminated, "unterminated dictionary name");

    // A wave name running to the end of the wave header.
    BankWave named = rzfix::ToneWave("name", 10, 4, 100);
    named.handler = nullptr;
    BankBytes waveHeader = rzfix::WaveHeaderPayload(named, false);
    waveHeader.resize(waveHeader.size() - 16 + 4);  // "name" without its terminator
    RzStoreLE32(waveHeader.data(), 0x2 | 0x0);
    BankBytes body = rzfix::BankChunk(0x803, waveHeader);
    BankBytes data = rzfix::BankChunk(0x804, named.data);
    body.insert(body.end(), data.begin(), data.end());
    BankBytes badList = {1, 0, 0, 0};
    BankBytes badWave = rzfix::BankChunk(0x802, body);
    badList.insert(badList.end(), badWave.begin(), badWave.end());
    BankBytes badName = payload;
    BankBytes badListChunk = rzfix::BankChunk(0x80C, badList);
    badName.insert(badName.end(), badListChunk.begin(), badListChunk.end());
    expectFailure(badName, "unterminated wave name");

    // A wave header claiming more than 64 KiB that the stream does not hold.
    BankBytes claim = good;
    const size_t headerAt = 12 + RzLoadLE32(good.data() + 4) + 12 + 4 + 12;  // the first 0x803 chunk
    ASSERT_EQ(RzLoadLE32(claim.data() + headerAt), 0x803u);
    RzStoreLE32(claim.data() + headerAt + 4, 70000);
    expectFailure(claim, "wave header of 70000 bytes");

    // No data handler named: the wave, and the bank, fail.
    SoundBank unhandled = TwoWaves();
    unhandled.waves[1].handler = nullptr;
    expectFailure(rzfix::SoundBankPayload(unhandled), "no handler");

    RzaWaveDictSetCurrent(RzaWaveDictDefault());
    RzaWaveDictDestroy(current);
}

TEST_F(BankTest, ALastWaveCutShortKeepsTheDataThatIsThere) {
    // Rows: the type of the last wave (null: PCM); the bytes of its sample
    // data left; whether its data chunk claims a length past the end. The
    // wave loads as a wave of just the bytes left would.
    const struct {
        const RzaGuid *type;
        RzUInt32 left;
        bool lengthPastEnd;
    } cases[] = {{nullptr, 0, false},
                 {nullptr, 31, false},
                 {nullptr, 59, false},
                 {nullptr, 60, true},
                 {&rzaDATATYPE_IMAADPCM, 2 * 36 + 10, false},
                 {&rzaDATATYPE_PSXADPCM, 16 + 7, false},
                 {&rzaDATATYPE_PSXADPCM, 3 * 16, true}};
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        SCOPED_TRACE(i);
        SoundBank bank = TwoWaves();
        if (cases[i].type != nullptr) bank.waves[1] = AdpcmWave("other", cases[i].type, 3);
        BankBytes bytes = rzfix::SoundBankPayload(bank);
        const size_t dataAt = bytes.size() - bank.waves[1].data.size();
        bytes.resize(dataAt + cases[i].left);
        if (cases[i].lengthPastEnd) RzStoreLE32(bytes.data() + dataAt - 8, 0xFFFFFF00u);
        SoundBank reference = bank;
        reference.waves[1].data.resize(cases[i].left);

        RzaWaveDict *cut = Read(bytes);
        RzaWaveDict *whole = Read(rzfix::SoundBankPayload(reference));
        ASSERT_NE(cut, nullptr);
        ASSERT_NE(whole, nullptr);
        ASSERT_EQ(RzaWaveDictCount(cut), 2);
        RzaWave *kept = RzaWaveDictFind(cut, "other");
        RzaWave *expected = RzaWaveDictFind(whole, "other");
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->source.dataSize, cases[i].left);
        EXPECT_EQ(kept->stored.dataSize, expected->stored.dataSize);
        EXPECT_EQ(Stored(kept), Stored(expected));
        EXPECT_EQ(Stored(RzaWaveDictFind(cut, "tone")), Stored(RzaWaveDictFind(whole, "tone")));
        RzaWaveDictDestroy(cut);
        RzaWaveDictDestroy(whole);
    }
}

TEST_F(BankTest, EveryCorruptedByteLoadsOrFailsCleanly) {
    const BankBytes good = rzfix::SoundBankPayload(TwoWaves());
    RzaWaveDictDestroy(Read(good));
    const long live = rztest::Allocator().liveBlocks;
    for (size_t at = 0; at < good.size(); ++at) {
        for (RzUInt8 value : {0x00, 0x7F, 0x80, 0xFF}) {
            BankBytes bytes = good;
            bytes[at] = static_cast<RzUInt8>(bytes[at] ^ value);
            RzaWaveDictDestroy(Read(bytes));
            EXPECT_EQ(RzaWaveDictGetCurrent(), RzaWaveDictDefault());
            ASSERT_EQ(rztest::Allocator().liveBlocks, live) << "byte " << at << " ^ " << int(value);
        }
    }
}

TEST_F(BankTest, ReadingUnderMemoryFailures) {
    const BankBytes bytes = rzfix::SoundBankPayload(TwoWaves());
    RzaWaveDict *dictionary = nullptr;
    int failures = rzatest::SweepAllocationFailures(
        [&] {
            dictionary = Read(bytes, true);
            EXPECT_EQ(RzaWaveDictGetCurrent(), RzaWaveDictDefault());
            return dictionary != nullptr;
        },
        [&] { RzaWaveDictDestroy(dictionary); });
    EXPECT_GT(failures, 3);
}

TEST_F(BankTest, TheDemoBankLoadsFromItsFile) {
    const std::string path = ::testing::TempDir() + "rzaudio_demo_bank.rzs";
    ASSERT_TRUE(rzfix::WriteDemoSoundBank(path.c_str()));
    RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, path.c_str());
    ASSERT_NE(stream, nullptr);
    RzUInt32 length = 0;
    ASSERT_TRUE(RzaChunkFind(stream, RZA_CHUNK_WAVEDICT, &length, nullptr));
    RzaWaveDict *dictionary = RzaWaveDictStreamRead(nullptr, stream, nullptr, nullptr, nullptr, 0);
    RzByteStreamClose(stream, nullptr);
    std::remove(path.c_str());
    ASSERT_NE(dictionary, nullptr);
    EXPECT_STREQ(dictionary->id.name, "DESERT_ENVO");
    ASSERT_EQ(RzaWaveDictCount(dictionary), 17);
    for (const char *name : {"MenuSelect", "MenuScroll", "Static test", "TV Out", "WeapHudUp", "WeapHudDown",
                             "Weaponhud", "AirstrikeSingleBeep 2", "DivingGrunt", "DivingLanding", "Gunbutt",
                             "Gunbutt Swing", "Grenade Throw", "Sniperzoom 1"}) {
        SCOPED_TRACE(name);
        RzaWave *wave = RzaWaveDictFind(dictionary, name);
        ASSERT_NE(wave, nullptr);
        EXPECT_EQ(wave->stored.rate, 48000u);
        EXPECT_EQ(wave->stored.bits, 16);
        EXPECT_EQ(wave->stored.channels, 1);
    }
    RzaWave *ima = RzaWaveDictGetWave(dictionary, 8);
    EXPECT_TRUE(RzaSampleFormatIs(&ima->stored, &rzaDATATYPE_IMAADPCM));
    EXPECT_GT(ima->stored.dataSize, 65536u);
    RzaWave *dc = RzaWaveDictFind(dictionary, rzfix::kDemoDcName);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(static_cast<const RzInt16 *>(dc->data)[4799], rzfix::kDemoDcLevel);
    EXPECT_EQ(dc->flags & RZA_WAVE_POSITIONAL, 0u);
    RzaWave *square = RzaWaveDictFind(dictionary, rzfix::kDemoSquareName);
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(static_cast<const RzInt16 *>(square->data)[rzfix::kDemoSquarePeriod / 2], -rzfix::kDemoSquareLevel);
    EXPECT_NE(square->flags & RZA_WAVE_POSITIONAL, 0u);
    RzaWaveDictDestroy(dictionary);
}

// Banks read from files (the engine's in-memory files).
class BankFileTest : public BankTest {
protected:
    BankFileTest() { options.memoryFiles = true; }

    RzaWaveDict *ReadFile(const BankBytes &bytes, bool mayFailToOpen = false) {
        rztest::Files().files["bank.rzs"] = bytes;
        RzByteStream *stream = RzByteStreamOpen(RZ_STREAM_FILE_NAME, RZ_STREAM_READ, "bank.rzs");
        if (!mayFailToOpen) {
            EXPECT_NE(stream, nullptr);
        }
        if (stream == nullptr) return nullptr;
        RzaWaveDict *dictionary = RzaWaveDictStreamRead(nullptr, stream, nullptr, nullptr, nullptr, 0);
        RzByteStreamClose(stream, nullptr);
        return dictionary;
    }
};

// Records the largest request made through the engine's allocator table
// while it lives, and every request's size; requests past 64 MiB are
// refused rather than made, so a size taken from a file on trust shows as a
// figure, not as memory taken.
class LargestRequest {
public:
    LargestRequest() {
        RzAllocatorTable *table = RzEngineAllocatorTable();
        saved = *table;
        largest = 0;
        sizes.clear();
        table->malloc = Malloc;
        table->calloc = Calloc;
    }
    ~LargestRequest() { *RzEngineAllocatorTable() = saved; }
    static std::size_t largest;
    static std::vector<std::size_t> sizes;

private:
    static const std::size_t kRefused = 64u << 20;
    static RzAllocatorTable saved;
    static bool Allowed(std::size_t size) {
        if (size > largest) largest = size;
        sizes.push_back(size);
        return size <= kRefused;
    }
    static void *Malloc(std::size_t size, RzMemoryHint hint) { return Allowed(size) ? saved.malloc(size, hint) : nullptr; }
    static void *Calloc(std::size_t count, std::size_t size, RzMemoryHint hint) {
        const std::size_t bytes = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : count * size;
        return Allowed(bytes) ? saved.calloc(count, size, hint) : nullptr;
    }
};
std::size_t LargestRequest::largest = 0;
std::vector<std::size_t> LargestRequest::sizes;
RzAllocatorTable LargestRequest::saved = {};

TEST_F(BankFileTest, SizesInASmallFileNeverAllocateMoreThanItCanFill) {
    // A PCM wave on the software handler, then a PSX wave read whole.
    ASSERT_TRUE(RzaSoftWaveHandlerRegister(nullptr));
    SoundBank bank = TwoWaves();
    bank.waves[0].handler = &rzaHANDLER_SOFTWARE;
    bank.waves[1] = AdpcmWave("other", &rzaDATATYPE_PSXADPCM, 4);
    const BankBytes good = rzfix::SoundBankPayload(bank);
    RzaWaveDictDestroy(ReadFile(good));  // the blocks modules keep exist before measuring

    // Rows: where a size of almost 4 GB goes, and whether the bank then loads
    // (with what the file holds) or is refused.
    const size_t sizeField = 12 + 4 + 8;  // of the source format in a wave header chunk
    const struct {
        const char *what;
        size_t at;
        bool loads;
    } cases[] = {
        {"dictionary header length", 4, false},
        {"wave header length", ChunkAt(good, 0x803, 0) + 4, false},
        {"source size of the software handler's wave", ChunkAt(good, 0x803, 0) + sizeField, true},
        {"source size of the PSX wave", ChunkAt(good, 0x803, 1) + sizeField, true},
        {"sample data length of the PSX wave", ChunkAt(good, 0x804, 1) + 4, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BankBytes bytes = good;
        RzStoreLE32(bytes.data() + c.at, 0xFFFFFF00u);
        RzaWaveDict *dictionary = nullptr;
        {
            LargestRequest requests;
            dictionary = ReadFile(bytes);
            // The scratch buffer of 64 KiB, or what the file's bytes can fill
            // (PSX data decodes to 3.5 times its size).
            EXPECT_LE(LargestRequest::largest, 65536 + 4 * bytes.size());
        }
        rztest::TakeError();
        EXPECT_EQ(dictionary != nullptr, c.loads);
        if (dictionary != nullptr) {
            EXPECT_EQ(RzaWaveDictCount(dictionary), 2);
        }
        RzaWaveDictDestroy(dictionary);
    }
    EXPECT_TRUE(RzaSoftWaveHandlerUnregister());
}

// A bank of many small waves, each header claiming more data than the
// whole file and each in a format kept at about 24 times its size (IMA
// ADPCM at 8 kHz decoded at 48 kHz): what the whole read asks for, all
// blocks together, stays a small multiple of the bank's bytes, through a
// memory stream and through a file. Measured against the rest of the file,
// each claim asked for about 24 times what followed it: a total growing with
// the square of the bank's size.
TEST_F(BankFileTest, ManyWavesClaimingMoreThanTheFileAskForABoundedTotal) {
    SoundBank bank;
    for (int i = 0; i < 300; ++i) {
        BankWave wave = AdpcmWave("w" + std::to_string(i), &rzaDATATYPE_IMAADPCM, 0);
        wave.source.rate = 8000;
        wave.source.dataSize = 0xFFFFFF00u;
        bank.waves.push_back(wave);
    }
    const BankBytes empty = rzfix::SoundBankPayload(bank);
    // The same bank with every data chunk claiming as much, carrying none.
    BankBytes claiming = empty;
    for (int i = 299; i >= 0; --i) RzStoreLE32(claiming.data() + ChunkAt(empty, 0x804, i) + 4, 0xFFFFFF00u);
    RzaWaveDictDestroy(ReadFile(empty));  // the blocks modules keep exist before measuring

    // Rows: the bytes, read from a file or memory, and how many waves load
    // (the first wave's data chunk takes the rest of the stream: no second
    // wave is found, and the bank is refused).
    const struct {
        const char *what;
        const BankBytes &bytes;
        bool file;
        int waves;
    } cases[] = {
        {"empty data chunks, from memory", empty, false, 300},
        {"empty data chunks, from a file", empty, true, 300},
        {"data chunks claiming the rest, from memory", claiming, false, 0},
        {"data chunks claiming the rest, from a file", claiming, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        rztest::Allocator().requestedBytes = 0;
        RzaWaveDict *dictionary = c.file ? ReadFile(c.bytes) : Read(c.bytes);
        rztest::TakeError();
        EXPECT_LE(rztest::Allocator().requestedBytes, RzaBankReadBudget(c.bytes.size()));
        EXPECT_EQ(dictionary != nullptr ? RzaWaveDictCount(dictionary) : 0, c.waves);
        if (dictionary != nullptr) {
            EXPECT_EQ(RzaWaveDictGetWave(dictionary, 299)->source.dataSize, 0u);
        }
        RzaWaveDictDestroy(dictionary);
    }
}

TEST_F(BankFileTest, ReadingAFileUnderMemoryFailures) {
    const BankBytes bytes = rzfix::SoundBankPayload(TwoWaves());
    RzaWaveDictDestroy(ReadFile(bytes));  // the blocks modules keep exist before the sweep
    rztest::OutOfMemoryOptions options;
    options.error = 0;  // the library's allocations record no error
    const long calls = rztest::OutOfMemorySweep(
        [&] {
            RzaWaveDict *dictionary = ReadFile(bytes, true);
            EXPECT_EQ(RzaWaveDictGetCurrent(), RzaWaveDictDefault());
            if (dictionary == nullptr) return false;
            RzaWaveDictDestroy(dictionary);
            return true;
        },
        options);
    EXPECT_GT(calls, 3);
}

// A wave is kept in at most a small multiple of what its data takes in the
// bank: honest conversions (ADPCM decoded, 8-bit mono widened to 16-bit
// stereo, a low rate raised to the device's) load, and formats whose ratio
// asks thousands of times the data are refused before anything is made.
TEST_F(BankTest, AWaveKeepsNoMoreThanItsConversionNeeds) {
    struct Format {
        const RzaGuid *type;
        RzUInt32 rate;
        RzUInt8 bits, channels, flags;
    };
    const struct {
        const char *what;
        Format source, stored;
        RzUInt32 storedBytes;  // 0: the bank is refused
    } cases[] = {
        {"IMA ADPCM decoded", {&rzaDATATYPE_IMAADPCM, 48000, 4, 1, 0}, {&rzaDATATYPE_PCM, 48000, 16, 1, 0}, 32 * 128},
        {"8-bit mono at 11025 Hz as 16-bit stereo at 44100 Hz",
         {&rzaDATATYPE_PCM, 11025, 8, 1, RZA_FORMAT_UNSIGNED},
         {&rzaDATATYPE_PCM, 44100, 16, 2, 0},
         16 * 1152},
        {"IMA ADPCM at 8 kHz decoded at 48 kHz",
         {&rzaDATATYPE_IMAADPCM, 8000, 4, 1, 0},
         {&rzaDATATYPE_PCM, 48000, 16, 1, 0},
         6 * 32 * 128},
        {"16-bit mono at 100 Hz as stereo at 200 kHz",
         {&rzaDATATYPE_PCM, 100, 16, 1, 0},
         {&rzaDATATYPE_PCM, 200000, 16, 2, 0},
         0},
        {"IMA ADPCM at 100 Hz as 16-bit stereo at 200 kHz",
         {&rzaDATATYPE_IMAADPCM, 100, 4, 1, 0},
         {&rzaDATATYPE_PCM, 200000, 16, 2, 0},
         0},
    };
    const auto make = [](const Format &f) {
        RzaSampleFormat format = {};
        format.dataType = f.type;
        format.rate = f.rate;
        format.bits = f.bits;
        format.channels = f.channels;
        format.flags = f.flags;
        return format;
    };
    RzaWaveDictDestroy(Read(rzfix::SoundBankPayload(TwoWaves())));  // the blocks modules keep exist before counting
    const long live = rztest::Allocator().liveBlocks;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SoundBank bank;
        BankWave wave;
        wave.name = "wide";
        wave.source = make(c.source);
        wave.stored = make(c.stored);
        wave.data.assign(32 * 36, 0);  // 32 IMA blocks of silence, or as many PCM bytes
        bank.waves.push_back(wave);
        const BankBytes bytes = rzfix::SoundBankPayload(bank);
        RzaWaveDict *dictionary = nullptr;
        {
            LargestRequest requests;
            dictionary = Read(bytes);
            EXPECT_LE(LargestRequest::largest, 65536 + 32 * bytes.size());
        }
        if (c.storedBytes == 0) {
            EXPECT_EQ(dictionary, nullptr);
            RzaWaveDictDestroy(dictionary);
            EXPECT_EQ(rztest::Allocator().liveBlocks, live);
            continue;
        }
        ASSERT_NE(dictionary, nullptr);
        RzaWave *kept = RzaWaveDictFind(dictionary, "wide");
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->stored.dataSize, c.storedBytes);
        RzaWaveDictDestroy(dictionary);
    }
}

// A store that keeps nothing: what the output device's handler would be.
RzaWave *KeepNothing(RzaWave *wave, RzUInt32, const void *, RzUInt32) { return wave; }

TEST_F(BankTest, WavesNamingTheMemoryHandlerGoToTheDeviceHandlerInItsFormat) {
    RzaDataHandler *device = DeviceHandler();
    ASSERT_NE(device, nullptr);
    device->write = KeepNothing;
    device->privateSize = 12;

    SoundBank bank;
    BankWave eight;
    eight.name = "eight";
    eight.source = rzfix::ToneWave("", 1, 1, 0).source;
    eight.source.bits = 8;
    eight.source.flags = RZA_FORMAT_UNSIGNED;
    eight.data = BankBytes(64, 200);
    bank.waves.push_back(eight);
    RzaWaveDict *dictionary = Read(rzfix::SoundBankPayload(bank));
    ASSERT_NE(dictionary, nullptr);
    RzaWave *wave = RzaWaveDictFind(dictionary, "eight");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->handler, device);
    EXPECT_EQ(wave->stored.bits, 16);  // the handler's preferred range
    EXPECT_EQ(wave->stored.flags, 0);
    EXPECT_EQ(wave->stored.dataSize, 128u);
    EXPECT_EQ(wave->stored.rate, 48000u);
    EXPECT_EQ(wave->privateData, reinterpret_cast<RzUInt8 *>(wave) + sizeof(RzaWave));
    EXPECT_FALSE(RzaDataHandlerDestroy(device));
    RzaWaveDictDestroy(dictionary);
    EXPECT_TRUE(RzaDataHandlerDestroy(device));
}

TEST_F(BankTest, DictionariesShareWaves) {
    RzaWaveDict *first = Read(rzfix::SoundBankPayload(TwoWaves()));
    ASSERT_NE(first, nullptr);
    RzaWaveDict *second = RzaWaveDictCreate(nullptr);
    RzaWave *tone = RzaWaveDictFind(first, "tone");
    ASSERT_NE(RzaWaveDictAdd(second, tone), nullptr);
    ASSERT_NE(RzaWaveDictAdd(second, tone), nullptr);  // once only
    EXPECT_EQ(RzaWaveDictCount(second), 1);
    EXPECT_EQ(RzaWaveDictIndexOf(second, tone), 0);
    RzaWaveDictDestroy(first);
    EXPECT_EQ(RzaWaveDictGetWave(second, 0), tone);
    EXPECT_EQ(Stored(tone).size(), 40u);  // still alive
    EXPECT_FALSE(RzaDataHandlerDestroy(RzaMemoryDataHandler()));  // still used
    RzaWaveDictDestroy(second);
}

// Letting go of a dictionary, whole or after a read that failed part way,
// unlinks each wave's node where it stands: the list is not searched once
// per wave.
TEST_F(BankTest, ReleasingManyWavesWalksNoList) {
    const RzUInt32 kWaves = 3000;
    SoundBank bank;
    for (RzUInt32 i = 0; i < kWaves; ++i) bank.waves.push_back(rzfix::ToneWave("", 1, 1, 0));
    const BankBytes good = rzfix::SoundBankPayload(bank);
    RzaWaveDict *dictionary = Read(good);
    ASSERT_NE(dictionary, nullptr);
    ASSERT_EQ(RzaWaveDictCount(dictionary), static_cast<RzInt32>(kWaves));
    RzUInt64 before = RzaPtrListSearchSteps();
    RzaWaveDictDestroy(dictionary);
    EXPECT_LE(RzaPtrListSearchSteps() - before, kWaves);  // one search of the whole list would pass this

    // The last wave names no handler: the read fails after every other wave
    // has been made, and lets them all go again.
    bank.waves.back().handler = nullptr;
    const long live = rztest::Allocator().liveBlocks;
    before = RzaPtrListSearchSteps();
    EXPECT_EQ(Read(rzfix::SoundBankPayload(bank)), nullptr);
    EXPECT_LE(RzaPtrListSearchSteps() - before, kWaves);
    EXPECT_EQ(rztest::Allocator().liveBlocks, live);
}

// A triangle tone of `frames` samples as PSX or IMA ADPCM (mono), encoded by
// the library's own encoders.
BankBytes EncodedTone(const RzaGuid *type, RzUInt32 frames) {
    const BankWave tone = rzfix::ToneWave("", frames, 190, 12000);
    std::vector<RzInt16> pcm(frames);
    std::memcpy(pcm.data(), tone.data.data(), tone.data.size());
    if (type == &rzaDATATYPE_PSXADPCM) {
        BankBytes out(frames / 28 * 16);
        RzaPsxAdpcmEncode(pcm.data(), frames * 2, out.data(), 1, 0, static_cast<RzUInt32>(out.size()));
        return out;
    }
    BankBytes out(frames / 64 * 36);
    RzaImaAdpcmEncodeMono(pcm.data(), out.data(), frames / 64 * 64);
    return out;
}

RzaSampleFormat CodecFormat(const RzaGuid *type, RzUInt32 rate, RzUInt8 channels) {
    RzaSampleFormat format = {};
    format.dataType = type;
    format.rate = rate;
    format.bits = 4;
    format.channels = channels;
    return format;
}

std::vector<RzUInt8> StoredBytes(const RzaWave *wave) {
    const RzUInt8 *data = static_cast<const RzUInt8 *>(wave->data);
    return std::vector<RzUInt8>(data, data + wave->stored.dataSize);
}

// A wave kept in a compressed format at a higher rate than its own passes
// through 16-bit PCM at the stored rate. Rows: PSX ADPCM kept in each
// compressed format, mono and stereo, at the highest rate the bound on
// stored data admits, and PSX and IMA ADPCM kept in their own format at 32
// times their rate; each in a bank of about 2 KB and in one whose data takes
// several scratch runs. What the read asks for in all stays within the bank
// budget, the stored bytes are those of converting the whole data at once,
// and no request but the stored block grows with the wave.
TEST_F(BankTest, CompressedStoredFormatsAtTheHighestRatesConvertInAFixedSpace) {
    const RzaGuid *psx = &rzaDATATYPE_PSXADPCM, *ima = &rzaDATATYPE_IMAADPCM, *dsp = &rzaDATATYPE_DSPADPCM;
    const struct {
        const char *what;
        const RzaGuid *source, *stored;
        RzUInt8 channels;
        RzUInt32 rate;  // of the stored format; the source's is 6000 Hz
    } cases[] = {
        {"PSX as IMA mono", psx, ima, 1, 192000},
        {"PSX as IMA stereo", psx, ima, 2, 96000},
        {"PSX as PSX stereo", psx, psx, 2, 96000},
        {"PSX as DSP mono", psx, dsp, 1, 192000},
        {"PSX as DSP stereo", psx, dsp, 2, 96000},
        {"PSX as PSX mono at 32 times the rate", psx, psx, 1, 192000},
        {"IMA as IMA mono at 32 times the rate", ima, ima, 1, 192000},
    };
    RzaWaveDictDestroy(Read(rzfix::SoundBankPayload(TwoWaves())));  // the blocks modules keep exist before measuring
    for (const auto &c : cases) {
        // Whole blocks of both codecs: 128 and 4288 PSX blocks, 56 and 1876 IMA blocks.
        for (RzUInt32 frames : {3584u, 120064u}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(frames) + " samples");
            SoundBank bank;
            BankWave wave;
            wave.name = "wide";
            wave.source = CodecFormat(c.source, 6000, 1);
            wave.stored = CodecFormat(c.stored, c.rate, c.channels);
            wave.data = EncodedTone(c.source, frames);
            bank.waves.push_back(wave);
            const BankBytes bytes = rzfix::SoundBankPayload(bank);
            RzaWaveDict *dictionary = nullptr;
            rztest::Allocator().requestedBytes = 0;
            {
                LargestRequest requests;
                dictionary = Read(bytes);
            }
            EXPECT_LE(rztest::Allocator().requestedBytes, RzaBankReadBudget(bytes.size()));
            ASSERT_NE(dictionary, nullptr);
            RzaWave *kept = RzaWaveDictFind(dictionary, "wide");
            ASSERT_NE(kept, nullptr);
            EXPECT_GT(kept->stored.dataSize, 31 * wave.data.size());  // near the bound
            std::size_t largestOther = 0;
            for (std::size_t size : LargestRequest::sizes) {
                if (size != kept->stored.dataSize && size > largestOther) largestOther = size;
            }
            EXPECT_LE(largestOther, 65536u);  // the scratch buffer
            RzaSampleFormat whole = wave.stored;
            const std::vector<RzUInt8> expected = rzatest::ReferenceConvert(kept->source, wave.data.data(), &whole);
            EXPECT_EQ(expected.size(), kept->stored.dataSize);
            EXPECT_TRUE(StoredBytes(kept) == expected);
            EXPECT_EQ(kept->stored.extraSize, whole.extraSize);
            if (whole.extra != nullptr && kept->stored.extraSize == whole.extraSize) {
                EXPECT_EQ(std::memcmp(kept->stored.extra, whole.extra, whole.extraSize), 0);
            }
            RzaSampleFormatFreeExtra(&whole);
            RzaWaveDictDestroy(dictionary);
        }
    }
}

RzUInt32 LoadBE32(const RzUInt8 *p) { return static_cast<RzUInt32>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
RzInt32 LoadBE16(const RzUInt8 *p) { return static_cast<RzInt16>(static_cast<RzUInt16>(p[0] << 8 | p[1])); }

// A DSP ADPCM stored format whose extra block, given by the bank, is too
// short for the codec header, exactly its size, or missing, mono and
// stereo: the wave owns one well-formed header (built from all its data),
// and nothing is left once the dictionary is gone.
TEST_F(BankTest, ADspStoredWaveOwnsOneHeaderWhateverExtraBlockTheBankGives) {
    RzaWaveDictDestroy(Read(rzfix::SoundBankPayload(TwoWaves())));  // the blocks modules keep exist before counting
    const long live = rztest::Allocator().liveBlocks;
    const RzInt32 kCoefficients[16] = {0,    0,     1920, 0,     3680, -1664, 3136, -1760,
                                       3904, -1920, 2632, -1696, 3976, -1968, 3560, -1552};
    for (RzUInt8 channels : {1, 2}) {
        for (RzUInt32 extraSize : {8u, 96u, 0u}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, extra block of " + std::to_string(extraSize));
            SoundBank bank;
            BankWave wave = rzfix::ToneWave("dsp", 500, 40, 6000);
            wave.source.rate = 8000;
            wave.stored = CodecFormat(&rzaDATATYPE_DSPADPCM, 8000, channels);
            std::vector<RzUInt8> extra(extraSize, 0xA5);
            if (extraSize > 0) {
                wave.stored.extra = extra.data();
                wave.stored.extraSize = extraSize;
            }
            bank.waves.push_back(wave);
            RzaWaveDict *dictionary = Read(rzfix::SoundBankPayload(bank));
            ASSERT_NE(dictionary, nullptr);
            RzaWave *kept = RzaWaveDictFind(dictionary, "dsp");
            ASSERT_NE(kept, nullptr);
            ASSERT_EQ(kept->stored.extraSize, RZA_DSP_HEADER_SIZE);
            EXPECT_EQ(kept->stored.flags & RZA_FORMAT_EXTRA_NOT_OWNED, 0u);
            const RzUInt8 *header = static_cast<const RzUInt8 *>(kept->stored.extra);
            EXPECT_EQ(LoadBE32(header), 500u);      // samples of each channel
            EXPECT_EQ(LoadBE32(header + 4), 570u);  // (35 * 16 + 10 + 1) & ~1 nibbles
            for (int i = 0; i < 16; ++i) EXPECT_EQ(LoadBE16(header + 28 + 2 * i), kCoefficients[i]) << i;
            RzInt16 first[2];
            std::memcpy(first, wave.data.data(), sizeof(first));
            EXPECT_EQ(LoadBE16(header + 64), first[0]);
            EXPECT_EQ(LoadBE16(header + 66), first[1]);
            RzaSampleFormat whole = CodecFormat(&rzaDATATYPE_DSPADPCM, 8000, channels);
            EXPECT_TRUE(StoredBytes(kept) == rzatest::ReferenceConvert(kept->source, wave.data.data(), &whole));
            EXPECT_EQ(std::memcmp(header, whole.extra, RZA_DSP_HEADER_SIZE), 0);
            RzaSampleFormatFreeExtra(&whole);
            RzaWaveDictDestroy(dictionary);
            EXPECT_EQ(rztest::Allocator().liveBlocks, live);
        }
    }
}

// Read out as DSP ADPCM into a format whose extra block the caller owns: a
// block big enough takes the codec header; a short one is left as it was,
// the header made for the read let go of again.
TEST_F(BankTest, ReadingOutAsDspLeavesTheCallersExtraBlockTheCallers) {
    SoundBank bank;
    bank.waves.push_back(rzfix::ToneWave("tone", 280, 40, 6000));
    RzaWaveDict *dictionary = Read(rzfix::SoundBankPayload(bank));
    ASSERT_NE(dictionary, nullptr);
    RzaWave *wave = RzaWaveDictFind(dictionary, "tone");
    const long live = rztest::Allocator().liveBlocks;
    for (RzUInt32 extraSize : {8u, 96u, 0u}) {
        SCOPED_TRACE("extra block of " + std::to_string(extraSize));
        RzaSampleFormat dsp = CodecFormat(&rzaDATATYPE_DSPADPCM, 48000, 1);
        void *extra = extraSize > 0 ? RzaAlloc(extraSize, 0) : nullptr;
        if (extra != nullptr) std::memset(extra, 0xA5, extraSize);
        dsp.extra = extra;
        dsp.extraSize = extraSize;
        std::vector<RzUInt8> frames(RzaConvertedSize(&wave->stored, nullptr, &dsp));
        EXPECT_EQ(RzaWaveRead(wave, &dsp, 0, frames.data()), wave);
        EXPECT_EQ(dsp.extra, extra);
        if (extraSize == 96) EXPECT_EQ(LoadBE32(static_cast<const RzUInt8 *>(extra)), 280u);  // the header's sample count
        if (extraSize == 8) EXPECT_EQ(static_cast<const RzUInt8 *>(extra)[7], 0xA5);
        RzEngineFree(extra);
        EXPECT_EQ(rztest::Allocator().liveBlocks, live);
    }
    RzaWaveDictDestroy(dictionary);
}

// The demo bank read through a handler that keeps 16-bit PCM mono, as the
// output device's does: every wave is stored as converting its whole data
// at once makes it (the IMA wave, over 64 KiB, decoded while it loads).
TEST_F(BankTest, TheDemoBankLoadsIntoTheDeviceFormatAsAWhole) {
    RzaDataHandler *device = DeviceHandler();
    ASSERT_NE(device, nullptr);
    const RzaDataHandler *memory = RzaMemoryDataHandler();
    device->create = memory->create;
    device->destroy = memory->destroy;
    device->write = memory->write;
    device->read = memory->read;

    const SoundBank demo = rzfix::DemoSoundBank();
    RzaWaveDict *dictionary = Read(rzfix::SoundBankPayload(demo));
    ASSERT_NE(dictionary, nullptr);
    ASSERT_EQ(RzaWaveDictCount(dictionary), static_cast<RzInt32>(demo.waves.size()));
    for (RzInt32 i = 0; i < RzaWaveDictCount(dictionary); ++i) {
        SCOPED_TRACE(demo.waves[i].name);
        RzaWave *wave = RzaWaveDictGetWave(dictionary, i);
        EXPECT_EQ(wave->handler, device);
        EXPECT_TRUE(RzaSampleFormatIs(&wave->stored, &rzaDATATYPE_PCM));
        RzaSampleFormat whole = wave->stored;
        whole.extra = nullptr;
        whole.extraSize = 0;
        EXPECT_TRUE(StoredBytes(wave) == rzatest::ReferenceConvert(wave->source, demo.waves[i].data.data(), &whole));
    }
    RzaWaveDictDestroy(dictionary);
    EXPECT_TRUE(RzaDataHandlerDestroy(device));
}

}  // namespace
