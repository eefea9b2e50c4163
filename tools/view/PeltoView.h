// pelto-view's host loop: one browser in one window, input forwarded, events answered.
#pragma once

#include "sdk/Events.h"
#include "sdk/PeltoConnection.h"
#include "sdk/SharedTexture.h"
#include "tools/host/Arguments.h"
#include "tools/view/ConfirmPrompt.h"
#include "tools/view/HostInput.h"
#include "tools/view/ViewWindow.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Vantrel::Tools {

struct ViewOptions {
    std::string url;
    Size size{1280, 720};
    std::string script;   // run by the script key
    bool verbose = false; // prints every command it sends
};

/// Drives one browser the way a game does: creates it, shows its texture, forwards the window's input
/// as window messages and IME commands, follows the window's size and answers the page's events.
class PeltoView {
public:
    PeltoView(const ViewOptions& viewOptions, ViewWindow& viewWindow, Sdk::PeltoConnection& peltoConnection)
        : options(viewOptions), window(viewWindow), connection(peltoConnection) {}

    /// Runs until the window is closed (0) or the browser cannot go on (1, after one line on stderr).
    int Run();

private:
    bool HandleWindowEvent(const SDL_Event& event);
    bool HandleHotKey(const SDL_KeyboardEvent& key);
    void Forward(const HostInput& input);
    void HandlePeltoEvent(const Sdk::Event& event);
    void OpenTexture(const Pelto::SharedTextureInfo& info);
    void AnswerDialog(const Sdk::JSDialogEvent& dialog);
    void SendAnswer(const ConfirmAnswer& answer);
    void ShowTitle();
    void PlaceCandidateWindow(const Sdk::ImeCompositionRangeChangedEvent& range);
    void FollowWindowSize();
    int Stop(const std::string& failure);

    const ViewOptions& options;
    ViewWindow& window;
    Sdk::PeltoConnection& connection;
    InputTranslator translator;
    ConfirmPrompt confirms;
    std::string address; // the page's, for the window's title
    Sdk::SharedTexture texture;
    std::uint64_t browser = 0;
    bool loaded = false;
    bool resizing = false;
    Size lastAskedSize;
    std::optional<Size> refusedSize; // not asked for again until the window has another size
    bool redraw = true;
    std::int32_t scriptRequest = 0;
    std::optional<int> exitCode;
};

} // namespace Vantrel::Tools
