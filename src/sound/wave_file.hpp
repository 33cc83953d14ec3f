#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include <sndfile.h>

namespace sound {

// How decoded samples are handed on: the narrowest type that holds the
// file's samples exactly (compressed formats decode to 16 bits).
enum class SampleType { int16, int32, float32, float64 };

struct WaveFormat {
    int channels = 0;
    int sample_rate = 0;
    SampleType sample_type = SampleType::int16;
};

std::size_t bytes_per_sample(SampleType type);

// Bytes of one frame: a sample for each channel.
std::size_t frame_bytes(const WaveFormat& format);

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

struct MemoryFile; // the bytes and read position behind a file opened from memory

// A WAVE sound being decoded by libsndfile, read block by block.
class WaveFile {
  public:
    // Takes ownership of the descriptor, which must be open for reading.
    static std::optional<WaveFile> from_descriptor(int fd);
    // The bytes must outlive the WaveFile.
    static std::optional<WaveFile> from_memory(std::span<const unsigned char> bytes);

    WaveFile(WaveFile&&) noexcept;
    WaveFile& operator=(WaveFile&&) noexcept;
    ~WaveFile();

    const WaveFormat& format() const { return format_; }

    // Decodes up to `frames` frames into `buffer`; 0 at the end or on error.
    std::size_t read(void* buffer, std::size_t frames);

  private:
    WaveFile() = default;
    static std::optional<WaveFile> accept(WaveFile file, const SF_INFO& info);

    struct OwnedDescriptor {
        int fd = -1;
        OwnedDescriptor() = default;
        explicit OwnedDescriptor(int owned) : fd(owned) {}
        OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd(other.fd) { other.fd = -1; }
        OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept;
        ~OwnedDescriptor();
    };

    // Declared in this order so that libsndfile is closed before its source.
    OwnedDescriptor descriptor_;
    std::unique_ptr<MemoryFile> memory_;
    std::unique_ptr<SNDFILE, SndfileCloser> handle_;
    WaveFormat format_;
};

// Called with each decoded block; returns false to stop.
using PlayBlock = std::function<bool(const void* frames, std::size_t frame_count)>;

// Bytes of decoded samples per block: small, so that memory stays flat
// however long the sound is.
inline constexpr std::size_t block_bytes = 16 * 1024;

// Decodes the whole sound in blocks and hands each to `play`, until the
// sound ends, decoding fails or `play` says stop.
void stream_blocks(WaveFile& file, const PlayBlock& play);

} // namespace sound
