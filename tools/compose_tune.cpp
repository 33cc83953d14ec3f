// Composes the show's own tune and writes it as a WAVE file:
//   compose_tune OUT.wav
// A cheerful little piece in C major: a lead melody over bouncing bass and
// chord arpeggios, with a ticking hi-hat, 24 bars at 132 beats a minute.
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <string_view>
#include <vector>

namespace {

constexpr int sample_rate = 44100;
constexpr double beats_per_minute = 132;
constexpr double beat_seconds = 60.0 / beats_per_minute;
constexpr int beats_per_bar = 4;

// Chord roots as MIDI notes, one chord a bar: I V vi IV, twice, then a
// bridge (IV V iii vi, ii V I I), then the first part again.
constexpr std::array<int, 24> bar_roots = {
    48, 43, 45, 41, 48, 43, 45, 41, // C G Am F
    41, 43, 40, 45, 38, 43, 48, 48, // F G Em Am Dm G C C
    48, 43, 45, 41, 48, 43, 41, 48, // C G Am F C G F C
};
// Minor chords among those roots: A, E and D.
bool is_minor(int root) {
    return root % 12 == 9 || root % 12 == 4 || root % 12 == 2;
}

// The melody, eighth notes, as scale steps of C major from C5 (0 = C5,
// 7 = C6; '.' holds the previous note, '-' is a rest). One line a bar.
constexpr std::array<std::string_view, 24> melody = {
    "4.2.0.2.", "4.4.4...", "2.2.2...", "4.7.7...", //
    "4.2.0.2.", "4.4.4.4.", "2.2.4.2.", "0.......", //
    "5.5.5.4.", "4.4.4...", "2.2.2.4.", "5.......", //
    "3.3.3.4.", "6.5.4.2.", "4.5.7...", "7.-.-.-.", //
    "4.2.0.2.", "4.4.4...", "2.2.2...", "4.7.7...", //
    "4.2.0.2.", "4.4.4.4.", "2.2.4.2.", "0.......",
};

constexpr std::array<int, 7> major_scale = {0, 2, 4, 5, 7, 9, 11};

double frequency_of(int midi_note) {
    return 440.0 * std::pow(2.0, (midi_note - 69) / 12.0);
}

struct Tune {
    std::vector<double> samples;

    void add(double start_seconds, double seconds, double hz, double loudness, int harmonics,
             double decay) {
        const auto first = static_cast<std::size_t>(start_seconds * sample_rate);
        const auto count = static_cast<std::size_t>(seconds * sample_rate);
        samples.resize(std::max(samples.size(), first + count));
        for (std::size_t i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / sample_rate;
            const double release = std::min(1.0, (seconds - t) / 0.02); // no click at the end
            const double envelope = std::min(1.0, t / 0.005) * std::exp(-decay * t) * release;
            double wave = 0;
            for (int h = 1; h <= harmonics; ++h)
                wave += std::sin(2 * std::numbers::pi * hz * h * t) / (h * h);
            samples[first + i] += loudness * envelope * wave;
        }
    }

    // A short burst of deterministic noise, for the hi-hat.
    void tick(double start_seconds, double loudness) {
        const auto first = static_cast<std::size_t>(start_seconds * sample_rate);
        const auto count = static_cast<std::size_t>(0.04 * sample_rate);
        samples.resize(std::max(samples.size(), first + count));
        std::uint32_t noise = 12345;
        for (std::size_t i = 0; i < count; ++i) {
            noise = noise * 1664525 + 1013904223;
            const double white = static_cast<double>(noise >> 8) / (1 << 24) * 2 - 1;
            samples[first + i] += loudness * white * std::exp(-120.0 * i / sample_rate);
        }
    }
};

void play_melody(Tune& tune) {
    const double eighth = beat_seconds / 2;
    for (std::size_t bar = 0; bar < melody.size(); ++bar) {
        const std::string_view line = melody[bar];
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '.' || line[i] == '-')
                continue;
            std::size_t held = 1;
            while (i + held < line.size() && line[i + held] == '.')
                ++held;
            const int step = line[i] - '0';
            const int note = 72 + 12 * (step / 7) + major_scale[static_cast<std::size_t>(step % 7)];
            const double start = (bar * beats_per_bar) * beat_seconds + i * eighth;
            tune.add(start, held * eighth, frequency_of(note), 0.22, 4, 2.5);
        }
    }
}

void play_accompaniment(Tune& tune) {
    const double eighth = beat_seconds / 2;
    for (std::size_t bar = 0; bar < bar_roots.size(); ++bar) {
        const int root = bar_roots[bar];
        const int third = root + (is_minor(root) ? 3 : 4);
        const double bar_start = bar * beats_per_bar * beat_seconds;
        // Bass on every beat: root, fifth, octave, fifth.
        const std::array<int, 4> bass = {root - 12, root - 5, root, root - 5};
        for (int beat = 0; beat < beats_per_bar; ++beat)
            tune.add(bar_start + beat * beat_seconds, beat_seconds * 0.9,
                     frequency_of(bass[static_cast<std::size_t>(beat)]), 0.28, 3, 3.0);
        // Arpeggio in eighths, an octave above the root.
        const std::array<int, 4> chord = {root + 12, third + 12, root + 19, third + 12};
        for (int i = 0; i < 2 * beats_per_bar; ++i)
            tune.add(bar_start + i * eighth, eighth,
                     frequency_of(chord[static_cast<std::size_t>(i % 4)]), 0.07, 2, 6.0);
        for (int i = 0; i < 2 * beats_per_bar; ++i)
            tune.tick(bar_start + i * eighth, i % 2 ? 0.03 : 0.06);
    }
    // A last C major chord, rung out.
    const double end = bar_roots.size() * beats_per_bar * beat_seconds;
    for (int note : {36, 48, 60, 64, 67, 72})
        tune.add(end, 2.5, frequency_of(note), 0.12, 3, 1.5);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: compose_tune OUT.wav\n");
        return 2;
    }
    Tune tune;
    play_melody(tune);
    play_accompaniment(tune);

    double peak = 0;
    for (double sample : tune.samples)
        peak = std::max(peak, std::abs(sample));
    const double gain = 0.8 / peak;

    std::vector<short> pcm(tune.samples.size());
    std::transform(tune.samples.begin(), tune.samples.end(), pcm.begin(),
                   [gain](double s) { return static_cast<short>(std::lround(s * gain * 32767)); });

    SF_INFO info{};
    info.samplerate = sample_rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    const auto written = sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size()));
    sf_close(file);
    return written == static_cast<sf_count_t>(pcm.size()) ? 0 : 1;
}
