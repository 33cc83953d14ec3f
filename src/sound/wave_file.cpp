/*
 * Opens a WAVE sound from a descriptor or from bytes in memory and decodes it with libsndfile.
 * Both ways in meet in accept, which turns away what did not open or is not WAVE and settles the
 * sample type; read then picks the libsndfile call by that type, and stream_blocks calls read
 * until it yields nothing. For memory, libsndfile calls back into the memory functions below,
 * which share one MemoryFile.
 */
#include "wave_file.hpp"

#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace sound {

struct MemoryFile {
    std::span<const unsigned char> bytes;
    sf_count_t position = 0;
};

namespace {

MemoryFile& memory_of(void* user_data) {
    return *static_cast<MemoryFile*>(user_data);
}

sf_count_t memory_length(void* user_data) {
    return static_cast<sf_count_t>(memory_of(user_data).bytes.size());
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* user_data) {
    auto& memory = memory_of(user_data);
    const auto length = static_cast<sf_count_t>(memory.bytes.size());
    sf_count_t base = 0;
    if (whence == SEEK_CUR)
        base = memory.position;
    else if (whence == SEEK_END)
        base = length;
    const sf_count_t target = base + offset;
    // The end itself is a valid target, but nothing beyond it: memory_read counts on the position
    // never passing the length.
    if (target < 0 || target > length)
        return -1;
    return memory.position = target;
}

sf_count_t memory_read(void* destination, sf_count_t count, void* user_data) {
    auto& memory = memory_of(user_data);
    const auto left = static_cast<sf_count_t>(memory.bytes.size()) - memory.position;
    // Near the end the read is cut short: with 10 bytes, position 8 and a count of 4, only 2 are
    // taken.
    const auto taken = std::clamp<sf_count_t>(count, 0, left);
    std::memcpy(destination, memory.bytes.data() + memory.position, static_cast<size_t>(taken));
    memory.position += taken;
    return taken;
}

sf_count_t memory_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memory_tell(void* user_data) {
    return memory_of(user_data).position;
}

SF_VIRTUAL_IO memory_io{memory_length, memory_seek, memory_read, memory_write, memory_tell};

bool is_wave_container(int format) {
    const int container = format & SF_FORMAT_TYPEMASK;
    return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX ||
           container == SF_FORMAT_RF64;
}

// 24-bit samples have no type of their own and widen to 32 bits; whatever is not listed is decoded
// to 16.
SampleType sample_type_for(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
        return SampleType::int32;
    case SF_FORMAT_FLOAT:
        return SampleType::float32;
    case SF_FORMAT_DOUBLE:
        return SampleType::float64;
    default:
        return SampleType::int16;
    }
}

} // namespace

std::size_t bytes_per_sample(SampleType type) {
    switch (type) {
    case SampleType::int16:
        return 2;
    case SampleType::int32:
    case SampleType::float32:
        return 4;
    case SampleType::float64:
        return 8;
    }
    return 8;
}

WaveFile::OwnedDescriptor& WaveFile::OwnedDescriptor::operator=(OwnedDescriptor&& other) noexcept {
    // The descriptor held before goes to the other object, whose destructor closes it.
    std::swap(fd, other.fd);
    return *this;
}

WaveFile::OwnedDescriptor::~OwnedDescriptor() {
    if (fd >= 0)
        close(fd);
}

// Defaulted here because destroying the MemoryFile pointer needs the complete type, which the
// header only declares.
WaveFile::WaveFile(WaveFile&&) noexcept = default;
WaveFile& WaveFile::operator=(WaveFile&&) noexcept = default;
WaveFile::~WaveFile() = default;

std::optional<WaveFile> WaveFile::from_descriptor(int fd) {
    WaveFile file;
    file.descriptor_ = OwnedDescriptor{fd};
    SF_INFO info{};
    // SF_FALSE leaves the descriptor open when libsndfile closes, since descriptor_ owns it and
    // would otherwise close it a second time.
    file.handle_.reset(sf_open_fd(fd, SFM_READ, &info, SF_FALSE));
    return accept(std::move(file), info);
}

std::optional<WaveFile> WaveFile::from_memory(std::span<const unsigned char> bytes) {
    WaveFile file;
    // On the heap, so that the address libsndfile keeps stays valid when the WaveFile is moved.
    file.memory_ = std::make_unique<MemoryFile>(MemoryFile{bytes});
    SF_INFO info{};
    file.handle_.reset(sf_open_virtual(&memory_io, SFM_READ, &info, file.memory_.get()));
    return accept(std::move(file), info);
}

std::optional<WaveFile> WaveFile::accept(WaveFile file, const SF_INFO& info) {
    if (!file.handle_ || !is_wave_container(info.format) || info.channels < 1 ||
        info.samplerate < 1)
        return std::nullopt;
    file.format_ = {info.channels, info.samplerate, sample_type_for(info.format)};
    return file;
}

// The buffer must hold frames times frame_bytes bytes, as the sf_readf calls count whole frames,
// not single samples.
std::size_t WaveFile::read(void* buffer, std::size_t frames) {
    const auto count = static_cast<sf_count_t>(frames);
    sf_count_t got = 0;
    switch (format_.sample_type) {
    case SampleType::int16:
        got = sf_readf_short(handle_.get(), static_cast<short*>(buffer), count);
        break;
    case SampleType::int32:
        got = sf_readf_int(handle_.get(), static_cast<int*>(buffer), count);
        break;
    case SampleType::float32:
        got = sf_readf_float(handle_.get(), static_cast<float*>(buffer), count);
        break;
    case SampleType::float64:
        got = sf_readf_double(handle_.get(), static_cast<double*>(buffer), count);
        break;
    }
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::size_t frame_bytes(const WaveFormat& format) {
    return static_cast<std::size_t>(format.channels) * bytes_per_sample(format.sample_type);
}

void stream_blocks(WaveFile& file, const PlayBlock& play) {
    const std::size_t frame_size = frame_bytes(file.format());
    // Stereo at 16 bits has 4-byte frames, so 4096 fit a block. At least one is asked for, as a
    // block of zero frames would end the loop before any sound.
    const std::size_t frames_per_block = std::max<std::size_t>(1, block_bytes / frame_size);
    std::vector<std::byte> block(frames_per_block * frame_size);
    while (const std::size_t frames = file.read(block.data(), frames_per_block)) {
        if (!play(block.data(), frames))
            return;
    }
}

} // namespace sound
