// The memory a sparse kernel plan asks for as it goes (the kernels' Room):
// its result, real or complex, made by the host in the call's output slot
// with exactly the room the plan has counted, and working space beside it.
#pragma once

#include <cstdint>

#include "hostapi/host_api.hpp"
#include "layout/compressed_columns.hpp"

namespace hostapi {

// Working space is on the stack while it fits in `on_stack` indices, where
// a host call would cost more than the work, else scratch the host makes,
// which goes when the room does or, if the call ends in an error, with the
// call.
template <mwSize on_stack>
class sparse_room {
public:
    sparse_room(mxArray** slot, mwSize m, mwSize n, bool complex)
        : slot_(slot), m_(m), n_(n), complex_(complex)
    {}
    sparse_room(const sparse_room&) = delete;
    sparse_room& operator=(const sparse_room&) = delete;
    ~sparse_room()
    {
        for (int k = made_; k > 0; --k)
            release(scratch_[k - 1]);
    }

    // k zeroed indices.
    mwIndex* counters(std::int64_t k)
    {
        mwIndex* c = indices(k);
        if (c == stack_)
            for (std::int64_t i = 0; i < k; ++i)
                c[i] = 0;
        return c;
    }
    // k indices, zeroed only where the host makes them.
    mwIndex* indices(std::int64_t k)
    {
        const mwSize count = static_cast<mwSize>(k);
        if (count <= on_stack && !stack_taken_) {
            stack_taken_ = true;
            return stack_;
        }
        return make(count, 0, false).counters;
    }

    layout::value_index_pairs<mwIndex> pairs(std::int64_t k)
    {
        const scratch& s = make(0, static_cast<mwSize>(k), complex_);
        return {s.values, s.indices, s.imag};
    }

    // The m×n result with room for `entries` (one at least, as the host
    // wants), in the output slot at once.
    layout::compressed_columns<mwIndex> result(std::int64_t entries)
    {
        *slot_ = create_result_sparse(m_, n_, static_cast<mwSize>(entries > 0 ? entries : 1), complex_);
        return {mxGetPr(*slot_), mxGetIr_730(*slot_), mxGetJc_730(*slot_),
                complex_ ? mxGetPi(*slot_) : nullptr};
    }

private:
    // A plan asks for working space twice at most.
    static constexpr int most_scratch = 2;

    const scratch& make(mwSize counters, mwSize pairs, bool complex)
    {
        scratch_[made_] = create_scratch(counters, pairs, complex);
        return scratch_[made_++];
    }

    mxArray** slot_;
    mwSize m_, n_;
    bool complex_;
    scratch scratch_[most_scratch]{};
    int made_ = 0;
    bool stack_taken_ = false;
    mwIndex stack_[on_stack];
};

}  // namespace hostapi
