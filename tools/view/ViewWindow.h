// pelto-view's window: an SDL window that shows a browser's shared texture.
#pragma once

#include "sdk/SharedTexture.h"
#include "tools/host/Arguments.h"

#include <SDL2/SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vantrel::Tools {

/// A resizable window whose whole client area shows the latest frame of one shared texture.
class ViewWindow {
public:
    ViewWindow() = default;
    ~ViewWindow();
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    /// Initialises SDL's video and opens the window; on failure sets `error` to one line.
    bool Open(const std::string& title, Size size, std::string& error);

    /// Uploads what changed in the texture's newest frame when its frame counter moved; true when a new frame
    /// was taken.
    bool Update(const Sdk::SharedTexture& texture);
    /// Draws the last frame taken, stretched over the window; with `confirmOpen` dimmed under the confirm's
    /// two buttons (ConfirmPrompt): a red one with a cross for Cancel, a green one with a tick for OK.
    void Present(bool confirmOpen);

    void SetCursor(SDL_SystemCursor cursor);
    void SetTitle(const std::string& title) { SDL_SetWindowTitle(window, title.c_str()); }
    Size ClientSize() const;

private:
    bool EnsureTexture(std::uint32_t width, std::uint32_t height);
    void DrawConfirmButtons();

    bool videoStarted = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    SDL_Cursor* cursor = nullptr;
    std::uint32_t textureWidth = 0;
    std::uint32_t textureHeight = 0;
    std::uint64_t shownHandle = 0;
    std::uint64_t shownFrame = 0;
    std::vector<std::byte> pixels; // the frame shown, rows textureWidth * 4 bytes apart
};

} // namespace Vantrel::Tools
