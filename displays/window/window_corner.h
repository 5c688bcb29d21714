// Where a window's frame has its top left corner. A window manager places
// a new window's frame (title bar and borders) at the position asked for
// (ICCCM, north-west gravity), while SDL reports the inside's corner: the
// window's place is remembered by its frame's corner, so that the next run
// opens it exactly there instead of one frame lower and to the right on
// every run. Without a window manager the two are the same.
#pragma once

#include <SDL.h>

inline SDL_Point window_frame_corner(SDL_Window* window)
{
    SDL_Point corner{0, 0};
    SDL_GetWindowPosition(window, &corner.x, &corner.y);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
        corner.x -= left;
        corner.y -= top;
    }
    return corner;
}
