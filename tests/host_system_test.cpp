// The host layer's system part (host/system.h, run/utf8_path.h): UTF-8
// file names, the stop requests, the installed data folder, the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "host/steady_clock_time.h"
#include "host/system.h"
#include "run/utf8_path.h"
#include "support/temp_dir.h"

namespace {

// Waits up to 5 s for a flag that another thread or a handler sets.
bool wait_for_flag(const volatile std::sig_atomic_t& flag)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (flag == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag != 0;
}

}  // namespace

TEST(HostSystem, FileNamesAreUtf8BothWays)
{
    const TempDir dir;
    const std::string name = dir.path() + "/d\xC3\xA4t\xC3\xA4 \xE2\x80\x94 \xE6\x97\xA5.txt";  // "dätä — 日.txt"
    std::FILE* out = host_fopen(name, "wb");
    ASSERT_NE(out, nullptr) << name;
    std::fputs("x", out);
    std::fclose(out);
    // The same file through std::filesystem, and the name back as given.
    const std::filesystem::path path = host_path(name);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(host_path_string(path.filename()), "d\xC3\xA4t\xC3\xA4 \xE2\x80\x94 \xE6\x97\xA5.txt");
    std::FILE* in = host_fopen(name, "rb");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(std::fgetc(in), 'x');
    std::fclose(in);
    EXPECT_EQ(host_fopen(dir.path() + "/missing \xC3\xBC", "rb"), nullptr);
}

TEST(HostSystem, AStopRequestSetsTheFlagToItsSignal)
{
    static volatile std::sig_atomic_t flag = 0;
    host_catch_stop_requests(&flag);
#if defined(_WIN32)
    // Ctrl-C to this console's processes, this one among them (a console of
    // its own when the tests run without one).
    if (GetConsoleWindow() == nullptr)
        AllocConsole();
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        GTEST_SKIP() << "no console to send Ctrl-C to";
#else
    std::raise(SIGTERM);
#endif
    ASSERT_TRUE(wait_for_flag(flag));
#if defined(_WIN32)
    EXPECT_EQ(flag, 2);  // as SIGINT: the run ends with 130
#else
    EXPECT_EQ(flag, SIGTERM);
    std::signal(SIGINT, SIG_DFL);  // a second request would end the tests
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGHUP, SIG_DFL);
#endif
}

TEST(HostSystem, TheInstalledDataFolderFollowsTheSystemsLayout)
{
    const std::filesystem::path exe_dir = host_path("/opt/demo/bin");
#if defined(_WIN32)
    EXPECT_EQ(host_installed_data_dir(exe_dir), exe_dir);
#else
    EXPECT_EQ(host_installed_data_dir(exe_dir).lexically_normal(), host_path("/opt/demo/share/vgademo"));
#endif
    EXPECT_FALSE(host_executable_dir("").empty());
}

TEST(HostSystem, TheClockSleepsToItsDeadlineAndNotBefore)
{
    SteadyClockTime clock;
    for (const int64_t step : {int64_t{0}, int64_t{200000}, int64_t{14268000}}) {
        const int64_t deadline = clock.now_ns() + step;
        clock.sleep_until_ns(deadline);
        EXPECT_GE(clock.now_ns(), deadline) << "a sleep of " << step << " ns";
    }
    const int64_t past = clock.now_ns() - 1000000;
    clock.sleep_until_ns(past);  // returns at once
    EXPECT_GE(clock.now_ns(), past);
}
