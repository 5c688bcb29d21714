// The lens scene: sixteen magnifying lenses that fall, bounce and slide for
// 1681 frames over the picture qurak.bmp (opened with platform_open_data()).
#pragma once

// The picture file's name, as the scene opens it.
inline constexpr const char* LENS_PICTURE_FILE = "qurak.bmp";

void lens_scene();
