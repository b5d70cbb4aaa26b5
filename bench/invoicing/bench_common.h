#pragma once
// What every benchmark of the run's steps measures with: time, CPU and peak memory of one path run in a
// child process of its own (so each path's peak memory is its own), and a run front end that asks nothing.

#include "invoicing/run_ui.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace zbpv::bench {

inline long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// User and system time of this process, the embedded engine included.
inline double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

inline double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

class Quiet : public IRunPrompts, public IRunProgress {
public:
    TMsgAnswer Ask(const TQuestion& q) override { return q.Default; }
    void ShowInformation(const std::string&, const std::string&) override {}
    void StartCounter(const std::string&, const std::string&, long long) override {}
    void StepCounter(const std::string&) override {}
    void ShowTotal(const std::string&, long long) override {}
    void ShowPassLabel(const std::string&) override {}
    void ImportKeyProgress(const std::string&) override {}
    void ProcessMessages() override {}
};

// Runs `fn` in a child process and returns its result with the child's peak memory (`rssKb`) and CPU
// seconds (`cpu`) filled in; Result must be trivially copyable.
template <class Result, class Fn> Result InChild(Fn fn) {
    int fd[2];
    if (pipe(fd) != 0)
        std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        Result r;
        const double cpu = CpuSeconds();
        try {
            r = fn();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        r.rssKb = PeakRssKb();
        r.cpu = CpuSeconds() - cpu;
        (void)!write(fd[1], &r, sizeof r);
        _exit(0);
    }
    close(fd[1]);
    Result r;
    (void)!read(fd[0], &r, sizeof r);
    close(fd[0]);
    waitpid(pid, nullptr, 0);
    return r;
}

} // namespace zbpv::bench
