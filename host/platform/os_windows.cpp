/*
 * Implements the platform services with the Win32 API and the C runtime's descriptor calls. Paths
 * go to the loader with backslashes, and Win32 results are turned into the empty strings, null
 * handles and zero-for-success codes the callers expect. Address lookups rest on a module handle
 * being the address where its image starts. The capture swaps descriptor 1 for a file between the
 * outermost start and stop, then reads the new part of that file into memory.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "host/platform/os.h"

namespace host::os {

namespace {
// Reads the error code before anything else, because later calls may replace it. Without a system
// text the result is just the number, such as "error 126".
std::string last_error_text() {
    DWORD code = GetLastError();
    char* text = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in the pointer,
    // hence the cast of the pointer's own address; LocalFree must release it.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = "error " + std::to_string(code);
    if (text) {
        message += ": ";
        message += text;
        LocalFree(text);
        // System messages end in a line break, which would split the line the text is put into.
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
            message.pop_back();
    }
    return message;
}

// The system loader wants backslashes in paths.
std::string native(const std::string& path) {
    std::string result = path;
    for (char& c : result)
        if (c == '/') c = '\\';
    return result;
}
}  // namespace

std::string make_temp_dir(const std::string& prefix) {
    char base[MAX_PATH + 1];
    DWORD length = GetTempPathA(sizeof base, base);
    // For a buffer that is too small the call returns the size it needs, so a length above
    // MAX_PATH means that base was not filled.
    if (length == 0 || length > MAX_PATH) return {};
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // Process 1234 at tick 5000 with counter 0 gives the prefix followed by 1234-5000-0. The
        // counter grows with each attempt, so a retry within the same tick gets a new name.
        std::string path = std::string(base) + prefix + std::to_string(GetCurrentProcessId()) + "-" +
                           std::to_string(GetTickCount()) + "-" + std::to_string(counter++);
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
        // Another name helps only when this one was taken; other errors would come back on each
        // attempt.
        if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
    }
    return {};
}

std::string current_dir() {
    char buffer[MAX_PATH + 1];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    return length > 0 && length <= MAX_PATH ? std::string(buffer, length) : std::string();
}

bool change_dir(const std::string& path) {
    return SetCurrentDirectoryA(path.c_str()) != 0;
}

std::string real_path(const std::string& path) {
    // GetFullPathNameA does not check that the path exists, so this test is what returns a missing
    // path unchanged.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return path;
    char buffer[MAX_PATH + 1];
    DWORD length = GetFullPathNameA(native(path).c_str(), sizeof buffer, buffer, nullptr);
    return length > 0 && length <= MAX_PATH ? std::string(buffer, length) : path;
}

void* open_library(const std::string& path, std::string* error) {
    HMODULE library = LoadLibraryA(native(path).c_str());
    if (!library && error) *error = path + ": " + last_error_text();
    return reinterpret_cast<void*>(library);
}

void* find_symbol(void* library, const char* name) {
    return library ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)) : nullptr;
}

int close_library(void* library) {
    if (!library) return 0;
    // FreeLibrary reports success as non-zero; callers expect zero for success, as dlclose gives.
    return FreeLibrary(static_cast<HMODULE>(library)) ? 0 : -1;
}

// Releases references until the loader no longer finds this module at its address, however many
// times it was loaded. The query must not add a reference of its own, or the loop would undo each
// release.
void discard_library(void* library) {
    if (!library) return;
    auto module = static_cast<HMODULE>(library);
    while (FreeLibrary(module)) {
        HMODULE still = nullptr;
        if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<const char*>(module), &still) ||
            still != module)
            break;
    }
}

AddressRange library_range(void* library) {
    AddressRange range;
    if (!library) return range;
    // The image is mapped whole from its base, SizeOfImage bytes long.
    auto* base = static_cast<const unsigned char*>(library);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return range;
    // e_lfanew is the offset of the NT headers from the image base; both signatures are checked
    // before the size is read.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return range;
    range.begin = reinterpret_cast<std::uintptr_t>(base);
    range.end = range.begin + nt->OptionalHeader.SizeOfImage;
    return range;
}

std::string owner_of(const void* address) {
    HMODULE module = nullptr;
    if (!address ||
        !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const char*>(address), &module))
        return {};
    char buffer[MAX_PATH + 1];
    DWORD length = GetModuleFileNameA(module, buffer, sizeof buffer);
    return length > 0 && length <= MAX_PATH ? real_path(std::string(buffer, length)) : std::string();
}

// The module and the server share msvcrt.dll, so its descriptor 1 is the module's standard output.
StdoutCapture::StdoutCapture(const std::string& file) {
    // Binary mode keeps line feeds as they are written. Append mode sends writes to the end of the
    // file, even after stop has moved the position to read.
    file_ = _open(file.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
}

StdoutCapture::~StdoutCapture() {
    while (depth_ > 0)
        stop();
    if (file_ >= 0) _close(file_);
}

void StdoutCapture::start() {
    if (file_ < 0 || depth_++ > 0) return;
    // Flushed first, so that text from before the capture goes to the old output.
    std::fflush(stdout);
    saved_ = _dup(1);
    _dup2(file_, 1);
}

void StdoutCapture::stop() {
    if (file_ < 0 || depth_ == 0 || --depth_ > 0) return;
    std::fflush(stdout);
    _dup2(saved_, 1);
    _close(saved_);
    saved_ = -1;
    char buffer[4096];
    // _read works from the descriptor's position, which the writes have moved, so it is set back
    // to where the last capture ended.
    if (_lseeki64(file_, read_offset_, SEEK_SET) < 0) return;
    for (;;) {
        int got = _read(file_, buffer, sizeof buffer);
        if (got <= 0) break;
        captured_.append(buffer, static_cast<std::size_t>(got));
        read_offset_ += got;
    }
}

}  // namespace host::os
