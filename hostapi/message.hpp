// A message with which a module ends a call, and the identifier by which a
// caller catches it (`component:mnemonic`, as the hosts' own errors have).
// Both are part of a function's interface: callers match them, so they
// change only on purpose.
#pragma once

namespace hostapi {

struct message {
    const char* identifier;
    const char* text;
};

}  // namespace hostapi
