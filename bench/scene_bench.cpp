// Each scene's per-frame cost split into its motion and its drawing. The
// drawing benchmarks replay positions recorded from the scene's own motion,
// so they draw what the scene draws; motion benchmarks run the steps alone.
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "core/video.h"
#include "scenes/cloud/cloud_ops.h"
#include "scenes/lens/lens_ops.h"
#include "scenes/swarm/swarm_ops.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// video_init once per benchmark: screen_buffer exists, the DAC is set.
class SceneBench {
public:
    // session_ is constructed before this body runs, so the device has been reset and given its
    // clock by the time video_init is called. Destruction goes the other way: video_shutdown runs
    // while the session is still alive.
    SceneBench() { video_init(); }
    ~SceneBench() { video_shutdown(); }
    SceneBench(const SceneBench&) = delete;
    SceneBench& operator=(const SceneBench&) = delete;

private:
    BenchSession session_;
};

// ---- swarm ----

struct SwarmParticles {
    // The arrays have room for SWARM_MAX_PARTICLES, but the calls below pass SWARM_PARTICLES, so
    // entries past that count keep their zeros. Screen positions are integers; the motion state
    // behind them is kept in floats.
    std::array<int32_t, SWARM_MAX_PARTICLES> screen_x{}, screen_y{};
    std::array<float, SWARM_MAX_PARTICLES> pos_x{}, pos_y{}, vel_x{}, vel_y{}, fall_accel{};
    std::array<float, SWARM_MAX_PARTICLES> morph_vx{}, morph_vy{};
    std::array<uint8_t, SWARM_MAX_PARTICLES> x_period{}, x_radius{}, y_period{}, y_radius{};

    SwarmParticles()
    {
        swarm_init_paths(x_period.data(), x_radius.data(), y_period.data(), y_radius.data(),
                         SWARM_PARTICLES);
        swarm_launch(screen_x.data(), screen_y.data(), pos_x.data(), pos_y.data(), vel_x.data(),
                     vel_y.data(), fall_accel.data(), SWARM_PARTICLES, SWARM_LAUNCH_DROP);
    }
    void bounce()
    {
        swarm_bounce(screen_x.data(), screen_y.data(), pos_x.data(), pos_y.data(), vel_x.data(),
                     vel_y.data(), fall_accel.data(), SWARM_PARTICLES);
    }
};

Bitmap* swarm_layer()
{
    // The layer is a global that is created once and then reused by later runs of the benchmark.
    if (glow_layer == nullptr)
        glow_layer = bitmap_create(SCREEN_WIDTH, SCREEN_HEIGHT);
    return glow_layer;
}

// The glows, the merge with the fading trails and the layer clear of the
// swarm's first 1000 frames (falling and bouncing).
void BM_SwarmDraw(benchmark::State& state)
{
    SceneBench scene;
    // Called for its side effect: glow_layer has to exist before the loop clears it.
    swarm_layer();
    std::array<uint8_t, SWARM_GLOW_BYTES> sprite{};
    std::vector<uint8_t> clamp(SWARM_CLAMP_BYTES);
    std::array<uint8_t, SWARM_FADE_BYTES> fade{};
    swarm_build_glow_sprite(sprite.data());
    swarm_build_tables(clamp.data(), fade.data());

    constexpr int FRAMES = 1000;
    SwarmParticles particles;
    std::vector<int32_t> xs, ys;
    for (int frame = 0; frame < FRAMES; ++frame) {
        // Steps first and records afterwards, so entry 0 is the position after one bounce, not the
        // launch position.
        particles.bounce();
        // Copies SWARM_PARTICLES values instead of the whole array. That keeps the frames packed,
        // so frame 3 starts at index 3 * SWARM_PARTICLES, which is the offset the timed loop uses.
        xs.insert(xs.end(), particles.screen_x.begin(), particles.screen_x.begin() + SWARM_PARTICLES);
        ys.insert(ys.end(), particles.screen_y.begin(), particles.screen_y.begin() + SWARM_PARTICLES);
    }
    int frame = 0;
    // Starts after the tables and the recording, so the reported time covers the drawing loop and
    // not the motion.
    const auto start = Clock::now();
    for (auto _ : state) {
        swarm_draw_glows(sprite.data(), xs.data() + frame * SWARM_PARTICLES,
                         ys.data() + frame * SWARM_PARTICLES, clamp.data(), SWARM_PARTICLES);
        swarm_decay_and_merge(fade.data());
        // Comes after the merge, which needs the glows still in the layer, and leaves the layer
        // empty for the next iteration.
        bitmap_clear(glow_layer, 0);
        // Goes from 999 back to 0, as the library may ask for more iterations than there are
        // recorded frames.
        frame = (frame + 1) % FRAMES;
    }
    report_frames(state, 1, seconds_since(start));
}

// Shared harness for the swarm motions: step is called once per iteration with the particles and a
// frame number that counts up from 0. Steps that need a bounded frame number reduce it themselves.
template <typename Step>
void swarm_motion(benchmark::State& state, Step step)
{
    SceneBench scene;
    SwarmParticles particles;
    // Untimed bounces, so the motions are measured from the state 300 steps after launch.
    for (int frame = 0; frame < 300; ++frame)
        particles.bounce();
    uint32_t frame = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        step(particles, frame);
        frame = frame + 1;
        // Makes the compiler treat the positions as used, so it cannot discard the step.
        benchmark::DoNotOptimize(particles.screen_x.data());
    }
    report_frames(state, 1, seconds_since(start));
}

void BM_SwarmMotionBounce(benchmark::State& state)
{
    swarm_motion(state, [](SwarmParticles& p, uint32_t) { p.bounce(); });
}

void BM_SwarmMotionWander(benchmark::State& state)
{
    swarm_motion(state, [](SwarmParticles& p, uint32_t) {
        // Works on the integer screen positions alone; the float positions are not passed and stay
        // as the bounces left them.
        swarm_jitter(p.screen_x.data(), p.screen_y.data(), SWARM_PARTICLES, SWARM_JITTER_WANDER, 2);
    });
}

void BM_SwarmMotionFollowPaths(benchmark::State& state)
{
    swarm_motion(state, [](SwarmParticles& p, uint32_t frame) {
        // The last argument stays within 1551 to 1899 however long the benchmark runs: frame 0
        // gives 1551, frame 348 gives 1899 and frame 349 gives 1551 again.
        swarm_follow_paths(p.screen_x.data(), p.screen_y.data(), p.x_period.data(),
                           p.x_radius.data(), p.y_period.data(), p.y_radius.data(),
                           SWARM_PARTICLES, 1551 + frame % 349);
    });
}

void BM_SwarmMotionSpin(benchmark::State& state)
{
    swarm_motion(state, [](SwarmParticles& p, uint32_t frame) {
        // Frames 0, 300, 600 and so on make two calls, the capture and then the turn with step 0;
        // the others make one, with steps 1 to 299. The restart is timed too, but it happens once
        // in 300 iterations.
        if (frame % 300 == 0)
            swarm_rotate_zoom(p.screen_x.data(), p.screen_y.data(), p.pos_x.data(),
                              p.pos_y.data(), SWARM_PARTICLES, 0, 0.99f, SWARM_SPIN_CAPTURE);
        swarm_rotate_zoom(p.screen_x.data(), p.screen_y.data(), p.pos_x.data(), p.pos_y.data(),
                          SWARM_PARTICLES, static_cast<int32_t>(frame % 300), 0.99f,
                          SWARM_SPIN_TURN);
    });
}

// ---- cloud ----

struct CloudFrames {
    // Recorded frames lie end to end with CLOUD_POINTS values per frame. The three vectors grow
    // together, so one offset serves them all.
    std::vector<int32_t> screen_x, screen_y;
    std::vector<float> cam_z;
};

void BM_CloudMotion(benchmark::State& state)
{
    SceneBench scene;
    auto s = std::make_unique<CloudSceneState>();
    cloud_scene_start(*s);
    uint32_t n = 1;
    const auto start = Clock::now();
    for (auto _ : state) {
        // The order matters: the step advances the state, translate takes positions and depth to
        // camera coordinates, and project turns those into screen positions.
        cloud_scene_motion(*s, n);
        cloud_translate(s->cam_x, s->cam_y, s->cam_z, s->pos_x, s->pos_y, s->pos_z, 0.0f, 0.0f,
                        s->depth, CLOUD_POINTS);
        cloud_project(s->cam_x, s->cam_y, s->cam_z, s->screen_x, s->screen_y, CLOUD_POINTS);
        benchmark::DoNotOptimize(s->screen_x);
        // Frames count from 1 to CLOUD_FRAMES inclusive. After the last one n would pass the
        // limit, so the scene starts over at 1; this restart falls inside the timed loop.
        if (++n > CLOUD_FRAMES) {
            n = 1;
            cloud_scene_start(*s);
        }
    }
    report_frames(state, 1, seconds_since(start));
}

// The glows and the clear of all 1025 frames, with the scene's positions.
void BM_CloudDraw(benchmark::State& state)
{
    SceneBench scene;
    auto s = std::make_unique<CloudSceneState>();
    cloud_scene_start(*s);
    CloudFrames frames;
    for (uint32_t n = 1; n <= CLOUD_FRAMES; ++n) {
        cloud_scene_motion(*s, n);
        cloud_translate(s->cam_x, s->cam_y, s->cam_z, s->pos_x, s->pos_y, s->pos_z, 0.0f, 0.0f,
                        s->depth, CLOUD_POINTS);
        cloud_project(s->cam_x, s->cam_y, s->cam_z, s->screen_x, s->screen_y, CLOUD_POINTS);
        // Copied out because the next frame overwrites the arrays in the state.
        frames.screen_x.insert(frames.screen_x.end(), s->screen_x, s->screen_x + CLOUD_POINTS);
        frames.screen_y.insert(frames.screen_y.end(), s->screen_y, s->screen_y + CLOUD_POINTS);
        frames.cam_z.insert(frames.cam_z.end(), s->cam_z, s->cam_z + CLOUD_POINTS);
    }
    uint32_t frame = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        // Widened to size_t before the multiplication, so the product is not computed in 32 bits
        // on a 64-bit machine.
        const size_t at = size_t{frame} * CLOUD_POINTS;
        // The positions come from the recording, but the two tables still belong to *s, which must
        // therefore outlive the loop.
        cloud_draw_glows(s->glow_table, s->saturation_table, frames.screen_x.data() + at,
                         frames.screen_y.data() + at, frames.cam_z.data() + at, CLOUD_POINTS);
        // Empties the buffer so that glows do not pile up from one iteration to the next.
        bitmap_clear(screen_buffer, 0);
        frame = (frame + 1) % CLOUD_FRAMES;
    }
    report_frames(state, 1, seconds_since(start));
}

// ---- lens ----

struct LensSetup {
    // The size is given through a constructor call because braces around a number would make a
    // vector with that number as its single element, and a member initialiser does not allow plain
    // parentheses.
    std::vector<int32_t> displacement = std::vector<int32_t>(LENS_DISPLACEMENT_ENTRIES);
    std::vector<uint8_t> span_buffer = std::vector<uint8_t>(LENS_SPAN_BUFFER_BYTES);
    std::array<uint8_t, LENS_SPAN_ENTRIES> span_start{}, span_end{};
    std::array<float, LENS_COUNT> x{}, y{}, vx{}, vy{}, gravity{}, bounce_loss{};
    std::array<uint8_t, LENS_COUNT> kind{}, bank{};
    std::array<int32_t, LENS_COUNT> box_x{}, box_y{};

    // Needs a live SceneBench, since the picture is read through the data folder that its session
    // installs. The two bitmaps are globals created once, but the picture is loaded afresh for
    // each LensSetup, replacing whatever an earlier run left in the canvas.
    LensSetup()
    {
        if (lens_canvas == nullptr)
            lens_canvas = bitmap_create(LENS_CANVAS_WIDTH, LENS_CANVAS_HEIGHT);
        if (lens_backdrop == nullptr)
            lens_backdrop = bitmap_create(320, 200);
        lens_load_picture(lens_canvas, "qurak.bmp");
        // Taken before a lens is drawn, so the backdrop holds the undistorted picture that
        // BM_LensDraw restores from.
        std::memcpy(lens_backdrop->pixels, lens_canvas->pixels + LENS_PICTURE_OFFSET,
                    LENS_PICTURE_BYTES);
        lens_build_tables(displacement.data(), span_start.data(), span_end.data());
        launch();
    }
    // Separate from the constructor so that BM_LensMotion can restart the lenses without loading
    // the picture or building the tables again.
    void launch()
    {
        lens_launch(x.data(), y.data(), vx.data(), vy.data(), gravity.data(), bounce_loss.data(),
                    kind.data(), bank.data(), LENS_COUNT);
    }
    void step()
    {
        lens_step(box_x.data(), box_y.data(), x.data(), y.data(), vx.data(), vy.data(),
                  gravity.data(), bounce_loss.data(), kind.data(), LENS_COUNT);
    }
};

constexpr int LENS_SCENE_FRAMES = 1681;

void BM_LensMotion(benchmark::State& state)
{
    SceneBench scene;
    LensSetup lens;
    int frame = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        lens.step();
        benchmark::DoNotOptimize(lens.box_x.data());
        // Relaunches after 1681 steps, so the motion is not carried on past the length of the
        // scene.
        if (++frame == LENS_SCENE_FRAMES) {
            frame = 0;
            lens.launch();
        }
    }
    report_frames(state, 1, seconds_since(start));
}

// The lenses, the copy to screen_buffer and the restore of the picture, of
// all 1681 frames with the scene's box positions.
void BM_LensDraw(benchmark::State& state)
{
    SceneBench scene;
    LensSetup lens;
    std::vector<int32_t> xs, ys;
    for (int frame = 0; frame < LENS_SCENE_FRAMES; ++frame) {
        lens.step();
        // These arrays hold exactly LENS_COUNT entries, so whole arrays can be appended and frame
        // f starts at f * LENS_COUNT.
        xs.insert(xs.end(), lens.box_x.begin(), lens.box_x.end());
        ys.insert(ys.end(), lens.box_y.begin(), lens.box_y.end());
    }
    uint8_t* picture = lens_canvas->pixels + LENS_PICTURE_OFFSET;
    int frame = 0;
    const auto start = Clock::now();
    for (auto _ : state) {
        lens_render(lens.displacement.data(), lens.span_buffer.data(),
                    xs.data() + frame * LENS_COUNT, ys.data() + frame * LENS_COUNT,
                    lens.span_start.data(), lens.span_end.data(), lens.kind.data(),
                    lens.bank.data(), LENS_COUNT);
        // The copy has to come between the drawing and the restore: restoring first would send a
        // picture without lenses to screen_buffer, and leaving the restore out would make the next
        // lenses distort an already distorted picture.
        std::memcpy(screen_buffer->pixels, picture, LENS_PICTURE_BYTES);
        std::memcpy(picture, lens_backdrop->pixels, LENS_PICTURE_BYTES);
        benchmark::ClobberMemory();
        frame = (frame + 1) % LENS_SCENE_FRAMES;
    }
    report_frames(state, 1, seconds_since(start));
}

}  // namespace

// UseRealTime makes the library choose iteration counts by wall time, the same measure as the
// steady clock in the loops. It also adds "/real_time" to the name, which the summary cuts off at
// the slash. The library may call a benchmark several times while it looks for a count, and the
// set-up is repeated each time.
BENCHMARK(BM_SwarmDraw)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwarmMotionBounce)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwarmMotionWander)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwarmMotionFollowPaths)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SwarmMotionSpin)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CloudDraw)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CloudMotion)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LensDraw)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LensMotion)->UseRealTime()->Unit(benchmark::kMicrosecond);
