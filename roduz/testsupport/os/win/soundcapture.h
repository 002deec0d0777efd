// What the game played, as scripts/wine-run.sh captures it: Wine's sound
// goes through ALSA into one file of 32-bit float stereo frames whose Unix
// path is in RZ_SOUND_CAPTURE, read here through drive Z:.
#ifndef RZTEST_SOUNDCAPTURE_H
#define RZTEST_SOUNDCAPTURE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace rztest {

// The capture file, opened for reading at its end (null without one), and
// its size in samples.
inline FILE *OpenSoundCapture(std::size_t *count) {
    *count = 0;
    const char *path = std::getenv("RZ_SOUND_CAPTURE");
    FILE *f = path ? std::fopen((std::string("Z:") + path).c_str(), "rb") : nullptr;
    if (f) {
        std::fseek(f, 0, SEEK_END);
        const long bytes = std::ftell(f);
        *count = bytes > 0 ? static_cast<std::size_t>(bytes) / 4 : 0;
    }
    return f;
}

// Every sample captured so far (empty without a capture file).
inline std::vector<float> ReadSoundCapture() {
    std::vector<float> samples;
    std::size_t count = 0;
    FILE *f = OpenSoundCapture(&count);
    if (!f) {
        return samples;
    }
    samples.resize(count);
    std::fseek(f, 0, SEEK_SET);
    samples.resize(std::fread(samples.data(), 4, samples.size(), f));
    std::fclose(f);
    return samples;
}

// How many samples the capture holds so far, without reading them.
inline std::size_t CapturedSampleCount() {
    std::size_t count = 0;
    if (FILE *f = OpenSoundCapture(&count)) {
        std::fclose(f);
    }
    return count;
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

// The loudness of mono samples at `rate` hertz, window by window of 10 ms
// (the root of the mean square of each).
inline std::vector<double> LoudnessEnvelope(const std::vector<float> &mono, double rate) {
    std::vector<double> envelope;
    for (std::size_t w = 0;; ++w) {
        const std::size_t first = static_cast<std::size_t>(static_cast<double>(w) * rate / 100.0);
        const std::size_t end = static_cast<std::size_t>(static_cast<double>(w + 1) * rate / 100.0);
        if (end > mono.size() || end == first) {
            return envelope;
        }
        double sum = 0.0;
        for (std::size_t i = first; i < end; ++i) {
            sum += static_cast<double>(mono[i]) * mono[i];
        }
        envelope.push_back(std::sqrt(sum / static_cast<double>(end - first)));
    }
}

// Where and how closely what was captured from sample `start` on holds a
// reference sound (mono 16-bit samples at `rate` hertz) that was played into
// the mix, the mix folded to mono:
// - envelope: the loudness envelope of the reference slid over the mix's by
//   whole windows, from `start` to at most `latestSeconds` later, and the
//   best correlation of the two (1 when the loudness rises and falls alike,
//   about 0 for unrelated sound, silence or a steady tone). Speech, with its
//   syllables and pauses, is found this way whatever its level, its place
//   in the stereo mix and the coding it went through.
// - waveform: the reference, brought to the mix's 48 kHz, slid sample by
//   sample within `nearWindows` envelope windows either side of the
//   envelope's place, and the best correlation of the samples themselves:
//   near 1 only for the very sound played at its own pitch (another word of
//   the same rhythm stays low). A short burst whose loudness only decays
//   matches its envelope almost as well a few windows off: give it more.
// Both 0 when the capture is too short to hold the reference from there.
struct HeardReference {
    float envelope = 0.0f;
    float waveform = 0.0f;
    double seconds = 0.0;  // where the envelope matched, after `start`
};

inline HeardReference FindReferenceSince(std::size_t start, const std::vector<short> &reference, double rate,
                                         double latestSeconds, std::size_t nearWindows = 2) {
    HeardReference heardAs;
    const std::vector<float> mix = ReadSoundCapture();
    std::vector<float> mono;
    for (std::size_t i = start / 2 * 2; i + 1 < mix.size(); i += 2) {
        mono.push_back(0.5f * (mix[i] + mix[i + 1]));
    }
    std::vector<float> wanted(reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        wanted[i] = static_cast<float>(reference[i]) / 32768.0f;
    }
    const std::vector<double> heard = LoudnessEnvelope(mono, 48000.0);
    const std::vector<double> played = LoudnessEnvelope(wanted, rate);
    const std::size_t n = played.size();
    if (n < 2 || heard.size() < n) {
        return heardAs;
    }
    double meanPlayed = 0.0;
    for (double v : played) {
        meanPlayed += v / static_cast<double>(n);
    }
    std::size_t bestLag = 0;
    const std::size_t lags = std::min(heard.size() - n, static_cast<std::size_t>(latestSeconds * 100.0));
    for (std::size_t lag = 0; lag <= lags; ++lag) {
        double meanHeard = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            meanHeard += heard[lag + i] / static_cast<double>(n);
        }
        double both = 0.0, heardOnly = 0.0, playedOnly = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double h = heard[lag + i] - meanHeard, p = played[i] - meanPlayed;
            both += h * p;
            heardOnly += h * h;
            playedOnly += p * p;
        }
        if (heardOnly > 0.0 && playedOnly > 0.0 && both / std::sqrt(heardOnly * playedOnly) > heardAs.envelope) {
            heardAs.envelope = static_cast<float>(both / std::sqrt(heardOnly * playedOnly));
            bestLag = lag;
        }
    }
    heardAs.seconds = static_cast<double>(bestLag) / 100.0;
    // The reference at 48 kHz, each sample between its two neighbours.
    std::vector<float> resampled;
    for (double at = 0.0; at + 1.0 < static_cast<double>(wanted.size()); at += rate / 48000.0) {
        const std::size_t i = static_cast<std::size_t>(at);
        const float f = static_cast<float>(at - static_cast<double>(i));
        resampled.push_back(wanted[i] * (1.0f - f) + wanted[i + 1] * f);
    }
    double playedPower = 0.0;
    for (float v : resampled) {
        playedPower += static_cast<double>(v) * v;
    }
    // Within `nearWindows` envelope windows of the envelope's place.
    const std::size_t centre = bestLag * 480;
    const std::size_t reach = nearWindows * 480;
    const std::size_t first = centre > reach ? centre - reach : 0;
    for (std::size_t lag = first; lag <= centre + reach && lag + resampled.size() <= mono.size(); ++lag) {
        double both = 0.0, heardPower = 0.0;
        for (std::size_t i = 0; i < resampled.size(); ++i) {
            both += static_cast<double>(mono[lag + i]) * resampled[i];
            heardPower += static_cast<double>(mono[lag + i]) * mono[lag + i];
        }
        if (heardPower > 0.0 && playedPower > 0.0) {
            heardAs.waveform = std::fmax(heardAs.waveform, static_cast<float>(both / std::sqrt(heardPower * playedPower)));
        }
    }
    return heardAs;
}

}  // namespace rztest

#endif
