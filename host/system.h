// What the program asks of the operating system beyond the clock: its
// command line, its console, its stop requests, where it is installed and
// opening files by name. One implementation per system: host/posix/ and
// host/windows/. Every string here is UTF-8.
#pragma once

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The arguments after the program's name, in UTF-8 (Windows: from the wide
// command line, whatever the code page).
std::vector<std::string> host_arguments(int argc, char** argv);

// Makes standard output and error reach the console the program was started
// from, when it has none of its own (a Windows GUI program started from a
// console or through vgademo.com), and a console show UTF-8. Started with
// no console at all (a double-click), a Windows GUI program runs itself
// again with standard error kept, shows a failed run's error in a message
// box and exits with its status. Elsewhere nothing to do.
void host_attach_console();

// From now on the system's requests to stop (Linux: SIGINT, SIGTERM and
// SIGHUP; Windows: Ctrl-C, Ctrl-Break and closing the console) set *flag
// to a signal number (the run then ends with 128 + it); a second request
// ends the program the system's usual way.
// POSIX systems also ignore SIGXFSZ: past a file-size limit a write fails
// and the output is removed with a message.
void host_catch_stop_requests(volatile std::sig_atomic_t* flag);

// Whether standard error is a terminal (a console on Windows): the status
// lines that redraw themselves in place are only for one.
bool host_stderr_is_terminal();

// The folder of the running program (argv0 when the system cannot tell).
std::filesystem::path host_executable_dir(const std::string& argv0);

// Where an installed program's data files are, from its folder: Linux
// PREFIX/bin -> PREFIX/share/vgademo; Windows: beside the .exe.
std::filesystem::path host_installed_data_dir(const std::filesystem::path& executable_dir);

// The folder for what the program remembers between runs (the window's
// place, where a run left off): Linux $XDG_STATE_HOME/vgademo, else
// ~/.local/state/vgademo; Windows %LOCALAPPDATA%\vgademo. Not created here.
// Empty when the system names no such folder (no home directory).
std::filesystem::path host_state_dir();

// fopen for a UTF-8 file name.
std::FILE* host_fopen(const std::string& path, const char* mode);
