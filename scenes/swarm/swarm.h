// The swarm scene: 384 glowing particles with fading blue trails that rain
// down, gather into the flat shapes of plavik.dat (opened with
// platform_open_data()), swirl, spin into the centre, burst and float out,
// for 4400 frames.
#pragma once

void swarm_scene();
