// The cloud scene: 64 glowing points in 3D that fly a Lissajous figure,
// gather into the shapes of kelvine.dat (opened with platform_open_data()),
// spin and spread again, drawn as glows sized by their depth, for 1025 frames.
#pragma once

void cloud_scene();
