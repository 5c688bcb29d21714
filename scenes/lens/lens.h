// The lens scene: sixteen magnifying lenses that fall, bounce and slide for
// 1681 frames over the picture qurak.bmp, read from the current directory.
#pragma once

void lens_scene();
