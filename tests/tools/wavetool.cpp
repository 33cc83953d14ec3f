// A helper for the sound tests: writes test sounds with libsndfile, compares
// what a device received with what a file holds, and measures a recording.
//
//   wavetool write FORMAT SECONDS HZ RATE CHANNELS OUT.wav
//   wavetool compare PLAYED.wav EXPECTED.wav
//   wavetool measure RECORDED.wav      prints: seconds-sounding hz
//   wavetool default OUT.wav           the program's built-in sound
#include "default_sound.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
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

// How long the recording holds sound, and its pitch: the median time between
// rising zero crossings. A recording from a busy machine has dropouts, each
// a jump that adds a crossing or two; a count of all crossings over the time
// sounding would read every dropout as a higher pitch, where the median of
// the periods is untouched by a minority of broken ones. Periods that span a
// quiet gap are not periods.
int measure(const char* path) {
    Sound sound;
    if (!load(path, sound))
        return 1;
    const int channels = sound.info.channels;
    const long longest_gap = sound.info.samplerate / 1000; // 1 ms
    long sounding = 0;
    std::vector<double> periods;
    double last_rise = -1;  // where the last rising crossing was, in frames
    long last_loud = -1;    // the last frame clear of the noise floor
    double last_sample = 0; // and its value
    for (size_t i = 0; i < sound.samples.size(); i += static_cast<size_t>(channels)) {
        const double sample = sound.samples[i];
        if (std::abs(sample) <= 0.001)
            continue;
        ++sounding;
        const long frame = static_cast<long>(i) / channels;
        if (last_loud < 0 || frame - last_loud > longest_gap) {
            last_rise = -1;
        } else if (last_sample < 0 && sample > 0) {
            // Between the two frames, where the line through them meets zero.
            const double rise =
                last_loud + (frame - last_loud) * -last_sample / (sample - last_sample);
            if (last_rise >= 0)
                periods.push_back(rise - last_rise);
            last_rise = rise;
        }
        last_loud = frame;
        last_sample = sample;
    }
    const double seconds = static_cast<double>(sounding) / sound.info.samplerate;
    double hz = 0;
    if (!periods.empty()) {
        std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
        hz = sound.info.samplerate / periods[periods.size() / 2];
    }
    std::printf("%.3f %.0f\n", seconds, hz);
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
    if (command == "measure" && argc == 3)
        return measure(argv[2]);
    std::fprintf(stderr, "usage: see the top of wavetool.cpp\n");
    return 2;
}
