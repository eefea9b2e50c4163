// The channel from a page's script back to the engine: a named function the page calls with one string,
// the script that calls it, and the handler that hears the calls on the main thread.
#pragma once

#include "engine/chromium/CallBudget.h"

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Vantrel::Engine::Chromium {

class ChromiumBrowser;

/// Where a binding was called from and what it was given.
struct BindingCall {
    /// The protocol session of the calling document: the page's, or that of a frame in a process of its own.
    std::string sessionId;
    /// The frame whose document called it (empty when Chromium did not say).
    std::string frameId;
    /// Whether that frame is the browser's main frame.
    bool mainFrame = false;
    /// The script context that called it, within `sessionId`; valid until that document goes.
    int contextId = 0;
    std::string payload;
};

/// A binding as a browser installs it: `name` becomes a function of the page's global object that takes one
/// string, `script` runs in every new document before the page's own scripts, and `handler` hears each call.
/// With a `world` name both live in an isolated world of that name, which shares the document but not its
/// script objects, so the page itself can neither see nor call the binding. Without a name (and handler) it
/// is a script alone.
struct PageBinding {
    using Handler = std::function<void(ChromiumBrowser& browser, const BindingCall& call)>;

    std::string name;
    std::string script;
    std::string world;
    Handler handler;
};

/// A script context: its id counts only within its protocol session.
struct ScriptContext {
    std::string sessionId;
    int id = 0;
};

/// A browser's bindings and the script contexts of its sessions (the page's, and one per frame that runs in a
/// process of its own): turns Runtime events into calls of the right handler.
class PageBindings {
public:
    /// What one browser's pages may send through all its bindings together; calls over it are dropped, with a
    /// WARNING once a second.
    static constexpr std::size_t MaxCallsPerSecond = 2000;
    static constexpr std::size_t MaxBytesPerSecond = 64u << 20;

    /// Adds a binding; false (and nothing added) when its name is taken, or it has a name and no handler, or
    /// neither a name nor a script.
    bool Add(PageBinding binding);
    const std::vector<PageBinding>& All() const { return bindings; }

    /// The protocol commands that install `binding` in a session, as (method, params) pairs; `existing` also
    /// runs its script in the documents already loaded.
    static std::vector<std::pair<std::string, Json::Value>> InstallCommands(const PageBinding& binding,
                                                                            bool existing);

    /// Follows one Runtime event of session `sessionId`; calls the handler of a binding call that came from
    /// the binding's own world. Returns false for events that are not the Runtime domain's.
    bool HandleEvent(const std::string& sessionId, const std::string& method, const Json::Value& params,
                     ChromiumBrowser& browser, const std::string& mainFrameId);

    /// The script context of the page's own world in `frameId`'s current document; id 0 when there is none.
    ScriptContext DefaultContext(const std::string& frameId) const;
    /// Every script context of isolated world `world`, in every frame and session.
    std::vector<ScriptContext> WorldContexts(const std::string& world) const;

    /// Forgets the contexts of a session that has ended.
    void ForgetSession(const std::string& sessionId);

private:
    struct Context {
        std::string frameId;
        std::string world;
        // Order of creation across sessions, whose ids are not comparable.
        std::uint64_t created = 0;
    };
    using ContextKey = std::pair<std::string, int>;

    void OnBindingCalled(const std::string& sessionId, const Json::Value& params, ChromiumBrowser& browser,
                         const std::string& mainFrameId);

    std::vector<PageBinding> bindings;
    std::map<ContextKey, Context> contexts;
    std::uint64_t contextsCreated = 0;
    CallBudget budget{MaxCallsPerSecond, MaxBytesPerSecond};
};

} // namespace Vantrel::Engine::Chromium
