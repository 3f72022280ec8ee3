// corvane-service as a child process for program tests: started on a port
// the system picks with its database in memory, its log (standard error)
// kept in a file, stopped by a signal or killed when the test ends.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

class ServiceProcess {
 public:
  ServiceProcess(const std::string& program, const std::filesystem::path& log_file) : log_file_(log_file) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      if (FILE* err = std::fopen(log_file.c_str(), "w")) dup2(fileno(err), 2);
      close(out[0]);
      execl(program.c_str(), program.c_str(), "--port", "0", "--db=", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    // The program names its bound port on its first line.
    std::string line;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    close(out[0]);
    if (line.rfind("port ", 0) == 0) port_ = static_cast<uint16_t>(std::stoi(line.substr(5)));
  }
  ~ServiceProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove(log_file_, ignored);
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  pid_t pid() const { return pid_; }
  uint16_t port() const { return port_; }  // 0: no port line came

  // The exit status, or -1 when it does not end within five seconds.
  int stop(int sig) {
    kill(pid_, sig);
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  std::string log() const {
    std::ifstream f(log_file_);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }

  // Waits up to five seconds for `text` to appear in the log.
  bool wait_for_log(const std::string& text) const {
    for (int i = 0; i < 500; ++i) {
      if (log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  std::filesystem::path log_file_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

}  // namespace testing_support
