// The arrays of a compressed-column result, as a sparse kernel plan asks
// for them once their room is known: stored values, their rows, and the
// column starts.
#pragma once

namespace layout {

template <class Index>
struct compressed_columns {
    double* values;
    Index* rows;
    Index* starts;
};

// Room for values and an index each, working space of a plan.
template <class Index>
struct value_index_pairs {
    double* values;
    Index* indices;
};

}  // namespace layout
