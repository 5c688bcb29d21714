/*
 * Carries a request from the player to a worker as one line of JSON. UnseenRun::start() writes the
 * line with unseen_request_text() and hands it to the installed starter; unseen_request_parse()
 * turns such a line back into a request and refuses values out of bounds. The fingerprint sums up
 * the data files as text, so that two readers of them can be compared. The starter is the only
 * state shared here, and starter_mutex guards it.
 */
#include "run/unseen_run.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "demo/demo.h"
#include "demo/timeline.h"

namespace {

using nlohmann::json;

// The largest thumbnail a request may ask for: a frame four times over.
constexpr int THUMBNAIL_MAX_SIDE = 1280;
// A clip request above this is refused whole, not cut down to it.
constexpr unsigned PROCESSORS_MAX = 4096;

std::mutex starter_mutex;
// Built on the first call, so a starter can be installed even while other files' statics are being
// set up. Callers hold starter_mutex for as long as they use the reference.
UnseenStarter& starter()
{
    static UnseenStarter installed;
    return installed;
}

const char* make_name(UnseenRequest::Make make)
{
    return make == UnseenRequest::Make::clip ? "clip" : "thumbnails";
}

// A whole number within [low, high] under `key`, else false.
template <typename T>
bool number(const json& object, const char* key, T low, T high, T& out)
{
    // Negative numbers, fractions and strings all fail the type check, and `out` is left as it was
    // on any failure. `low` must not be negative, as it is compared unsigned.
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_unsigned())
        return false;
    // Compared at 64 bits before it is narrowed: 4294967297 cut to 32 bits first would pass as 1.
    const uint64_t value = it->get<uint64_t>();
    if (value < static_cast<uint64_t>(low) || value > static_cast<uint64_t>(high))
        return false;
    out = static_cast<T>(value);
    return true;
}

bool text(const json& object, const char* key, std::string& out)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

}  // namespace

// Only the fields that belong to the request's make are written. The dump has no indent and JSON
// escapes a newline inside a string, so the one added at the end is the line's only one.
std::string unseen_request_text(const UnseenRequest& request)
{
    json out = {{"make", make_name(request.make)},
                {"data", {{"dir", request.data_dir}, {"fingerprint", request.data_fingerprint}}}};
    if (request.make == UnseenRequest::Make::thumbnails) {
        out["frames"] = request.frames;
        out["width"] = request.width;
        out["height"] = request.height;
    } else {
        out["first"] = request.first;
        out["last"] = request.last;
        out["path"] = request.path;
        out["processors"] = request.processors;
    }
    // (Names that are not UTF-8, as a POSIX file name may be, go as they are.)
    return out.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool unseen_request_parse(std::string_view line, UnseenRequest& request, std::string& error)
{
    // With exceptions off, broken text gives a discarded value, which is no object either, so the
    // check below catches both.
    const json in = json::parse(line, nullptr, false);
    if (!in.is_object()) {
        error = "the request is not a JSON object";
        return false;
    }
    // Emptied first, so nothing of an earlier request stays. After a failure it may be partly
    // filled, but `make` is set before its fields are checked, and unseen_work_fail() picks its
    // framing by that.
    request = {};
    std::string make;
    const auto data = in.find("data");
    if (!text(in, "make", make) || data == in.end() || !data->is_object() ||
        !text(*data, "dir", request.data_dir) || !text(*data, "fingerprint", request.data_fingerprint)) {
        error = "the request has no make, data dir or data fingerprint";
        return false;
    }
    const uint64_t last_frame = TIMELINE_FRAMES - 1;
    if (make == "thumbnails") {
        request.make = UnseenRequest::Make::thumbnails;
        const auto frames = in.find("frames");
        // The count is taken before duplicates are dropped, so a list longer than the timeline
        // fails even if it repeats itself.
        if (frames == in.end() || !frames->is_array() || frames->size() > TIMELINE_FRAMES ||
            !number(in, "width", 1, THUMBNAIL_MAX_SIDE, request.width) ||
            !number(in, "height", 1, THUMBNAIL_MAX_SIDE, request.height)) {
            error = "thumbnails need frames, a width and a height (1 to " +
                    std::to_string(THUMBNAIL_MAX_SIDE) + ")";
            return false;
        }
        for (const json& frame : *frames) {
            if (!frame.is_number_unsigned() || frame.get<uint64_t>() > last_frame) {
                error = "a thumbnail's frame is not one of 0 to " + std::to_string(last_frame);
                return false;
            }
            request.frames.push_back(frame.get<uint64_t>());
        }
        // The worker relies on this order: it plays from front() to back() and looks frames up by
        // binary search.
        std::sort(request.frames.begin(), request.frames.end());
        request.frames.erase(std::unique(request.frames.begin(), request.frames.end()), request.frames.end());
        return true;
    }
    if (make == "clip") {
        request.make = UnseenRequest::Make::clip;
        // The order matters: `first` is read before it serves as the lower bound of `last`. With
        // first 100, a last of 99 is refused and 100 makes a clip of one frame.
        if (!number(in, "first", uint64_t{0}, last_frame, request.first) ||
            !number(in, "last", request.first, last_frame, request.last) ||
            !text(in, "path", request.path) || request.path.empty() ||
            !number(in, "processors", 0u, PROCESSORS_MAX, request.processors)) {
            error = "a clip needs its first and last frame (0 to " + std::to_string(last_frame) +
                    "), a path and processors";
            return false;
        }
        return true;
    }
    error = "nothing is made of '" + make + "' (thumbnails or clip)";
    return false;
}

// A file that cannot be opened or read is written into the text instead of failing the call, so
// two sides that both lack it still agree. An empty file gives its name and ":0:cbf29ce484222325",
// the hash's starting value.
std::string unseen_data_fingerprint(DataFileSource* source)
{
    std::string out;
    for (const char* name : DEMO_DATA_FILES) {
        std::FILE* file = source != nullptr ? source->open(name) : std::fopen(name, "rb");
        out += out.empty() ? "" : " ";
        out += name;
        if (file == nullptr) {
            out += ":missing";
            continue;
        }
        uint64_t hash = 0xcbf29ce484222325u, size = 0;  // FNV-1a, 64 bits
        unsigned char buffer[16384];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            size += got;
            // The product is meant to wrap at 64 bits.
            for (size_t i = 0; i < got; ++i)
                hash = (hash ^ buffer[i]) * 0x100000001b3u;
        }
        // fread() gives 0 at an error as at the end, so without this the hash of half a file would
        // pass for the whole. It has to be asked before fclose().
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        // The longest part is 1 + 20 + 1 + 16 characters and the final zero, 39 bytes.
        char part[48];
        std::snprintf(part, sizeof part, ":%llu:%016llx", static_cast<unsigned long long>(size),
                      static_cast<unsigned long long>(hash));
        out += failed ? ":unreadable" : part;
    }
    return out;
}

std::unique_ptr<UnseenRun> UnseenRun::start(const UnseenRequest& request, std::string& error)
{
    UnseenStarter start;
    {
        // The starter is copied under the lock and called outside it, so a slow start holds up
        // nobody else who needs the mutex.
        std::lock_guard lock(starter_mutex);
        start = starter();
    }
    // Calling an empty std::function would throw.
    if (!start) {
        error = "unseen runs are not available here";
        return nullptr;
    }
    return start(unseen_request_text(request), error);
}

// Workers already started are not affected; an empty starter makes later starts fail with an
// error.
void unseen_run_set_starter(UnseenStarter starter_to_use)
{
    std::lock_guard lock(starter_mutex);
    starter() = std::move(starter_to_use);
}
