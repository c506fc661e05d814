// The platform under the core on Windows: libraries loaded with LoadLibrary
// and GetProcAddress, unreadable memory from VirtualAlloc. Windows binds a
// module's imports by DLL name to a DLL already loaded, so libmx.dll and
// libmex.dll loaded first bind every later module to this very core,
// wherever the module lies.
#include <windows.h>

#include <string>

#include "core.hpp"

namespace standin::detail::platform {
namespace {

std::string system_message(DWORD code)
{
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return message;
}

}  // namespace

const char* const gateway_files[2] = {"libmx.dll", "libmex.dll"};

std::string beside_core(const char* file)
{
    static const int anchor = 0;
    HMODULE self = nullptr;
    char name[MAX_PATH];
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&anchor), &self))
        return {};
    const DWORD length = GetModuleFileNameA(self, name, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    const std::string path(name, length);
    const std::size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "\\" + file;
}

bool is_loaded(const char* file) { return GetModuleHandleA(file) != nullptr; }

void load_gateway_file(const std::string& path) { LoadLibraryA(path.c_str()); }

void* open_module(const std::string& path, std::string& reason)
{
    std::string file = path;
    for (char& c : file)
        if (c == '/')
            c = '\\';
    // A file that cannot be loaded is an error to report, not a dialog box.
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE library = LoadLibraryA(file.c_str());
    const DWORD error = GetLastError();
    SetThreadErrorMode(previous_mode, nullptr);
    if (!library)
        reason = path + ": " + system_message(error);
    return library;
}

// GetProcAddress's result as the plain address it is.
void* symbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

const void* unreadable_page() { return VirtualAlloc(nullptr, 1 << 16, MEM_RESERVE, PAGE_NOACCESS); }

}  // namespace standin::detail::platform
