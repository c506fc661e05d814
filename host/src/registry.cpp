// The stand-in host's state: every array it has made and who owns it, and
// the call that is running on each thread, if any. libmx and libmex forward
// here, so a module loaded into a process shares one registry with the code
// that calls it. Calls on different threads may run at once as long as they
// share no arrays: the registry is locked, each call's frame is its thread's
// own.
#include "registry.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "arrays.hpp"
#include "core.hpp"

namespace standin {

namespace {

using detail::Frame;

// Arrays a module destroys keep their header, marked Gone, until the call
// ends: the address cannot be reused meanwhile, so a second destroy or a
// destroyed output is recognised for what it is.
enum class Owner { Caller, Call, Gone };

struct State {
    std::mutex lock;  // over registry and live
    std::unordered_map<const mxArray*, Owner> registry;
    std::size_t live = 0;
};

// The call running on this thread.
thread_local Frame* current_frame = nullptr;

// Never destroyed, so arrays released from static destructors still find it.
State& state()
{
    static State* s = new State;
    return *s;
}

// component:mnemonic, each part a letter followed by letters, digits and
// underscores, as the host accepts an error identifier.
bool well_formed_identifier(const std::string& id)
{
    std::size_t parts = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = std::min(id.find(':', start), id.size());
        if (colon == start || !std::isalpha(static_cast<unsigned char>(id[start])))
            return false;
        for (std::size_t k = start; k < colon; ++k)
            if (!std::isalnum(static_cast<unsigned char>(id[k])) && id[k] != '_')
                return false;
        ++parts;
        if (colon == id.size())
            return parts >= 2;
        start = colon + 1;
    }
}

// Frees a registered live array completely; the registry is locked.
void release(mxArray* a) noexcept
{
    State& s = state();
    s.registry.erase(a);
    detail::free_data(a);
    delete a;
    --s.live;
}

}  // namespace

namespace detail {

Frame* running_call() { return current_frame; }

void set_running_call(Frame* frame) { current_frame = frame; }

Abort out_of_memory_in(const Frame& frame)
{
    return {"host:outOfMemory", frame.function + ": out of memory."};
}

void out_of_memory()
{
    if (current_frame)
        throw out_of_memory_in(*current_frame);
    throw std::bad_alloc();
}

void fail(const std::string& message) { fail_with_id("", message); }

void fail_with_id(const std::string& identifier, const std::string& message)
{
    if (!identifier.empty() && !well_formed_identifier(identifier))
        fail("host: mexErrMsgIdAndTxt: malformed identifier \"" + identifier + "\".");
    if (current_frame)
        throw Abort{identifier, message};
    throw std::runtime_error(message);
}

void enroll(mxArray* a)
{
    State& s = state();
    if (current_frame)
        current_frame->created.push_back(a);
    const std::lock_guard<std::mutex> hold(s.lock);
    try {
        s.registry.emplace(a, current_frame ? Owner::Call : Owner::Caller);
    } catch (...) {
        if (current_frame)
            current_frame->created.pop_back();
        throw;
    }
    ++s.live;
}

void destroy(mxArray* a)
{
    if (!a)
        return;  // as the real host: destroying nothing is harmless
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.registry.find(a);
    if (!current_frame) {
        if (it == s.registry.end() || it->second == Owner::Gone)
            throw std::invalid_argument("mxDestroyArray: not a live array");
        release(a);
        return;
    }
    if (it == s.registry.end())
        fail("host: mxDestroyArray: not an array of the host.");
    if (it->second == Owner::Gone)
        fail("host: mxDestroyArray: array already destroyed.");
    if (it->second == Owner::Caller)
        fail("host: mxDestroyArray: array not owned by the module.");
    free_data(a);
    it->second = Owner::Gone;
    --s.live;
}

bool is_live(const mxArray* a)
{
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.registry.find(a);
    return it != s.registry.end() && it->second != Owner::Gone;
}

void check_inputs(const std::vector<const mxArray*>& inputs)
{
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    for (const mxArray* a : inputs) {
        auto it = s.registry.find(a);
        if (it == s.registry.end() || it->second != Owner::Caller)
            throw std::invalid_argument("Module::call: an input is not a live array");
    }
}

std::vector<mxArray*> collect_outputs(int nlhs, const std::vector<mxArray*>& plhs)
{
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    std::vector<mxArray*> out;
    const std::size_t wanted = nlhs == 0 ? 1 : static_cast<std::size_t>(nlhs);
    for (std::size_t i = 0; i < wanted; ++i) {
        mxArray* a = plhs[i];
        const std::string which = "host: output argument " + std::to_string(i + 1);
        if (!a) {
            if (nlhs == 0)
                break;
            fail("host: one or more output arguments not assigned.");
        }
        auto it = s.registry.find(a);
        if (it != s.registry.end() && it->second == Owner::Gone)
            fail(which + " was destroyed by the module.");
        if (it == s.registry.end() || it->second != Owner::Call)
            fail(which + " is not an array created in the call.");
        if (std::find(out.begin(), out.end(), a) != out.end())
            fail(which + " is the same array as an earlier one.");
        out.push_back(a);
    }
    return out;
}

std::size_t settle(const Frame& frame, const std::vector<mxArray*>& returned)
{
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    std::size_t freed = 0;
    for (mxArray* a : frame.created) {
        auto it = s.registry.find(a);
        if (it->second == Owner::Gone) {
            s.registry.erase(it);
            delete a;
        } else if (std::find(returned.begin(), returned.end(), a) != returned.end()) {
            it->second = Owner::Caller;
        } else {
            release(a);
            ++freed;
        }
    }
    return freed;
}

}  // namespace detail

void ArrayDeleter::operator()(mxArray* a) const noexcept
{
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    auto it = s.registry.find(a);
    if (it != s.registry.end() && it->second == Owner::Caller)
        release(a);
}

std::size_t live_arrays()
{
    State& s = state();
    const std::lock_guard<std::mutex> hold(s.lock);
    return s.live;
}

}  // namespace standin
