// Fuzz target for the cloud's 3D shape reader: every input is the shape
// file. Shapes 0 and 1 are morphed to in the scene's 100 steps from a
// Lissajous figure, then translated to the scene's far and near depths,
// projected and drawn, so any coordinate the file can hold reaches the
// projection and the glow drawing. After the morph each point stands at
// its bytes minus 64 (-65 for a byte past the end of the file).
#include <cmath>
#include <cstdint>
#include <cstring>

#include "data_file_fuzz.h"
#include "core/video.h"
#include "scenes/cloud/cloud_ops.h"

namespace {

constexpr const char* FUZZER = "cloud_shape_fuzz";
constexpr int32_t STEPS = 100;

float expected(const uint8_t* data, size_t size, size_t offset)
{
    return offset < size ? float(data[offset] - CLOUD_SHAPE_BIAS) : float(-1 - CLOUD_SHAPE_BIAS);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInDataDir in_dir(FUZZER);
    if (screen_buffer == nullptr)
        video_init();
    in_dir.write(CLOUD_SHAPE_FILE, data, size);

    static CloudSceneState s;
    static bool started = false;
    if (!started) {
        cloud_scene_start(s);
        started = true;
    }
    for (int32_t shape = 0; shape < 2; ++shape) {
        cloud_lissajous(s.pos_x, s.pos_y, s.pos_z, CLOUD_FIGURE_A, CLOUD_POINTS, 499);
        cloud_morph_setup(s.pos_x, s.pos_y, s.pos_z, s.vel_x, s.vel_y, s.vel_z, CLOUD_FIGURE_A,
                          CLOUD_POINTS, 500, STEPS, MORPH_FROM_FILE, shape);
        for (int32_t step = 0; step < STEPS; ++step)
            cloud_add_velocity(s.pos_x, s.pos_y, s.pos_z, s.vel_x, s.vel_y, s.vel_z,
                               CLOUD_POINTS);
        for (int32_t i = 0; i < CLOUD_POINTS; ++i) {
            const size_t at = static_cast<size_t>(CLOUD_SHAPE_RECORD_BYTES) * shape + 3 * i;
            if (std::fabs(s.pos_x[i] - expected(data, size, at)) > 0.01f ||
                std::fabs(s.pos_y[i] - expected(data, size, at + 1)) > 0.01f ||
                std::fabs(s.pos_z[i] - expected(data, size, at + 2)) > 0.01f)
                fuzz_fail(FUZZER, "a point did not arrive at its shape point");
        }
        for (const float depth : {50.0f, 0.5f}) {
            cloud_translate(s.cam_x, s.cam_y, s.cam_z, s.pos_x, s.pos_y, s.pos_z, 0.0f, 0.0f,
                            depth, CLOUD_POINTS);
            cloud_project(s.cam_x, s.cam_y, s.cam_z, s.screen_x, s.screen_y, CLOUD_POINTS);
            cloud_draw_glows(s.glow_table, s.saturation_table, s.screen_x, s.screen_y, s.cam_z,
                             CLOUD_POINTS);
        }
        bitmap_clear(screen_buffer, 0);
    }
    return 0;
}
