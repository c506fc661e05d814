// The messages with which packtri ends a call it cannot complete. They are
// part of the function's interface: callers match them, so their text
// changes only on purpose.
#pragma once

namespace packtri_messages {

inline constexpr char input_count[] = "packtri: requires 1 input argument.";
inline constexpr char output_count[] = "packtri: requires 1 output argument.";
inline constexpr char input_class[] = "packtri: input must be a real double or single matrix.";
inline constexpr char not_square[] = "packtri: matrix must be square.";
inline constexpr char too_large[] = "packtri: matrix is too large.";

}  // namespace packtri_messages
