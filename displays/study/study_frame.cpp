// A study view's paint of the frame on the screen, its text and the study
// properties (displays/study/study_frame.h).
#include "displays/study/study_frame.h"

#include <charconv>
#include <cstdio>

#include "displays/frame_diff.h"
#include "displays/frame_pixels.h"
#include "displays/study/frame_state_json.h"

namespace {

std::string rgb_text(int r, int g, int b)
{
    return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b);
}

}  // namespace

// Refills the parts for one paint. The pointers in `in` lead to this object's own members and to
// `shown`, so `shown` must outlive their use, and the next read changes what they point to.
void StudyFrameParts::read(const StudyRecorder& recorder, const CapturedFrame& shown,
                           std::optional<std::pair<int, int>> pixel)
{
    in.frame = &shown;
    // Pointers left from the paint before are cleared first, because each is set again only when
    // the recorder still has its frame.
    in.state = in.marks = nullptr;
    in.previous = nullptr;
    in.pixel_history.clear();
    const bool have_state = recorder.state_of(shown.number, state);
    // Frame 0 has no frame before it, and its unsigned number minus 1 would wrap to a huge value.
    const bool have_before = shown.number > 0 && recorder.state_of(shown.number - 1, before);
    if (have_state) {
        in.state = &state;
        // The swarm and the lenses show at frame N what they computed at
        // N - 1 (they present before they draw): their marks are frame N -
        // 1's where it is kept (not after a seek: the frames played unseen
        // reach no display), else frame N's, a frame's motion ahead.
        const bool shows_before = state.scene != nullptr && state.scene->name != "cloud";
        // The scene must match because at a scene's first frame the state before belongs to
        // another scene, whose positions mean nothing in this picture. from_logic must be set too,
        // or the frame's own state is used.
        in.marks = shows_before && have_before && before.scene == state.scene && before.from_logic
                       ? &before
                       : &state;
    }
    if (shown.number > 0 && recorder.frame_of(shown.number - 1, previous))
        in.previous = &previous;
    in.pixel = pixel;
    // The pixel's offset is y * 320 + x, so x 10, y 2 is byte 650. Without a pixel the history
    // stays empty from the clear above.
    if (in.pixel)
        recorder.pixel_history(shown.number, static_cast<uint32_t>(in.pixel->second * 320 + in.pixel->first),
                               in.pixel_history);
    // Asks for 280 / 8 = 35 rows, the oldest 34 * 8 = 272 frames back, which is still within the
    // palettes kept.
    recorder.palette_history(shown.number, StudyRecorder::STRIP_ROWS, STUDY_STRIP_STEP, in.palettes);
}

// Each line has a fixed place: 0 and 1 for the scene, 2 to 4 for the pixel and 5 for the mode.
// Lines with nothing to say stay empty, so the others do not move.
std::array<std::string, STUDY_TEXT_LINES> study_lines(const StudyFrame& in, StudyMode mode)
{
    std::array<std::string, STUDY_TEXT_LINES> lines;
    const FrameState* s = in.state;
    if (s != nullptr && s->scene != nullptr) {
        lines[0] = std::string(s->scene->name) + " frame " + std::to_string(s->scene_frame) + "  " +
                   s->phase;
        if (s->shape)
            lines[0] += " " + std::to_string(*s->shape);
        if (s->morph) {
            char percent[16];
            // The fraction is shown as a rounded whole percentage: 0.25 adds " 25%".
            std::snprintf(percent, sizeof percent, " %.0f%%", *s->morph * 100);
            lines[0] += percent;
        }
        // Three empty lists are taken to mean that the state was not kept.
        if (!s->particles.empty())
            lines[1] = std::to_string(s->particles.size()) + " particles";
        else if (!s->points.empty())
            lines[1] = std::to_string(s->points.size()) + " points";
        else if (!s->lenses.empty())
            lines[1] = std::to_string(s->lenses.size()) + " lenses";
        else
            lines[1] = "(the state was not kept: step to read it)";
        if (s->spin)
            lines[1] += "  spin " + std::to_string(*s->spin);
        // The cast drops the fraction, so 57.9 shows as 57.
        if (s->depth)
            lines[1] += "  depth " + std::to_string(static_cast<int>(*s->depth));
    } else if (in.frame != nullptr) {
        lines[0] = "frame " + std::to_string(in.frame->number);
        lines[1] = "(the state was not kept: step to read it)";
    }
    if (in.pixel && in.frame != nullptr) {
        const auto [x, y] = *in.pixel;
        const uint8_t index = in.frame->vram[static_cast<size_t>(y) * 320 + x];
        // Each palette entry takes three bytes, so index 200 has its red, green and blue at 600,
        // 601 and 602.
        const uint8_t* c = &in.frame->dac[index * 3u];
        lines[2] = "x " + std::to_string(x) + " y " + std::to_string(y) + "  index " +
                   std::to_string(index);
        lines[3] = "rgb6 " + rgb_text(c[0], c[1], c[2]) + "  rgb8 " +
                   rgb_text(dac_widen(c[0]), dac_widen(c[1]), dac_widen(c[2]));
        lines[4] = "showed";
        for (const uint8_t shown : in.pixel_history)
            lines[4] += " " + std::to_string(shown);
    } else {
        lines[2] = "pointer off the picture";
    }
    if (mode == StudyMode::diff) {
        // previous is null for frame 0 as well as for a frame no longer kept, and both get the
        // second message.
        if (in.previous != nullptr && in.frame != nullptr) {
            const FrameDiffCounts counts = frame_diff_count(in.previous->view(), in.frame->view());
            lines[5] = "changes: " + std::to_string(counts.pixels) + " pixels, " +
                       std::to_string(counts.palette_entries) + " entries";
        } else {
            lines[5] = "changes: the frame before was not kept";
        }
    } else if (mode == StudyMode::vram) {
        lines[5] = "video memory: index bits as rgb 3-3-2";
    } else {
        lines[5] = "I: video memory, changes, off";
    }
    return lines;
}

std::optional<nlohmann::json> study_property(const StudyRecorder& recorder, const CapturedFrame& shown,
                                             std::string_view name)
{
    if (name == "palette")
        return palette_json(shown.dac);
    if (name == "frame-state") {
        FrameState state;
        // If the recorder no longer has the state, one is made from the frame number alone: the
        // timeline gives the scene and the frame within it. The checksums and palette are still
        // exact, as they come from `shown`.
        if (!recorder.state_of(shown.number, state)) {
            state.frame = shown.number;
            state.scene = timeline_scene_of(shown.number);
            if (state.scene != nullptr)
                state.scene_frame = timeline_scene_number(*state.scene, shown.number);
            frame_state_phase(state);
        }
        // palette_changed against the frame before when it is kept, else
        // against the frame itself (none known).
        CapturedFrame previous;
        const bool have_previous = shown.number > 0 && recorder.frame_of(shown.number - 1, previous);
        // The conversion to plain json sorts the keys by name, so this property does not keep the
        // order that frame_state_json gives them.
        return nlohmann::json(frame_state_json(state, shown.view(),
                                               have_previous ? previous.dac : shown.dac));
    }
    if (!name.starts_with("pixel/"))
        return std::nullopt;
    const std::string_view rest = name.substr(6);
    const size_t slash = rest.find('/');
    // from_chars leaves its target alone when it finds no number or one too large, so the -1 stays
    // and the range test refuses it: "pixel//5" passes the pointer test for x but fails on x < 0.
    // The pointer tests refuse stray characters, as in "pixel/10x/5".
    int x = -1, y = -1;
    if (slash == std::string_view::npos ||
        std::from_chars(rest.data(), rest.data() + slash, x).ptr != rest.data() + slash ||
        std::from_chars(rest.data() + slash + 1, rest.data() + rest.size(), y).ptr !=
            rest.data() + rest.size() ||
        x < 0 || x >= 320 || y < 0 || y >= 200)
        return std::nullopt;
    const uint8_t index = shown.vram[static_cast<size_t>(y) * 320 + x];
    const uint8_t* c = &shown.dac[index * 3u];
    return nlohmann::json{{"x", x}, {"y", y}, {"index", index}, {"rgb", {c[0], c[1], c[2]}}};
}
