// Loading a module and calling it as the host does (standin::Module): the
// gateway libraries loaded first, the module's entry point run in a frame of
// its own, and the call's arrays settled after it.
#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core.hpp"
#include "registry.hpp"

namespace standin {

namespace platform = detail::platform;

namespace {

// The function a module file defines, as the host names it: the file name
// without its directory and its suffix.
std::string function_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    return file.substr(0, file.find_last_of('.'));
}

// Loads libmx and libmex into the process before any module, as the real
// host has them: a module's own references to them then bind to this very
// core.
void load_gateway()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char* file : platform::gateway_files) {
        if (platform::is_loaded(file))
            continue;
        if (const std::string path = platform::beside_core(file); !path.empty())
            platform::load_gateway_file(path);
    }
}

using Gateway = void (*)(int, mxArray**, int, const mxArray**);
using ApiVersion = void (*)(unsigned*, unsigned*);

}  // namespace

Module::Module(const std::string& path) : path_(path)
{
    load_gateway();
    std::string reason;
    handle_ = platform::open_module(path, reason);
    if (!handle_)
        throw LoadError("cannot load module: " + reason);
    entry_ = platform::symbol(handle_, "mexFunction");
    if (!entry_) {
        platform::close(handle_);
        handle_ = nullptr;
        throw LoadError(path + ": not a module (no mexFunction)");
    }
    if (void* v = platform::symbol(handle_, "mexfilerequiredapiversion")) {
        reinterpret_cast<ApiVersion>(v)(&api_release_, &api_version_);
        has_api_version_ = true;
    }
}

Module::~Module()
{
    if (handle_)
        platform::close(handle_);
}

CallResult Module::call(int nlhs, const std::vector<const mxArray*>& inputs) const
{
    if (detail::running_call())
        throw std::logic_error("Module::call: a call is already running");
    if (nlhs < 0)
        throw std::invalid_argument("Module::call: negative output count");
    detail::check_inputs(inputs);
    std::vector<mxArray*> plhs(static_cast<std::size_t>(std::max(nlhs, 1)), nullptr);
    std::vector<const mxArray*> prhs(inputs);
    detail::Frame frame{function_of(path_), {}};
    CallResult result;
    std::vector<mxArray*> returned;
    detail::set_running_call(&frame);
    try {
        reinterpret_cast<Gateway>(entry_)(nlhs, plhs.data(), static_cast<int>(prhs.size()), prhs.data());
        returned = detail::collect_outputs(nlhs, plhs);
        result.outputs.reserve(returned.size());
    } catch (const detail::Abort& e) {
        result.identifier = e.identifier;
        result.error = e.message;
    } catch (const std::bad_alloc&) {
        const detail::Abort e = detail::out_of_memory_in(frame);
        result.identifier = e.identifier;
        result.error = e.message;
    } catch (const std::exception& e) {
        result.error = std::string("host: ") + e.what();
    } catch (...) {
        result.error = "host: the module raised an unknown exception.";
    }
    detail::set_running_call(nullptr);
    if (!result.ok())
        returned.clear();

    result.freed_by_host = detail::settle(frame, returned);
    for (mxArray* a : returned)
        result.outputs.emplace_back(a);
    return result;
}

}  // namespace standin
