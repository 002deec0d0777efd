// What the game played, as scripts/wine-run.sh captures it: Wine's sound
// goes through ALSA into one file of 32-bit float stereo frames whose Unix
// path is in RZ_SOUND_CAPTURE, read here through drive Z:.
#ifndef RZTEST_SOUNDCAPTURE_H
#define RZTEST_SOUNDCAPTURE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rztest {

// Every sample captured so far (empty without a capture file).
inline std::vector<float> ReadSoundCapture() {
    std::vector<float> samples;
    const char *path = std::getenv("RZ_SOUND_CAPTURE");
    FILE *f = path ? std::fopen((std::string("Z:") + path).c_str(), "rb") : nullptr;
    if (!f) {
        return samples;
    }
    std::fseek(f, 0, SEEK_END);
    const long bytes = std::ftell(f);
    samples.resize(bytes > 0 ? static_cast<std::size_t>(bytes) / 4 : 0);
    std::fseek(f, 0, SEEK_SET);
    samples.resize(std::fread(samples.data(), 4, samples.size(), f));
    std::fclose(f);
    return samples;
}

// The loudest sample captured from sample `start` on.
inline float LoudestCapturedSince(std::size_t start) {
    const std::vector<float> mix = ReadSoundCapture();
    float loudest = 0.0f;
    for (std::size_t i = start; i < mix.size(); ++i) {
        loudest = std::fmax(loudest, std::fabs(mix[i]));
    }
    return loudest;
}

}  // namespace rztest

#endif
