/*
 * Wraps one SDL window and renderer that show a browser's shared texture. Open must succeed first:
 * it starts SDL's video, refuses drivers that have no real display, creates the window and
 * renderer and starts text input. Update copies the shared texture's changed area into a kept copy
 * of the frame and uploads only that rectangle into a streaming SDL texture, which EnsureTexture
 * recreates when the size changes. Present clears the window, stretches that texture over it and,
 * while a confirm is open, dims it and draws the two buttons.
 */
#include "tools/view/ViewWindow.h"

#include "tools/view/ConfirmPrompt.h"

#include <algorithm>
#include <cstdlib>
#include <span>

namespace Vantrel::Tools {

// Each handle is freed only if it was made, so a window whose Open failed part way releases just
// what it created; SDL_Quit runs only after SDL_Init succeeded.
ViewWindow::~ViewWindow() {
    if (cursor)
        SDL_FreeCursor(cursor);
    if (texture)
        SDL_DestroyTexture(texture);
    if (renderer)
        SDL_DestroyRenderer(renderer);
    if (window)
        SDL_DestroyWindow(window);
    if (videoStarted)
        SDL_Quit();
}

bool ViewWindow::Open(const std::string& title, Size size, std::string& error) {
    // SDL falls back to drivers that draw nowhere; a viewer is only of use on a real display.
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // An explicitly set SDL_VIDEODRIVER skips both this environment check and the offscreen/dummy
    // check below, so a caller can force any driver.
    const bool driverChosen = isSet("SDL_VIDEODRIVER");
    if (!driverChosen && !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY")) {
        error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = std::string("no display: ") + SDL_GetError();
        return false;
    }
    // Set before any later failure can return, so the destructor still quits SDL.
    videoStarted = true;
    const std::string driver = SDL_GetCurrentVideoDriver();
    // This check has to follow SDL_Init, because only then does SDL report which driver it picked.
    if (!driverChosen && (driver == "offscreen" || driver == "dummy")) {
        error = "no display: SDL found only its " + driver + " driver";
        return false;
    }
    window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, size.width,
                              size.height, SDL_WINDOW_RESIZABLE);
    // Index -1 with no flags lets SDL choose the first renderer driver that works.
    if (window)
        renderer = SDL_CreateRenderer(window, -1, 0);
    if (!window || !renderer) {
        error = std::string("could not open a window: ") + SDL_GetError();
        return false;
    }
    SDL_StartTextInput();
    return true;
}

// Keeps the texture when the size matches, otherwise recreates it; on failure the stored size
// drops to 0x0, so the next call tries again.
bool ViewWindow::EnsureTexture(std::uint32_t width, std::uint32_t height) {
    if (texture && width == textureWidth && height == textureHeight)
        return true;
    if (texture)
        SDL_DestroyTexture(texture);
    // BGRA bytes in memory are SDL's ARGB8888 on a little-endian machine.
    texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                static_cast<int>(width), static_cast<int>(height));
    // Pages are opaque to the player: a transparent pixel shows the page's backdrop, not the window's.
    if (texture)
        SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    textureWidth = texture ? width : 0;
    textureHeight = texture ? height : 0;
    return texture != nullptr;
}

// The frame is kept here as well, so that only what changed since the frame shown is copied and uploaded.
bool ViewWindow::Update(const Sdk::SharedTexture& shared) {
    const std::uint64_t frame = shared.FrameNumber();
    const bool sameTexture = shared.Handle() == shownHandle;
    if (frame == 0 || (sameTexture && frame == shownFrame))
        return false;
    if (!EnsureTexture(shared.Width(), shared.Height()))
        return false;
    // Example: a width of 1280 gives a pitch of 5120 bytes, and a 1280x720 frame needs 3,686,400
    // bytes.
    const std::size_t pitch = std::size_t{textureWidth} * 4;
    // A new handle clears the kept copy and passes 0 as the frame already held, so nothing from
    // another texture's frame is assumed present.
    if (!sameTexture)
        pixels.assign(pitch * textureHeight, std::byte{0});
    std::uint64_t copied = 0;
    Pelto::TextureArea changed;
    if (shared.UpdateFrame(pixels, pitch, sameTexture ? shownFrame : 0, copied, changed))
        return false;
    shownHandle = shared.Handle();
    // Records the frame number UpdateFrame reports as copied, which may differ from the counter
    // read above.
    shownFrame = copied;
    // An empty change still marks the frame as shown, but returns false as when no frame was
    // taken.
    if (changed.IsEmpty())
        return false;
    const SDL_Rect area{static_cast<int>(changed.x), static_cast<int>(changed.y),
                        static_cast<int>(changed.width), static_cast<int>(changed.height)};
    // The source starts at the change's top-left in the kept copy: a change at x=10, y=2 with
    // pitch 5120 starts at byte 2*5120+40 = 10280.
    return SDL_UpdateTexture(texture, &area, pixels.data() + changed.y * pitch + std::size_t{changed.x} * 4,
                             static_cast<int>(pitch)) == 0;
}

// Opaque black fills the window even before any texture exists; null rectangles stretch the whole
// frame over the whole client area.
void ViewWindow::Present(bool confirmOpen) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (texture)
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    if (confirmOpen)
        DrawConfirmButtons();
    SDL_RenderPresent(renderer);
}

// Shapes only: SDL draws no text, and the question itself is in the title.
void ViewWindow::DrawConfirmButtons() {
    const Size client = ClientSize();
    // Blending is on only for the dim, alpha 160 of 255, and off again so the buttons are drawn
    // opaque.
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 160);
    SDL_RenderFillRect(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    const SDL_Rect cancel = ConfirmPrompt::CancelButton(client);
    const SDL_Rect ok = ConfirmPrompt::OkButton(client);
    SDL_SetRenderDrawColor(renderer, 200, 40, 40, 255);
    SDL_RenderFillRect(renderer, &cancel);
    SDL_SetRenderDrawColor(renderer, 40, 170, 40, 255);
    SDL_RenderFillRect(renderer, &ok);
    SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
    // Example: a 120x60 Cancel button gives 20, so each stroke of the cross runs 20 pixels each
    // way from its centre.
    const int size = std::min(cancel.w, cancel.h) / 3;
    const int cx = cancel.x + cancel.w / 2, cy = cancel.y + cancel.h / 2;
    SDL_RenderDrawLine(renderer, cx - size, cy - size, cx + size, cy + size);
    SDL_RenderDrawLine(renderer, cx - size, cy + size, cx + size, cy - size);
    const int ox = ok.x + ok.w / 2, oy = ok.y + ok.h / 2;
    // The tick is a short stroke down to a third of `size` left of the centre, then a long one up
    // to the right.
    SDL_RenderDrawLine(renderer, ox - size, oy, ox - size / 3, oy + size);
    SDL_RenderDrawLine(renderer, ox - size / 3, oy + size, ox + size, oy - size);
}

// The new cursor is set before the old one is freed, and a failed create keeps the current cursor.
void ViewWindow::SetCursor(SDL_SystemCursor systemCursor) {
    SDL_Cursor* next = SDL_CreateSystemCursor(systemCursor);
    if (!next)
        return;
    SDL_SetCursor(next);
    if (cursor)
        SDL_FreeCursor(cursor);
    cursor = next;
}

Size ViewWindow::ClientSize() const {
    Size size;
    SDL_GetWindowSize(window, &size.width, &size.height);
    return size;
}

} // namespace Vantrel::Tools
