// The messages with which packtri ends a call it cannot complete, each with
// its identifier.
#pragma once

#include "hostapi/message.hpp"

namespace packtri_messages {

using hostapi::message;

inline constexpr message input_count{"packtri:inputCount", "packtri: requires 1 input argument."};
inline constexpr message output_count{"packtri:outputCount", "packtri: requires 1 output argument."};
inline constexpr message input_class{"packtri:inputClass",
                                     "packtri: input must be a double or single matrix."};
inline constexpr message not_square{"packtri:notSquare", "packtri: matrix must be square."};
inline constexpr message too_large{"packtri:tooLarge", "packtri: matrix is too large."};
inline constexpr message too_many_dimensions{"packtri:tooManyDimensions",
                                             "packtri: input has more than 64 dimensions."};

}  // namespace packtri_messages
