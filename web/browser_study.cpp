#include "browser_study.h"

#include <array>
#include <memory>
#include <vector>

#include <emscripten.h>

#include "browser_bridge.h"
#include "displays/frame_diff.h"
#include "displays/frame_pixels.h"
#include "displays/study/study_frame.h"

namespace {

using nlohmann::json;

std::unique_ptr<StudyRecorder> recorder = std::make_unique<StudyRecorder>();
StudyMode mode = StudyMode::off;
std::optional<uint64_t> newest;              // the frame on the screen
std::optional<std::pair<int, int>> pointer;  // the picture's pixel under the page's pointer

// What the page is handed: the palette (256 RGBA), the strip (a row of 256
// RGBA a sampled frame, newest first) and, in the memory and changes modes,
// the picture it draws over the frame's (320 x 200 RGBA).
std::array<uint32_t, 256> palette_rgba;
std::vector<uint32_t> strip_rgba;
std::vector<uint32_t> picture_rgba(VGA_VRAM_BYTES);

// 0xFFRRGGBB as the bytes R, G, B, A of an ImageData (little-endian).
constexpr uint32_t as_rgba(uint32_t argb)
{
    return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

uint32_t dac_rgba(std::span<const uint8_t, VGA_DAC_BYTES> dac, size_t e)
{
    return 0xFF000000u | static_cast<uint32_t>(dac_widen(dac[e * 3 + 2])) << 16 |
           static_cast<uint32_t>(dac_widen(dac[e * 3 + 1])) << 8 | dac_widen(dac[e * 3]);
}

// Where the particles, the drawn cloud points and the lenses are on the
// picture: [x, y, ...] of crosses and [x, y, box x, box y, w, h, ...] of lenses.
json marks_json(const FrameState* marks)
{
    json crosses = json::array(), lenses = json::array();
    if (marks != nullptr) {
        for (const SwarmParticleState& p : marks->particles) {  // the glow's centre
            crosses.push_back(p.x + 8);
            crosses.push_back(p.y + 8);
        }
        for (const CloudPointState& p : marks->points)
            if (p.glow_size > 0) {
                crosses.push_back(p.screen_x);
                crosses.push_back(p.screen_y);
            }
        for (const LensState& l : marks->lenses)
            for (const int v : {static_cast<int>(l.x), static_cast<int>(l.y), l.box_x, l.box_y, l.width, l.height})
                lenses.push_back(v);
    }
    return {{"crosses", crosses}, {"lenses", lenses}};
}

// Hands the page what the view shows of the frame on the screen.
void post()
{
    if (mode == StudyMode::off || !newest)
        return;
    CapturedFrame shown;
    if (!recorder->frame_of(*newest, shown))
        return;
    const StudyFrameParts parts(*recorder, shown, pointer);
    const StudyFrame& in = parts.in;
    const std::span<const uint8_t, VGA_DAC_BYTES> dac(shown.dac);
    json changed = json::array();
    for (size_t e = 0; e < 256; ++e) {
        palette_rgba[e] = dac_rgba(dac, e);
        if (in.previous != nullptr && (in.previous->dac[e * 3] != dac[e * 3] ||
                                       in.previous->dac[e * 3 + 1] != dac[e * 3 + 1] ||
                                       in.previous->dac[e * 3 + 2] != dac[e * 3 + 2]))
            changed.push_back(e);
    }
    strip_rgba.resize(in.palettes.size() * 256);
    for (size_t r = 0; r < in.palettes.size(); ++r)
        for (size_t e = 0; e < 256; ++e)
            strip_rgba[r * 256 + e] = dac_rgba(in.palettes[r], e);
    bool picture = false;
    if (mode == StudyMode::vram) {
        for (size_t p = 0; p < VGA_VRAM_BYTES; ++p)
            picture_rgba[p] = as_rgba(study_false_colour(shown.vram[p]));
        picture = true;
    } else if (mode == StudyMode::diff && in.previous != nullptr) {
        frame_diff_picture(in.previous->view(), shown.view(),
                           std::span<uint32_t, VGA_VRAM_BYTES>(picture_rgba.data(), VGA_VRAM_BYTES));
        for (uint32_t& p : picture_rgba)
            p = as_rgba(p);
        picture = true;
    }
    const auto lines = study_lines(in, mode);
    const json info = {{"frame", shown.number},   {"mode", static_cast<int>(mode)},
                       {"lines", lines},          {"changed", changed},
                       {"marks", marks_json(in.marks)}};
    bridge_study(info.dump().c_str(), reinterpret_cast<const uint8_t*>(palette_rgba.data()),
                 reinterpret_cast<const uint8_t*>(strip_rgba.data()), static_cast<int>(in.palettes.size()),
                 picture ? reinterpret_cast<const uint8_t*>(picture_rgba.data()) : nullptr);
}

}  // namespace

void page_study_reset()
{
    recorder = std::make_unique<StudyRecorder>();
    newest.reset();
}

void page_study_frame(const VgaFrame& frame)
{
    recorder->frame_captured(frame);
    newest = frame.number;
    post();
}

std::string page_study_cycle()
{
    mode = study_next(mode);
    bridge_view(json{{"study", static_cast<int>(mode)}}.dump().c_str());
    post();
    return study_mode_text(mode);
}

std::optional<nlohmann::json> page_study_property(std::string_view name)
{
    CapturedFrame shown;
    if (!newest || !recorder->frame_of(*newest, shown))
        return std::nullopt;
    return study_property(*recorder, shown, name);
}

// The picture's pixel under the page's pointer (x < 0: none): the view is
// posted again with it.
extern "C" EMSCRIPTEN_KEEPALIVE void browser_study_pointer(int x, int y)
{
    if (x >= 0 && x < 320 && y >= 0 && y < 200)
        pointer = std::pair{x, y};
    else
        pointer.reset();
    post();
}

// The page's mode of the view, for a module that takes over the playing
// (the standby): set without a message.
extern "C" EMSCRIPTEN_KEEPALIVE void browser_study_mode(int which)
{
    mode = which >= 1 && which <= 3 ? static_cast<StudyMode>(which) : StudyMode::off;
    post();
}
