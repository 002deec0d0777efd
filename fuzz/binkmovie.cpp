// The codec stand-in's movie reader: the input is a movie file; a movie read
// must have the sizes its bytes hold, and its last frame must copy.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "binkmovie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    BinkMovie *movie = BinkMovieReadBytes(data, size, nullptr);
    if (movie) {
        const std::uint64_t pixels = static_cast<std::uint64_t>(movie->head.Width) * movie->head.Height;
        if (BINK_MOVIE_HEADER_BYTES + pixels * 4 * movie->head.Frames != size || movie->head.FrameNum < 1) {
            __builtin_trap();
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
