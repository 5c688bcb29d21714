// vgademo-make: writes a data folder that `vgademo --data DIR` plays, with a
// user's own words or silhouettes in the swarm, 3D model in the cloud and
// picture under the lenses; what is not given comes from the built-in data
// (or the folder named by --from). The folder appears whole or not at all.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "host/regular_file.h"
#include "host/system.h"
#include "run/utf8_path.h"
#include "run/atomic_file.h"
#include "datamaker/excerpt.h"
#include "scenes/cloud/cloud_ops.h"
#include "scenes/swarm/swarm_ops.h"
#include "tools/picture_decode.h"
#include "tools/picture_quantise.h"
#include "datamaker/builtin_picture.h"
#include "datamaker/cloud_points.h"
#include "tools/vgademo_make/data_files.h"
#include "datamaker/flat_shapes.h"
#include "tools/vgademo_make/preview.h"
#include "datamaker/stroke_font.h"
#include "datamaker/swarm_targets.h"

namespace {

constexpr const char* PROGRAM = "vgademo-make";
// These three names are both the keys of the map that make() fills and the file names the staged
// folder gets.
constexpr const char* SHAPES_FILE = SWARM_SHAPE_FILE;
constexpr const char* MODEL_FILE = CLOUD_SHAPE_FILE;
constexpr const char* PICTURE_FILE = LENS_PICTURE_FILE;

constexpr const char* HELP = R"(Usage: vgademo-make [OPTION]... DIR
Writes the data folder DIR for vgademo --data DIR: the demo with your own
words or silhouettes in the swarm, your 3D model in the cloud and your
picture under the lenses. Whatever is not given comes from the built-in data
(or from --from). DIR appears whole or not at all.

  --words TEXT        the swarm's next flat shape as words (once for the
                      first shape, again for the second and the third; a
                      newline in TEXT starts a line, else lines are broken
                      at spaces to make the letters as large as they can be,
                      in up to 2 lines of at most 10 letters: past that
                      the swarm's letters cannot be read)
  --shape N=PICTURE   flat shape N (1, 2 or 3) from a PNG or JPEG
                      silhouette: its opaque parts when it has transparency,
                      else its dark parts, traced to its outline
  --model FILE        the cloud's shape: an OBJ, PLY or STL model (ASCII or
                      binary); 64 points spread evenly over its surface
  --picture FILE      the picture under the lenses (PNG or JPEG), fitted
                      whole with black bars, as vgademo-picture does
  --crop              with --picture: fill the frame, cutting off the excess
  --from DIR          take what is not given from this data folder
  --preview FILE.png  also write a contact sheet: nine frames of the demo
                      played on the new data
  --force             replace DIR if it exists and holds only the data
                      files (and this run's preview): a folder with
                      anything else in it is refused, naming it
  --help              show this help and exit

With no option it writes the built-in data files.
The words' letters: )";

// Printed straight after the list of letters, which main() puts between the two halves: the
// opening full stop ends that sentence.
constexpr const char* HELP_END = R"(.

Exit status: 0 on success, 1 when an input cannot be read or used or the
folder cannot be written, 2 when the command line is wrong.
)";

// The command line as parsed. Index n of both arrays is flat shape n + 1, and parse() never lets
// words and a silhouette claim the same index; flat_targets() relies on that.
struct Request {
    std::array<std::optional<std::string>, 3> words;
    std::array<std::optional<std::string>, 3> silhouettes;
    std::optional<std::string> model;
    std::optional<std::string> picture;
    bool crop = false;
    std::optional<std::string> from;
    std::optional<std::string> preview;
    bool force = false;
    std::string dir;
};

// The return value is the exit status, so a caller can report and leave in one statement: 2 here
// for a wrong command line, 1 from fail() for a run that could not be done.
int usage(const std::string& message)
{
    std::fprintf(stderr, "%s: %s (see --help)\n", PROGRAM, message.c_str());
    return 2;
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n", PROGRAM, message.c_str());
    return 1;
}

// Whether the preview goes into the data folder itself (it is then written
// into the new folder with the data files).
bool preview_in_folder(const Request& r)
{
    namespace fs = std::filesystem;
    // Needs r.preview to be set. Both folders are made absolute and then canonical, so that
    // different spellings, or a symbolic link in the path, still compare equal. The weak form is
    // used because the data folder need not exist yet.
    const fs::path preview = host_path(*r.preview).lexically_normal();
    std::error_code ec;
    // A bare name such as "sheet.png" has an empty parent, which stands for the current folder.
    const fs::path parent = fs::absolute(preview.parent_path().empty() ? fs::path(".") : preview.parent_path(), ec);
    const fs::path folder = fs::absolute(data_folder_path(r.dir), ec);
    return fs::weakly_canonical(parent, ec) == fs::weakly_canonical(folder, ec);
}

// Parses the command line; 0 when the run goes on, else the exit status.
int parse(const std::vector<std::string>& args, Request& r, bool& help)
{
    // The lowest shape the next --words may take; it never moves back.
    size_t next_words = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the argument after the option and moves i onto it, so that the loop does not read
        // the value as an option or a folder. False when the option came last.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        std::string v;
        // Help ends the parsing at once, before the checks below, so it works without a folder
        // name. An error in an earlier argument is still reported instead.
        if (a == "--help" || a == "-h") {
            help = true;
            return 0;
        } else if (a == "--words") {
            if (!value(v))
                return usage("--words needs a text");
            // Words go round the shapes already given as silhouettes: after "--shape 1=cat.png",
            // the first --words fills shape 2.
            while (next_words < 3 && r.silhouettes[next_words])
                ++next_words;
            if (next_words >= 3)
                return usage("--words given more often than the swarm has shapes (3)");
            r.words[next_words++] = v;
        } else if (a == "--shape") {
            if (!value(v))
                return usage("--shape needs N=PICTURE");
            const size_t eq = v.find('=');
            // The equals sign must be the second character, which also proves that v[0] exists
            // before it is looked at. "2=cat.png" passes and gives n = 1; "12=cat.png" and "2="
            // are refused.
            if (eq != 1 || v[0] < '1' || v[0] > '3' || v.size() < 3)
                return usage("--shape '" + excerpt(v) + "': give N=PICTURE with N 1, 2 or 3");
            const size_t n = static_cast<size_t>(v[0] - '1');
            // Words given earlier count too: "--words HI --shape 1=cat.png" is refused because HI
            // has already taken shape 1, while the other order puts HI in shape 2.
            if (r.words[n] || r.silhouettes[n])
                return usage("shape " + std::to_string(n + 1) + " is given twice");
            r.silhouettes[n] = v.substr(2);
        } else if (a == "--model" || a == "--picture" || a == "--from" || a == "--preview") {
            if (!value(v))
                return usage(a + " needs a file name");
            // The four options share one rule, so the reference picks the field and the test for a
            // repeat is written once.
            auto& slot = a == "--model" ? r.model : a == "--picture" ? r.picture : a == "--from" ? r.from : r.preview;
            if (slot)
                return usage(a + " is given twice");
            slot = v;
        } else if (a == "--crop") {
            r.crop = true;
        } else if (a == "--force") {
            // A lone "-" is not an option and falls through to be the folder's name. An empty
            // argument falls through as well, but leaves r.dir empty and so ends as "no data
            // folder named".
            r.force = true;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage("unknown option '" + excerpt(a) + "'");
        } else if (r.dir.empty()) {
            r.dir = a;
        } else {
            return usage("one data folder only ('" + excerpt(r.dir) + "' and '" + excerpt(a) + "')");
        }
    }
    if (r.dir.empty())
        return usage("no data folder named");
    // Checked after the loop, so that --crop may stand before or after --picture.
    if (r.crop && !r.picture)
        return usage("--crop goes with --picture");
    if (r.preview) {
        // The sheet beside the data, never over one of its files.
        const std::string name = host_path_string(host_path(*r.preview).lexically_normal().filename());
        // A path ending in a slash has an empty file name once normalised, so it is caught here
        // with "." and "..".
        if (name.empty() || name == "." || name == "..")
            return usage("--preview '" + excerpt(*r.preview) + "' names a folder, not a PNG file");
        if (preview_in_folder(r) && (name == SHAPES_FILE || name == MODEL_FILE || name == PICTURE_FILE))
            return usage("--preview '" + excerpt(*r.preview) + "' would write over the data file '" + name + "'");
    }
    return 0;
}

// A user's picture decoded; false with `error` naming the file.
bool read_picture(const std::string& path, Rgba& picture, std::string& error)
{
    std::string why;
    FileHandle handle = open_regular_file(path, why);
    if (!handle) {
        error = "cannot read '" + path + "': " + why;
        return false;
    }
    // fclose is the deleter, so the stream is closed on every way out, a failed decode included.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(handle.get(), "rb"), std::fclose);
    if (!file) {
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    // The stream now owns the descriptor and will close it, so the handle must let go or it would
    // be closed twice. This comes after the check because until fdopen succeeds the handle is
    // still the owner.
    handle.release();
    if (!decode_picture(file.get(), PictureLimits{}, picture, why)) {
        error = "cannot read '" + path + "': " + why;
        return false;
    }
    return true;
}

// The silhouette of a picture: its opaque parts when any part is
// transparent, else its dark parts.
std::vector<uint8_t> silhouette_mask(const Rgba& p)
{
    // Widened before multiplying, so that the pixel count is not computed in int.
    const size_t n = static_cast<size_t>(p.width) * p.height;
    bool transparent = false;
    // Stops at the first pixel with alpha below 128; one is enough to make alpha decide for the
    // whole picture.
    for (size_t i = 0; i < n && !transparent; ++i)
        transparent = p.pixels[i * 4 + 3] < 128;
    std::vector<uint8_t> inside(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* px = &p.pixels[i * 4];
        // The weights add up to 1000, so white stays 255. Pure red gives 255 * 299 / 1000 = 76 and
        // counts as dark; pure green gives 149 and does not.
        const int luma = (px[0] * 299 + px[1] * 587 + px[2] * 114) / 1000;
        inside[i] = transparent ? px[3] >= 128 : luma < 128;
    }
    return inside;
}

// Makes the target cells of shape n from its words or its silhouette. One of the two must be set:
// without words the silhouette is dereferenced unchecked. Both ways end in flat_spread().
bool flat_targets(const Request& r, size_t n, std::vector<GridCell>& targets, std::string& error)
{
    if (r.words[n]) {
        StrokeShape shape;
        if (!flat_words(*r.words[n], shape, error)) {
            // The helper's error is the rest of a sentence, so the option and its text are put in
            // front. read_picture() below already names the file, and its error is passed on as it
            // is.
            error = "--words '" + excerpt(*r.words[n]) + "' " + error;
            return false;
        }
        targets = flat_spread(flat_stroke_cells(shape));
        return true;
    }
    Rgba picture;
    if (!read_picture(*r.silhouettes[n], picture, error))
        return false;
    std::vector<GridCell> cells;
    if (!flat_silhouette(silhouette_mask(picture), picture.width, picture.height, cells, error)) {
        error = "'" + *r.silhouettes[n] + "' " + error;
        return false;
    }
    targets = flat_spread(cells);
    return true;
}

// The bytes each scene reads from its file: a --from file with fewer is
// refused rather than copied.
struct FromFile {
    const char* name;
    // A lower bound: longer files pass. For the picture it is 54 + 1024 + 64000 = 65078 bytes.
    size_t least;
    const char* what;
};
constexpr FromFile FROM_FILES[] = {
    {SHAPES_FILE, 3 * SWARM_SHAPE_RECORD, "the swarm's 3 shapes"},
    {MODEL_FILE, CLOUD_SHAPE_RECORD_BYTES, "the cloud's shape"},
    {PICTURE_FILE, 54 + 256 * 4 + 320 * 200, "a 320 x 200 picture of 256 colours"},
};

// Checks the outputs, collects the three files in memory, stages them, makes the preview from the
// staged folder and publishes last. An early return before publishing leaves the staged folder to
// the writer's destructor, which removes it.
int make(const Request& r)
{
    std::map<std::string, std::vector<uint8_t>> files;
    std::string error;
    // Every output is checked before any work: the folder (and what it
    // holds, with --force) and the preview's place.
    const bool preview_inside = r.preview && preview_in_folder(r);
    const std::string preview_name =
        r.preview ? host_path_string(host_path(*r.preview).lexically_normal().filename()) : "";
    // The names --force may find in the old folder. A preview written inside it by an earlier run
    // has to be listed, or check() would refuse the folder as holding something else.
    std::set<std::string> ours = {SHAPES_FILE, MODEL_FILE, PICTURE_FILE};
    if (preview_inside)
        ours.insert(preview_name);
    DataFolderWriter folder;
    if (!folder.check(r.dir, r.force, ours, error))
        return fail(error);
    AtomicFile preview_out;
    if (r.preview && !preview_inside) {
        // open() returns the error text, empty on success. Opening now reports a bad place before
        // the slow work starts.
        if (std::string e = preview_out.open(*r.preview); !e.empty())
            return fail(e);
    }
    // What is not made comes from --from, or is computed as built in.
    if (r.from) {
        // All three files are read and checked, even one that an option replaces further down, so
        // the --from folder must be complete. What is not replaced is then written out byte for
        // byte.
        for (const FromFile& f : FROM_FILES) {
            const std::string path = host_path_string(host_path(*r.from) / f.name);
            if (!data_read_file(path, 16u * 1024 * 1024, files[f.name], error))
                return fail("cannot read '" + path + "': " + error);
            const size_t size = files[f.name].size();
            if (size < f.least)
                return fail("'" + path + "' is " + std::to_string(size) + " bytes, short of the " +
                            std::to_string(f.least) + " of " + f.what);
        }
        // Indexing is in range because the size check above has already refused a short file.
        if (files[PICTURE_FILE][0] != 'B' || files[PICTURE_FILE][1] != 'M')
            return fail("'" + host_path_string(host_path(*r.from) / PICTURE_FILE) + "' is not a BMP picture");
    }
    const bool any_flat = std::any_of(r.words.begin(), r.words.end(), [](const auto& w) { return w.has_value(); }) ||
                          std::any_of(r.silhouettes.begin(), r.silhouettes.end(),
                                      [](const auto& s) { return s.has_value(); });
    if (any_flat) {
        // An exact size is needed here, 3 * 768 = 2304 bytes, because the shapes not given are cut
        // out of the file by position. The check above would let a longer file through.
        if (r.from && files[SHAPES_FILE].size() != 3 * 768)
            return fail("'" + *r.from + "/" + SHAPES_FILE + "' is not a flat shape file of 3 shapes");
        std::array<std::vector<GridCell>, 3> targets;
        for (size_t n = 0; n < 3; ++n) {
            if (r.words[n] || r.silhouettes[n]) {
                if (!flat_targets(r, n, targets[n], error))
                    return fail(error);
            } else if (r.from) {
                // A shape is 384 pairs of bytes. For n = 1 and k = 5 the pair is at 768 + 10 = 778
                // and 779.
                for (size_t k = 0; k < 384; ++k)
                    targets[n].push_back({files[SHAPES_FILE][n * 768 + 2 * k], files[SHAPES_FILE][n * 768 + 2 * k + 1]});
            } else {
                targets[n] = swarm_builtin_targets(n);
            }
        }
        // The file is built anew from all three shapes, even when just one was given.
        files[SHAPES_FILE] = swarm_shape_file(targets);
    } else if (!r.from) {
        files[SHAPES_FILE] = swarm_builtin_shape_file();
    }
    if (r.model) {
        std::vector<uint8_t> bytes;
        if (!data_read_file(*r.model, MODEL_MAX_FILE_BYTES, bytes, error))
            return fail("cannot read '" + *r.model + "': " + error);
        Model model;
        CloudShape shape;
        // The second step runs only if the parse succeeded; whichever fails leaves its reason in
        // error.
        if (!model_parse(bytes, model, error) || !cloud_shape_from_model(model, shape, error))
            return fail("'" + *r.model + "' " + error);
        files[MODEL_FILE] = cloud_shape_file(shape);
    } else if (!r.from) {
        files[MODEL_FILE] = cloud_shape_file(cloud_builtin_shape());
    }
    if (r.picture) {
        Rgba picture;
        if (!read_picture(*r.picture, picture, error))
            return fail(error);
        std::vector<uint8_t> frame = picture_fit(picture, r.crop);
        files[PICTURE_FILE] = picture_quantise(frame);
        // An empty result is how the quantiser reports failure, and must not be staged as a
        // picture.
        if (files[PICTURE_FILE].empty())
            return fail("cannot quantise the colours of '" + *r.picture + "'");
    } else if (!r.from) {
        files[PICTURE_FILE] = lens_builtin_picture_file();
    }
    if (!folder.stage(files, error))
        return fail(error);
    if (r.preview) {
        // Made from the new folder before it takes its name: a preview that
        // cannot be made leaves the old folder as it was.
        std::vector<uint8_t> png;
        if (std::string e = preview_png(host_path_string(folder.staged()), *r.preview, png); !e.empty())
            return fail(e);
        if (preview_inside) {
            // Written into the staged folder, so the preview appears together with the data when
            // the folder gets its name.
            if (!data_write_file(host_path_string(folder.staged() / preview_name), png, error))
                return fail("cannot write the preview '" + *r.preview + "': " + error);
        } else if (!preview_out.write(png)) {
            // After a failed write, commit() is called for its error text.
            return fail(preview_out.commit());
        }
    }
    if (!folder.publish(error))
        return fail(error);
    // An outside preview gets its name after the folder does, so a failed publish leaves it
    // uncommitted. If this commit fails, the exit status is 1 though the new folder is already in
    // place.
    if (r.preview && !preview_inside) {
        if (std::string e = preview_out.commit(); !e.empty())
            return fail(e);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Past a file-size limit (ulimit -f) a write fails and the folder is
    // given up, instead of the kernel ending the program half-way.
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // UTF-8 arguments (on Windows from the wide command line) and a console
    // that shows UTF-8.
    host_attach_console();
    Request request;
    bool help = false;
    // The status is tested before help, since parse() returns 0 for --help as well.
    if (const int status = parse(host_arguments(argc, argv), request, help); status != 0)
        return status;
    if (help) {
        std::fputs(HELP, stdout);
        std::fputs(FONT_REPERTOIRE, stdout);
        std::fputs(HELP_END, stdout);
        return 0;
    }
    // Catching the exception here also unwinds make(), so the folder writer's destructor runs and
    // removes a staged folder.
    try {
        return make(request);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory");
    }
}
