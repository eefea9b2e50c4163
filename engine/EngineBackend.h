// The seam between the engine interface and the engine that implements it (Chromium, or the test engine).
#pragma once

#include "engine/CefApp.h"
#include "engine/CefCookie.h"
#include "platform/Pipe.h"

#include <chrono>
#include <memory>
#include <string>

namespace Vantrel::Engine {

/// What an engine must do; the Cef* functions add what every engine shares (roles, UI tasks).
class EngineBackend {
public:
    virtual ~EngineBackend() = default;

    /// Starts the engine for the main process; false when it cannot start.
    virtual bool Initialize(const CefSettings& settings, CefRefPtr<CefApp> app) = 0;
    /// Why the last Initialize failed, in one line for the user; empty when the engine cannot say.
    virtual std::string StartFailure() const { return {}; }
    /// Handles whatever the engine has for us without blocking; callbacks run on this thread.
    virtual void DoMessageLoopWork() = 0;
    /// Waits at most `timeout`, returning early when the engine has input for DoMessageLoopWork or `wake`
    /// (when valid) is readable.
    virtual void WaitForWork(std::chrono::milliseconds timeout, const Platform::StreamHandle& wake);
    virtual void QuitMessageLoop() {}
    /// Ends the engine and everything it started; safe to call when Initialize failed or never ran.
    virtual void Shutdown() = 0;

    virtual bool CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                               const CefString& url, const CefBrowserSettings& settings) = 0;
    virtual CefRefPtr<CefRequestContext> GetGlobalRequestContext() = 0;
    virtual CefRefPtr<CefV8Context> GetCurrentV8Context() { return nullptr; }
    virtual bool RegisterExtension(const CefString&, const CefString&, CefRefPtr<CefV8Handler>) {
        return false;
    }
};

/// Installs the engine the Cef* functions use; call before CefExecuteProcess.
void SetBackend(std::unique_ptr<EngineBackend> backend);

/// The installed engine, or null.
EngineBackend* Backend();

/// Sleeps at most `timeout` between two passes of the frame loop, and less when the engine has input or
/// `wake` is readable: a frame then reaches the host, Chromium gets its acknowledgement, and a host command
/// runs, without waiting out the pass.
void WaitForWork(std::chrono::milliseconds timeout, const Platform::StreamHandle& wake = {});

} // namespace Vantrel::Engine
