#!/usr/bin/env python3
"""The log-tag check on small sources: each form it understands, and the slips it must catch."""

import os
import sys
import unittest

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_log_tags  # noqa: E402

# (what the case shows, source, lines the check must report; empty when the source is right)
CASES = [
    ("a literal naming its function", """
namespace Vantrel {
void BrowserClient::OnLoadEnd(int status) {
    Log(LogLevel::Verbose, "Vantrel::BrowserClient::OnLoadEnd", "Load End %d", status);
}
}""", []),
    ("a literal naming another function", """
namespace Vantrel {
void BrowserClient::FinishLoad() {
    Log(LogLevel::Verbose, "Vantrel::BrowserClient::OnLoadEnd", "Load End");
}
}""", [4]),
    ("nested namespaces and a member defined in its class", """
namespace Vantrel::Engine::Chromium {
class ChromiumBrowser {
    void Close() { Log(LogLevel::Debug, "Vantrel::Engine::Chromium::ChromiumBrowser::Close", "x"); }
};
}""", []),
    ("a function-local constant", """
namespace Vantrel {
bool PeltoIPCServer::Start() {
    constexpr const char* Tag = "Vantrel::PeltoIPCServer::Stop";
    Log(LogLevel::Info, Tag, "Create pipe");
    return true;
}
}""", [4]),
    ("a file's constant checked at every use", """
namespace Vantrel {
namespace {
constexpr char Tag[] = "Vantrel::Gpu::Sweep";
}
void Gpu::Sweep() { Log(LogLevel::Info, Tag, "removed"); }
void Gpu::List() { Log(LogLevel::Warning, Tag, "left alone"); }
}""", [7]),
    ("a lambda logs as the function it is written in", """
namespace Vantrel {
void ChromiumEngine::Launch() {
    connection->OnReply([this](const Json::Value& error) {
        if (!error.isNull()) { Log(LogLevel::Error, "Vantrel::ChromiumEngine::Launch", "failed"); }
    });
}
}""", []),
    ("a constructor's initializer list, braces and all, belongs to it", """
namespace Vantrel {
DirectX11Helper::DirectX11Helper(int width)
    : DxgiSurfaceHelper(width, "Vantrel::DirectX11Helper"), sizes{width, width} {
    Log(LogLevel::Debug, "Vantrel::DirectX11Helper::DirectX11Helper", "made");
}
}""", []),
    ("a class prefix is not a whole tag for Log itself", """
namespace Vantrel {
void DirectX11Helper::Resize() { Log(LogLevel::Error, "Vantrel::DirectX11Helper", "failed"); }
}""", [3]),
    ("Tag(\"Operation\") names the function's own operation", """
namespace Vantrel {
bool DxgiSurfaceHelper::Resize() {
    Log(LogLevel::Error, Tag("Resize").c_str(), "MakeOffscreenSurface Failed");
    Log(LogLevel::Error, Tag("RefreshSharedSurface").c_str(), "Recreate shared surface Failed");
    return false;
}
}""", [5]),
    ("anonymous-namespace helpers log for a caller of the same file", """
namespace Vantrel {
namespace {
constexpr const char* Tag = "Vantrel::GetDXGIAdapter";
void LogOther(int index) { Log(LogLevel::Debug, Tag, "other(%u)", index); }
void LogTarget() { Log(LogLevel::Debug, "Vantrel::FindTarget", "target"); }
}
void GetDXGIAdapter() { LogOther(0); LogTarget(); }
}""", [6]),
    ("a tag forwarded through a parameter is checked where the caller writes it", """
namespace Vantrel {
namespace {
void LogEvent(const char* tag, const char* name) { Log(LogLevel::Info, tag, "%s", name); }
}
void AudioController::OnDeviceAdded() { LogEvent("Vantrel::AudioController::OnDeviceAdded", "added"); }
void AudioController::OnDeviceRemoved() { LogEvent("Vantrel::AudioController::OnDeviceAdded", "removed"); }
}""", [7]),
    ("a tag that is neither literal, constant nor parameter", """
namespace Vantrel {
void Server::Read() { Log(LogLevel::Info, someTag, "read"); }
}""", [3]),
    ("a tag that is not a qualified name", """
namespace Vantrel {
void Server::Read() { Log(LogLevel::Info, "Read", "read"); }
}""", [3]),
    ("a tag outside any function", """
namespace Vantrel {
const auto handler = [] { Log(LogLevel::Info, "Vantrel::Handler", "called"); };
}""", [3]),
    ("an allowed split keeps the operation's tag, only for the functions listed", """
namespace Vantrel {
struct CommandHandlers {
    static void StopBrowser() { Log(LogLevel::Info, "Vantrel::WebBrowserManager::HandleCmd", "Stop"); }
    static void ReloadBrowser() { Log(LogLevel::Debug, "Vantrel::WebBrowserManager::ReloadBrowser", "x"); }
    static void LoadUrl() { Log(LogLevel::Debug, "Vantrel::WebBrowserManager::ReloadBrowser", "x"); }
};
}""", [6]),
    ("comments, raw strings and preprocessor lines are not code", """
namespace Vantrel {
// Log(LogLevel::Info, "Vantrel::Nowhere", "x");
#define LOG_SOMETHING Log(LogLevel::Info, "Vantrel::Nowhere", "x")
void Page::Script() {
    const char* script = R"js(function f() { return "}"; })js";
    Log(LogLevel::Info, "Vantrel::Page::Script", "%s", script);
}
}""", []),
]


class CheckLogTags(unittest.TestCase):
    def test_cases(self):
        for what, source, expected in CASES:
            with self.subTest(what):
                problems = check_log_tags.check_file("case.cpp", source)
                lines = [int(problem.split(":")[1]) for problem in problems]
                self.assertEqual(lines, expected, "\n".join(problems))

    def test_unbalanced_braces_are_reported_not_guessed(self):
        problems = check_log_tags.check_file("case.cpp", "namespace Vantrel { void F() { }")
        self.assertEqual(problems, ["case.cpp: cannot be read: braces do not balance"])


if __name__ == "__main__":
    unittest.main()
