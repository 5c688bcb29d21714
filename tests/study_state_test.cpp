// `vgademo --state` and `--diff` as a user runs them: the state printed is
// the logic's own (palettes against the PNG frames, particles, points and
// lenses against what the scenes' operations give), reading it changes no
// frame, and the diff counts are those of two PNG frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <png.h>

#include "demo/timeline.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using nlohmann::json;

const std::string demo = DEMO_EXECUTABLE;
const std::string data = std::string(" --data '") + DEMO_DATA_DIR + "'";

// The JSON objects --state prints, by frame.
std::map<uint64_t, json> states(const std::string& frames)
{
    const ProcessResult run = run_process(demo + data + " --state " + frames);
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::map<uint64_t, json> out;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("made by", 0) == 0)
            continue;  // the demo's credit line, when the list reaches its end
        const json state = json::parse(line);
        out[state["frame"].get<uint64_t>()] = state;
    }
    return out;
}

// An 8-bit indexed PNG: its indices and its palette.
struct IndexedPng {
    std::vector<uint8_t> indices;
    std::vector<png_color> palette;
};

bool read_rows(png_structp png, png_infop info, std::vector<uint8_t>& pixels, int channels)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    pixels.resize(size_t{w} * h * channels);
    for (png_uint_32 y = 0; y < h; ++y)
        png_read_row(png, pixels.data() + size_t{y} * w * channels, nullptr);
    return true;
}

// Reads a PNG (indexed with its palette, or RGB); empty on failure.
IndexedPng read_png(const std::string& path, int channels)
{
    IndexedPng out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    if (read_rows(png, info, out.indices, channels) && channels == 1) {
        png_colorp colours = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &colours, &count) != 0)
            out.palette.assign(colours, colours + count);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

IndexedPng frame_png(const TempDir& dir, uint64_t frame)
{
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%05llu.png", static_cast<unsigned long long>(frame));
    return read_png(dir.path() + name, 1);
}

uint8_t widen(int component)
{
    return static_cast<uint8_t>((component << 2) | (component >> 4));
}

TEST(StudyState, PalettesAndChecksumsAreThoseOfTheFramesWritten)
{
    const std::string frames = "0,1250,4399,4400,4950,5425,6500";
    TempDir dir;
    const ProcessResult written = run_process(demo + data + " --frames '" + dir.path() +
                                              "' --only " + frames + " --checksums '" +
                                              dir.file("sums") + "'");
    ASSERT_EQ(written.exit_status, 0) << written.err;
    std::map<uint64_t, std::string> sums;
    std::istringstream lines(read_file(dir.file("sums")));
    for (std::string line; std::getline(lines, line);)
        sums[std::stoull(line)] = line;

    const auto got = states(frames);
    ASSERT_EQ(got.size(), 7u);
    for (const auto& [frame, state] : got) {
        SCOPED_TRACE(timeline_frame_name(frame));
        const IndexedPng png = frame_png(dir, frame);
        ASSERT_EQ(png.palette.size(), 256u);
        ASSERT_EQ(state["palette"].size(), 256u);
        for (size_t e = 0; e < 256; ++e) {
            const json& entry = state["palette"][e];
            ASSERT_EQ(widen(entry[0]), png.palette[e].red) << "entry " << e;
            ASSERT_EQ(widen(entry[1]), png.palette[e].green) << "entry " << e;
            ASSERT_EQ(widen(entry[2]), png.palette[e].blue) << "entry " << e;
        }
        EXPECT_EQ(std::to_string(frame) + " " + state["vram_crc"].get<std::string>() + " " +
                      state["picture_crc"].get<std::string>(),
                  sums[frame]);
        EXPECT_EQ(state["time"].get<double>(), timeline_frame_ms(frame) / 1000.0);
        EXPECT_TRUE(state["from_logic"].get<bool>());
    }
    // The palette changes only where a scene sets its own: the cloud's 32
    // entries (two of which the swarm's palette already had), the lens
    // picture's own.
    EXPECT_EQ(got.at(1250)["palette_changed"].size(), 0u);
    EXPECT_EQ(got.at(4400)["palette_changed"].size(), 30u);
    EXPECT_EQ(got.at(4950)["palette_changed"].size(), 0u);
    EXPECT_GT(got.at(5425)["palette_changed"].size(), 200u);
}

// The shape the swarm glides to: plavik.dat's record, 4 pixels a unit.
std::vector<std::pair<int, int>> swarm_shape(int record)
{
    const std::string file = read_file(std::string(DEMO_DATA_DIR) + "/plavik.dat");
    std::vector<std::pair<int, int>> targets;
    for (int i = 0; i < 384; ++i)
        targets.emplace_back(4 * static_cast<uint8_t>(file.at(record * 768 + 2 * i)),
                             4 * static_cast<uint8_t>(file.at(record * 768 + 2 * i + 1)));
    return targets;
}

TEST(StudyState, TheSceneStateIsTheLogics)
{
    // The first frame of each scene, the swarm's and the cloud's first glide
    // at its start, midpoint and end, and the lenses' first half minute.
    const auto got = states("0,1200,1250,1300,4400,4949,5425-7105");

    struct Expected {
        uint64_t frame;
        const char* scene;
        uint64_t scene_frame;
        const char* phase;
        json shape, morph;
    };
    const Expected table[] = {
        {0, "swarm", 0, "fall and bounce", nullptr, nullptr},
        {1200, "swarm", 1200, "glide to shape", 0, 0.0},
        {1250, "swarm", 1250, "glide to shape", 0, 0.5},
        {1300, "swarm", 1300, "glide to shape", 0, 1.0},
        {4400, "cloud", 1, "figure A", nullptr, nullptr},
        {4949, "cloud", 550, "glide to shape", 0, 0.5},
        {5425, "lens", 0, "lenses fall and bounce", nullptr, nullptr},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(timeline_frame_name(e.frame));
        const json& s = got.at(e.frame);
        EXPECT_EQ(s["scene"], e.scene);
        EXPECT_EQ(s["scene_frame"], e.scene_frame);
        EXPECT_EQ(s["phase"], e.phase);
        EXPECT_EQ(s["shape"], e.shape);
        EXPECT_EQ(s["morph"], e.morph);
        EXPECT_TRUE(s["from_logic"].get<bool>());
    }

    // The swarm's first frame: the first particle as the drop launched it
    // and one bounce step moved it.
    const json& first = got.at(0)["particles"];
    ASSERT_EQ(first.size(), 384u);
    EXPECT_EQ(first[0]["x"], 255);
    EXPECT_EQ(first[0]["y"], -43);
    EXPECT_EQ(first[0]["velocity"], json({-2.016, 0.752}));
    EXPECT_EQ(first[0]["fall"], 0.025);

    // The glide carries every particle from where it stood at 1200 to its
    // place in shape 0 in 100 equal steps: half way at 1250, there at 1300.
    const auto targets = swarm_shape(0);
    for (int i = 0; i < 384; ++i) {
        SCOPED_TRACE("particle " + std::to_string(i));
        const json& start = got.at(1200)["particles"][i];
        const json& middle = got.at(1250)["particles"][i]["position"];
        const json& end = got.at(1300)["particles"][i]["position"];
        const double sx = start["x"].get<int>(), sy = start["y"].get<int>();
        EXPECT_NEAR(middle[0].get<double>(), (sx + targets[i].first) / 2, 0.01);
        EXPECT_NEAR(middle[1].get<double>(), (sy + targets[i].second) / 2, 0.01);
        EXPECT_NEAR(end[0].get<double>(), targets[i].first, 0.01);
        EXPECT_NEAR(end[1].get<double>(), targets[i].second, 0.01);
    }

    // The cloud's first frame: figure A at time 1,
    // x = 7 sin(i/10 + i/15 + 1/25), y = 4 sin(i/5 + i/25 + 1/75),
    // z = 48 sin(i/15 + i/35 + 1/45), pushed back by the depth 50.
    const json& cloud = got.at(4400);
    EXPECT_EQ(cloud["depth"], 50.0);
    ASSERT_EQ(cloud["points"].size(), 64u);
    for (int i = 0; i < 64; ++i) {
        const json& p = cloud["points"][i];
        EXPECT_NEAR(p["model"][0].get<double>(), 7 * std::sin(i / 10.0 + i / 15.0 + 1 / 25.0), 1e-5);
        EXPECT_NEAR(p["model"][1].get<double>(), 4 * std::sin(i / 5.0 + i / 25.0 + 1 / 75.0), 1e-5);
        EXPECT_NEAR(p["model"][2].get<double>(), 48 * std::sin(i / 15.0 + i / 35.0 + 1 / 45.0), 1e-4);
        EXPECT_NEAR(p["camera"][2].get<double>(), p["model"][2].get<double>() + 50, 1e-4);
    }

    // The lenses: each box is its centre less half its size, and a lens
    // that meets the floor stays where it was and turns with the bounce
    // loss: vy becomes 0.25 - (vy + 0.025).
    int bounces = 0;
    uint64_t first_bounce = 0;
    for (uint64_t frame = 5426; frame <= 7105; ++frame) {
        const json& before = got.at(frame - 1)["lenses"];
        const json& now = got.at(frame)["lenses"];
        ASSERT_EQ(now.size(), 16u);
        for (size_t i = 0; i < 16; ++i) {
            const double x = now[i]["centre"][0], y = now[i]["centre"][1];
            const int w = now[i]["box"][2], h = now[i]["box"][3];
            ASSERT_EQ(now[i]["box"][0].get<int>(), static_cast<int>(std::trunc(x - w / 2)));
            ASSERT_EQ(now[i]["box"][1].get<int>(), static_cast<int>(std::trunc(y - h / 2)));
            const double vy_before = before[i]["velocity"][1], vy = now[i]["velocity"][1];
            if (vy_before > 0 && vy < 0 && now[i]["centre"][1] == before[i]["centre"][1]) {
                EXPECT_NEAR(vy, 0.25 - (vy_before + 0.025), 1e-5) << timeline_frame_name(frame);
                EXPECT_GT(y + vy_before + 0.025, 200 - h / 2) << timeline_frame_name(frame);
                if (bounces++ == 0)
                    first_bounce = frame;
            }
        }
    }
    EXPECT_GT(bounces, 16);
    EXPECT_EQ(first_bounce, 5425u + 95u) << timeline_frame_name(first_bounce);
}

// The golden checksums, by frame.
std::vector<std::string> golden_lines()
{
    std::vector<std::string> lines;
    std::istringstream in(read_file(std::string(DEMO_DATA_DIR) + "/../tests/golden/checksums.txt"));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(StudyState, ReadingEveryFrameChangesNoChecksum)
{
    TempDir dir;
    const ProcessResult run = run_process(demo + data + " --state 0-7105 --checksums '" +
                                          dir.file("sums") + "' > '" + dir.file("states") + "'");
    ASSERT_EQ(run.exit_status, 0) << run.err;
    const std::vector<std::string> golden = golden_lines();
    ASSERT_EQ(golden.size(), TIMELINE_FRAMES);
    EXPECT_TRUE(read_file(dir.file("sums")) == read_file(std::string(DEMO_DATA_DIR) +
                                                         "/../tests/golden/checksums.txt"))
        << "a run that reads the state gives other frames";
    std::istringstream in(read_file(dir.file("states")));
    uint64_t frame = 0;
    for (std::string line; std::getline(in, line) && frame < TIMELINE_FRAMES; ++frame) {
        const json state = json::parse(line);
        ASSERT_EQ(std::to_string(frame) + " " + state["vram_crc"].get<std::string>() + " " +
                      state["picture_crc"].get<std::string>(),
                  golden[frame]);
        const TimelineScene& scene = *timeline_scene_of(frame);
        ASSERT_EQ(state["scene"], scene.name);
        ASSERT_EQ(state["scene_frame"], timeline_scene_number(scene, frame));
        ASSERT_TRUE(state["from_logic"].get<bool>()) << timeline_frame_name(frame);
    }
    EXPECT_EQ(frame, TIMELINE_FRAMES);
}

TEST(StudyState, FramesOutsideTheDemoAndBadListsExitTwo)
{
    for (const char* args : {"--state 7106", "--state 0-9000", "--state 2:00", "--state x",
                             "--state", "--state 1 --diff 1 2 x.png", "--state 5 --start-at 10"}) {
        const ProcessResult run = run_process(demo + data + " " + args);
        EXPECT_EQ(run.exit_status, 2) << args;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << args << ": " << run.err;
        EXPECT_EQ(run.out, "") << args;
    }
    // A list that stops before the end ends the run there: no credit line.
    const ProcessResult early = run_process(demo + data + " --state 3,1:00");
    EXPECT_EQ(early.exit_status, 0);
    EXPECT_EQ(std::count(early.out.begin(), early.out.end(), '\n'), 2);
}

// The counts of two frames written as PNGs: pixels whose index or shown
// colour differs, those whose index does, palette entries that differ.
std::array<uint32_t, 3> png_counts(const IndexedPng& a, const IndexedPng& b)
{
    std::array<uint32_t, 3> counts{};
    for (size_t p = 0; p < a.indices.size(); ++p) {
        const png_color ca = a.palette[a.indices[p]], cb = b.palette[b.indices[p]];
        if (a.indices[p] != b.indices[p])
            ++counts[0], ++counts[1];
        else if (ca.red != cb.red || ca.green != cb.green || ca.blue != cb.blue)
            ++counts[0];
    }
    for (size_t e = 0; e < 256; ++e)
        if (a.palette[e].red != b.palette[e].red || a.palette[e].green != b.palette[e].green ||
            a.palette[e].blue != b.palette[e].blue)
            ++counts[2];
    return counts;
}

TEST(StudyDiff, CountsAndMarksAreThoseOfTwoPngFrames)
{
    const std::pair<uint64_t, uint64_t> pairs[] = {
        {100, 101}, {4399, 4400}, {3000, 4600}, {5425, 5426}, {6000, 6000}, {101, 100}};
    TempDir dir;
    const ProcessResult written = run_process(demo + data + " --frames '" + dir.path() +
                                              "' --only 100,101,3000,4399,4400,4600,5425,5426,6000");
    ASSERT_EQ(written.exit_status, 0) << written.err;
    bool some_colour_only = false;
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::to_string(a) + " against " + std::to_string(b));
        const auto counts = png_counts(frame_png(dir, a), frame_png(dir, b));
        const std::string out = dir.file("diff.png");
        const ProcessResult run = run_process(demo + data + " --diff " + std::to_string(a) + " " +
                                              std::to_string(b) + " '" + out + "'");
        ASSERT_EQ(run.exit_status, 0) << run.err;
        std::smatch m;
        ASSERT_TRUE(std::regex_search(run.out, m,
                                      std::regex(R"((\d+) pixels differ \((\d+) by index\), (\d+) palette entries differ)")))
            << run.out;
        EXPECT_EQ(std::stoul(m[1]), counts[0]);
        EXPECT_EQ(std::stoul(m[2]), counts[1]);
        EXPECT_EQ(std::stoul(m[3]), counts[2]);
        // The picture marks exactly those pixels: magenta for an index,
        // yellow for a colour alone; the rest is frame B's at a quarter.
        const IndexedPng picture = read_png(out, 3);
        ASSERT_EQ(picture.indices.size(), 320u * 200 * 3);
        const IndexedPng frame_b = frame_png(dir, b);
        uint32_t magenta = 0, yellow = 0;
        for (size_t p = 0; p < 64000; ++p) {
            const uint8_t* rgb = &picture.indices[p * 3];
            if (rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 255)
                ++magenta;
            else if (rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 0)
                ++yellow;
            else
                ASSERT_EQ(rgb[0], frame_b.palette[frame_b.indices[p]].red / 4) << "pixel " << p;
        }
        EXPECT_EQ(magenta, counts[1]);
        EXPECT_EQ(yellow, counts[0] - counts[1]);
        some_colour_only = some_colour_only || yellow > 0;
    }
    EXPECT_TRUE(some_colour_only) << "no pair has a pixel that changed its colour alone";
}

TEST(StudyDiff, ErrorsAreOneLineAndLeaveNoFile)
{
    TempDir dir;
    const std::string out = dir.file("d.png");
    for (const std::string& args : {"--diff 1 7106 '" + out + "'", std::string("--diff 1 2"), "--diff x 2 '" + out + "'"}) {
        const ProcessResult run = run_process(demo + data + " " + args);
        EXPECT_EQ(run.exit_status, 2) << args;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    const ProcessResult unwritable =
        run_process(demo + data + " --diff 1 2 '" + dir.file("no/such/dir/d.png") + "'");
    EXPECT_EQ(unwritable.exit_status, 1);
    EXPECT_NE(unwritable.err.find("no/such/dir/d.png"), std::string::npos) << unwritable.err;
    // A frame before the first one shown is never captured for the diff.
    const ProcessResult unseen = run_process(demo + data + " --start-at 50 --diff 10 60 '" + out + "'");
    EXPECT_EQ(unseen.exit_status, 1);
    EXPECT_NE(unseen.err.find("frame 10 was not among the frames played"), std::string::npos) << unseen.err;
    EXPECT_EQ(directory_listing(dir.path()), "");
}

}  // namespace
