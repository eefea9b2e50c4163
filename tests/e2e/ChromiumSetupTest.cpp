// pelto as a game ships and a UI developer inspects it, on the real engine: a Chromium that is missing or is
// no Chromium, the cache folder the host chooses, the debugging port, and the page's console in the log.
#include "PeltoHost.h"
#include "platform/ProcessTree.h"
#include "tests/engine/ChromiumTestSupport.h"
#include "tests/support/Processes.h"

#include <json/json.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

namespace Vantrel::Testing {
namespace {

constexpr char ChromiumBinary[] = "/usr/lib/chromium/chromium-headless-shell";

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, which
// ListeningAddresses then treats as a table with no rows.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// ---- A DevTools client as a desktop browser's is: the target list over HTTP, a page over a WebSocket.

class LoopbackStream {
public:
    explicit LoopbackStream(int port) {
        socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval limit{10, 0};
        ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    // Copying is deleted below, so no two objects ever close the same descriptor.
    ~LoopbackStream() { ::close(socket); }
    LoopbackStream(const LoopbackStream&) = delete;
    LoopbackStream& operator=(const LoopbackStream&) = delete;

    bool Connected() const { return connected; }
    bool Send(const std::string& bytes) const {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
        // Only a write of every byte counts as success.
        return ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    /// Reads until `count` bytes are buffered (or the stream ends); false when it ended first.
    bool Fill(std::size_t count) {
        char chunk[4096];
        // recv may return more than asked for, for example the end of one WebSocket frame together
        // with the start of the next. Those extra bytes stay buffered for the next Take.
        while (buffer.size() < count) {
            const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
            // Zero means the peer closed; negative means an error or the receive timeout. Either
            // way the caller gets false, and whatever had arrived stays in the buffer.
            if (got <= 0)
                return false;
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        return true;
    }
    // Removes the first count bytes. Asking for more than is buffered returns just what is there.
    std::string Take(std::size_t count) {
        std::string taken = buffer.substr(0, count);
        buffer.erase(0, count);
        return taken;
    }
    /// Everything up to the end of the stream.
    std::string Rest() {
        // Each pass asks for one byte more than is buffered, so reading goes on until the peer
        // closes or the timeout hits. Here a false result is the normal end, not an error.
        while (Fill(buffer.size() + 1)) {
        }
        return Take(buffer.size());
    }
    // Exposed by reference so the WebSocket code can scan for the header end and read frame
    // lengths before deciding how much to Take.
    std::string& Buffer() { return buffer; }

private:
    int socket = -1;
    bool connected = false;
    std::string buffer;
};

// The body of GET `path`; empty when nothing answers.
std::string HttpGet(int port, const std::string& path) {
    LoopbackStream stream(port);
    // "Connection: close" makes the server end the stream after its reply, which is what lets Rest
    // return.
    if (!stream.Connected() ||
        !stream.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"))
        return {};
    const std::string response = stream.Rest();
    const std::size_t body = response.find("\r\n\r\n");
    // A reply with no blank line after its headers, including an empty reply, yields an empty
    // body.
    return body == std::string::npos ? std::string() : response.substr(body + 4);
}

Json::Value ParseJson(const std::string& text) {
    Json::Value value;
    std::istringstream(text) >> value;
    return value;
}

// Evaluates `expression` in the page behind `webSocketUrl` ("ws://127.0.0.1:<port>/devtools/page/<id>")
// with Runtime.evaluate, as a client of `origin` (none when empty); the value it returned, or empty.
std::string EvaluateOverWebSocket(int port, const std::string& webSocketUrl, const std::string& expression,
                                  const std::string& origin = "") {
    const std::string path = webSocketUrl.substr(webSocketUrl.find('/', std::string("ws://").size()));
    LoopbackStream stream(port);
    if (!stream.Connected() ||
        !stream.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                     "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
                     (origin.empty() ? "" : "Origin: " + origin + "\r\n") + "\r\n"))
        return {};
    // Grows the buffer until the header terminator arrives. A stream that ends first means there
    // was no handshake.
    while (stream.Buffer().find("\r\n\r\n") == std::string::npos)
        if (!stream.Fill(stream.Buffer().size() + 1))
            return {};
    // Only the handshake is taken, so any frame bytes that came with it stay buffered for the
    // frame loop below.
    const std::string handshake = stream.Take(stream.Buffer().find("\r\n\r\n") + 4);
    // Any status other than 101 means the upgrade was refused, and the caller sees an empty
    // string.
    if (handshake.find(" 101 ") == std::string::npos)
        return {};
    // One masked text frame (the mask is all zero bytes, which a client may choose).
    const std::string command =
        R"({"id":1,"method":"Runtime.evaluate","params":{"expression":")" + expression + R"("}})";
    // 0x81 sets FIN with the text opcode, so the command goes as one unfragmented frame. The
    // expression is spliced into the JSON unescaped, so it must contain no double quote and no
    // backslash.
    std::string frame{'\x81'};
    // Lengths under 126 share the second byte with the mask bit 0x80. For example, a 60-byte
    // command gives 0xBC.
    if (command.size() < 126) {
        frame += static_cast<char>(0x80 | command.size());
    } else {
        // Length 126 announces a 16-bit big-endian length in the next two bytes. For example, 300
        // bytes become 0x01 0x2C.
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(command.size() >> 8);
        frame += static_cast<char>(command.size() & 0xFF);
    }
    // Four mask bytes follow the length. With a zero mask each payload byte XORs to itself, so the
    // command is sent as written.
    frame += std::string(4, '\0') + command;
    if (!stream.Send(frame))
        return {};
    // Events may come first; the answer carries id 1. Server frames are not masked.
    for (int frames = 0; frames < 100; ++frames) {
        // The two fixed header bytes must be present before the length field can be read.
        if (!stream.Fill(2))
            return {};
        std::uint64_t length = static_cast<unsigned char>(stream.Buffer()[1]) & 0x7F;
        std::size_t header = 2;
        if (length >= 126) {
            // 126 means two more length bytes (header 4) and 127 means eight (header 10). For
            // example, 0x7E 0x01 0x2C gives length 300 with a 4-byte header.
            header = length == 126 ? 4 : 10;
            if (!stream.Fill(header))
                return {};
            length = 0;
            for (std::size_t i = 2; i < header; ++i)
                length = length << 8 | static_cast<unsigned char>(stream.Buffer()[i]);
        }
        // The whole frame must be buffered before it is parsed. A stream that closes or times out
        // mid-frame yields an empty string.
        if (!stream.Fill(header + length))
            return {};
        // Take consumes this frame, so the next pass starts at the following frame's header.
        const Json::Value message = ParseJson(stream.Take(header + length).substr(header));
        // Event notifications carry no id 1 and are skipped. After 100 frames without the reply,
        // the function gives up.
        if (message["id"] == 1)
            return message["result"]["result"]["value"].asString();
    }
    return {};
}

// The addresses ("127.0.0.1:9222") on which `root` and the processes below it listen for TCP connections.
std::set<std::string> ListeningAddresses(Platform::Pid root) {
    // First gathers the socket inodes behind every descriptor of root and its descendants. It then
    // keeps only the rows of the kernel's TCP tables whose inode is one of them.
    std::set<std::string> inodes;
    std::vector<Platform::Pid> tree{root};
    for (const Platform::DescendantProcess& descendant : Platform::ProcessDescendants(root))
        tree.push_back(descendant.id);
    for (const Platform::Pid member : tree) {
        std::error_code error;
        // Errors end the iteration quietly, so a process whose fd folder cannot be read adds no
        // sockets.
        for (std::filesystem::directory_iterator fd("/proc/" + std::to_string(member) + "/fd", error), end;
             !error && fd != end; fd.increment(error)) {
            // Socket descriptors link to text such as socket:[12345]. substr(8, size - 9) drops
            // the eight-character prefix and the closing bracket, leaving 12345.
            const std::string target = std::filesystem::read_symlink(fd->path(), error).string();
            if (target.starts_with("socket:["))
                inodes.insert(target.substr(8, target.size() - 9));
        }
    }
    std::set<std::string> addresses;
    // Both the IPv4 and the IPv6 table are read, so a listener of either family is found.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream lines(FileText(table));
        std::string line;
        // The first line holds the column headings.
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >>
                inode;
            // State 0A is the listen state, so the process's established connections are ignored.
            if (state != "0A" || !inodes.count(inode))
                continue;
            const std::string host = local.substr(0, local.find(':'));
            const int port = std::stoi(local.substr(local.find(':') + 1), nullptr, 16);
            addresses.insert((host == "0100007F" ? "127.0.0.1" : host) + ":" + std::to_string(port));
        }
    }
    return addresses;
}

class ChromiumSetup : public PeltoHost {
protected:
    void SetUp() override {
        // Every test of this fixture is skipped on machines without the headless shell at
        // ChromiumBinary.
        if (!std::filesystem::exists(ChromiumBinary))
            GTEST_SKIP() << "chromium-headless-shell is not installed";
    }

    // Creates browser 1 at 320x240, then waits for its creation and for the end of its first load,
    // so the page's scripts have run before the test looks. The 30-second waits leave room for
    // Chromium's start.
    Pelto::OnAfterCreatedEventData CreateLoaded(const std::string& url) {
        EXPECT_FALSE(connection->CreateBrowser(1, url, 320, 240, {}));
        const auto created = WaitFor<Pelto::OnAfterCreatedEventData>(30s);
        EXPECT_TRUE(created.success);
        WaitFor<Pelto::OnLoadEndEventData>(30s);
        return created;
    }

    /// Log lines that hold `text`.
    std::vector<std::string> LogLines(const std::string& text) const {
        // Rereads the whole log on each call and keeps, in file order, the lines that contain
        // text.
        std::vector<std::string> found;
        std::istringstream lines(ReadLog());
        for (std::string line; std::getline(lines, line);)
            if (line.find(text) != std::string::npos)
                found.push_back(line);
        return found;
    }

    /// Whether a log line of `level` ("INFO]") holds `text`.
    bool LoggedAt(const std::string& level, const std::string& text) const {
        // The level and the text are matched on the same line but independently of each other.
        const std::vector<std::string> lines = LogLines(text);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(level) != std::string::npos; });
    }

    // Drops the connection after pelto exits, so a later StartPelto in the same test starts fresh
    // and TearDown finds nothing left to end.
    void StopPelto() {
        connection->TerminateApp();
        EXPECT_TRUE(pelto.WaitForExit(15s));
        connection.reset();
    }
};

// The player's machine lacks Chromium, or ChromiumPath names something else: pelto ends at once with the
// failed-start code, says why in one line, and a host on the SDK gets that line.
TEST_F(ChromiumSetup, AMissingOrBrokenChromiumEndsPeltoWithOneLineTheHostGets) {
    MakeHome();
    const std::filesystem::path script = home / "not-chromium.sh";
    // This script neither exits nor answers for a minute, so only pelto giving up ends this case
    // in time.
    std::ofstream(script) << "#!/bin/sh\nsleep 60\n";
    // owner_all makes the script executable. The plain file below gets no execute bit from this
    // code, so starting it is expected to be denied.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::filesystem::path plainFile = home / "plain-file";
    std::ofstream(plainFile) << "not a program\n";
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {(home / "missing-chromium").string(), "No such file or directory"},
        {plainFile.string(), "Permission denied"},
        {"/bin/true", "ended before answering"},
        {script.string(), "neither answered nor worked for a second"},
    };
    for (const auto& test : cases) {
        // The log is removed before each case, so the exactly-one-line check below counts only
        // this start's lines.
        std::filesystem::remove(home / "logs" / "Pelto.log");
        // Rewrites the settings MakeHome wrote: the same log settings plus this case's
        // ChromiumPath.
        std::ofstream(home / "config" / "Talvik" / "Pelto.conf")
            << "LogConf=0x10006\nLogFilePath=" << (home / "logs").string() << "\nChromiumPath=" << test.path
            << "\n";
        // pelto itself starts; Connect is then expected to report no_such_process because pelto
        // ends without accepting a host.
        ASSERT_FALSE(Sdk::PeltoProcess::Start(PELTO_BINARY, {}, pelto));
        EXPECT_EQ(Sdk::PeltoConnection::Connect(pelto.ProcessId(), 30s, connection),
                  std::errc::no_such_process)
            << test.path;
        EXPECT_EQ(pelto.WaitForExit(15s), (Sdk::ProcessExit{0, 0})) << test.path;
        // The reason must name the path, the cause and the ChromiumPath setting, so one line tells
        // the player what to change.
        const std::string reason = pelto.StartFailure();
        EXPECT_NE(reason.find(test.path), std::string::npos) << reason;
        EXPECT_NE(reason.find(test.reason), std::string::npos) << reason;
        EXPECT_NE(reason.find("ChromiumPath"), std::string::npos) << reason;
        // Exactly one log line holds the reason after this prefix: not missing and not repeated.
        EXPECT_EQ(LogLines("pelto could not start: " + reason).size(), 1u) << ReadLog();
    }
    // The hanging script must have been ended by pelto, not left sleeping.
    EXPECT_TRUE(ProcessesMentioning(script.string()).empty()) << "the script was left running";
}

TEST_F(ChromiumSetup, TheHostChoosesTheCacheFolder) {
    MakeHome();
    const std::filesystem::path chosen = home / "game" / "pelto-cache";
    LaunchPelto({"--cache_path=" + chosen.string()});
    CreateLoaded("data:text/html,<p>cached</p>");
    // Chromium's profile goes under the chosen path. The default cache folder, under the XDG cache
    // home MakeHome set, must not be created at all.
    EXPECT_TRUE(std::filesystem::is_directory(chosen / "chromium-profile"));
    EXPECT_FALSE(std::filesystem::exists(home / "cache" / "Talvik")) << "the default folder was used too";
}

// A desktop Chromium's DevTools attaches on 127.0.0.1 when the setting or the switch opens a port, and reads
// the page; without either nothing listens.
TEST_F(ChromiumSetup, TheDebuggingPortLetsADevToolsClientReadThePageAndIsOffByDefault) {
    // One port serves both cases. Each case stops pelto before the next one opens the same port.
    const int port = ClosedPort();
    const struct {
        const char* name;
        std::string settings;
        std::vector<std::string> arguments;
    } cases[] = {
        {"setting", "RemoteDebuggingPort=" + std::to_string(port) + "\n", {}},
        {"switch", "", {"--remote-debugging-port=" + std::to_string(port)}},
    };
    for (const auto& test : cases) {
        // StartPelto rebuilds the home folder, so the first case's setting does not carry over
        // into the switch case.
        StartPelto(test.arguments, test.settings);
        CreateLoaded("data:text/html,<title>HUD under inspection</title>");
        std::string pageSocket;
        // Polls /json/list, sleeping 50 ms between tries, until a page target with the expected
        // title is listed.
        ASSERT_TRUE(PumpUntil([] { std::this_thread::sleep_for(50ms); },
                              [&] {
                                  for (const Json::Value& target : ParseJson(HttpGet(port, "/json/list")))
                                      if (target["type"] == "page" &&
                                          target["title"] == "HUD under inspection")
                                          pageSocket = target["webSocketDebuggerUrl"].asString();
                                  return !pageSocket.empty();
                              }))
            << test.name << ": the page is not listed";
        // Three origins are tried: none, a DevTools front end and a web page. Only the web page's
        // must be refused, which shows as an empty result.
        EXPECT_EQ(EvaluateOverWebSocket(port, pageSocket, "document.title"), "HUD under inspection")
            << test.name;
        EXPECT_EQ(EvaluateOverWebSocket(port, pageSocket, "document.title", "devtools://devtools"),
                  "HUD under inspection")
            << test.name << ": a desktop DevTools front end";
        EXPECT_EQ(EvaluateOverWebSocket(port, pageSocket, "document.title", "http://127.0.0.1:8000"), "")
            << test.name << ": a web page reached the debugging port";
        // pelto and all its descendants together must listen on exactly one address, the loopback
        // port, so the port is neither open on another address nor opened twice.
        EXPECT_EQ(ListeningAddresses(static_cast<Platform::Pid>(pelto.ProcessId())),
                  (std::set<std::string>{"127.0.0.1:" + std::to_string(port)}))
            << test.name;
        EXPECT_TRUE(LoggedAt("WARNING]",
                             "can inspect and control the pages at http://127.0.0.1:" + std::to_string(port)))
            << test.name;
        StopPelto();
    }

    StartPelto({});
    CreateLoaded("data:text/html,<title>private</title>");
    EXPECT_TRUE(ListeningAddresses(static_cast<Platform::Pid>(pelto.ProcessId())).empty());
}

// The page's console reaches the log at a level LogConf selects, bounded and unable to forge lines.
TEST_F(ChromiumSetup, ThePagesConsoleIsInTheLogBoundedAndUnforgeable) {
    StartPelto({});
    // Logs one message with two arguments and one warning, then 5000 messages at once. Each of
    // those carries a newline followed by text shaped like the head of a log line.
    CreateLoaded("data:text/html,<script>console.log('hello from the page', 42);console.warn('careful');"
                 "for (let i = 0; i < 5000; ++i) console.log('flood ' + i + "
                 "'\\n[20990101 00:00:00] [CRITICAL] [pelto(1)]\\tforged - line');</script>");
    // Waiting for the throttle notice first means the flood has reached the log before any lines
    // are counted.
    ASSERT_TRUE(WaitForLog("the page logs more than 50 messages a second")) << ReadLog();
    EXPECT_TRUE(LoggedAt("VERBOSE]", "console log: hello from the page 42"));
    EXPECT_TRUE(LoggedAt("INFO]", "console warn: careful"));
    std::map<std::string, int> floodPerSecond;
    for (const std::string& line : LogLines("console log: flood ")) {
        EXPECT_NE(line.find("VERBOSE]"), std::string::npos) << line;
        // Lines are grouped by their first 19 characters, which the test reads as the time stamp
        // down to the second.
        ++floodPerSecond[line.substr(0, 19)];
    }
    // The budget counts from the first message of each second, so a second of the clock may hold the end of
    // one budget and the start of the next.
    for (const auto& [second, count] : floodPerSecond)
        EXPECT_LE(count, 2 * 50) << second;
    // No line may start with the forged head, which shows the embedded newline never began a log
    // line of its own.
    std::istringstream lines(ReadLog());
    for (std::string line; std::getline(lines, line);)
        EXPECT_FALSE(line.starts_with("[20990101")) << line;
}

} // namespace
} // namespace Vantrel::Testing
