// The movies of the sample content: one in the team's movie format that the
// project's codec library plays, one file it refuses, and the "ShowMovie" that plays
// a movie in a logo level.
#ifndef SAMPLEMOVIES_H
#define SAMPLEMOVIES_H

#include <cstdint>
#include <string>

namespace sample {

class LevelWriter;

// The played movie's size and length, and the colour of its frame f (from
// 1): a grey that brightens frame by frame, the same on every pixel.
constexpr unsigned int kSampleMovieWidth = 128;
constexpr unsigned int kSampleMovieHeight = 96;
constexpr unsigned int kSampleMovieFrames = 30;
std::uint32_t SampleMovieColour(unsigned int frame);

// The names the level data gives the two movies (the player drops the
// drive and opens "movies\sample.bik" and "movies\refused.bik").
extern const char *const kSampleMovieName;
extern const char *const kRefusedMovieName;

// Writes "movies/sample.bik" (with a 600 Hz sound track as long as its
// frames) and "movies/refused.bik" (text, not a movie)
// into the data folder. False when one was not written.
bool WriteSampleMovies(const std::string &folder);

// A main camera that passes frames on as "render" and a skippable
// "ShowMovie" of the movie started at once; ids firstId and firstId + 1.
void AddLogoMovie(LevelWriter &level, const char *movie, std::int32_t firstId);

} // namespace sample

#endif
