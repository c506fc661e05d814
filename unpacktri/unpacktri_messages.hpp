// The messages with which unpacktri ends a call it cannot complete. They are
// part of the function's interface: callers match them, so their text
// changes only on purpose.
#pragma once

namespace unpacktri_messages {

inline constexpr char input_count[] = "unpacktri: requires 1 input argument.";
inline constexpr char output_count[] = "unpacktri: requires 1 output argument.";
inline constexpr char input_class[] = "unpacktri: input must be a real double or single vector.";
inline constexpr char not_vector[] = "unpacktri: is only defined for vector arguments!";
inline constexpr char too_long[] = "unpacktri: vector is too long.";

}  // namespace unpacktri_messages
