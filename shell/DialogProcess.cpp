#include "shell/DialogProcess.h"

#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zov::platform {

namespace {

volatile std::sig_atomic_t quitSignal = 0;

void OnQuitSignal(int signal) { quitSignal = signal; }

// Takes SIGTERM and SIGINT for as long as it lives, and puts back what was there before
// (the default, or SDL's handler, which would only queue a quit event nobody reads while a
// dialog is open). A signal the process ignores stays ignored.
class QuitSignalCatcher {
 public:
  QuitSignalCatcher() {
    quitSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kCount; ++i) {
      sigaction(kSignals[i], nullptr, &previous_[i]);
      const bool ignored = (previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_IGN;
      if (!ignored) sigaction(kSignals[i], &action, nullptr);
    }
  }
  ~QuitSignalCatcher() {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
  }
  QuitSignalCatcher(const QuitSignalCatcher&) = delete;
  QuitSignalCatcher& operator=(const QuitSignalCatcher&) = delete;

  bool Caught() const { return quitSignal != 0; }

 private:
  static constexpr int kCount = 2;
  static constexpr int kSignals[kCount] = {SIGTERM, SIGINT};
  struct sigaction previous_[kCount] {};
};

// What the dialog's process has written so far (the pipe does not block).
void ReadAnswer(int fd, std::string& answer) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      answer.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

}  // namespace

bool RunDialogProcess(const std::function<std::string()>& dialog, std::string& answer) {
  answer.clear();
  const QuitSignalCatcher catcher;
  int fds[2];
  const pid_t parent = getpid();
  const pid_t child = pipe2(fds, O_CLOEXEC) == 0 ? fork() : -1;
  if (child < 0) {
    answer = dialog();
    return !catcher.Caught();
  }
  if (child == 0) {
    // Its own process group, so that the dialog goes with every process the desktop starts
    // for it. It also goes when the game dies.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    close(fds[0]);
    const std::string text = dialog();
    for (std::size_t at = 0; at < text.size();) {
      const ssize_t n = write(fds[1], text.data() + at, text.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) _exit(1);
      at += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  setpgid(child, child);  // as in the child: whichever runs first makes the group
  close(fds[1]);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);

  for (;;) {
    ReadAnswer(fds[0], answer);
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) {
      ReadAnswer(fds[0], answer);
      close(fds[0]);
      return !catcher.Caught();
    }
    if (catcher.Caught()) {
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      close(fds[0]);
      return false;
    }
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace zov::platform
