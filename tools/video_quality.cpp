// Measures what a recording format does to the picture: runs the whole demo
// headless, records it in each candidate format, decodes the file back and
// compares every decoded pixel with the exact enlarged VGA picture.
//
//   video_quality --data DIR --out DIR [--every N] [--range A-B] [--compare A-B] CANDIDATE...
//
// A candidate is NAME.EXT@WxH with optional suffixes: ":444" (4:4:4 chroma),
// ":full" (full-range Y'CbCr), ":crf=N", ":preset=NAME", ":sws=point|area|bilinear|bicubic"
// (how the 4:2:0 chroma is taken), ":halfchroma" (swscale's default
// halved chroma reading). Prints, per candidate: size, encoding speed, the
// PSNR over red, green and blue, and the share of pixels off by more than 24
// in any component (a visible colour fringe). --compare A-B limits the
// comparison to the demo's frames A..B (the whole file is still encoded),
// e.g. 200-7000 to leave out the nearly black first and last frames;
// --range A-B records only frames A..B (quick trials of settings).
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "core/bsd_random.h"
#include "demo/demo.h"
#include "displays/frame_pixels.h"
#include "displays/recording/video_encoder.h"
#include "displays/recording/video_format.h"
#include "tools/video_reader.h"
#include "platform/data_files.h"
#include "platform/virtual_clock.h"

namespace {

// One palette index per pixel plus the palette itself. Holding a run this way takes about a
// quarter of the memory that expanded 32-bit pixels would.
struct StoredFrame {
    uint64_t number;
    std::array<uint8_t, VGA_VRAM_BYTES> vram;
    std::array<uint8_t, VGA_DAC_BYTES> dac;
};

// Holds the chosen frames in memory, so the demo plays once, all candidates encode the same input,
// and playing time stays out of the encoding times. Both ends of the range count: every 3 with
// range 10-20 keeps frames 12, 15 and 18. The step is a divisor and must be at least 1, which main
// ensures.
class KeepFrames final : public VgaDisplay {
public:
    KeepFrames(int every, uint64_t first, uint64_t last) : every_(every), first_(first), last_(last) {}
    void vga_frame(const VgaFrame& frame) override
    {
        if (frame.number % static_cast<uint64_t>(every_) != 0 || frame.number < first_ ||
            frame.number > last_)
            return;
        StoredFrame& kept = frames.emplace_back();
        kept.number = frame.number;
        std::copy(frame.vram.begin(), frame.vram.end(), kept.vram.begin());
        std::copy(frame.dac.begin(), frame.dac.end(), kept.dac.begin());
    }
    std::vector<StoredFrame> frames;

private:
    int every_;
    uint64_t first_, last_;
};

void to_argb(const StoredFrame& stored, std::vector<uint32_t>& argb)
{
    // The caller's buffer is reused from frame to frame; it must hold exactly this many pixels for
    // the fixed-size span below.
    argb.resize(VGA_VRAM_BYTES);
    const VgaFrame frame{0, stored.vram, stored.dac};
    frame_to_argb8888(frame, std::span<uint32_t, VGA_VRAM_BYTES>(argb.data(), VGA_VRAM_BYTES));
}

struct Candidate {
    std::string text;
    std::string file;
    VideoSettings settings;
};

// Splits a text such as "a.mp4@1280x800:444:crf=18" at the '@', reads the size, then walks the
// suffixes. It returns false for a missing '@' or size, an unknown suffix, or settings the
// recorder refuses. By then c may be partly filled, so the caller must drop it.
bool parse_candidate(const std::string& text, const std::string& out_dir, Candidate& c)
{
    c.text = text;
    const size_t at = text.find('@');
    if (at == std::string::npos)
        return false;
    const std::string name = text.substr(0, at);
    std::string rest = text.substr(at + 1);
    int width = 0, height = 0;
    // Reading stops after the second number, so the suffixes still in the text do no harm:
    // "1280x800:444" gives 1280 and 800.
    if (std::sscanf(rest.c_str(), "%dx%d", &width, &height) != 2)
        return false;
    c.file = out_dir + "/" + name;
    VideoRequest request;
    request.path = c.file;
    request.width = width;
    request.height = height;
    request.force_level = true;
    bool full = false;
    int sws_flags = 0;
    for (size_t colon = rest.find(':'); colon != std::string::npos; colon = rest.find(':', colon + 1)) {
        // The option runs up to the next colon: in "640x400:444:full" the colons are at 7 and 11,
        // so the length is 11 - 7 - 1 = 3. After the last colon, find returns npos and the huge
        // length is cut by substr at the end of the text.
        const std::string option = rest.substr(colon + 1, rest.find(':', colon + 1) - colon - 1);
        if (option == "444")
            request.chroma444 = true;
        else if (option == "full")
            full = true;
        else if (option.rfind("crf=", 0) == 0)
            request.crf = std::stoi(option.substr(4));
        else if (option.rfind("preset=", 0) == 0)
            request.preset = option.substr(7);
        else if (option.rfind("sws=", 0) == 0 || option == "halfchroma") {
            const std::string kind = option == "halfchroma" ? "area" : option.substr(4);
            // SWS_FULL_CHR_H_INP makes swscale read chroma from every input pixel across a row.
            // "halfchroma" leaves just that flag out and otherwise equals "sws=area", so the two
            // can be compared directly. If several of these suffixes are given, the last one
            // counts.
            int flags = SWS_ACCURATE_RND | (option == "halfchroma" ? 0 : SWS_FULL_CHR_H_INP);
            flags |= kind == "point" ? SWS_POINT : kind == "bilinear" ? SWS_BILINEAR
                   : kind == "bicubic" ? SWS_BICUBIC : SWS_AREA;
            sws_flags = flags;
        } else
            return false;
    }
    // The settings as the recorder decides them, then the measuring options.
    std::string error;
    auto settings = video_settings_for(request, error);
    if (!settings) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    c.settings = *settings;
    // Both fields are written even when no suffix asked for them, so limited range and flags of 0
    // replace whatever the recorder had chosen.
    c.settings.full_range = full;
    c.settings.sws_flags = sws_flags;
    return true;
}

}  // namespace

// Checks all arguments, plays the demo once into memory, then encodes, decodes and compares one
// candidate after another, printing a table row for each. The exit status is 2 for bad arguments
// and 1 as soon as an encoder or reader fails, which also drops the remaining candidates.
int main(int argc, char** argv)
{
    std::string data_dir, out_dir;
    int every = 1;  // keep every n-th frame of the demo
    uint64_t compare_first = 0, compare_last = UINT64_MAX;
    uint64_t range_first = 0, range_last = UINT64_MAX;
    std::vector<std::string> texts;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--data" && i + 1 < argc)
            data_dir = argv[++i];
        else if (arg == "--out" && i + 1 < argc)
            out_dir = argv[++i];
        else if (arg == "--every" && i + 1 < argc)
            every = std::max(1, std::atoi(argv[++i]));
        else if ((arg == "--compare" || arg == "--range") && i + 1 < argc) {
            unsigned long long a = 0, b = 0;
            if (std::sscanf(argv[++i], "%llu-%llu", &a, &b) != 2 || a > b) {
                std::fprintf(stderr, "bad %s '%s': give A-B\n", arg.c_str(), argv[i]);
                return 2;
            }
            (arg == "--range" ? range_first : compare_first) = a;
            (arg == "--range" ? range_last : compare_last) = b;
        }
        else
            texts.push_back(arg);
    }
    if (data_dir.empty() || out_dir.empty() || texts.empty()) {
        std::fprintf(stderr, "usage: video_quality --data DIR --out DIR [--every N] [--range A-B] [--compare A-B] NAME.EXT@WxH[:444][:full]"
                             "[:crf=N][:preset=NAME][:sws=KIND][:halfchroma]...\n");
        return 2;
    }
    out_dir = std::filesystem::absolute(out_dir).string();
    std::vector<Candidate> candidates;
    // All candidates are parsed before the demo plays, so a mistyped one ends the program before
    // the long part begins.
    for (const std::string& text : texts) {
        Candidate c;
        if (!parse_candidate(text, out_dir, c)) {
            std::fprintf(stderr, "bad candidate '%s'\n", text.c_str());
            return 2;
        }
        candidates.push_back(c);
    }

    KeepFrames keep(every, range_first, range_last);
    {
        DataFolder data(data_dir);
        const UsingDataFiles using_data(&data);
        VirtualClock clock;
        VgaDevice& device = vga_device();
        device.detach_all();
        device.set_clock(&clock);
        device.attach_display(&keep);
        bsd_random_reset();
        // The credit line goes nowhere: standard output carries the table.
        std::fflush(stdout);
        // The swap is made on descriptor 1 itself, so whatever the demo writes to standard output
        // is caught. The duplicate keeps the real output open so that it can be put back.
        const int saved = dup(1);
        std::FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        demo_main();
        // Flush while descriptor 1 still leads to /dev/null; text left in the buffer would
        // otherwise come out in front of the table.
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        std::fclose(null);
        device.detach_all();
    }
    // Progress and errors go to standard error, which leaves the table alone on standard output.
    std::fprintf(stderr, "%zu frames captured\n", keep.frames.size());

    std::printf("%-36s %9s %9s %9s %9s %9s %9s\n", "candidate", "MB", "enc s", "enc fps", "enc CPU s",
                "PSNR dB", "fringe %");
    std::vector<uint32_t> argb;
    for (const Candidate& c : candidates) {
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        // std::clock counts the processor time of the whole process, so with several encoder
        // threads it can exceed the elapsed time: four busy threads for 10 s show as about 40 s.
        // Both timings also cover opening, finishing and destroying the encoder, because they are
        // read after the block closes.
        const std::clock_t cpu_start = std::clock();
        {
            auto encoder = VideoEncoder::open(c.file, c.settings, error);
            if (!encoder) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            for (const StoredFrame& f : keep.frames) {
                if (!encoder->add_frame(VgaFrame{f.number, f.vram, f.dac})) {
                    std::fprintf(stderr, "%s\n", encoder->error().c_str());
                    return 1;
                }
            }
            if (!encoder->finish()) {
                std::fprintf(stderr, "%s\n", encoder->error().c_str());
                return 1;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu_seconds = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;

        auto reader = VideoReader::open(c.file, error);
        if (!reader) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        const int width = c.settings.width, height = c.settings.height;
        // How many output pixels one VGA pixel covers each way: 1280x1000 gives 4 across and 5
        // down. Dividing x and y by these leads back to the source pixel.
        const int fx = width / 320, fy = height / 200;
        std::vector<uint8_t> rgb;
        int64_t pts = 0;
        double squared = 0;
        uint64_t samples = 0, fringe = 0;
        size_t n = 0;
        // Pictures are paired with kept frames by their order; the time stamp is not used. Frames
        // outside the compared range must therefore still be decoded and counted, or every later
        // pair would be shifted.
        while (n < keep.frames.size() && reader->next_frame(rgb, pts)) {
            const uint64_t demo_frame = keep.frames[n].number;
            if (demo_frame < compare_first || demo_frame > compare_last) {
                ++n;
                continue;
            }
            to_argb(keep.frames[n], argb);
            for (int y = 0; y < height; ++y) {
                const uint32_t* src = argb.data() + (y / fy) * 320;
                const uint8_t* got = rgb.data() + static_cast<size_t>(y) * width * 3;
                for (int x = 0; x < width; ++x, got += 3) {
                    const uint32_t want = src[x / fx];
                    const int dr = got[0] - static_cast<int>((want >> 16) & 255);
                    const int dg = got[1] - static_cast<int>((want >> 8) & 255);
                    const int db = got[2] - static_cast<int>(want & 255);
                    squared += dr * dr + dg * dg + db * db;
                    // The condition adds 1 per pixel, however many of its components are off. A
                    // difference of exactly 24 does not count.
                    fringe += std::abs(dr) > 24 || std::abs(dg) > 24 || std::abs(db) > 24;
                }
            }
            // This counts pixels, not components, hence the factor 3 in the mean below and none in
            // the fringe share.
            samples += static_cast<uint64_t>(width) * height;
            ++n;
        }
        const double mse = squared / (3.0 * static_cast<double>(samples));
        // A mean squared error of 1 gives 10 * log10(65025), about 48.1 dB. An exact match has no
        // error to divide by and is shown as infinite.
        const double psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : INFINITY;
        const double megabytes = static_cast<double>(std::filesystem::file_size(c.file)) / 1e6;
        std::printf("%-36s %9.1f %9.1f %9.1f %9.1f %9.2f %9.4f\n", c.text.c_str(), megabytes, seconds,
                    static_cast<double>(keep.frames.size()) / seconds, cpu_seconds, psnr,
                    100.0 * static_cast<double>(fringe) / static_cast<double>(samples));
        std::fflush(stdout);
        // A reader that stops early does not end the program: the row above then rests on the
        // pictures that were decoded, and this line tells how many.
        if (n != keep.frames.size())
            std::fprintf(stderr, "%s: decoded %zu of %zu frames\n", c.text.c_str(), n, keep.frames.size());
    }
    return 0;
}
