// The lens scene: sixteen magnifying lenses that fall, bounce and slide for
// 1681 frames over the picture qurak.bmp (opened with platform_open_data()).
#pragma once

void lens_scene();
