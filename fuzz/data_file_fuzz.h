// Helpers of the data file fuzzers: the scenes open their files by plain
// name from the current directory, so each fuzzer works in a private
// temporary directory and writes every input there under the file's name.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

[[noreturn]] inline void fuzz_fail(const char* fuzzer, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", fuzzer, what);
    std::abort();
}

// Makes a private temporary directory the current one while it lives,
// and returns to the previous one afterwards: libFuzzer's own paths (the
// corpus, the artifacts) may be relative to the directory it started in.
class FuzzInDataDir {
public:
    explicit FuzzInDataDir(const char* fuzzer) : fuzzer_(fuzzer)
    {
        static const std::string dir = make_dir(fuzzer);
        saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (saved_ < 0 || chdir(dir.c_str()) != 0)
            fuzz_fail(fuzzer, "cannot enter the temporary directory");
    }
    ~FuzzInDataDir()
    {
        if (fchdir(saved_) != 0)
            fuzz_fail(fuzzer_, "cannot return to the starting directory");
        close(saved_);
    }
    FuzzInDataDir(const FuzzInDataDir&) = delete;
    FuzzInDataDir& operator=(const FuzzInDataDir&) = delete;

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
    int saved_ = -1;
};

// Replaces the file `name` of the current directory with the input bytes.
inline void fuzz_write_file(const char* fuzzer, const char* name, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
        std::fclose(file) != 0)
        fuzz_fail(fuzzer, "cannot write the input file");
}
