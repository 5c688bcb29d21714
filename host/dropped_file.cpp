/*
 * Turns a lone path argument, such as a file dropped on the program, into a --data option. A
 * folder is passed on as it is; a picture or model first goes through vgademo-make, which is told
 * to write into a new temporary folder. For those, args and made change only after the maker
 * returns 0. The caller must then keep made alive while the data is in use, because destroying it
 * deletes the folder.
 */
#include "host/dropped_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <system_error>

#include "host/run_program.h"
#include "host/system.h"
#include "run/utf8_path.h"

namespace fs = std::filesystem;

namespace {

class TemporaryFolder final : public DroppedData {
public:
    explicit TemporaryFolder(fs::path path) : path_(std::move(path)) {}
    ~TemporaryFolder() override
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

std::string lower_extension(const fs::path& path)
{
    std::string ext = host_path_string(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// The maker of this package: beside the program when installed or unzipped,
// in tools/ in the build folder.
fs::path find_maker(const std::string& argv0)
{
    const fs::path dir = host_executable_dir(argv0);
    const std::string name = host_program_file_name("vgademo-make");
    std::error_code ec;
    for (const fs::path& candidate : {dir / name, dir / "tools" / name})
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    // With neither candidate present the caller still gets a path to try, so the failure shows
    // when it is run.
    return dir / name;
}

// A new folder of our own in the system's temporary folder.
bool make_temporary_folder(fs::path& folder, std::string& error)
{
    std::error_code ec;
    const fs::path base = fs::temp_directory_path(ec);
    if (ec) {
        error = "no temporary folder for the dropped file: " + ec.message();
        return false;
    }
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
        folder = base / ("vgademo-dropped-" + std::to_string(seed()));
        // False with ec clear means the name is already a directory, so another number is tried.
        // The folder handed back is therefore always newly made, which matters because
        // TemporaryFolder later deletes everything in it.
        if (fs::create_directory(folder, ec))
            return true;
        if (ec)
            break;
    }
    error = "cannot make a folder in '" + host_path_string(base) + "' for the dropped file" +
            (ec ? ": " + ec.message() : "");
    return false;
}

}  // namespace

bool dropped_file_arguments(std::vector<std::string>& args, const std::string& argv0,
                            std::unique_ptr<DroppedData>& made, std::string& error)
{
    // Returning true with args untouched means there was nothing to convert.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return true;
    const fs::path path = host_path(args[0]);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        args = {"--data", args[0]};
        return true;
    }
    const std::string ext = lower_extension(path);
    const bool picture = ext == ".png" || ext == ".jpg" || ext == ".jpeg";
    const bool model = ext == ".obj" || ext == ".ply" || ext == ".stl";
    if (!fs::is_regular_file(path, ec) || !(picture || model))
        return true;  // the option parser names what it is not
    fs::path folder;
    if (!make_temporary_folder(folder, error))
        return false;
    // Owned before the maker runs, so the failure return below also removes anything half written.
    auto temporary = std::make_unique<TemporaryFolder>(folder);
    const std::string data = host_path_string(folder / "data");
    const int status = host_run_program(find_maker(argv0), {picture ? "--picture" : "--model", args[0], data}, error);
    if (status != 0) {
        // A negative status keeps the error text host_run_program was given to fill.
        if (status > 0)
            error = "cannot play '" + args[0] + "': vgademo-make could not make a data folder of it";
        return false;
    }
    args = {"--data", data};
    made = std::move(temporary);
    return true;
}
