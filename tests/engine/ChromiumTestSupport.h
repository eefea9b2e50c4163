// What the Chromium engine tests share: a tiny HTTP server on 127.0.0.1, a client that records every
// callback, and pumping until something happened.
#pragma once

#include "engine/CefApp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Vantrel::Testing {

/// Answers GET requests on 127.0.0.1, each connection on a thread of its own: "/missing" with 404, "/hang"
/// never, anything else with 200 and the page registered for its path (or a small default page), after the
/// path's delay if it has one; paths ending in ".css" as stylesheets. Counts the requests per path.
class TestHttpServer {
public:
    // The address is zeroed, so the port is 0 and the kernel picks a free loopback port.
    // getsockname then reads that port back. The acceptor thread starts only after `port` is
    // known, so Url works as soon as the constructor returns.
    TestHttpServer() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 16);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        acceptor = std::thread([this] { Serve(); });
    }
    // Teardown has to go in this order. `stopping` plus notify wakes any Answer waiting out a
    // delay. Shutting the listener makes accept4 fail, so Serve returns. Joining the acceptor
    // first means no more connection threads are added. Shutting each client socket then unblocks
    // recv. The file descriptors are closed only after every thread has joined, so no descriptor
    // number is reused while a thread still uses it.
    ~TestHttpServer() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        stopped.notify_all();
        ::shutdown(listener, SHUT_RDWR);
        acceptor.join();
        {
            std::lock_guard lock(mutex);
            for (int client : clients)
                ::shutdown(client, SHUT_RDWR);
        }
        for (std::thread& connection : connections)
            connection.join();
        for (int client : clients)
            ::close(client);
        ::close(listener);
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    void SetPage(const std::string& path, const std::string& html) {
        std::lock_guard lock(mutex);
        pages[path] = html;
    }
    /// Answers `path` only `delay` after its request arrived, as a slow server does.
    void SetDelay(const std::string& path, std::chrono::milliseconds delay) {
        std::lock_guard lock(mutex);
        delays[path] = delay;
    }
    // Counts are keyed by path without its query string. A path never requested yields 0 (the
    // lookup inserts it).
    int Requests(const std::string& path) {
        std::lock_guard lock(mutex);
        return counts[path];
    }
    /// The paths requested so far, with their query strings.
    std::vector<std::string> RequestedTargets() {
        std::lock_guard lock(mutex);
        return targets;
    }

private:
    // Each accepted socket and its thread are stored under the lock, so the destructor sees every
    // connection. The loop ends only when accept4 fails, which the destructor causes by shutting
    // the listener down.
    void Serve() {
        for (;;) {
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            std::lock_guard lock(mutex);
            clients.push_back(client);
            connections.emplace_back([this, client] { Answer(client); });
        }
    }

    // One request per connection; the socket stays open until the server ends.
    void Answer(int client) {
        // Reads until the blank line that ends the headers; any request body is ignored. If the
        // peer closes or recv fails first, nothing is answered or counted.
        char buffer[8192];
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // The target is the second word of the request line. For "GET /a.css?v=2 HTTP/1.1" the
        // target is "/a.css?v=2" and the path is "/a.css".
        const std::size_t start = request.find(' ') + 1;
        const std::string target = request.substr(start, request.find(' ', start) - start);
        const std::string path = target.substr(0, target.find('?'));
        std::string body;
        {
            // The request is counted and recorded before any delay, so a slow or hanging path
            // still shows up in Requests. wait_for releases the mutex while it waits, so other
            // connections are not held up, and it ends early once teardown sets `stopping`.
            std::unique_lock lock(mutex);
            ++counts[path];
            targets.push_back(target);
            body = pages.count(path) ? pages[path] : "<html><body>page " + path + "</body></html>";
            if (const auto delay = delays.find(path); delay != delays.end())
                stopped.wait_for(lock, delay->second, [this] { return stopping; });
        }
        // "/hang" gets no answer at all. Its socket stays open until the destructor shuts it down,
        // so the client sees a request that never completes.
        if (path == "/hang")
            return;
        const std::string status = path == "/missing" ? "404 Not Found" : "200 OK";
        const std::string type = path.ends_with(".css") ? "text/css" : "text/html";
        // no-store keeps the browser from caching, so every load reaches the server and is
        // counted. Content-Length and Connection: close, followed by shutting the write side, mark
        // where the answer ends. MSG_NOSIGNAL keeps a vanished client from raising SIGPIPE.
        const std::string response =
            "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nCache-Control: no-store\r\n" +
            "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
        ::shutdown(client, SHUT_WR);
    }

    int listener = -1;
    int port = 0;
    std::thread acceptor;
    // Guards every field below it except the socket numbers and the acceptor, including
    // `stopping`, which `stopped` waits on.
    std::mutex mutex;
    std::condition_variable stopped;
    bool stopping = false;
    std::vector<int> clients;
    std::vector<std::thread> connections;
    std::map<std::string, std::string> pages;
    std::map<std::string, std::chrono::milliseconds> delays;
    std::map<std::string, int> counts;
    std::vector<std::string> targets;
};

/// A port on 127.0.0.1 that nothing listens on (bound once, then closed).
inline int ClosedPort() {
    // Binding to port 0 makes the kernel pick a free port. The socket is closed right away, so
    // connections to that port are refused unless something else takes it in the meantime.
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

/// Calls `pump` until `done` holds or `limit` passes; true when it held.
inline bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    // Pumps about every 2 ms. After the deadline it checks `done` one last time without pumping,
    // so a condition that became true during the final sleep still counts.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pump();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

/// A frame as the render handler received it.
struct ReceivedFrame {
    int width = 0;
    int height = 0;
    // Tightly packed, width * height * 4 bytes, with no row padding.
    std::vector<std::uint8_t> pixels; // BGRA

    /// Blue, green, red at (x, y).
    std::array<int, 3> At(int x, int y) const {
        // For a width of 320, pixel (2, 1) starts at (1 * 320 + 2) * 4 = 1288. The fourth byte of
        // each pixel (alpha) is not returned.
        const std::size_t offset =
            (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
        return {pixels[offset], pixels[offset + 1], pixels[offset + 2]};
    }
};

/// Records every callback of the browsers it is the client of, keyed by their window handle.
class RecordingClient : public CefClient,
                        public CefLifeSpanHandler,
                        public CefLoadHandler,
                        public CefRenderHandler,
                        public CefDisplayHandler,
                        public CefJSDialogHandler,
                        public CefRequestHandler {
public:
    // Every handler getter returns this object, so one recorder sees all callbacks of its
    // browsers.
    CefRefPtr<CefJSDialogHandler> GetJSDialogHandler() override { return this; }
    CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
    CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }

    // Holds a reference to each browser until OnBeforeClose erases it, so tests can reach browsers
    // by their window.
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
        browsers[Window(browser)] = browser;
        Record(browser, "AfterCreated");
    }
    bool DoClose(CefRefPtr<CefBrowser> browser) override {
        Record(browser, "DoClose");
        return false;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override {
        Record(browser, "BeforeClose");
        browsers.erase(Window(browser));
    }
    // No browser exists here, so the event is filed straight under the handle it was given.
    void OnCreateFailed(CefWindowHandle window) override { events[window].push_back("CreateFailed"); }
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int) override {
        Record(browser, "LoadStart");
    }
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int status) override {
        Record(browser, "LoadEnd(" + std::to_string(status) + "," + frame->GetURL().ToString() + ")");
    }
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, cef_errorcode_t code,
                     const CefString& text, const CefString& url) override {
        Record(browser,
               "LoadError(" + std::to_string(code) + "," + text.ToString() + "," + url.ToString() + ")");
    }
    void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, const CefString& url) override {
        Record(browser, "Address(" + url.ToString() + ")");
    }
    /// Confirms wait in `pendingDialogs` for the test to answer; alerts and prompts are suppressed.
    bool OnJSDialog(CefRefPtr<CefBrowser> browser, const CefString&, cef_jsdialog_type_t type,
                    const CefString& message, const CefString&, CefRefPtr<CefJSDialogCallback> callback,
                    bool& suppress) override {
        // The message is cut to 64 characters to keep entries short.
        Record(browser, "Dialog(" + std::to_string(type) + "," + message.ToString().substr(0, 64) + ")");
        // Only confirms are kept, and their callbacks are queued for the test to answer. Every
        // other dialog type is suppressed and false is returned.
        suppress = type != JSDIALOGTYPE_CONFIRM;
        if (suppress)
            return false;
        pendingDialogs.push_back(callback);
        return true;
    }
    bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, const CefString& url,
                       const CefString&, cef_window_open_disposition_t disposition, bool,
                       const CefPopupFeatures& features) override {
        ++popups[Window(browser)];
        Record(browser, "Popup(" + url.ToString() + "," + std::to_string(disposition) + "," +
                            std::to_string(features.x) + "," + std::to_string(features.y) + "," +
                            std::to_string(features.width) + "," + std::to_string(features.height) + ")");
        return true;
    }
    bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, const CefString& url,
                          cef_window_open_disposition_t disposition, bool) override {
        Record(browser, "NewTab(" + url.ToString() + "," + std::to_string(disposition) + ")");
        return true;
    }
    bool OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor) override {
        Record(browser, "Cursor(" + std::to_string(cursor) + ")");
        return true;
    }
    void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override {
        // Windows without an entry in `viewSizes` get 320 by 200.
        const CefRect size =
            viewSizes.count(Window(browser)) ? viewSizes[Window(browser)] : CefRect{0, 0, 320, 200};
        rect.Set(0, 0, size.width, size.height);
    }
    void OnPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t, const RectList&, const void* buffer,
                 int width, int height) override {
        ReceivedFrame& frame = frames[Window(browser)];
        frame.width = width;
        frame.height = height;
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        // Copies width * height * 4 bytes, so the buffer must be tightly packed. OnPaintWritten
        // packs its rows before calling here for this reason.
        frame.pixels.assign(bytes,
                            bytes + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        ++paints[Window(browser)];
        // Consecutive paints collapse into one "Paint" entry, so event sequences do not depend on
        // how many frames arrived. `paints` still counts each one.
        if (events[Window(browser)].empty() || events[Window(browser)].back() != "Paint")
            Record(browser, "Paint");
    }

    /// Offers a destination, rows `destinationPitch` bytes apart, to windows in `destinationPitch`; the
    /// frame written there is kept as if it came through OnPaint.
    void* GetPaintDestination(CefRefPtr<CefBrowser> browser, int width, int height,
                              std::size_t& rowPitch) override {
        // Windows without a pitch get nullptr. The single `destination` buffer is prefilled with
        // DestinationFill so that any write into row padding can be detected later.
        const auto pitch = destinationPitch.find(Window(browser));
        if (pitch == destinationPitch.end())
            return nullptr;
        rowPitch = pitch->second;
        destinationWidth = width;
        destination.assign(rowPitch * static_cast<std::size_t>(height), DestinationFill);
        return destination.data();
    }
    void OnPaintWritten(CefRefPtr<CefBrowser> browser, const RectList& dirtyRects) override {
        // Rows are copied out without their padding. With a width of 10 and a pitch of 48, bytes 0
        // to 39 of each row are pixels, and bytes 40 to 47 must still hold 0xA5 or
        // `paddingTouched` is set. The loop runs destination.size() / pitch times, which is the
        // height given to GetPaintDestination.
        const std::size_t rowPitch = destinationPitch.at(Window(browser));
        const std::size_t rowBytes = static_cast<std::size_t>(destinationWidth) * 4;
        std::vector<std::uint8_t> packed;
        for (std::size_t row = 0; row * rowPitch < destination.size(); ++row) {
            const auto start = destination.begin() + static_cast<std::ptrdiff_t>(row * rowPitch);
            packed.insert(packed.end(), start, start + static_cast<std::ptrdiff_t>(rowBytes));
            // What lies past a row's pixels is the client's and stays as it was.
            paddingTouched |= std::any_of(start + static_cast<std::ptrdiff_t>(rowBytes),
                                          start + static_cast<std::ptrdiff_t>(rowPitch),
                                          [](std::uint8_t byte) { return byte != DestinationFill; });
        }
        // The first dirty rectangle's size is taken as the frame size, so the list must not be
        // empty and its first entry must match the destination's width and height.
        const CefRect& area = dirtyRects.at(0);
        OnPaint(browser, PET_VIEW, dirtyRects, packed.data(), area.width, area.height);
    }

    void OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& range,
                                      const RectList& bounds) override {
        Record(browser, "ImeRange(" + std::to_string(range.from) + "," + std::to_string(range.to) + "," +
                            std::to_string(bounds.size()) + ")");
        // Replaces the previous bounds for the window, keeping only the latest report.
        compositionBounds[Window(browser)] = bounds;
    }

    /// Whether `window` has recorded `event` (an exact entry).
    bool Saw(CefWindowHandle window, const std::string& event) {
        // Looking up a window with no events inserts an empty list and returns false.
        const std::vector<std::string>& list = events[window];
        return std::find(list.begin(), list.end(), event) != list.end();
    }
    bool SawPrefix(CefWindowHandle window, const std::string& prefix) {
        for (const std::string& event : events[window])
            if (event.starts_with(prefix))
                return true;
        return false;
    }

    std::map<CefWindowHandle, CefRect> viewSizes;
    // Each window's callbacks as readable entries, in arrival order. Entries made after the host
    // is gone are filed under window 0.
    std::map<CefWindowHandle, std::vector<std::string>> events;
    std::map<CefWindowHandle, ReceivedFrame> frames;
    std::map<CefWindowHandle, int> paints;
    /// Windows whose frames are written into the client's memory, with its row pitch.
    std::map<CefWindowHandle, std::size_t> destinationPitch;
    /// Whether a frame written into the client's memory touched the bytes past a row's pixels.
    bool paddingTouched = false;
    std::map<CefWindowHandle, CefRefPtr<CefBrowser>> browsers;
    /// The character bounds of the last composition report, per window.
    std::map<CefWindowHandle, RectList> compositionBounds;
    std::vector<CefRefPtr<CefJSDialogCallback>> pendingDialogs;
    std::map<CefWindowHandle, int> popups;
    /// Whether the host was still there when OnBeforeClose ran, per window.
    std::map<CefWindowHandle, bool> hostInBeforeClose;

private:
    static constexpr std::uint8_t DestinationFill = 0xA5;

    // Returns 0 when the browser no longer has a host, so late callbacks are filed under window 0.
    static CefWindowHandle Window(CefRefPtr<CefBrowser> browser) {
        CefRefPtr<CefBrowserHost> host = browser->GetHost();
        return host ? host->GetWindowHandle() : 0;
    }
    void Record(CefRefPtr<CefBrowser> browser, const std::string& event) {
        const CefWindowHandle window = Window(browser);
        // Records whether a host, and so a nonzero window, still existed when BeforeClose arrived.
        if (event == "BeforeClose")
            hostInBeforeClose[window] = window != 0;
        events[window].push_back(event);
    }

    // One buffer shared by every window, together with `destinationWidth`. A frame must be written
    // and reported before the next GetPaintDestination call reuses it.
    std::vector<std::uint8_t> destination;
    int destinationWidth = 0;
    IMPLEMENT_REFCOUNTING(RecordingClient);
};

} // namespace Vantrel::Testing
