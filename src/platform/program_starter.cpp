#include "platform/program_starter.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "platform/file_system.h"

namespace mofa {

bool SystemProgramStarter::startDetached(const std::string& path) {
  // Everything the children need is prepared before fork(): between fork() and exec() a
  // child of a threaded process may only make async-signal-safe calls.
  const std::string parent = directoryOf(path);
  const std::string directory = parent.empty() ? std::string(".") : parent;
  std::vector<char*> argv = {const_cast<char*>(path.c_str()), nullptr};
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;

  pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return false;
  }
  if (child == 0) {
    // The intermediate child starts the program and leaves at once, so the program is
    // adopted by init and the editor never has to wait for it.
    ::close(pipeFds[0]);
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::setsid();
      if (::chdir(directory.c_str()) != 0) {
        // Start it anyway; the working directory is a courtesy.
      }
      ::execv(path.c_str(), argv.data());
      int err = errno;
      ssize_t ignored = ::write(pipeFds[1], &err, sizeof err);
      (void)ignored;
      ::_exit(127);
    }
    ::_exit(grandchild < 0 ? 1 : 0);
  }
  ::close(pipeFds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The pipe closes on a successful exec (close-on-exec) and carries errno when exec failed.
  int execError = 0;
  ssize_t n;
  do {
    n = ::read(pipeFds[0], &execError, sizeof execError);
  } while (n < 0 && errno == EINTR);
  ::close(pipeFds[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

}  // namespace mofa
