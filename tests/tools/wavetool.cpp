// A helper for the sound tests: writes test sounds with libsndfile, compares
// what a device received with what a file holds, and measures a recording.
//
//   wavetool write FORMAT SECONDS HZ RATE CHANNELS OUT.wav
//   wavetool compare PLAYED.wav EXPECTED.wav
//   wavetool measure RECORDED.wav      prints: seconds-sounding
//   wavetool heard RECORDED.wav SOURCE.wav
//                                      prints how the recording holds the
//                                      source: "heard F rate R likeness L
//                                      gap S" (see heard below)
//   wavetool default OUT.wav           the program's built-in sound
#include "default_sound.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <string>
#include <vector>

namespace {

const std::map<std::string, int> formats = {
    {"u8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
    {"pcm16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24},
    {"pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32},
    {"float", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"double", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
    {"ulaw", SF_FORMAT_WAV | SF_FORMAT_ULAW},
    {"alaw", SF_FORMAT_WAV | SF_FORMAT_ALAW},
    {"ima-adpcm", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM},
    {"ms-adpcm", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM},
    {"extensible", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16},
    {"aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
    {"mp3", SF_FORMAT_WAV | SF_FORMAT_MPEG_LAYER_III},
};

struct Sound {
    SF_INFO info{};
    std::vector<double> samples; // interleaved
};

bool load(const char* path, Sound& sound) {
    SNDFILE* file = sf_open(path, SFM_READ, &sound.info);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", path, sf_strerror(nullptr));
        return false;
    }
    sound.samples.resize(static_cast<size_t>(sound.info.frames * sound.info.channels));
    sound.samples.resize(static_cast<size_t>(
        sf_readf_double(file, sound.samples.data(), sound.info.frames) * sound.info.channels));
    sf_close(file);
    return true;
}

int write(const std::string& format, double seconds, double hz, int rate, int channels,
          const char* path) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = formats.at(format);
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", path, sf_strerror(nullptr));
        return 1;
    }
    const auto frames = static_cast<long>(seconds * rate);
    constexpr long block_frames = 4096;
    std::vector<double> block(static_cast<size_t>(block_frames * channels));
    for (long start = 0; start < frames; start += block_frames) {
        const long count = std::min(block_frames, frames - start);
        for (long i = 0; i < count; ++i)
            for (int c = 0; c < channels; ++c) // each channel a little higher
                block[static_cast<size_t>(i * channels + c)] =
                    0.5 * std::sin(2 * std::numbers::pi * hz * (1 + 0.25 * c) * (start + i) / rate);
        sf_writef_double(file, block.data(), count);
    }
    sf_close(file);
    return 0;
}

// The device may get a little more (silence after the end), never less.
int compare(const char* played_path, const char* expected_path) {
    Sound played, expected;
    if (!load(played_path, played) || !load(expected_path, expected))
        return 1;
    if (played.info.channels != expected.info.channels ||
        played.info.samplerate != expected.info.samplerate) {
        std::printf("layout differs: %d ch %d Hz played, %d ch %d Hz expected\n",
                    played.info.channels, played.info.samplerate, expected.info.channels,
                    expected.info.samplerate);
        return 1;
    }
    if (played.samples.size() < expected.samples.size()) {
        std::printf("played %zu samples, expected %zu\n", played.samples.size(),
                    expected.samples.size());
        return 1;
    }
    double worst = 0;
    for (size_t i = 0; i < expected.samples.size(); ++i)
        worst = std::max(worst, std::abs(played.samples[i] - expected.samples[i]));
    std::printf("%zu samples, largest difference %g\n", expected.samples.size(), worst);
    return worst <= 1e-6 ? 0 : 1;
}

// How long the recording holds sound: its samples clear of the noise floor.
int measure(const char* path) {
    Sound sound;
    if (!load(path, sound))
        return 1;
    const auto channels = static_cast<size_t>(sound.info.channels);
    long sounding = 0;
    for (size_t i = 0; i < sound.samples.size(); i += channels)
        sounding += std::abs(sound.samples[i]) > 0.001;
    std::printf("%.3f\n", static_cast<double>(sounding) / sound.info.samplerate);
    return 0;
}

// What a recording heard of its source, by measures that a busy machine does
// not move. Its dropouts are silences put in (the stream ran dry and went on
// where it stopped) and a resampler's noise, so the recording and the source
// are both taken without their silences: the sound that is left is as long as
// the source's if heard whole and once, and has the source's spectrum,
// stretched by the rate it was played at.
struct Sounding {
    std::vector<double> samples; // mono, the silences cut out
    double longest_gap = 0;      // the longest silence inside the sound, s
};

// A silence: 1 ms or more with every channel within the noise floor.
Sounding sounding(const Sound& sound) {
    const auto channels = static_cast<size_t>(sound.info.channels);
    const auto shortest_gap = static_cast<size_t>(sound.info.samplerate / 1000);
    Sounding result;
    std::vector<double> quiet; // the silence so far, kept while too short for a gap
    size_t quiet_frames = 0;
    for (size_t i = 0; i + channels <= sound.samples.size(); i += channels) {
        double sum = 0, loudest = 0;
        for (size_t c = 0; c < channels; ++c) {
            sum += sound.samples[i + c];
            loudest = std::max(loudest, std::abs(sound.samples[i + c]));
        }
        if (loudest <= 0.001) {
            if (++quiet_frames <= shortest_gap)
                quiet.push_back(sum / channels);
            continue;
        }
        if (quiet_frames < shortest_gap) {
            result.samples.insert(result.samples.end(), quiet.begin(), quiet.end());
        } else if (!result.samples.empty()) {
            result.longest_gap = std::max(result.longest_gap, static_cast<double>(quiet_frames));
        }
        quiet.clear();
        quiet_frames = 0;
        result.samples.push_back(sum / channels);
    }
    result.longest_gap /= sound.info.samplerate;
    return result;
}

void fft(std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) { // bit-reversed order
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const auto step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const auto odd = x[i + k + len / 2] * w;
                x[i + k + len / 2] = x[i + k] - odd;
                x[i + k] += odd;
            }
        }
    }
}

// The spectrum on a logarithmic scale of frequencies, where a sound played
// at another rate is the same spectrum shifted: point k is at
// lowest_hz * exp(k * log_step).
constexpr double lowest_hz = 50, highest_hz = 10000, log_step = 0.0005;

std::vector<double> log_spectrum(const std::vector<double>& samples, int rate) {
    constexpr size_t size = 16384, hop = size / 2;
    std::vector<double> power(size / 2);
    for (size_t start = 0; start == 0 || start + size <= samples.size(); start += hop) {
        std::vector<std::complex<double>> frame(size);
        for (size_t i = 0; i < size && start + i < samples.size(); ++i)
            frame[i] = samples[start + i] * (1 - std::cos(2 * std::numbers::pi * i / size)) / 2;
        fft(frame);
        for (size_t i = 0; i < power.size(); ++i)
            power[i] += std::norm(frame[i]);
    }
    const auto points = static_cast<size_t>(std::log(highest_hz / lowest_hz) / log_step);
    std::vector<double> spectrum(points);
    for (size_t k = 0; k < points; ++k) {
        const double bin = lowest_hz * std::exp(k * log_step) * size / rate;
        const auto below = static_cast<size_t>(bin);
        const double part = bin - below;
        spectrum[k] = std::sqrt((1 - part) * power[below] + part * power[below + 1]);
    }
    return spectrum;
}

// The correlation of a with b shifted by `shift` points, over their overlap.
double correlation(const std::vector<double>& a, const std::vector<double>& b, long shift) {
    const long first = std::max(0L, shift);
    const long end = std::min(static_cast<long>(a.size()), static_cast<long>(b.size()) + shift);
    double sum_a = 0, sum_b = 0, sum_ab = 0, sum_aa = 0, sum_bb = 0;
    for (long k = first; k < end; ++k) {
        const double x = a[static_cast<size_t>(k)], y = b[static_cast<size_t>(k - shift)];
        sum_a += x, sum_b += y, sum_ab += x * y, sum_aa += x * x, sum_bb += y * y;
    }
    const double n = static_cast<double>(end - first);
    const double spread = std::sqrt((n * sum_aa - sum_a * sum_a) * (n * sum_bb - sum_b * sum_b));
    return spread > 0 ? (n * sum_ab - sum_a * sum_b) / spread : 0;
}

// heard: the sound left of the recording against the source's, as a share
// of it (1 heard whole and once, 0.5 half of it, 2 twice); the rate it was
// played at, by the stretch of the spectrum that matches the source's best
// (1 the source's, 1.088 a 44.1 kHz sound played at 48 kHz), within 15 %;
// how much alike the spectra are at that stretch (1 the same sound); and
// how much the longest silence inside the recording's sound is longer than
// the longest in the source's.
int heard(const char* recorded_path, const char* source_path) {
    Sound recorded, source;
    if (!load(recorded_path, recorded) || !load(source_path, source))
        return 1;
    const Sounding played = sounding(recorded), expected = sounding(source);
    const auto played_spectrum = log_spectrum(played.samples, recorded.info.samplerate);
    const auto expected_spectrum = log_spectrum(expected.samples, source.info.samplerate);
    const long widest = std::lround(std::log(1.15) / log_step);
    long best = 0;
    double likeness = -1;
    for (long shift = -widest; shift <= widest; ++shift) {
        const double c = correlation(played_spectrum, expected_spectrum, shift);
        if (c > likeness)
            likeness = c, best = shift;
    }
    const double share = static_cast<double>(played.samples.size()) / recorded.info.samplerate /
                         (static_cast<double>(expected.samples.size()) / source.info.samplerate);
    const bool silent = played.samples.empty(); // nothing heard has a rate or a likeness
    std::printf("heard %.3f rate %.4f likeness %.3f gap %.3f\n", share,
                silent ? 0 : std::exp(best * log_step), silent ? 0 : likeness,
                std::max(0.0, played.longest_gap - expected.longest_gap));
    return 0;
}

int write_default_sound(const char* path) {
    SF_INFO info{};
    info.samplerate = sound::default_sound_rate;
    info.channels = sound::default_sound_channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    if (!file)
        return 1;
    const auto samples = sound::default_sound_samples();
    sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(file);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 8)
        return write(argv[2], std::atof(argv[3]), std::atof(argv[4]), std::atoi(argv[5]),
                     std::atoi(argv[6]), argv[7]);
    if (command == "compare" && argc == 4)
        return compare(argv[2], argv[3]);
    if (command == "default" && argc == 3)
        return write_default_sound(argv[2]);
    if (command == "heard" && argc == 4)
        return heard(argv[2], argv[3]);
    if (command == "measure" && argc == 3)
        return measure(argv[2]);
    std::fprintf(stderr, "usage: see the top of wavetool.cpp\n");
    return 2;
}
