/*
 * Implements the Cef* entry points on top of whichever EngineBackend SetBackend installed; without
 * one, most calls fail or do nothing. CefExecuteProcess loads the global command line and reports
 * whether this process plays a sub-process role. CefInitialize then starts the engine and fires
 * the app's start-up callbacks. Each CefDoMessageLoopWork pass lets the engine work and then runs
 * the UI tasks queued by CefPostTask, whose queue is behind a mutex. CefShutdown stops the engine,
 * drops queued tasks and releases the app.
 */
#include "engine/EngineBackend.h"
#include "platform/Poll.h"
#include "platform/UiThread.h"

#include <deque>
#include <mutex>
#include <thread>

namespace {

// Owned here; Backend hands out a raw pointer that stays valid until SetBackend replaces this.
std::unique_ptr<Vantrel::Engine::EngineBackend> installedBackend;
// Keeps a reference to the app from CefInitialize until CefShutdown.
CefRefPtr<CefApp> initializedApp;

std::mutex taskLock;
std::deque<CefRefPtr<CefTask>> uiTasks;

class ClosureTask : public CefTask {
public:
    explicit ClosureTask(std::function<void()> work) : closure(std::move(work)) {}
    void Execute() override { closure(); }

private:
    std::function<void()> closure;
    IMPLEMENT_REFCOUNTING(ClosureTask);
};

// Runs only the tasks that were queued when the pass began, so a task that posts another cannot keep the
// loop here for ever.
void RunPostedTasks() {
    // Tasks run after the lock is released, so a task may call CefPostTask without blocking on the
    // lock this function holds.
    std::deque<CefRefPtr<CefTask>> batch;
    {
        std::lock_guard lock(taskLock);
        batch.swap(uiTasks);
    }
    for (CefRefPtr<CefTask>& task : batch)
        task->Execute();
}

} // namespace

namespace Vantrel::Engine {

void SetBackend(std::unique_ptr<EngineBackend> backend) {
    installedBackend = std::move(backend);
}

EngineBackend* Backend() {
    return installedBackend.get();
}

void EngineBackend::WaitForWork(std::chrono::milliseconds timeout, const Platform::StreamHandle& wake) {
    if (wake.Valid())
        Platform::WaitReadable(wake, timeout);
    else
        std::this_thread::sleep_for(timeout);
}

// With no engine installed, this falls back to the base behaviour: wait for wake to be readable,
// or sleep the whole timeout.
void WaitForWork(std::chrono::milliseconds timeout, const Platform::StreamHandle& wake) {
    if (installedBackend)
        installedBackend->WaitForWork(timeout, wake);
    else if (wake.Valid())
        Platform::WaitReadable(wake, timeout);
    else
        std::this_thread::sleep_for(timeout);
}

} // namespace Vantrel::Engine

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> app, void*) {
    CefCommandLine::InitGlobalCommandLine(args.argc, args.argv);
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::GetGlobalCommandLine();
    // Without a "type" switch this is the main process, and -1 tells the caller to go on; a role
    // returns 0.
    if (!commandLine->HasSwitch("type"))
        return -1;
    // A sub-process role: the application sees its switches, then the role has nothing more to do here
    // because the engine's own binaries serve its children.
    if (app)
        app->OnBeforeCommandLineProcessing(commandLine->GetSwitchValue("type"), commandLine);
    return 0;
}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp> app, void*) {
    if (!installedBackend)
        return false;
    // The calling thread is marked as the UI thread here; CefCurrentlyOn(TID_UI) then asks
    // Platform::IsUiThread.
    Vantrel::Platform::SetUiThread();
    initializedApp = app;
    if (app)
        app->OnBeforeCommandLineProcessing(CefString(), CefCommandLine::GetGlobalCommandLine());
    if (!installedBackend->Initialize(settings, app))
        return false;
    // The context callback fires only once the engine has started.
    if (app)
        if (CefRefPtr<CefBrowserProcessHandler> handler = app->GetBrowserProcessHandler())
            handler->OnContextInitialized();
    // The engines run pages without a renderer process of ours, so the renderer's start-up happens here,
    // before any browser exists.
    if (app)
        if (CefRefPtr<CefRenderProcessHandler> handler = app->GetRenderProcessHandler())
            handler->OnWebKitInitialized();
    return true;
}

void CefDoMessageLoopWork() {
    if (installedBackend)
        installedBackend->DoMessageLoopWork();
    // Tasks run after the engine's work in the same pass; tasks posted while this batch runs wait
    // for the next pass.
    RunPostedTasks();
}

void CefQuitMessageLoop() {
    if (installedBackend)
        installedBackend->QuitMessageLoop();
}

void CefShutdown() {
    if (installedBackend)
        installedBackend->Shutdown();
    {
        std::lock_guard lock(taskLock);
        // Queued tasks are dropped unrun.
        uiTasks.clear();
    }
    initializedApp = nullptr;
}

void CefEnableHighDPISupport() {}

bool CefCurrentlyOn(CefThreadId threadId) {
    // Only the UI thread is tracked, so any other thread id gives false.
    return threadId == TID_UI && Vantrel::Platform::IsUiThread();
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
    // Only the UI thread has a queue; other ids and null tasks are refused, and nothing is queued.
    if (threadId != TID_UI || !task)
        return false;
    std::lock_guard lock(taskLock);
    uiTasks.push_back(std::move(task));
    return true;
}

bool CefPostTask(CefThreadId threadId, std::function<void()> closure) {
    // The closure is wrapped in a ref-counted task so it shares the same queue.
    return CefPostTask(threadId, CefRefPtr<CefTask>(new ClosureTask(std::move(closure))));
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings) {
    // False when no engine is installed. The context lookups below return null in that case.
    return installedBackend && installedBackend->CreateBrowser(windowInfo, std::move(client), url, settings);
}

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
    return installedBackend ? installedBackend->GetGlobalRequestContext() : nullptr;
}

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
    return installedBackend ? installedBackend->GetCurrentV8Context() : nullptr;
}

bool CefRegisterExtension(const CefString& extensionName, const CefString& javascriptCode,
                          CefRefPtr<CefV8Handler> handler) {
    return installedBackend && installedBackend->RegisterExtension(extensionName, javascriptCode, handler);
}
