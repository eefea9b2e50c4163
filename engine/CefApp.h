// The application object and the process-wide start, pump and stop of the engine.
#pragma once

#include "engine/CefClient.h"
#include "engine/CefCommandLine.h"
#include "engine/CefV8.h"

#include <functional>

class CefBrowserProcessHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnContextInitialized() {}
    /// Called in the main process, possibly on an engine thread, for each child about to start.
    virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine>) {}
};

class CefRenderProcessHandler : public virtual CefBaseRefCounted {
public:
    virtual void OnWebKitInitialized() {}
};

class CefApp : public virtual CefBaseRefCounted {
public:
    /// Lets the application change a process's switches before the engine reads them.
    virtual void OnBeforeCommandLineProcessing(const CefString& /*processType*/, CefRefPtr<CefCommandLine>) {}
    virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
    virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

/// The process's arguments as the entry point received them.
struct CefMainArgs {
    int argc = 0;
    const char* const* argv = nullptr;
};

struct CefSettings {
    bool no_sandbox = false;
    bool multi_threaded_message_loop = false;
    bool windowless_rendering_enabled = false;
    bool command_line_args_disabled = false;
    CefString cache_path;
    CefString user_agent;
    CefString locale;
    CefString accept_language_list;
    int log_severity = 0;
};

/// Runs a sub-process role; returns its exit code (0 or more), or -1 in the main process.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> app, void* windowsSandboxInfo);
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> app,
                   void* windowsSandboxInfo);
/// Does the engine's pending work without blocking, then runs the UI tasks posted so far.
void CefDoMessageLoopWork();
void CefQuitMessageLoop();
void CefShutdown();
void CefEnableHighDPISupport();

class CefTask : public virtual CefBaseRefCounted {
public:
    virtual void Execute() = 0;
};

/// True on the engine's UI thread (the thread that initialised the engine).
bool CefCurrentlyOn(CefThreadId threadId);
/// Runs the task later on the thread, in posting order; the task keeps its references until then.
bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefPostTask(CefThreadId threadId, std::function<void()> closure);
