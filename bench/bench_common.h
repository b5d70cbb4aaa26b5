#pragma once
// What every database benchmark measures with: time, CPU and peak memory of one path run in a child
// process of its own (so each path's peak memory is its own), the options that choose the target, and
// the targets themselves.

#include "dbaccess/provider.h"
#include "dbaccess/sql_generator.h"
#include "dbaccess/sql_script.h"
#include "tests/support/fb_temp_db.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <initializer_list>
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

// What one path measured: rows per second, rows written, and (filled in by InChild) its peak memory
// and CPU seconds.
struct TPathResult {
    double rate = 0;
    long rows = 0;
    long rssKb = 0;
    double cpu = 0;
};

// `rows` written since `start`.
inline TPathResult RateSince(long rows, std::chrono::steady_clock::time_point start) {
    TPathResult r;
    r.rows = rows;
    r.rate = rows / Seconds(start);
    return r;
}

// Runs `fn` in a child process and returns its result with the child's peak memory (`rssKb`) and CPU
// seconds (`cpu`) filled in; Result must be trivially copyable. An error is printed, after `what` when
// given, and leaves the result empty.
template <class Result, class Fn> Result InChild(Fn fn, const char* what = nullptr) {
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
            if (what)
                std::fprintf(stderr, "%s: %s\n", what, e.what());
            else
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

// "--server HOST/PORT:DIR" and "--user U" (SYSDBA when not given); every other argument goes to
// `other(arg, value)`, where value() takes the argument after it (nullptr when there is none).
struct TTargetArgs {
    std::string Server, User = "SYSDBA";
};
template <class Fn> TTargetArgs ParseTargetArgs(int argc, char** argv, Fn other) {
    TTargetArgs args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> const char* {
            return i + 1 < argc ? argv[++i] : nullptr;
        };
        if (a == "--server" && i + 1 < argc)
            args.Server = argv[++i];
        else if (a == "--user" && i + 1 < argc)
            args.User = argv[++i];
        else
            other(a, value);
    }
    return args;
}

// Where a run's targets go: embedded in `localFolder`, or on `server` ("host/port:folder") as `user`;
// forced writes on. Each path gets a database of its own through NewTarget.
inline TConnectionParams TargetBase(const std::string& server, const std::string& user,
                                    const std::filesystem::path& localFolder, const std::string& bench) {
    TConnectionParams base;
    if (server.empty()) {
        base.DatabaseName = (localFolder / "target").string();
    } else {
        auto colon = server.find(':');
        base.ServerName = server.substr(0, colon);
        base.DatabaseName = server.substr(colon + 1) + "/bench-" + bench + "-" + std::to_string(getpid());
        base.UserName = user;
    }
    base.ForcedWrites = true;
    return base;
}

// A fresh target for one path, so that no path pays for emptying what another wrote.
inline TConnectionParams NewTarget(const TConnectionParams& base, const std::string& path) {
    TConnectionParams p = base;
    p.DatabaseName += "-" + path + ".fdb";
    CreateTargetDatabase(p, test::SourceSchemaFolder());
    return p;
}

// The key generator and its procedure exist before any path starts.
inline void PrepareKeyGenerator(const TConnectionParams& target) {
    TKVDBDBXProviderFactory f;
    f.Connection().Params = target;
    TKVDBProvider prov(&f);
    TSQLGenerator(&prov, "GEN_LFDNR").NextValue();
    f.CommitWork();
}

// Deletes the files of embedded targets once measured; databases on a server stay where it keeps them.
inline void RemoveLocalTargets(const std::string& server, std::initializer_list<TConnectionParams> targets) {
    if (!server.empty())
        return;
    for (const TConnectionParams& p : targets)
        std::filesystem::remove(p.DatabaseName);
}

} // namespace zbpv::bench
