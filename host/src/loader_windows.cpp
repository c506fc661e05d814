// Loading a module on Windows: the loader of core.cpp with LoadLibrary and
// GetProcAddress in place of dlopen and dlsym. Calls, arrays and the error
// exit are the same code on every platform.
#include <windows.h>

#include <string>

#include "standin/standin.hpp"

namespace standin {
namespace {

using ApiVersion = void (*)(unsigned*, unsigned*);

// Loads libmx.dll and libmex.dll, which sit beside this library, before any
// module, as the real host has them. Windows binds a module's imports by DLL
// name to a DLL already loaded, so they bind to these and so to this very
// core, wherever the module lies.
void load_gateway()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    static const int anchor = 0;
    std::string dir;
    HMODULE self = nullptr;
    char name[MAX_PATH];
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&anchor), &self)) {
        const DWORD length = GetModuleFileNameA(self, name, MAX_PATH);
        if (length > 0 && length < MAX_PATH) {
            dir.assign(name, length);
            const std::size_t slash = dir.find_last_of("\\/");
            dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
        }
    }
    for (const char* lib : {"libmx.dll", "libmex.dll"}) {
        if (GetModuleHandleA(lib))
            continue;
        if (!dir.empty())
            LoadLibraryA((dir + "\\" + lib).c_str());
    }
}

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

// GetProcAddress's result as the plain address it is.
void* symbol(HMODULE module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

}  // namespace

Module::Module(const std::string& path) : path_(path)
{
    load_gateway();
    std::string file = path;
    for (char& c : file)
        if (c == '/')
            c = '\\';
    // A file that cannot be loaded is an error to report, not a dialog box.
    DWORD previous_mode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous_mode);
    HMODULE module = LoadLibraryA(file.c_str());
    const DWORD error = GetLastError();
    SetThreadErrorMode(previous_mode, nullptr);
    if (!module)
        throw LoadError("cannot load module: " + path + ": " + system_message(error));
    handle_ = module;
    entry_ = symbol(module, "mexFunction");
    if (!entry_) {
        FreeLibrary(module);
        handle_ = nullptr;
        throw LoadError(path + ": not a module (no mexFunction)");
    }
    if (void* v = symbol(module, "mexfilerequiredapiversion")) {
        reinterpret_cast<ApiVersion>(v)(&api_release_, &api_version_);
        has_api_version_ = true;
    }
}

Module::~Module()
{
    if (handle_)
        FreeLibrary(static_cast<HMODULE>(handle_));
}

}  // namespace standin
