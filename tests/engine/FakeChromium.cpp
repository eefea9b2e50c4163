// A stand-in for Chromium's browser process on the DevTools pipe (commands on descriptor 3, replies on 4,
// each message ending in a NUL), for failures real Chromium cannot be made to show on demand. It makes no
// page: every command is answered with an empty result, except
// - Browser.getVersion (a product), Target.createTarget (a target id), Target.attachToTarget (a session id);
// - the command named by $PELTO_FAKE_CHROMIUM_REFUSE, answered with an error;
// - the command named by $PELTO_FAKE_CHROMIUM_EXIT_AT, at which the process ends without answering;
// - Browser.close, after which it ends.
#include <json/json.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int CommandDescriptor = 3;
constexpr int ReplyDescriptor = 4;

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Write(const std::string& text) {
    const std::string message = text + '\0';
    for (std::size_t sent = 0; sent < message.size();) {
        const ssize_t written = ::write(ReplyDescriptor, message.data() + sent, message.size() - sent);
        if (written <= 0)
            std::_Exit(1);
        sent += static_cast<std::size_t>(written);
    }
}

Json::Value Result(const std::string& method, int& targets) {
    Json::Value result(Json::objectValue);
    if (method == "Browser.getVersion") {
        result["product"] = "FakeChromium/1.0";
    } else if (method == "Target.createTarget") {
        result["targetId"] = "fake-target-" + std::to_string(++targets);
    } else if (method == "Target.attachToTarget") {
        result["sessionId"] = "fake-session-" + std::to_string(targets);
    }
    return result;
}

} // namespace

int main() {
    const std::string refused = Variable("PELTO_FAKE_CHROMIUM_REFUSE");
    const std::string endAt = Variable("PELTO_FAKE_CHROMIUM_EXIT_AT");
    Json::StreamWriterBuilder writerBuilder;
    writerBuilder["indentation"] = "";
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    int targets = 0;
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(CommandDescriptor, buffer, sizeof buffer);
        if (got <= 0)
            return 0;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end = pending.find('\0'); end != std::string::npos; end = pending.find('\0')) {
            const std::string text = pending.substr(0, end);
            pending.erase(0, end + 1);
            Json::Value command;
            if (!reader->parse(text.data(), text.data() + text.size(), &command, nullptr) ||
                !command.isObject())
                continue;
            const std::string method = command.get("method", "").asString();
            if (method == endAt)
                std::_Exit(1);
            Json::Value reply(Json::objectValue);
            reply["id"] = command.get("id", 0);
            if (command.isMember("sessionId"))
                reply["sessionId"] = command["sessionId"];
            if (method == refused) {
                reply["error"]["code"] = -32000;
                reply["error"]["message"] = method + " refused by the fake browser";
            } else {
                reply["result"] = Result(method, targets);
            }
            Write(Json::writeString(writerBuilder, reply));
            if (method == "Browser.close")
                return 0;
        }
    }
}
