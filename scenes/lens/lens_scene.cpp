// The lens scene: the picture qurak.bmp with its own palette, and sixteen
// lenses that fall, bounce and slide over it for 1681 frames, each
// magnifying the picture beneath it.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/published.h"
#include "core/video.h"
#include "scenes/lens/lens.h"
#include "scenes/lens/lens_ops.h"

namespace {
constexpr int LENS_SCENE_FRAMES = 1681;
}

LensPublished lens_published;

void lens_scene()
{
    // The large tables live on the heap for the length of the scene, so the
    // scene does not depend on the size of the stack it runs on.
    std::vector<int32_t> displacement(LENS_DISPLACEMENT_ENTRIES);
    std::vector<uint8_t> span_buffer(LENS_SPAN_BUFFER_BYTES);
    uint8_t span_start[LENS_SPAN_ENTRIES] = {};
    uint8_t span_end[LENS_SPAN_ENTRIES] = {};

    float x[LENS_COUNT], y[LENS_COUNT], vx[LENS_COUNT], vy[LENS_COUNT];
    float gravity[LENS_COUNT], bounce_loss[LENS_COUNT];
    uint8_t kind[LENS_COUNT], bank[LENS_COUNT];
    int32_t box_x[LENS_COUNT] = {}, box_y[LENS_COUNT] = {};
    const Published<LensPublished> published(lens_published,
                                             {x, y, vx, vy, kind, bank, box_x, box_y, 0});

    // The two bitmaps live until the process ends. A host that plays the
    // demo again in the same process gets the same ones back: the band
    // above the picture is never written and everything else is overwritten
    // before it is shown, so the frames are those of fresh bitmaps.
    if (lens_canvas == nullptr)
        lens_canvas = bitmap_create(LENS_CANVAS_WIDTH, LENS_CANVAS_HEIGHT);
    if (lens_backdrop == nullptr)
        lens_backdrop = bitmap_create(320, 200);
    if (lens_canvas == nullptr || lens_backdrop == nullptr) {
        // Without them there is nothing to draw into: the scene is left out.
        std::fputs("vgademo: cannot allocate the lens scene's pictures; the lens scene is left out\n",
                   stderr);
        return;
    }
    lens_load_picture(lens_canvas, LENS_PICTURE_FILE);
    uint8_t* picture = lens_canvas->pixels + LENS_PICTURE_OFFSET;
    std::memcpy(lens_backdrop->pixels, picture, LENS_PICTURE_BYTES);

    lens_build_tables(displacement.data(), span_start, span_end);
    lens_launch(x, y, vx, vy, gravity, bounce_loss, kind, bank, LENS_COUNT);

    for (int frame = 0; frame < LENS_SCENE_FRAMES; ++frame) {
        lens_published.frame = frame;
        lens_step(box_x, box_y, x, y, vx, vy, gravity, bounce_loss, kind, LENS_COUNT);
        lens_render(displacement.data(), span_buffer.data(), box_x, box_y, span_start,
                    span_end, kind, bank, LENS_COUNT);
        std::memcpy(screen_buffer->pixels, picture, LENS_PICTURE_BYTES);
        std::memcpy(picture, lens_backdrop->pixels, LENS_PICTURE_BYTES);
        wait_retrace();
        screen_present(screen_buffer);
    }
}
