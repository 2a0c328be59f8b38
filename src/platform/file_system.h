// Whole-file reads and atomic whole-file writes. Paths are native (UTF-8 on Linux).
//
// writeFileAtomic never leaves a half-written file: the bytes go to a temporary file in the
// same directory, are flushed to disk, and then replace the target in one rename. On failure
// the old file is untouched and the status names the file and the reason.
// All functions are thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace mofa {

// All bytes of the file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> readFileBytes(const std::string& path);

// Replaces the file's content with bytes. ownerOnly gives the file mode 0600 (for files
// holding secrets); otherwise an existing file keeps its mode and a new one gets 0644.
Status writeFileAtomic(const std::string& path, std::string_view bytes, bool ownerOnly = false);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
bool isExecutableFile(const std::string& path);
// Creates the directory and its parents; true when it exists afterwards.
bool makeDirectories(const std::string& path);

// The part before the last "/" (empty when there is none), and the part after it.
std::string directoryOf(const std::string& path);
std::string fileNameOf(const std::string& path);
// Joins a directory and a name with the platform separator.
std::string joinPath(const std::string& directory, const std::string& name);

}  // namespace mofa
