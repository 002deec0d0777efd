// The codec stand-in's movie reader: the input is a movie file; a movie read
// must have the sizes its bytes hold (frames and sound track), and its last
// frame and its last sample must be readable.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "binkmovie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    BinkMovie *movie = BinkMovieReadBytes(data, size, nullptr);
    if (movie) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(movie->head.Width) * movie->head.Height;
        const std::uint64_t samples = static_cast<std::uint64_t>(movie->soundFrames) * movie->soundChannels;
        const std::uint64_t track = movie->sound ? BINK_MOVIE_SOUND_HEADER_BYTES + samples * 2 : 0;
        if (BINK_MOVIE_HEADER_BYTES + pixels * 4 * movie->head.Frames + track != size || movie->head.FrameNum < 1 ||
            (movie->sound && (samples == 0 || movie->soundRate < BINK_MOVIE_MIN_RATE))) {
            __builtin_trap();
        }
        if (movie->sound) {
            volatile std::int16_t last = movie->sound[samples - 1];
            (void)last;
        }
        if (movie->head.Frames > 0) {
            movie->decodedFrame = movie->head.Frames;
            std::vector<std::uint32_t> tile(16 * 16);
            BinkCopyToBufferRect(&movie->head, tile.data(), 16 * 4, 16, 0, 0, movie->head.Width / 2,
                                 movie->head.Height / 2, 16, 16, BINK_SURFACE_32);
        }
        BinkMovieFree(movie);
    }
    return 0;
}
