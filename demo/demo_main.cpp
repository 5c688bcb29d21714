/*
 * Plays the scenes from a table, between one video start-up and one shutdown, and saves, restores
 * or clears the state that outlives a scene: random sequence, screen buffer and shadow palette.
 */
#include "demo/demo.h"

#include <cstdio>
#include <cstring>

#include "scenes/cloud/cloud.h"
#include "scenes/lens/lens.h"
#include "scenes/swarm/swarm.h"

namespace {

constexpr void (*DEMO_SCENES[DEMO_SCENE_COUNT])() = {swarm_scene, cloud_scene, lens_scene};

}  // namespace

int demo_main()
{
    return demo_play_from(0, nullptr, nullptr);
}

int demo_play_from(size_t first, DemoSceneHook hook, void* context)
{
    video_init();
    // With `first` at or past the scene count no scene plays, but video still starts and stops.
    for (size_t scene = first; scene < DEMO_SCENE_COUNT; ++scene) {
        if (hook != nullptr)
            hook(scene, context);
        DEMO_SCENES[scene]();
    }
    video_shutdown();
    std::fputs(DEMO_CREDIT_LINE, stdout);
    return 0;
}

DemoSceneStart demo_scene_start_save()
{
    // The picture stays all zero when there is no screen buffer.
    DemoSceneStart start{bsd_random_state(), {}, shadow_palette};
    if (screen_buffer != nullptr)
        std::memcpy(start.screen.data(), screen_buffer->pixels, SCREEN_BYTES);
    return start;
}

void demo_scene_start_restore(const DemoSceneStart& start)
{
    bsd_random_restore(start.random);
    shadow_palette = start.shadow;
    if (screen_buffer != nullptr)
        std::memcpy(screen_buffer->pixels, start.screen.data(), SCREEN_BYTES);
}

void demo_reset()
{
    if (screen_buffer != nullptr) {
        bitmap_destroy(screen_buffer);
        // Cleared so that a second reset does not destroy the same bitmap again.
        screen_buffer = nullptr;
    }
    shadow_palette = Palette{};
    bsd_random_reset();
}
