// The swarm scene: 384 glowing particles with fading blue trails that rain
// down, gather into the flat shapes of plavik.dat (opened with
// platform_open_data()), swirl, spin into the centre, burst and float out,
// for 4400 frames.
#pragma once

// The flat shape file's name, as the scene opens it.
inline constexpr const char* SWARM_SHAPE_FILE = "plavik.dat";

void swarm_scene();
