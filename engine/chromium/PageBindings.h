// The channel from a page's script back to the engine: a named function the page calls with one string,
// the script that calls it, and the handler that hears the calls on the main thread.
#pragma once

#include <json/json.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Vantrel::Engine::Chromium {

class ChromiumBrowser;

/// Where a binding was called from and what it was given.
struct BindingCall {
    /// The frame whose document called it (empty when Chromium did not say).
    std::string frameId;
    /// Whether that frame is the browser's main frame.
    bool mainFrame = false;
    /// The script context that called it; valid until that document goes.
    int contextId = 0;
    std::string payload;
};

/// A binding as a browser installs it: `name` becomes a function of the page's global object that takes one
/// string, `script` runs in every new document before the page's own scripts, and `handler` hears each call.
/// With a `world` name both live in an isolated world of that name, which shares the document but not its
/// script objects, so the page itself can neither see nor call the binding.
struct PageBinding {
    using Handler = std::function<void(ChromiumBrowser& browser, const BindingCall& call)>;

    std::string name;
    std::string script;
    std::string world;
    Handler handler;
};

/// A page session's bindings and script contexts: turns Runtime events into calls of the right handler.
class PageBindings {
public:
    /// Adds a binding; false (and nothing added) when its name is empty, taken, or it has no handler.
    bool Add(PageBinding binding);
    const std::vector<PageBinding>& All() const { return bindings; }

    /// The protocol commands that install `binding` in a session, as (method, params) pairs; `existing` also
    /// runs its script in the documents already loaded.
    static std::vector<std::pair<std::string, Json::Value>> InstallCommands(const PageBinding& binding,
                                                                            bool existing);

    /// Follows one Runtime event of the session; calls the handler of a binding call that came from the
    /// binding's own world. Returns false for events that are not the Runtime domain's.
    bool HandleEvent(const std::string& method, const Json::Value& params, ChromiumBrowser& browser,
                     const std::string& mainFrameId);

    /// The script context of the page's own world in `frameId`'s current document; 0 when there is none.
    int DefaultContext(const std::string& frameId) const;

private:
    struct Context {
        std::string frameId;
        std::string world;
    };

    void OnBindingCalled(const Json::Value& params, ChromiumBrowser& browser, const std::string& mainFrameId);

    std::vector<PageBinding> bindings;
    std::map<int, Context> contexts;
};

} // namespace Vantrel::Engine::Chromium
