// The window and its renderer: opened at the size asked for, the fastest
// way to draw found (a GPU renderer, else the window surface, else SDL's
// software renderer), closed again.
#include "displays/window/player.h"
#include "displays/window/window_corner.h"

#include <algorithm>
#include <cstring>
#include <filesystem>


namespace window_player {

bool Player::open_window()
{
    if (window_ != nullptr) {
        have_frame_ = false;  // a new mode set clears the picture
        redraw_ = true;
        return true;
    }
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    bool fullscreen = settings_.fullscreen;
    const SDL_Rect place = initial_place(usable, fullscreen);
    window_size_ = {place.w, place.h};
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(WINDOW_TITLE, place.x, place.y, place.w, place.h, flags);
    if (window_ == nullptr) {
        no_display(SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 100);
    windowed_ = place;
    if (!create_renderer()) {
        no_display(SDL_GetError());
        return false;
    }
    // After the renderer: an OpenGL one may have made the X window anew.
    x11_.watch(window_);
    if (fullscreen)
        place_fullscreen(true);
    if (renderer_ != nullptr) {
        SDL_RendererInfo info;
        if (SDL_GetRendererInfo(renderer_, &info) == 0) {
            renderer_name_ = info.name;
            if (info.max_texture_width > 0 && info.max_texture_height > 0)
                max_texture_ = std::min(info.max_texture_width, info.max_texture_height);
            // SDL's software renderer says it has vsync when asked, but its
            // window surface is shown at once.
            vsync_real_ = settings_.vsync && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 &&
                          (info.flags & SDL_RENDERER_SOFTWARE) == 0;
        }
        // The window's own 32-bit format without alpha: copied, not blended.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                     SDL_TEXTUREACCESS_STREAMING, 320, 200);
        if (texture_ == nullptr) {
            no_display(SDL_GetError());
            return false;
        }
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    } else {
        renderer_name_ = "software (window surface)";
    }
    query_host_refresh();
    last_motion_ns_ = monotonic_ns();
    have_frame_ = false;
    redraw_ = true;
    return true;
}

SDL_Rect Player::initial_place(const SDL_Rect& usable, bool& fullscreen)
{
    PictureSize size;
    if (settings_.scale > 0) {
        size = picture_size_at_scale(mode_, settings_.scale);
        if (size.w > usable.w || size.h > usable.h) {
            // Larger than the screen: the largest whole scale that fits.
            int scale = settings_.scale;
            PictureSize fitted = size;
            while (scale > 1 && (fitted.w > usable.w || fitted.h > usable.h))
                fitted = picture_size_at_scale(mode_, --scale);
            if (fitted.w > usable.w || fitted.h > usable.h)
                fitted = picture_default_window(usable.w, usable.h, mode_);
            std::fprintf(stderr,
                         "vgademo: --scale %d (%dx%d) is larger than the screen (%dx%d); the "
                         "window is %dx%d\n",
                         settings_.scale, size.w, size.h, usable.w, usable.h, fitted.w, fitted.h);
            size = fitted;
        }
    } else {
        size = picture_default_window(usable.w, usable.h, mode_);
    }
    // Centred in the usable area, so that no part of it starts off the screen.
    SDL_Rect place{usable.x + std::max(0, (usable.w - size.w) / 2),
                   usable.y + std::max(0, (usable.h - size.h) / 2), size.w, size.h};
    // The remembered place, unless the command line chose a size or
    // fullscreen: a size that no screen holds any more is dropped, and so is
    // a position that leaves less than a third of the window on a screen or
    // its top left corner (where the title bar is) on none (a monitor
    // unplugged since, a window dragged nearly off): then it is centred.
    if (memory_ == nullptr || !memory_->saved || settings_.scale > 0 || settings_.fullscreen)
        return place;
    const WindowPlace& saved = *memory_->saved;
    const SDL_Rect wanted{saved.x, saved.y, std::max(saved.width, 160), std::max(saved.height, 100)};
    bool size_fits = false, corner_on_screen = false, third_on_screen = false;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect screen, seen;
        if (SDL_GetDisplayBounds(i, &screen) != 0)
            continue;
        size_fits = size_fits || (saved.width <= screen.w && saved.height <= screen.h);
        corner_on_screen = corner_on_screen ||
                           (saved.x >= screen.x && saved.y >= screen.y && saved.x < screen.x + screen.w &&
                            saved.y < screen.y + screen.h);
        if (SDL_IntersectRect(&wanted, &screen, &seen) == SDL_TRUE)
            third_on_screen = third_on_screen || int64_t{seen.w} * seen.h * 3 >= int64_t{wanted.w} * wanted.h;
    }
    corner_on_screen = corner_on_screen && third_on_screen;
    if (!size_fits)
        return place;
    place.w = std::max(saved.width, 160);
    place.h = std::max(saved.height, 100);
    if (corner_on_screen) {
        place.x = saved.x;
        place.y = saved.y;
    } else {
        place.x = usable.x + std::max(0, (usable.w - place.w) / 2);
        place.y = usable.y + std::max(0, (usable.h - place.h) / 2);
    }
    fullscreen = saved.fullscreen;
    return place;
}

// Where the window is as it closes, for the next run: its windowed place
// (the one it goes back to, when fullscreen), by its frame's corner as it
// was asked for (displays/window/window_corner.h). A minimized window tells
// nothing reliable: the place remembered before stays.
void Player::remember_place()
{
    if (memory_ == nullptr || window_ == nullptr || x11_.window_gone())
        return;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if ((flags & SDL_WINDOW_MINIMIZED) != 0)
        return;
    WindowPlace place;
    place.fullscreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
    if (place.fullscreen) {
        place.x = windowed_.x;
        place.y = windowed_.y;
        place.width = windowed_.w;
        place.height = windowed_.h;
    } else {
        const SDL_Point corner = window_frame_corner(window_);
        place.x = corner.x;
        place.y = corner.y;
        SDL_GetWindowSize(window_, &place.width, &place.height);
    }
    if (place.width > 0 && place.height > 0)
        memory_->at_close = place;
}

// True when the renderer draws with a software rasterizer: SDL's own, or
// OpenGL without a GPU (Mesa's llvmpipe, softpipe, swrast).
bool renders_in_software(SDL_Renderer* renderer)
{
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0)
        return false;
    if ((info.flags & SDL_RENDERER_SOFTWARE) != 0)
        return true;
    if (std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned int);
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (get_string == nullptr)
        return false;
    const unsigned char* name = get_string(0x1F01);  // GL_RENDERER, of the renderer's context
    if (name == nullptr)
        return false;
    const std::string renderer_name(reinterpret_cast<const char*>(name));
    for (const char* soft : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (renderer_name.find(soft) != std::string::npos)
            return true;
    return false;
}

// False when the machine has no GPU device node at all (a container, a
// virtual X server on a server): then OpenGL could only rasterize in
// software, and starting it up just to find that out takes a tenth of a
// second or more.
bool may_have_gpu()
{
    std::error_code ec;
    if (std::filesystem::exists("/dev/dri", ec))
        return true;
    for (const char* node : {"/dev/nvidia0", "/dev/nvidiactl"})
        if (std::filesystem::exists(node, ec))
            return true;
    return false;
}

bool Player::create_renderer()
{
    const Uint32 flags = settings_.vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
    const bool user_choice = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (user_choice || may_have_gpu()) {
        renderer_ = SDL_CreateRenderer(window_, -1, flags);
        if (renderer_ == nullptr)
            return false;
        if (user_choice) {
            // The renderer the user asked for does the scaling, unless it is
            // SDL's software renderer.
            SDL_RendererInfo info;
            cpu_scaling_ = SDL_GetRendererInfo(renderer_, &info) == 0 &&
                           (info.flags & SDL_RENDERER_SOFTWARE) != 0;
            return true;
        }
        cpu_scaling_ = renders_in_software(renderer_);
        if (!cpu_scaling_)
            return true;  // a GPU
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    cpu_scaling_ = true;
    // Without a GPU the picture goes straight into the window's surface
    // (X11's shared memory), when it takes 0xRRGGBB pixels as they are.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Surface* surface = SDL_GetWindowSurface(window_);
        surface != nullptr && surface_takes_xrgb(surface)) {
        surface_path_ = true;
        return true;
    }
    // Else SDL's software renderer converts.
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo driver;
        if (SDL_GetRenderDriverInfo(i, &driver) == 0 && std::strcmp(driver.name, "software") == 0) {
            renderer_ = SDL_CreateRenderer(window_, i, flags);
            break;
        }
    }
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, flags);
        cpu_scaling_ = renderer_ != nullptr && renders_in_software(renderer_);
    }
    return renderer_ != nullptr;
}

void Player::close_window()
{
    remember_place();
    for (SDL_Texture** texture : {&scaled_, &prescaled_, &texture_, &overlay_, &crt_texture_, &text_texture_}) {
        if (*texture != nullptr)
            SDL_DestroyTexture(*texture);
        *texture = nullptr;
    }
    if (renderer_ != nullptr)
        SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr)
        SDL_DestroyWindow(window_);
    x11_.forget();
    renderer_ = nullptr;
    window_ = nullptr;
    surface_ = nullptr;
    surface_path_ = false;
    prescaled_w_ = prescaled_h_ = 0;
    SDL_ShowCursor(SDL_ENABLE);
}

void Player::query_host_refresh()
{
    SDL_DisplayMode mode;
    const int index = window_ != nullptr ? SDL_GetWindowDisplayIndex(window_) : 0;
    host_hz_ = SDL_GetCurrentDisplayMode(std::max(index, 0), &mode) == 0 ? mode.refresh_rate : 0;
    // With an unknown rate SDL paces a vsync it cannot get at 60 Hz.
    host_hz_assumed_ = host_hz_ <= 0;
    if (host_hz_assumed_)
        host_hz_ = 60;
}

}  // namespace window_player
