// Entry of the demo logic: video start-up, the three scenes in order, video
// shutdown and the credit line.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bsd_random.h"
#include "core/video.h"
#include "scenes/cloud/cloud.h"
#include "scenes/lens/lens.h"
#include "scenes/swarm/swarm.h"

inline constexpr const char* DEMO_CREDIT_LINE =
    "made by Korvane and Sel Dovrin just for a coding preview (and nothing else!)\n";

// The names of the data files, which the logic opens with platform_open_data()
// (each scene's header names its own).
inline constexpr const char* DEMO_DATA_FILES[] = {SWARM_SHAPE_FILE, CLOUD_SHAPE_FILE, LENS_PICTURE_FILE};

// The scenes in playing order: 0 swarm, 1 cloud, 2 lens.
inline constexpr size_t DEMO_SCENE_COUNT = 3;

int demo_main();

// What a host needs to play the demo again in the same process, from the
// start or from the start of a later scene (a player that seeks).

// Called before each scene that demo_play_from plays, with its index, once
// video_init has run. A host saves the state there, or puts a saved one back.
using DemoSceneHook = void (*)(size_t scene, void* context);

// demo_main from scene `first` on: video_init, then for each scene the hook
// and the scene, then video_shutdown and the credit line. Starting at a later
// scene gives its frames only if the hook puts back the state saved at that
// scene's start (the demo's, below, and the adapter's).
int demo_play_from(size_t first, DemoSceneHook hook, void* context);

// The demo logic's own state at the start of a scene: the random sequence,
// the picture being drawn and the program's copy of the DAC.
struct DemoSceneStart {
    BsdRandomState random;
    std::array<uint8_t, SCREEN_BYTES> screen;
    Palette shadow;
};
DemoSceneStart demo_scene_start_save();
void demo_scene_start_restore(const DemoSceneStart& start);

// Frees what a run stopped part way left behind and puts the random sequence
// back at its start: the next demo_main plays as in a fresh process.
void demo_reset();
