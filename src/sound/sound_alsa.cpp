// The sound on Linux: libsndfile decodes "s.wav" and ALSA's "default"
// device plays it (on desktops that reaches PipeWire or PulseAudio).

#include "sound.hpp"

#include "default_sound.hpp"
#include "sound_search.hpp"
#include "wave_file.hpp"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>

namespace sound {

namespace {

// Nothing waits on the sound, so a long buffer costs nothing and means fewer
// wake-ups: four periods of 500 ms.
constexpr unsigned device_latency_us = 2'000'000;

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

// ALSA prints its errors to standard error unless told otherwise; the show
// must stay silent there.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

Pcm open_default_device() {
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so that a busy device fails at once rather
    // than playing the sound long after the show has moved on.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    Pcm device{pcm};
    if (snd_pcm_nonblock(pcm, 0) < 0)
        return nullptr;
    return device;
}

snd_pcm_format_t alsa_format(SampleType type) {
    switch (type) {
    case SampleType::int16:
        return SND_PCM_FORMAT_S16;
    case SampleType::int32:
        return SND_PCM_FORMAT_S32;
    case SampleType::float32:
        return SND_PCM_FORMAT_FLOAT;
    case SampleType::float64:
        return SND_PCM_FORMAT_FLOAT64;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}

// The device converts rate, channels and sample format as it needs.
bool configure(snd_pcm_t* pcm, const WaveFormat& format) {
    return snd_pcm_set_params(pcm, alsa_format(format.sample_type), SND_PCM_ACCESS_RW_INTERLEAVED,
                              static_cast<unsigned>(format.channels),
                              static_cast<unsigned>(format.sample_rate), 1, device_latency_us) == 0;
}

bool play_frames(snd_pcm_t* pcm, const void* frames, std::size_t count, std::size_t frame_size) {
    const auto* bytes = static_cast<const std::byte*>(frames);
    while (count > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm, bytes, count);
        if (written < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0)
                return false;
            continue;
        }
        bytes += static_cast<std::size_t>(written) * frame_size;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

// Opens the file if it is a regular one: a FIFO or a device named like the
// sound must not hold the thread up.
std::optional<WaveFile> open_wave(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return std::nullopt;
    }
    return WaveFile::from_descriptor(fd);
}

// The first place where the name exists decides: if what is there cannot
// be decoded, the default sound plays, not a sound from further down.
std::optional<WaveFile> find_sound() {
    for (const std::string& candidate : sound_candidates(sound_name)) {
        struct stat status {};
        if (lstat(candidate.c_str(), &status) == 0)
            return open_wave(candidate);
    }
    return std::nullopt;
}

// False when the device would not take the file's format.
bool play_wave(snd_pcm_t* pcm, WaveFile& file) {
    const WaveFormat format = file.format();
    if (!configure(pcm, format))
        return false;
    const std::size_t frame_size = frame_bytes(format);
    stream_blocks(file, [&](const void* frames, std::size_t count) {
        return play_frames(pcm, frames, count, frame_size);
    });
    snd_pcm_drain(pcm);
    return true;
}

void play_default_sound(snd_pcm_t* pcm) {
    const WaveFormat format{default_sound_channels, default_sound_rate, SampleType::int16};
    if (!configure(pcm, format))
        return;
    const auto samples = default_sound_samples();
    if (play_frames(pcm, samples.data(), samples.size(), frame_bytes(format)))
        snd_pcm_drain(pcm);
}

void play_sound_once() {
    snd_lib_error_set_handler(ignore_alsa_error);
    const Pcm device = open_default_device();
    if (!device)
        return;
    auto file = find_sound();
    if (!file || !play_wave(device.get(), *file))
        play_default_sound(device.get());
}

void* sound_thread(void*) {
    try {
        play_sound_once();
    } catch (...) {
        // Out of memory while playing: the show goes on without sound.
    }
    return nullptr;
}

} // namespace

void start_sound() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    pthread_create(&thread, &attributes, sound_thread, nullptr);
    pthread_attr_destroy(&attributes);
}

} // namespace sound
