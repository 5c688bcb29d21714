// The study outputs on the command line: --state FRAMES and --diff A B OUT.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>

#include "displays/study/diff_display.h"
#include "displays/study/state_display.h"
#include "run/display_registry.h"
#include "run/frame_text.h"

namespace {

// --diff's three values, as the command line joins them (one a line).
struct DiffArgs {
    uint64_t a = 0, b = 0;
    std::string path;
};

// Splits the joined text at its line ends, so "10\n20\nout.png" gives a = 10, b = 20 and the path
// out.png. A missing line leaves its string empty, and error is set whenever nullopt is returned.
std::optional<DiffArgs> diff_args(const std::string& joined, std::string& error)
{
    std::istringstream in(joined);
    std::string a, b, path;
    std::getline(in, a);
    std::getline(in, b);
    std::getline(in, path);
    DiffArgs args;
    std::string why;
    if (!frame_from_text(a, args.a, why)) {
        error = "bad --diff frame A '" + a + "': " + why;
        return std::nullopt;
    }
    if (!frame_from_text(b, args.b, why)) {
        error = "bad --diff frame B '" + b + "': " + why;
        return std::nullopt;
    }
    if (path.empty()) {
        error = "--diff needs A B OUT.png";
        return std::nullopt;
    }
    args.path = path;
    return args;
}

// One display kind serves both options: the functions below look at which option was given, and
// make picks the class to build.
DisplayKind state_kind()
{
    DisplayKind kind;
    kind.name = "state";
    kind.order = 22;
    kind.help = R"(  --state FRAMES        print the state of these frames (a list as for --only),
                        one JSON object a line on standard output: frame,
                        time, scene, checksums, palette, the scene's particles,
                        points or lenses and its phase (docs/STUDY.md); the
                        run ends after the last frame listed (implies
                        --headless)
  --diff A B OUT.png    write frame B with the pixels that differ from frame A
                        marked (magenta: another index, yellow: the same index
                        in another colour; the rest dimmed) and print how many
                        pixels and palette entries differ (implies --headless)
)";
    kind.options = {{"--state", true}, {"--diff", true, 2}};
    // Parses the values only to see whether they are good. last_frame and make parse them again
    // and use the results without a test, so they need arguments that this check has accepted.
    kind.check = [](const DisplayArgs& args) -> std::string {
        std::string error;
        if (args.has("--state") && args.has("--diff"))
            return "--state and --diff both print on standard output; give one of them";
        // rfind with position 0 is a test for a prefix: a message that already begins with "bad"
        // is passed on as it is, and any other gets the option's name in front.
        if (args.has("--state") && !frame_selection_parse(args.value("--state"), error))
            return error.rfind("bad", 0) == 0 ? error : "bad --state list: " + error;
        if (args.has("--diff") && !diff_args(args.value("--diff"), error))
            return error;
        return {};
    };
    kind.wanted = [](const DisplayArgs& args) { return args.has("--state") || args.has("--diff"); };
    kind.last_frame = [](const DisplayArgs& args) -> std::optional<uint64_t> {
        std::string error;
        uint64_t last = 0;
        if (args.has("--state")) {
            const std::optional<uint64_t> state_last =
                frame_selection_parse(args.value("--state"), error)->last();
            // A selection without a last frame gives nullopt; a 0 here would name frame 0 as the
            // last.
            if (!state_last)
                return std::nullopt;
            last = *state_last;
        }
        if (args.has("--diff")) {
            const DiffArgs diff = *diff_args(args.value("--diff"), error);
            // A may be the later frame: `--diff 900 300` has to play up to 900, or A would not be
            // among the frames kept.
            last = std::max({last, diff.a, diff.b});
        }
        return last;
    };
    kind.make = [](const DisplayArgs& args, const DisplayContext& /*context*/,
                   std::string& error) -> std::unique_ptr<RunDisplay> {
        // The order of the two cases does not matter, since check refuses both options together
        // and wanted needs at least one. What is not --diff is therefore --state.
        if (args.has("--diff")) {
            const DiffArgs diff = *diff_args(args.value("--diff"), error);
            return std::make_unique<DiffDisplay>(diff.a, diff.b, diff.path, stdout);
        }
        return std::make_unique<StateDisplay>(*frame_selection_parse(args.value("--state"), error),
                                              stdout);
    };
    return kind;
}

}  // namespace

VGADEMO_REGISTER_DISPLAY(state_kind)
