/*
 * Turns one captured frame and its recorded state into a JSON object. The values come from two
 * sources: the picture checksums and the palette are worked out from the frame's bytes, and the
 * rest is read from the state. Floats pass through shortest() so that they print in few digits,
 * and the scene's name picks which list of objects is added. Nothing is kept between calls, so the
 * caller has to supply the palette of the frame before.
 */
#include "displays/study/frame_state_json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "displays/headless/frame_crc.h"
#include "displays/headless/rgb6_crc.h"

using nlohmann::ordered_json;

namespace {

// A float as the shortest decimal that reads back as the same float
// (0.025f is 0.025, not the 0.02500000037252903 of its double): the fewest
// significant digits, each count correctly rounded, that read back as it.
// (printf's rounding, not std::to_chars: the page's C++ library has no
// to_chars of floats, and both builds must print the same.)
double shortest(float value)
{
    // A NaN equals nothing, itself included, so the search below could never match it. The JSON
    // library prints NaN and the infinities as null.
    if (!std::isfinite(value))
        return value;
    char text[32];
    // Nine significant digits identify any 32-bit float, so the last try reads back exactly if no
    // shorter one did. For 0.025f one digit gives 0.03, which fails, and two give 0.025, which
    // matches.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value)
            break;
    }
    // The text is read as a double because the library prints doubles in their own shortest form;
    // returning the float widened would bring the long tail back.
    return std::strtod(text, nullptr);
}

std::string hex32(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
    return text;
}

ordered_json pair(float a, float b)
{
    return ordered_json::array({shortest(a), shortest(b)});
}

ordered_json particles_json(const FrameState& state)
{
    // Starting from an explicit array makes an empty list print as [], where a default-made value
    // would print as null.
    ordered_json list = ordered_json::array();
    for (const SwarmParticleState& p : state.particles)
        list.push_back(ordered_json{
            {"x", p.x},
            {"y", p.y},
            {"position", pair(p.pos_x, p.pos_y)},
            {"velocity", pair(p.vel_x, p.vel_y)},
            {"fall", shortest(p.fall_accel)},
            {"glide", pair(p.glide_vx, p.glide_vy)},
            {"path", {{"x_period", p.path_x_period}, {"x_radius", p.path_x_radius},
                      {"y_period", p.path_y_period}, {"y_radius", p.path_y_radius}}},
        });
    return list;
}

ordered_json points_json(const FrameState& state)
{
    ordered_json list = ordered_json::array();
    for (const CloudPointState& p : state.points)
        list.push_back(ordered_json{
            {"model", {shortest(p.x), shortest(p.y), shortest(p.z)}},
            {"camera", {shortest(p.cam_x), shortest(p.cam_y), shortest(p.cam_z)}},
            {"screen", {p.screen_x, p.screen_y}},
            {"glow_size", shortest(p.glow_size)},
        });
    return list;
}

ordered_json lenses_json(const FrameState& state)
{
    ordered_json list = ordered_json::array();
    for (const LensState& l : state.lenses)
        list.push_back(ordered_json{
            {"centre", pair(l.x, l.y)},
            {"velocity", pair(l.vx, l.vy)},
            {"box", {l.box_x, l.box_y, l.width, l.height}},
            {"kind", l.kind},
            {"bank", l.bank},
        });
    return list;
}

}  // namespace

ordered_json palette_json(std::span<const uint8_t, VGA_DAC_BYTES> dac)
{
    ordered_json palette = ordered_json::array();
    for (size_t e = 0; e < 256; ++e)
        palette.push_back({dac[e * 3], dac[e * 3 + 1], dac[e * 3 + 2]});
    return palette;
}

ordered_json frame_state_json(const FrameState& state, const VgaFrame& frame,
                              std::span<const uint8_t, VGA_DAC_BYTES> previous_dac)
{
    // ordered_json keeps keys in the order they are first assigned, so moving a line below changes
    // the output.
    ordered_json out;
    out["frame"] = state.frame;
    out["time"] = static_cast<double>(timeline_frame_ms(state.frame)) / 1000.0;
    out["scene"] = state.scene != nullptr ? ordered_json(std::string(state.scene->name))
                                          : ordered_json(nullptr);
    out["scene_frame"] = state.scene_frame;
    out["vram_crc"] = hex32(frame_crc32(frame.vram));
    out["picture_crc"] = hex32(rgb6_crc32(frame));
    out["palette"] = palette_json(frame.dac);
    ordered_json changed = ordered_json::array();
    // An entry is listed once however many of its three components differ: a change of byte 16
    // alone, the green of entry 5, adds 5.
    for (size_t e = 0; e < 256; ++e)
        if (frame.dac[e * 3] != previous_dac[e * 3] || frame.dac[e * 3 + 1] != previous_dac[e * 3 + 1] ||
            frame.dac[e * 3 + 2] != previous_dac[e * 3 + 2])
            changed.push_back(e);
    out["palette_changed"] = changed;
    out["phase"] = state.phase;
    out["shape"] = state.shape ? ordered_json(*state.shape) : ordered_json(nullptr);
    out["morph"] = state.morph ? ordered_json(*state.morph) : ordered_json(nullptr);
    // Spin and depth leave their key out when they have no value, while shape and morph above
    // print null.
    if (state.spin)
        out["spin"] = *state.spin;
    if (state.depth)
        out["depth"] = shortest(*state.depth);
    out["from_logic"] = state.from_logic;
    // A scene that is neither swarm nor cloud gets the lenses key, even if its list is empty; with
    // no scene none of the three keys appears.
    if (state.scene != nullptr && state.scene->name == "swarm")
        out["particles"] = particles_json(state);
    else if (state.scene != nullptr && state.scene->name == "cloud")
        out["points"] = points_json(state);
    else if (state.scene != nullptr)
        out["lenses"] = lenses_json(state);
    return out;
}
