// Helpers of the data file fuzzers: the scenes open their files by name
// through platform_open_data(), so each fuzzer points it at a private
// temporary directory and writes every input there under the file's name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/data_files.h"

[[noreturn]] inline void fuzz_fail(const char* fuzzer, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", fuzzer, what);
    std::abort();
}

// Makes a private temporary directory the one the logic's data files come
// from while it lives.
class FuzzInDataDir {
public:
    explicit FuzzInDataDir(const char* fuzzer)
        : fuzzer_(fuzzer), folder_(make_dir(fuzzer)), using_(&folder_)
    {
    }
    FuzzInDataDir(const FuzzInDataDir&) = delete;
    FuzzInDataDir& operator=(const FuzzInDataDir&) = delete;

    // Replaces the data file `name` with the input bytes.
    void write(const char* name, const uint8_t* data, size_t size) const
    {
        const std::string path = make_dir(fuzzer_) + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
            std::fclose(file) != 0)
            fuzz_fail(fuzzer_, "cannot write the input file");
    }

private:
    // One directory per process, in $TMPDIR (30-fuzz.sh gives each fuzzer
    // its own), removed when the process ends normally (libFuzzer exits
    // through exit() at the end of its time; after a crash the check script
    // removes it with the rest of its scratch space).
    class ScratchDir {
    public:
        explicit ScratchDir(const char* fuzzer)
        {
            const char* tmp = std::getenv("TMPDIR");
            path_ = std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") +
                    "/demo-fuzz-XXXXXX";
            if (mkdtemp(path_.data()) == nullptr)
                fuzz_fail(fuzzer, "cannot create a temporary directory");
        }
        ~ScratchDir()
        {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
        const std::string& path() const { return path_; }

    private:
        std::string path_;
    };
    static std::string make_dir(const char* fuzzer)
    {
        static const ScratchDir dir(fuzzer);
        return dir.path();
    }
    const char* fuzzer_;
    DataFolder folder_;
    UsingDataFiles using_;
};
