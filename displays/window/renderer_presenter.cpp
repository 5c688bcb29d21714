// The render path through an SDL renderer: a GPU scales the picture (a
// whole-factor target texture, then a linear scale), or the CPU scales it
// into a texture of the destination size; the CRT look goes on with the
// CPU's scale or as a texture multiplied over the GPU's, and the overlays
// are a texture blended over it.
#include "displays/window/player.h"

#include "displays/window/text_screen.h"

namespace window_player {

// Layers go down in a fixed order: black, the picture, the CRT mask, the overlays. The text screen
// at the end replaces all but the black, and so does having no frame yet. Presenting is left to
// the caller.
void Player::draw_renderer(bool fresh)
{
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int out_w = 0, out_h = 0;
    SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
    window_size_ = {out_w, out_h};
    const PictureLayout layout = picture_layout(out_w, out_h, mode_, max_texture_);
    const SDL_Rect dest{layout.dest.x, layout.dest.y, layout.dest.w, layout.dest.h};
    if (end_screen_) {
        // Uploaded once and then kept, so later changes to text_pixels_ don't show while this
        // texture lives. If creation fails, the pointer stays null and the next draw tries again.
        if (text_texture_ == nullptr) {
            text_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                              SDL_TEXTUREACCESS_STATIC, TEXT_SCREEN_W, TEXT_SCREEN_H);
            if (text_texture_ != nullptr) {
                SDL_SetTextureScaleMode(text_texture_, SDL_ScaleModeNearest);
                SDL_UpdateTexture(text_texture_, nullptr, text_pixels_.data(), TEXT_SCREEN_W * 4);
            }
        }
        const PictureRect t = text_screen_rect(out_w, out_h);
        const SDL_Rect at{t.x, t.y, t.w, t.h};
        if (text_texture_ != nullptr)
            SDL_RenderCopy(renderer_, text_texture_, nullptr, &at);
        return;
    }
    if (!have_frame_)
        return;
    // A redraw for the overlays alone skips this and reuses what texture_ already holds.
    if (fresh || !pixels_valid_) {
        convert_frame();
        SDL_UpdateTexture(texture_, nullptr, pixels_.data(), 320 * sizeof(uint32_t));
    }
    const bool crt = crt_on_ && CrtMask::applies(layout.dest);
    // Must come before draw_picture: the scaler drops a mask whose size differs from its own.
    if (crt && crt_size_ != layout.dest) {
        crt_.configure(dest.w, dest.h);
        crt_size_ = layout.dest;
    }
    // draw_picture has to stay first in the condition, since it draws the picture whether or not
    // the CRT look is on.
    if (!draw_picture(layout, fresh, crt) && crt) {
        // Scaled by the GPU: the mask as a texture multiplied over it.
        if (crt_texture_ == nullptr || crt_rect_ != layout.dest) {
            if (crt_texture_ != nullptr)
                SDL_DestroyTexture(crt_texture_);
            crt_rect_ = layout.dest;
            const std::vector<uint32_t> factors = crt_.multiply_texture();
            crt_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STATIC, dest.w, dest.h);
            if (crt_texture_ != nullptr) {
                SDL_UpdateTexture(crt_texture_, nullptr, factors.data(), dest.w * 4);
                // Multiplying works on what is already in the output, so this copy has to follow
                // the picture's.
                SDL_SetTextureBlendMode(crt_texture_, SDL_BLENDMODE_MUL);
            }
        }
        if (crt_texture_ != nullptr)
            SDL_RenderCopy(renderer_, crt_texture_, nullptr, &dest);
    }
    // Drawn last, so the mask texture doesn't darken the text.
    if (!overlay_key_.empty())
        draw_overlay_texture(layout.dest);
}

// The on-screen display and the help as a texture over the picture, drawn
// with its alpha.
void Player::draw_overlay_texture(const PictureRect& dest)
{
    if (overlay_ == nullptr || overlay_rect_ != dest) {
        if (overlay_ != nullptr)
            SDL_DestroyTexture(overlay_);
        overlay_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, dest.w, dest.h);
        overlay_rect_ = dest;
        if (overlay_ == nullptr)
            return;
        SDL_SetTextureBlendMode(overlay_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(overlay_, SDL_ScaleModeNearest);
    }
    // Zero is fully transparent. Everything is repainted on each call, so a message that has ended
    // leaves nothing behind.
    overlay_pixels_.assign(static_cast<size_t>(dest.w) * dest.h, 0);
    // The canvas pitch counts pixels, while SDL_UpdateTexture below takes bytes, hence dest.w here
    // and dest.w * 4 there.
    OverlayCanvas canvas{overlay_pixels_.data(), dest.w, dest, false};
    overlay_boxes_.clear();
    paint_overlays(canvas, dest, overlay_boxes_);
    SDL_UpdateTexture(overlay_, nullptr, overlay_pixels_.data(), dest.w * 4);
    const SDL_Rect r{dest.x, dest.y, dest.w, dest.h};
    SDL_RenderCopy(renderer_, overlay_, nullptr, &r);
}

// Returns true only when the pixels drawn already carry the CRT look; on false the caller adds the
// mask itself. If the CPU's texture can't be created, the renderer's own scaling below takes over.
bool Player::draw_picture(const PictureLayout& layout, bool fresh, bool crt)
{
    const SDL_Rect dest{layout.dest.x, layout.dest.y, layout.dest.w, layout.dest.h};
    if (cpu_scaling_) {
        // Position is left out on purpose: a picture that only moved can reuse the texture.
        const bool same = scaled_ != nullptr && scaled_layout_.dest.w == layout.dest.w &&
                          scaled_layout_.dest.h == layout.dest.h &&
                          scaled_layout_.prescale_x == layout.prescale_x &&
                          scaled_layout_.prescale_y == layout.prescale_y &&
                          scaled_layout_.smooth == layout.smooth;
        const bool mask_changed = crt != scaled_with_crt_;
        if (!same) {
            if (scaled_ != nullptr)
                SDL_DestroyTexture(scaled_);
            scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                        SDL_TEXTUREACCESS_STREAMING, dest.w, dest.h);
            scaled_layout_ = layout;
            scaler_.configure(layout);
        }
        void* out = nullptr;
        int pitch = 0;
        // If the lock fails, scaled_with_crt_ keeps its value, so a change of mask is tried again
        // on the next draw.
        if (scaled_ != nullptr && (fresh || !same || mask_changed) &&
            SDL_LockTexture(scaled_, nullptr, &out, &pitch) == 0) {
            // (A locked texture need not hold what was written last time.)
            scaler_.set_mask(crt ? &crt_ : nullptr);
            // Otherwise scale() would write only the tiles that differ from the last frame,
            // leaving the rest of the locked memory unset.
            scaler_.invalidate();
            // SDL gives the pitch in bytes and the scaler counts pixels.
            scaler_.scale(pixels_, static_cast<uint32_t*>(out), pitch / 4);
            SDL_UnlockTexture(scaled_);
            scaled_with_crt_ = crt;
        }
        if (scaled_ != nullptr) {
            SDL_RenderCopy(renderer_, scaled_, nullptr, &dest);
            return scaled_with_crt_;
        }
    }
    if (layout.smooth && SDL_RenderTargetSupported(renderer_)) {
        // For a 1440 x 1080 picture the factors are 5 and 6: the target is 1600 x 1200, then
        // shrunk linearly to fit.
        const int w = 320 * layout.prescale_x;
        const int h = 200 * layout.prescale_y;
        if (prescaled_ == nullptr || prescaled_w_ != w || prescaled_h_ != h) {
            if (prescaled_ != nullptr)
                SDL_DestroyTexture(prescaled_);
            prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_TARGET, w, h);
            prescaled_w_ = w;
            prescaled_h_ = h;
            if (prescaled_ != nullptr) {
                SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
                SDL_SetTextureBlendMode(prescaled_, SDL_BLENDMODE_NONE);
            }
        }
        if (prescaled_ != nullptr && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            // Back to the window before the next copy; otherwise that copy, the mask and the
            // overlays would land in prescaled_.
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, prescaled_, nullptr, &dest);
            return false;
        }
    }
    // Exact for whole factors; also the last resort when no target texture can be used.
    SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    return false;
}

}  // namespace window_player
