// The window player's study view: what it shows of the frame on the screen
// (displays/window/study_view.h), from the states and pictures the demo
// thread keeps as it captures frames.
#include "displays/window/player.h"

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
    study_parts_.read(study_, shown_, pointer_pixel());
    paint_study(canvas, picture, study_mode_, study_parts_.in, boxes, &study_panel_);
}

std::optional<nlohmann::json> Player::study_property(std::string_view name) const
{
    if (!have_frame_)
        return std::nullopt;
    return ::study_property(study_, shown_, name);
}

}  // namespace window_player
