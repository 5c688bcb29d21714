// The cloud scene: 64 glowing points in 3D that fly a Lissajous figure,
// gather into the shapes of kelvine.dat (opened with platform_open_data()),
// spin and spread again, drawn as glows sized by their depth, for 1025 frames.
#pragma once

// The 3D shape file's name, as the scene opens it.
inline constexpr const char* CLOUD_SHAPE_FILE = "kelvine.dat";

void cloud_scene();
