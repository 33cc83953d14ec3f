// libFuzzer target for the sound path: any bytes, opened from memory and
// from a file, decoded and streamed block by block into a sink that drops
// them, as the player would stream them to the device.
#include "wave_file.hpp"

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void stream_all(std::optional<sound::WaveFile> file) {
    if (file)
        sound::stream_blocks(*file, [](const void*, std::size_t) { return true; });
}

int file_holding(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("s.wav", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    if (write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    stream_all(sound::WaveFile::from_memory({data, size}));
    if (const int fd = file_holding(data, size); fd >= 0)
        stream_all(sound::WaveFile::from_descriptor(fd));
    return 0;
}
