// Opening a page in the desktop's browser: xdg-open started directly, with
// the address as its one argument and no shell between, so nothing in the
// address is ever read as a command.
#include "app/client.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace app {

// The child starts a grandchild and ends at once, so the game waits for
// nothing and leaves no zombie behind; the grandchild becomes xdg-open.
void open_in_browser(const std::string& url) {
  // An address xdg-open could take for an option is not opened.
  if (url.empty() || url[0] == '-') return;
  const pid_t child = fork();
  if (child < 0) return;
  if (child == 0) {
    if (fork() == 0) {
      char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
      execvp("xdg-open", argv);
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace app
