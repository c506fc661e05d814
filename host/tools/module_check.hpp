// What a file must be before the stand-in host loads it as a module: loading
// runs the file's initialisers and binds its imports, so a shared object
// built for another host (an Octave .mex, say) could crash the process
// before any call.
#pragma once

#include <string>

namespace module_check {

// Why the file at `path` is not a module for this host, as the words that
// follow its name in a message: "is a directory, not a module for this
// host", or "not a module for this host (REASON)". "" when it is an ELF
// shared object for this machine that imports libmx.so or libmex.so as a
// MEX module of this host does. A file that cannot be opened gives "",
// leaving the loader to say why.
std::string why_not_a_module(const std::string& path);

}  // namespace module_check
