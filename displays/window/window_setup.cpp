// The window and its renderer: opened at the size asked for, the fastest
// way to draw found (a GPU renderer, else the window surface, else SDL's
// software renderer), closed again.
#include "displays/window/player.h"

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
    window_size_ = size;
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings_.fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Centred in the usable area, so that no part of it starts off the screen.
    window_ = SDL_CreateWindow(WINDOW_TITLE, usable.x + std::max(0, (usable.w - size.w) / 2),
                               usable.y + std::max(0, (usable.h - size.h) / 2), size.w, size.h,
                               flags);
    if (window_ == nullptr) {
        no_display(SDL_GetError());
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 100);
    windowed_ = {usable.x + std::max(0, (usable.w - size.w) / 2),
                 usable.y + std::max(0, (usable.h - size.h) / 2), size.w, size.h};
    if (!create_renderer()) {
        no_display(SDL_GetError());
        return false;
    }
    // After the renderer: an OpenGL one may have made the X window anew.
    x11_.watch(window_);
    if (settings_.fullscreen)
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
