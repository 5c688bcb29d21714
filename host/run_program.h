// Running another program and waiting for it (vgademo-make, for a file
// dropped onto the player). One implementation per system: host/posix/,
// host/windows/. Names and arguments are UTF-8.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Runs `program` with `args`, its standard output and error the caller's,
// and waits for it. Returns its exit status, or -1 with `error` saying why
// it could not be started or did not exit normally.
int host_run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                     std::string& error);

// The file name of a program of this package on this system (".exe" on
// Windows).
std::string host_program_file_name(const std::string& name);
