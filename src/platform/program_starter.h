// Starting another program without waiting for it, as the update check starts the separate
// updater that lives beside the editor. Behind an interface so the update check can be tested
// without starting anything.
#pragma once

#include <string>

namespace mofa {

class ProgramStarter {
 public:
  virtual ~ProgramStarter() = default;
  // Starts the program at path (no arguments, working directory that of the program) and
  // returns at once; the started program outlives the editor and is never waited for.
  // Returns false when it could not be started. Thread-safe.
  virtual bool startDetached(const std::string& path) = 0;
};

// Starts programs as processes of their own session, reaped at once so none is left behind
// as a zombie.
class SystemProgramStarter : public ProgramStarter {
 public:
  bool startDetached(const std::string& path) override;
};

}  // namespace mofa
