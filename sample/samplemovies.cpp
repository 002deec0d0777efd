/*
 * Makes a short test movie and a file that is no movie, and adds the entities that play a movie to
 * a level. Each picture is one flat grey computed from its frame number, so any pixel's expected
 * colour can be had from the same function the encoder calls.
 */
#include "samplemovies.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "binkmovie.h"
#include "levelwriter.h"
#include "sampleworldrender.h"

namespace sample {

// WriteSampleMovies writes these two base names under movies/ with the ending .bik, so a rename
// has to be made in both places.
const char *const kSampleMovieName = "d:\\movies\\sample.xmv";
const char *const kRefusedMovieName = "d:\\movies\\refused.xmv";

std::uint32_t SampleMovieColour(unsigned int frame) {
    // Frame 0 gives 40 and frame 35 gives 250; from frame 36 (256) the level would spill into the
    // next colour channel.
    const std::uint32_t level = 40 + frame * 6;
    return level << 16 | level << 8 | level;
}

namespace {

bool WriteFile(const std::string &path, const std::vector<std::uint8_t> &bytes) {
    // A failed open leaves the stream in a failed state, so the write does nothing and the result
    // is false.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

bool WriteSampleMovies(const std::string &folder) {
    std::error_code error;
    std::filesystem::create_directories(folder + "/movies", error);
    // The movie's sound: a 600 Hz triangle at 48 kHz, as long as its frames.
    BinkMovieSound sound;
    sound.rate = 48000;
    sound.channels = 1;
    // 48 samples make a millisecond at 48 kHz.
    const unsigned int samples = kSampleMovieFrames * BINK_MOVIE_FRAME_MS * 48;
    for (unsigned int i = 0; i < samples; ++i) {
        const int phase = static_cast<int>(i % 80);
        // 80 samples a period give 600 Hz; phase 0 yields -8000, phase 40 the peak of 8000.
        sound.samples.push_back(static_cast<std::int16_t>((phase < 40 ? phase : 80 - phase) * 400 - 8000));
    }
    const std::vector<std::uint8_t> movie = BinkMovieEncode(
        kSampleMovieWidth, kSampleMovieHeight, kSampleMovieFrames,
        [](unsigned int frame, unsigned int, unsigned int) { return SampleMovieColour(frame); }, &sound);
    const std::string refusedText = "not a movie in the team's format\n";
    bool ok = WriteFile(folder + "/movies/sample.bik", movie);
    // The write stands before ok so that it runs even when the first file failed.
    ok = WriteFile(folder + "/movies/refused.bik", std::vector<std::uint8_t>(refusedText.begin(), refusedText.end())) &&
         ok;
    return ok;
}

void AddLogoMovie(LevelWriter &level, const char *movie, std::int32_t firstId) {
    AddMainCamera(level, firstId);
    level.CreateEntity(PacketWriter()
                           .Class("ShowMovie")
                           .Id(firstId + 1)
                           .Class("ShowMovie")
                           .Text(0, movie)
                           .Int(1, 1)  // enabled: starts on the third tick
                           .Int(3, 1)  // skippable
                           .Finish());
}

} // namespace sample
