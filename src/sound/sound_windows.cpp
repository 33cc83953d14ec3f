// The sound on Windows: the platform's own sound service, which looks the
// name up as a registered sound, then as a file (in the folder the program
// was loaded from, then the current folder), and plays its default sound
// when it finds neither.
//
// A program started through a symbolic link (winget puts one in its Links
// folder on PATH) is loaded, as Windows sees it, from the link's folder,
// where no s.wav lies. There, and only there, the sound service is given the
// full path of the s.wav beside the program's real file.

#include "sound.hpp"

#include <optional>
#include <string>

#include <windows.h>

// After windows.h, which it builds on.
#include <mmsystem.h>

namespace sound {

namespace {

constexpr const wchar_t* wide_sound_name = L"s.wav";
// What GetFinalPathNameByHandleW puts before a drive letter or a share.
constexpr std::wstring_view long_path_prefix = L"\\\\?\\";
constexpr std::wstring_view long_unc_prefix = L"\\\\?\\UNC\\";

// A file handle, closed when it goes.
class file_handle {
  public:
    explicit file_handle(HANDLE handle) : handle_(handle) {}
    ~file_handle() {
        if (valid())
            CloseHandle(handle_);
    }
    file_handle(const file_handle&) = delete;
    file_handle& operator=(const file_handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// The program's file as it was started: a link's path, if through a link.
std::optional<std::wstring> module_path() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2); // cut short: a longer path
    }
}

// The file a path leads to, every link followed, as a plain DOS path.
std::optional<std::wstring> final_path(const std::wstring& path) {
    file_handle file(CreateFileW(path.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return std::nullopt;
    constexpr DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    DWORD size = GetFinalPathNameByHandleW(file.get(), nullptr, 0, flags);
    if (size == 0)
        return std::nullopt;
    std::wstring final(size, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file.get(), final.data(), size, flags);
    if (length == 0 || length >= size)
        return std::nullopt;
    final.resize(length);
    if (final.starts_with(long_unc_prefix))
        return L"\\\\" + final.substr(long_unc_prefix.size());
    if (final.starts_with(long_path_prefix))
        return final.substr(long_path_prefix.size());
    return final;
}

std::wstring beside(const std::wstring& file, const wchar_t* name) {
    return file.substr(0, file.find_last_of(L'\\') + 1) + name;
}

bool is_file(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The path as PlaySoundA takes it: short (8.3) names, where the volume has
// them, keep it within the older file calls' 128 characters and in the ANSI
// code page; a path that will not fit that code page is no use.
std::optional<std::string> ansi_path(const std::wstring& path) {
    std::wstring usable = path;
    DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (size != 0) {
        std::wstring short_path(size, L'\0');
        DWORD length = GetShortPathNameW(path.c_str(), short_path.data(), size);
        if (length != 0 && length < size)
            usable = short_path.substr(0, length);
    }
    BOOL lossy = FALSE;
    int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, usable.c_str(), -1, nullptr, 0,
                                    nullptr, &lossy);
    if (bytes == 0 || lossy)
        return std::nullopt;
    std::string ansi(bytes, '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, usable.c_str(), -1, ansi.data(), bytes,
                        nullptr, nullptr);
    ansi.pop_back(); // the terminating NUL, which std::string keeps itself
    return ansi;
}

// "s.wav", as the sound service searches for it, unless the program was
// started through a link: then the s.wav beside its real file, by its full
// path, if there is one and the link's folder has none.
std::string sound_to_play() {
    std::optional<std::wstring> started_as = module_path();
    if (!started_as || is_file(beside(*started_as, wide_sound_name)))
        return sound_name;
    std::optional<std::wstring> real = final_path(*started_as);
    if (!real)
        return sound_name;
    std::wstring sound = beside(*real, wide_sound_name);
    if (!is_file(sound))
        return sound_name;
    return ansi_path(sound).value_or(sound_name);
}

DWORD WINAPI sound_thread(LPVOID) {
    std::string sound = sound_name;
    try {
        sound = sound_to_play();
    } catch (...) {
        // out of memory for a path: the plain name still plays
    }
    PlaySoundA(sound.c_str(), nullptr, 0);
    return 0;
}

} // namespace

// The handle is discarded: nobody waits for the thread, and the end of the
// process reclaims it.
void start_sound() {
    CreateThread(nullptr, 0, sound_thread, nullptr, 0, nullptr);
}

} // namespace sound
