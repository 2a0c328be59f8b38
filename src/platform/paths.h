// Where the editor keeps its files.
//
// ProgramDirectory holds everything the program keeps "beside the program" (mofa.ini, the
// translation cache, up.ini, keyword lists, WAV files): $MOFA_HOME when set, otherwise the
// directory of the executable when it is writable, otherwise $XDG_DATA_HOME/mofa (created on
// demand). The remembered save directory lives in a per-user cache directory instead, never
// in a directory other users can write.
#pragma once

#include <string>

namespace mofa {

// The program directory this process would use without a --home option, without a trailing
// separator, created when missing. Read from the process environment at each call; only the
// program's entry points call it, to build their Environment.
std::string defaultProgramDirectory();

// $XDG_CACHE_HOME/mofa or ~/.cache/mofa, created on demand.
std::string userCacheDirectory();
// The user's documents folder ($XDG_DOCUMENTS_DIR, ~/Documents when it exists, else ~).
std::string documentsDirectory();
// The directory of the running executable.
std::string executableDirectory();

}  // namespace mofa
