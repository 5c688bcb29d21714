#include "host/player_state.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "host/regular_file.h"
#include "run/atomic_file.h"
#include "run/utf8_path.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* WINDOW_FILE = "window";
constexpr const char* LEFT_OFF_FILE = "left-off";
// Far more than the program writes; a larger file is not ours.
constexpr size_t MAX_STATE_BYTES = 64 * 1024;

// The file's text; nullopt when it does not exist or cannot be read (then
// `why` says which, and is empty for a file that is simply not there).
std::optional<std::string> read_state_file(const fs::path& path, std::string& why)
{
    std::error_code ec;
    // symlink_status looks at a link itself, so a link whose target is gone counts as present;
    // opening it then fails and sets a reason, where a missing file returns silently.
    if (!fs::exists(fs::symlink_status(path, ec)) && !fs::exists(path, ec))
        return std::nullopt;
    FileHandle file = open_regular_file(host_path_string(path), why);
    if (!file)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const auto got = ::read(file.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            why = std::strerror(errno);
            return std::nullopt;
        }
        if (got == 0)
            return text;
        text.append(buffer, static_cast<size_t>(got));
        // Checked after each block, so at most one buffer beyond the limit is ever held. A file of
        // exactly 65536 bytes still passes.
        if (text.size() > MAX_STATE_BYTES) {
            why = "larger than " + std::to_string(MAX_STATE_BYTES / 1024) + " KiB";
            return std::nullopt;
        }
    }
}

std::string save(const fs::path& dir, const char* name, const std::string& text)
{
    if (dir.empty())
        return "no folder to remember it in (no home directory)";
    std::error_code ec;
    if (fs::create_directories(dir, ec))
        fs::permissions(dir, fs::perms::owner_all, ec);  // as the XDG rules ask for
    if (ec)
        return "cannot make the folder '" + host_path_string(dir) + "': " + ec.message();
    // A FIFO, device or socket in place of a state file is left alone (the
    // load has said so once; opening it to write could block for ever). A
    // link there is replaced as a link: the file it leads to is not ours.
    const fs::file_status status = fs::symlink_status(dir / name, ec);
    if (fs::is_fifo(status) || fs::is_socket(status) || fs::is_character_file(status) || fs::is_block_file(status))
        return "";
    AtomicFile out;
    if (std::string error = out.open(host_path_string(dir / name), {}, AtomicFile::Target::own); !error.empty())
        return error;
    out.write(text);
    return out.commit();
}

}  // namespace

PlayerState player_state_load(const fs::path& dir, std::vector<std::string>& warnings)
{
    PlayerState state;
    state.dir = dir;
    if (dir.empty())
        return state;
    auto read = [&](const char* name, const char* what, auto parse) {
        const fs::path path = dir / name;
        std::string why;
        const std::optional<std::string> text = read_state_file(path, why);
        if (text)
            parse(*text, why);
        // Reading and parsing share why, so each file yields at most one warning.
        if (!why.empty())
            warnings.push_back("ignoring " + std::string(what) + " in '" + host_path_string(path) +
                               "': " + why);
    };
    read(WINDOW_FILE, "the saved window place", [&](const std::string& text, std::string& why) {
        state.window = window_place_from_text(text, why);
    });
    read(LEFT_OFF_FILE, "where the runs left off", [&](const std::string& text, std::string& why) {
        state.left_off = left_off_from_text(text, why).value_or(std::vector<LeftOff>{});
    });
    return state;
}

std::string player_state_save_window(const fs::path& dir, const WindowPlace& place)
{
    return save(dir, WINDOW_FILE, window_place_text(place));
}

// The list becomes the file's whole content, so it must include the earlier places that are to be
// kept.
std::string player_state_save_left_off(const fs::path& dir, const std::vector<LeftOff>& places)
{
    return save(dir, LEFT_OFF_FILE, left_off_text(places));
}
