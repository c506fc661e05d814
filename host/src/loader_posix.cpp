// The platform under the core on every system but Windows: libraries
// loaded with dlopen and dlsym, unreadable memory from mmap.
#include <dlfcn.h>
#include <sys/mman.h>

#include <string>

#include "core.hpp"

namespace standin::detail::platform {

const char* const gateway_files[2] = {"libmx.so", "libmex.so"};

std::string beside_core(const char* file)
{
    static const int anchor = 0;
    Dl_info info;
    if (!dladdr(&anchor, &info) || !info.dli_fname)
        return {};
    const std::string self = info.dli_fname;
    const std::size_t slash = self.rfind('/');
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" + file;
}

bool is_loaded(const char* file) { return dlopen(file, RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD) != nullptr; }

// Global scope, so that a module's references to the gateway bind to it.
void load_gateway_file(const std::string& path) { dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL); }

void* open_module(const std::string& path, std::string& reason)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        reason = why ? why : path;
    }
    return library;
}

void* symbol(void* library, const char* name) { return dlsym(library, name); }

void close(void* library) { dlclose(library); }

const void* unreadable_page()
{
    void* page = mmap(nullptr, 1 << 16, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return page == MAP_FAILED ? nullptr : page;
}

}  // namespace standin::detail::platform
