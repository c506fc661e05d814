// An array of more than two dimensions is a stack of pages: its first two
// dimensions are a page's, the rest count the pages.
#pragma once

#include <cstdint>

#include "hostapi/host_api.hpp"

namespace hostapi {

// The most dimensions a result of its own shape can have: their sizes are
// kept on the stack, since a module allocates nothing of its own.
inline constexpr mwSize max_dimensions = 64;

// A page holds elements, so an array's element count, which the host keeps
// in a size, bounds the product.
inline std::int64_t page_count(mwSize ndim, const mwSize* dims)
{
    std::int64_t pages = 1;
    for (mwSize d = 2; d < ndim; ++d)
        pages *= static_cast<std::int64_t>(dims[d]);
    return pages;
}

}  // namespace hostapi
