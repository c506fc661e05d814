// The arrays of a compressed-column result, as a sparse kernel plan asks
// for them once their room is known: stored values (and their imaginary
// parts, for a complex result; null for a real one), their rows, and the
// column starts.
#pragma once

namespace layout {

template <class Index>
struct compressed_columns {
    double* values;
    Index* rows;
    Index* starts;
    double* imag = nullptr;
};

// Room for values (with their imaginary parts, for a complex plan) and an
// index each, working space of a plan.
template <class Index>
struct value_index_pairs {
    double* values;
    Index* indices;
    double* imag = nullptr;
};

}  // namespace layout
