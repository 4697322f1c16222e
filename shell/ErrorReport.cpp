#include "shell/ErrorReport.h"

#include <SDL3/SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zov::platform {

namespace {

volatile std::sig_atomic_t quitSignal = 0;

void OnQuitSignal(int signal) { quitSignal = signal; }

// Takes SIGTERM and SIGINT for as long as it lives, and puts back what was there before
// (the default, or SDL's handler, which would only queue a quit event nobody reads while a
// box is open). A signal the process ignores stays ignored.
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

bool ShowBoxHere(const std::string& message) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Zentrova", message.c_str(), nullptr);
}

}  // namespace

int ReportError(const bool& showBoxes, const std::string& message, int code) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  // A quit signal that closes the box changes nothing: the run ends with this code anyway.
  if (showBoxes) ShowErrorBox(message);
  return code;
}

bool ReportWarning(const bool& showBoxes, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return !showBoxes || ShowErrorBox(message);
}

bool ShowErrorBox(const std::string& message) {
  const QuitSignalCatcher catcher;
  const pid_t parent = getpid();
  const pid_t box = fork();
  if (box < 0) {
    ShowBoxHere(message);
    return !catcher.Caught();
  }
  if (box == 0) {
    // Its own process group, so that the box goes with every process the box system starts
    // for it (SDL's X11 box runs in a child of its own). It also goes when the game dies.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    _exit(ShowBoxHere(message) ? 0 : 1);
  }
  setpgid(box, box);  // as in the child: whichever runs first makes the group

  for (;;) {
    int status = 0;
    const pid_t done = waitpid(box, &status, WNOHANG);
    if (done == box || (done < 0 && errno != EINTR)) return !catcher.Caught();
    if (catcher.Caught()) {
      kill(-box, SIGKILL);
      kill(box, SIGKILL);
      while (waitpid(box, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    const timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace zov::platform
