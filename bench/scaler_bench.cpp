// What the window's CPU scale costs on the demo's own frames: 500 frames of
// each scene scaled into one 1296 x 972 picture (the default window on a
// 1080-line screen) in order, as the window does, so that only what changed
// since the frame before is scaled again (or, with the third argument 1,
// each frame whole, as the window did before; with the fourth 1, with the
// CRT look in the same pass). Per frame, with the share of the output
// written.
#include <cstdint>
#include <vector>

#include "bench_support.h"
#include "demo/demo.h"
#include "displays/frame_pixels.h"
#include "displays/window/crt_mask.h"
#include "displays/window/picture_layout.h"
#include "displays/window/sharp_scaler.h"
#include "platform/vga_device.h"

namespace {

// The demo's frames from first to last as 0xFFRRGGBB pictures.
std::vector<std::vector<uint32_t>> demo_pictures(uint64_t first, uint64_t last)
{
    class Keep final : public VgaDisplay {
    public:
        Keep(uint64_t first, uint64_t last) : first_(first), last_(last) {}
        void vga_frame(const VgaFrame& frame) override
        {
            if (frame.number < first_ || frame.number > last_)
                return;
            auto& picture = pictures.emplace_back(VGA_VRAM_BYTES);
            frame_to_argb8888(frame, std::span<uint32_t, VGA_VRAM_BYTES>(picture.data(), VGA_VRAM_BYTES));
        }
        std::vector<std::vector<uint32_t>> pictures;

    private:
        uint64_t first_, last_;
    } keep(first, last);
    BenchSession session;
    QuietStdout quiet;
    vga_device().reset();  // frames numbered from 0
    vga_device().attach_display(&keep);
    demo_main();
    vga_device().detach_all();
    return std::move(keep.pictures);
}

void BM_WindowScale(benchmark::State& state)
{
    const auto first = static_cast<uint64_t>(state.range(0));
    const auto last = static_cast<uint64_t>(state.range(1));
    const bool whole = state.range(2) != 0;
    const bool crt = state.range(3) != 0;
    // (Kept from one benchmark to the next with the same frames.)
    static std::vector<std::vector<uint32_t>> pictures;
    static uint64_t kept_first = UINT64_MAX;
    if (kept_first != first) {
        pictures = demo_pictures(first, last);
        kept_first = first;
    }
    if (pictures.empty()) {
        state.SkipWithError("no frame was played (data files missing?)");
        return;
    }
    const PictureLayout layout = picture_layout(1296, 972, PictureMode{});
    SharpScaler scaler;
    scaler.configure(layout);
    CrtMask mask;
    mask.configure(layout.dest.w, layout.dest.h);
    if (crt)
        scaler.set_mask(&mask);
    const int pitch = layout.dest.w;
    std::vector<uint32_t> out(static_cast<size_t>(pitch) * layout.dest.h);
    size_t next = 0;
    double written = 0, frames = 0;
    for (auto _ : state) {
        for (const PictureRect& r : scaler.written_runs())
            written += r.w;
        scaler.scale(pictures[next], out.data(), pitch);
        next = (next + 1) % pictures.size();
        if (next == 0 || whole)
            scaler.invalidate();  // (the last frame back to the first: a cut)
        ++frames;
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["written"] = written / (frames * layout.dest.w * layout.dest.h);
}

}  // namespace

BENCHMARK(BM_WindowScale)->Name("BM_WindowScale/swarm")->Args({1000, 1499, 0, 0})->Args({1000, 1499, 1, 0})->Args({1000, 1499, 0, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowScale)->Name("BM_WindowScale/cloud")->Args({4600, 5099, 0, 0})->Args({4600, 5099, 1, 0})->Args({4600, 5099, 0, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowScale)->Name("BM_WindowScale/lens")->Args({6000, 6499, 0, 0})->Args({6000, 6499, 1, 0})->Args({6000, 6499, 0, 1})->Unit(benchmark::kMicrosecond);
