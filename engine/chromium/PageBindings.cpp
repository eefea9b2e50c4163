/*
 * Keeps one browser's bindings and a map of its live script contexts, keyed by session and context
 * id, which HandleEvent fills and prunes from Runtime events. InstallCommands only builds the
 * protocol commands for a binding; sending them is up to the caller. When Runtime.bindingCalled
 * arrives, the binding is found by name, the calling context's world must match the binding's, and
 * the call is charged to one budget shared by all bindings before its handler runs. DefaultContext
 * and WorldContexts answer from the same context map.
 */
#include "engine/chromium/PageBindings.h"

#include "engine/chromium/ChromiumBrowser.h"
#include "engine/chromium/JsonAccess.h"
#include "log/Log.h"

#include <algorithm>

namespace Vantrel::Engine::Chromium {

bool PageBindings::Add(PageBinding binding) {
    const auto sameName = [&binding](const PageBinding& other) { return other.name == binding.name; };
    // A script alone skips every check below, so any number of unnamed scripts may be added; a
    // nameless binding with neither handler nor script falls into the refusal with "no name".
    const bool scriptAlone = binding.name.empty() && !binding.handler && !binding.script.empty();
    if (!scriptAlone && (binding.name.empty() || !binding.handler ||
                         std::any_of(bindings.begin(), bindings.end(), sameName))) {
        // The reason is picked in order: an empty name wins, then a present handler can only mean
        // a duplicate, otherwise the handler is missing.
        Log(LogLevel::Warning, "Vantrel::Engine::Chromium::PageBindings::Add", "binding '%s' refused: %s",
            binding.name.c_str(),
            binding.name.empty() ? "no name"
            : binding.handler    ? "name taken"
                                 : "no handler");
        return false;
    }
    bindings.push_back(std::move(binding));
    return true;
}

std::vector<std::pair<std::string, Json::Value>> PageBindings::InstallCommands(const PageBinding& binding,
                                                                               bool existing) {
    Json::Value bind(Json::objectValue);
    bind["name"] = binding.name;
    Json::Value script(Json::objectValue);
    script["source"] = binding.script;
    if (!binding.world.empty()) {
        bind["executionContextName"] = binding.world;
        script["worldName"] = binding.world;
    }
    // runImmediately makes Chromium also run the script in documents that already exist, not only
    // in new ones.
    if (existing)
        script["runImmediately"] = true;
    std::vector<std::pair<std::string, Json::Value>> commands;
    // Each command is added only when its part is set, so a script alone yields one command and a
    // binding without a script yields only Runtime.addBinding.
    if (!binding.name.empty())
        commands.emplace_back("Runtime.addBinding", bind);
    if (!binding.script.empty())
        commands.emplace_back("Page.addScriptToEvaluateOnNewDocument", script);
    return commands;
}

bool PageBindings::HandleEvent(const std::string& sessionId, const std::string& method,
                               const Json::Value& params, ChromiumBrowser& browser,
                               const std::string& mainFrameId) {
    if (method == "Runtime.executionContextCreated") {
        const Json::Value& context = Member(params, "context");
        const Json::Value& aux = Member(context, "auxData");
        // The page's own world is the frame's default context; any other is an isolated world by its name.
        contexts[{sessionId, IntMember(context, "id")}] = {
            StringMember(aux, "frameId"), BoolMember(aux, "isDefault") ? "" : StringMember(context, "name"),
            ++contextsCreated};
    } else if (method == "Runtime.executionContextDestroyed") {
        contexts.erase({sessionId, IntMember(params, "executionContextId")});
    } else if (method == "Runtime.executionContextsCleared") {
        ForgetSession(sessionId);
    } else if (method == "Runtime.bindingCalled") {
        OnBindingCalled(sessionId, params, browser, mainFrameId);
    } else {
        // Other Runtime events count as handled though nothing is done, so the caller does not
        // route them elsewhere; only non-Runtime methods give false.
        return method.starts_with("Runtime.");
    }
    return true;
}

ScriptContext PageBindings::DefaultContext(const std::string& frameId) const {
    // A frame's newest context is its current document's.
    ScriptContext found;
    // Starting at 0 means any matching context wins the first comparison; with none, `found` keeps
    // an empty session and id 0.
    std::uint64_t newest = 0;
    for (const auto& [key, context] : contexts)
        if (context.world.empty() && context.frameId == frameId && context.created > newest) {
            newest = context.created;
            found = {key.first, key.second};
        }
    return found;
}

std::vector<ScriptContext> PageBindings::WorldContexts(const std::string& world) const {
    std::vector<ScriptContext> found;
    for (const auto& [key, context] : contexts)
        if (!world.empty() && context.world == world)
            found.push_back({key.first, key.second});
    return found;
}

void PageBindings::ForgetSession(const std::string& sessionId) {
    // Used for executionContextsCleared too, which drops every context of that session at once.
    std::erase_if(contexts, [&sessionId](const auto& entry) { return entry.first.first == sessionId; });
}

// A binding without a context name is installed in every world of a frame; only calls from the world it
// was made for count, so a page cannot speak for a script of an isolated world.
void PageBindings::OnBindingCalled(const std::string& sessionId, const Json::Value& params,
                                   ChromiumBrowser& browser, const std::string& mainFrameId) {
    const std::string name = StringMember(params, "name");
    const auto binding = std::find_if(bindings.begin(), bindings.end(),
                                      [&name](const PageBinding& entry) { return entry.name == name; });
    // Calls for names this object never accepted are ignored without a log line.
    if (binding == bindings.end())
        return;
    BindingCall call;
    call.sessionId = sessionId;
    call.contextId = IntMember(params, "executionContextId");
    const auto context = contexts.find({sessionId, call.contextId});
    // An unknown context id counts as the wrong world: calls that arrive after the context was
    // destroyed or cleared are dropped.
    if (context == contexts.end() || context->second.world != binding->world) {
        Log(LogLevel::Warning, "Vantrel::Engine::Chromium::PageBindings::OnBindingCalled",
            "call of binding '%s' from context %d dropped: not its world", name.c_str(), call.contextId);
        return;
    }
    std::string payload = StringMember(params, "payload");
    // Each call is charged its payload length; with limits of 2000 calls and 64 MiB a second, the
    // 2001st call in one window is refused even if it is tiny.
    if (!budget.Admit(payload.size())) {
        if (budget.FirstRefusalOfWindow())
            Log(LogLevel::Warning, "Vantrel::Engine::Chromium::PageBindings::OnBindingCalled",
                "browser %d: its pages call more than %zu times or send more than %zu bytes a second; calls "
                "are dropped until the second is over",
                browser.GetIdentifier(), budget.CallLimit(), budget.ByteLimit());
        return;
    }
    call.frameId = context->second.frameId;
    // An empty frame id never counts as the main frame, even when mainFrameId is empty too.
    call.mainFrame = !call.frameId.empty() && call.frameId == mainFrameId;
    call.payload = std::move(payload);
    // The handler may add bindings, so it runs from a copy.
    const PageBinding::Handler handler = binding->handler;
    handler(browser, call);
}

} // namespace Vantrel::Engine::Chromium
