// The window player's study view: what it shows of the frame on the screen
// (displays/window/study_view.h), from the states and pictures the demo
// thread keeps as it captures frames.
#include "displays/window/player.h"

#include <charconv>

#include "displays/study/frame_state_json.h"

namespace window_player {

std::optional<std::pair<int, int>> Player::pointer_pixel() const
{
    if (!have_pointer_ || window_ == nullptr || SDL_GetMouseFocus() != window_)
        return std::nullopt;
    const PictureRect d = current_layout().dest;
    if (d.w <= 0 || d.h <= 0 || pointer_x_ < d.x || pointer_y_ < d.y || pointer_x_ >= d.x + d.w ||
        pointer_y_ >= d.y + d.h)
        return std::nullopt;
    return std::pair{(pointer_x_ - d.x) * 320 / d.w, (pointer_y_ - d.y) * 200 / d.h};
}

std::string Player::study_key() const
{
    if (study_mode_ == StudyMode::off)
        return {};
    std::string key = "\nstudy " + std::to_string(static_cast<int>(study_mode_));
    if (const auto pixel = pointer_pixel())
        key += " " + std::to_string(pixel->first) + "," + std::to_string(pixel->second);
    return key;
}

void Player::paint_study_view(OverlayCanvas& canvas, const PictureRect& picture,
                              std::vector<PictureRect>& boxes)
{
    if (study_mode_ == StudyMode::off || !have_frame_)
        return;
    StudyFrame in;
    in.frame = &shown_;
    FrameState state, before;
    const bool have_state = study_.state_of(shown_.number, state);
    const bool have_before = shown_.number > 0 && study_.state_of(shown_.number - 1, before);
    if (have_state) {
        in.state = &state;
        // The swarm and the lenses show at frame N what they computed at
        // N - 1 (they present before they draw): their marks are frame N -
        // 1's where it is kept (not after a seek: the frames played unseen
        // reach no display), else frame N's, a frame's motion ahead.
        const bool shows_before = state.scene != nullptr && state.scene->name != "cloud";
        in.marks = shows_before && have_before && before.scene == state.scene && before.from_logic
                       ? &before
                       : &state;
    }
    CapturedFrame previous;
    if (shown_.number > 0 && study_.frame_of(shown_.number - 1, previous))
        in.previous = &previous;
    in.pixel = pointer_pixel();
    if (in.pixel)
        in.pixel_history = study_.pixel_history(
            shown_.number, static_cast<uint32_t>(in.pixel->second * 320 + in.pixel->first));
    in.palettes = study_.palette_history(shown_.number,
                                         StudyRecorder::PALETTE_FRAMES / STUDY_STRIP_STEP,
                                         STUDY_STRIP_STEP);
    paint_study(canvas, picture, study_mode_, in, boxes);
}

std::optional<nlohmann::json> Player::study_property(std::string_view name) const
{
    if (!have_frame_)
        return std::nullopt;
    if (name == "palette")
        return palette_json(shown_.dac);
    if (name == "frame-state") {
        FrameState state;
        if (!study_.state_of(shown_.number, state)) {
            state.frame = shown_.number;
            state.scene = timeline_scene_of(shown_.number);
            if (state.scene != nullptr)
                state.scene_frame = timeline_scene_number(*state.scene, shown_.number);
            frame_state_phase(state);
        }
        // palette_changed against the frame before when it is kept, else
        // against the frame itself (none known).
        CapturedFrame previous;
        const bool have_previous = shown_.number > 0 && study_.frame_of(shown_.number - 1, previous);
        return nlohmann::json(frame_state_json(state, shown_.view(),
                                               have_previous ? previous.dac : shown_.dac));
    }
    // pixel/X/Y
    const std::string_view rest = name.substr(6);
    const size_t slash = rest.find('/');
    int x = -1, y = -1;
    if (slash == std::string_view::npos ||
        std::from_chars(rest.data(), rest.data() + slash, x).ptr != rest.data() + slash ||
        std::from_chars(rest.data() + slash + 1, rest.data() + rest.size(), y).ptr !=
            rest.data() + rest.size() ||
        x < 0 || x >= 320 || y < 0 || y >= 200)
        return std::nullopt;
    const uint8_t index = shown_.vram[static_cast<size_t>(y) * 320 + x];
    const uint8_t* c = &shown_.dac[index * 3u];
    return nlohmann::json{{"x", x}, {"y", y}, {"index", index}, {"rgb", {c[0], c[1], c[2]}}};
}

}  // namespace window_player
