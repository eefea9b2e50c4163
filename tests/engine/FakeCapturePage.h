// A browser as a frame capture sees it: it records the commands it is given and the images it paints, and
// answers the commands when the test says so.
#pragma once

#include "engine/chromium/FrameCapture.h"

#include <deque>
#include <string>
#include <vector>

namespace Vantrel::Testing {

using Engine::Chromium::DevToolsConnection;

class FakePage : public Engine::Chromium::FrameCaptureHost {
public:
    struct Sent {
        std::string method;
        Json::Value params;
        DevToolsConnection::ReplyHandler onReply;
    };

    void PageCommand(std::string_view method, const Json::Value& params,
                     DevToolsConnection::ReplyHandler onReply) override {
        sent.push_back({std::string(method), params, std::move(onReply)});
    }
    bool SendToPage(std::string_view method, const Json::Value& params,
                    DevToolsConnection::ReplyHandler onReply) override {
        if (!reachable)
            return false;
        sent.push_back({std::string(method), params, std::move(onReply)});
        return true;
    }
    bool IsLive() const override { return live; }
    void PaintImage(std::string_view image) override { painted.emplace_back(image); }
    CefRect ViewSize() const override { return view; }
    CefRefPtr<CefBrowser> Browser() override { return nullptr; }
    CefRefPtr<CefRenderHandler> RenderHandler() override { return handler; }

    std::vector<std::string> Methods() const {
        std::vector<std::string> methods;
        for (const Sent& command : sent)
            methods.push_back(command.method);
        return methods;
    }
    /// Takes the oldest command sent and answers it.
    Json::Value Answer(const Json::Value& result = Json::Value(Json::objectValue),
                       const Json::Value& error = Json::Value()) {
        Sent command = std::move(sent.front());
        sent.pop_front();
        if (command.onReply)
            command.onReply(result, error);
        return command.params;
    }

    std::deque<Sent> sent;
    std::vector<std::string> painted;
    bool live = true;
    bool reachable = true;
    CefRect view{0, 0, 320, 200};
    CefRefPtr<CefRenderHandler> handler;
};

} // namespace Vantrel::Testing
