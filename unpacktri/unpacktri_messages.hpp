// The messages with which unpacktri ends a call it cannot complete, each
// with its identifier.
#pragma once

#include "hostapi/message.hpp"

namespace unpacktri_messages {

using hostapi::message;

inline constexpr message input_count{"unpacktri:inputCount", "unpacktri: requires 1 input argument."};
// Raised only for nlhs above 1; a call with nlhs of 0 passes and still fills plhs[0].
inline constexpr message output_count{"unpacktri:outputCount", "unpacktri: requires 1 output argument."};
inline constexpr message input_class{"unpacktri:inputClass",
                                     "unpacktri: input must be a double or single vector."};
// Raised when neither of the first two dimensions is 1, so 0×0 is refused while 0×1 passes.
inline constexpr message not_vector{"unpacktri:notVector",
                                    "unpacktri: is only defined for vector arguments!"};
inline constexpr message too_long{"unpacktri:tooLong", "unpacktri: vector is too long."};
// The 64 is spelled out here, but the test uses hostapi::max_dimensions; change both together.
inline constexpr message too_many_dimensions{"unpacktri:tooManyDimensions",
                                             "unpacktri: input has more than 64 dimensions."};

}  // namespace unpacktri_messages
