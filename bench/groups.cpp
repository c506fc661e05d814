#include "bench/groups.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "bench/kernels.hpp"

namespace bench {

// The file names are string literals set by the build and joined to the slash by the compiler, so
// dir comes without a trailing slash.
Modules::Modules(const std::string& dir) : pack(dir + "/" PACKTRI_FILE), unpack(dir + "/" UNPACKTRI_FILE) {}

// Only a reference to the options is kept, so they must outlive the Setup, as they do in main.
Setup::Setup(const Options& o_) : o(o_), m(MODULE_DIR), null(NULL_MODULE), sparse_copy(SPARSE_COPY_MODULE)
{
    if (!o.versus.empty())
        versus = std::make_unique<Modules>(o.versus);
}

void fail(const std::string& what)
{
    // std::exit runs no destructors of local objects, so buffers and modules on the stack are not
    // released one by one.
    std::fprintf(stderr, "packtri_bench: %s\n", what.c_str());
    std::exit(1);
}

void expect_same(const void* a, const void* b, std::size_t bytes, const std::string& what)
{
    // Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 count as different, while
    // equal NaN patterns count as the same.
    if (std::memcmp(a, b, bytes) != 0)
        fail(what + " differs from the literal loop");
}

standin::Array call(const standin::Module& m, const mxArray* input)
{
    standin::CallResult r = m.call(1, {input});
    // A call that succeeds but returns no output fails too, since outputs[0] is read next.
    if (!r.ok() || r.outputs.empty())
        fail(m.path() + ": " + r.error);
    return std::move(r.outputs[0]);
}

namespace {

// "a 10x10x1000 dense complex single array", say.
std::string described(const mxArray* a)
{
    std::string text = "a ";
    const char* by = "";
    for (std::size_t d : standin::dimension_sizes(a)) {
        text.append(by).append(std::to_string(d));
        by = "x";
    }
    text.append(standin::is_sparse(a) ? " sparse" : " dense");
    text.append(standin::is_complex(a) ? " complex" : " real");
    text.append(standin::class_of(a) == standin::ClassId::Single ? " single" : " double");
    return text.append(" array");
}

}  // namespace

const standin::Module* versus_taking(const standin::Module* m, const mxArray* input)
{
    if (!m)
        return nullptr;
    // A trial call whose result is dropped. It goes to the module directly because the helper
    // call() would end the program on a refusal.
    const standin::CallResult r = m->call(1, {input});
    if (r.ok())
        return m;
    note("no versus call: " + m->path() + " refuses " + described(input) + ": " + r.error);
    return nullptr;
}

void per_memory(std::vector<Variant>& vs, const std::vector<std::size_t>& arrays,
                const std::function<void(Room&)>& copy, const std::function<void(Room&)>& kernel,
                const std::function<void(Room&)>& clear, const standin::Module* module,
                const standin::Module* versus, const mxArray* input, const CallBaseline* baseline)
{
    std::size_t total = 0;
    for (std::size_t b : arrays)
        total += b;
    for (const Mode& mode : modes) {
        const Memory mem = mode.memory;
        const bool mapped_result = mode.mapped(total);
        // A warm-up leaves a freed block for the run to pick up, so it is made only where the mode
        // recycles and the result is not mapped.
        const bool warm_up = mode.recycles && !mapped_result;
        const auto add = [&](const char* name, const std::function<void(Room&)>& work, bool clears) {
            auto room = std::make_shared<Room>(mem, arrays);
            vs.push_back({name, mem,
                          [room, work] {
                              room->take();
                              work(*room);
                          },
                          [room] { room->give_back(); },
                          [room, clear, clears, mem, mapped_result, warm_up, total] {
                              // Variants take turns within a round, so each sets the allocator
                              // again before its own run.
                              set_allocator(mem, mapped_result, 4 * total);
                              room->prepare();
                              if (warm_up) {
                                  room->take();
                                  room->give_back();
                              }
                              // An empty function, as the dense groups pass for clear, tests false
                              // and is skipped.
                              if (clears && clear)
                                  clear(*room);
                          }});
            vs.back().mapped = mapped_result;
        };
        add("memcpy", copy, false);
        add("kernel", kernel, true);
        // Where the calls' result lands follows its own size.
        const bool mapped_call = baseline ? mode.mapped(baseline->result_bytes) : mapped_result;
        const bool warm_up_call = mode.recycles && !mapped_call;
        // The module is captured by reference and the input by pointer, so both must outlive the
        // list of variants.
        const auto add_call = [&](const char* name, const standin::Module& mod, const mxArray* in) {
            // The result of the run, and the one before where the mode keeps
            // it alive during the run.
            auto result = std::make_shared<standin::Array>();
            auto previous = std::make_shared<standin::Array>();
            vs.push_back({name, mem, [&mod, in, result] { *result = call(mod, in); },
                          [result, previous, keeps_previous = mode.keeps_previous] {
                              // The older result is released only here, after the run, so the
                              // latest one still occupies its memory during the next run.
                              if (keeps_previous)
                                  *previous = std::move(*result);
                              else
                                  result->reset();
                          },
                          [&mod, in, mem, mapped_call, warm_up_call, total] {
                              set_allocator(mem, mapped_call, 4 * total);
                              if (warm_up_call)
                                  call(mod, in).reset();
                          }});
            vs.back().mapped = mapped_call;
        };
        if (module)
            add_call("whole call", *module, input);
        if (versus)
            add_call("versus call", *versus, input);
        if (baseline)
            add_call("exact-room copy", *baseline->module, baseline->input);
    }
}

void stream_copy_baseline(std::vector<Variant>& vs, std::size_t bytes, const Buffer& src, const Buffer& dst)
{
    const i64 doubles = static_cast<i64>(bytes / sizeof(double));
    // The lambda refers to both buffers without owning them, so they must live until the variants
    // have been measured.
    if (kernels::bypasses_cache)
        vs.push_back({"stream copy", Memory::reused, [&src, &dst, doubles] {
                          kernels::stream_copy(doubles, src.d(), dst.d());
                          keep(dst.p);
                      }});
}

}  // namespace bench
