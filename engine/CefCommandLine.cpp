/*
 * Parses and rebuilds process command lines. InitFromArgv and InitFromString reset the object,
 * keep the first token as the program, and pass every later token through AddToken, which files it
 * as a switch or a plain argument. Each switch is stored twice: in a map for lookup by name and in
 * a vector that keeps the order it was first given, and AppendSwitchWithValue keeps the two in
 * step. GetArgv rebuilds the program, the switches as "--name" or "--name=value", then the
 * arguments. A process-wide instance behind a mutex is created on first use or replaced by
 * InitGlobalCommandLine.
 */
#include "engine/CefCommandLine.h"

#include <mutex>

namespace {

std::mutex globalLock;
CefRefPtr<CefCommandLine> globalCommandLine;

// Blanks and tabs split tokens outside quotes; quotes toggle grouping and are dropped. For
// example, a "b c"d gives "a" and "b cd". An unclosed quote runs to the end of the text.
std::vector<std::string> SplitCommandLine(const std::string& text) {
    std::vector<std::string> tokens;
    std::string current;
    bool quoted = false;
    bool inToken = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote counts as token content, so "" on its own still yields an empty token.
            inToken = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inToken)
                tokens.push_back(std::move(current));
            current.clear();
            inToken = false;
        } else {
            current.push_back(c);
            inToken = true;
        }
    }
    if (inToken)
        tokens.push_back(std::move(current));
    return tokens;
}

} // namespace

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
    return new CefCommandLine();
}

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
    std::lock_guard lock(globalLock);
    if (!globalCommandLine)
        globalCommandLine = CreateCommandLine();
    return globalCommandLine;
}

// Parses into a fresh object before taking the lock, so the lock covers only the swap and readers
// never see a half-filled line; holders of the previous pointer keep the old object.
void CefCommandLine::InitGlobalCommandLine(int argc, const char* const* argv) {
    CefRefPtr<CefCommandLine> commandLine = CreateCommandLine();
    commandLine->InitFromArgv(argc, argv);
    std::lock_guard lock(globalLock);
    globalCommandLine = commandLine;
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
    program.clear();
    ordered.clear();
    switches.clear();
    arguments.clear();
    // A null or missing argv[0] leaves the program empty, and null later entries are skipped.
    if (argc > 0 && argv[0])
        program = argv[0];
    for (int i = 1; i < argc; ++i)
        if (argv[i])
            AddToken(argv[i]);
}

void CefCommandLine::InitFromString(const CefString& commandLine) {
    std::vector<std::string> tokens = SplitCommandLine(commandLine.ToString());
    std::vector<const char*> argv;
    for (const std::string& token : tokens)
        argv.push_back(token.c_str());
    // The tokens vector outlives this call, so the c_str pointers stay valid. The first token
    // becomes the program, as with a real argv.
    InitFromArgv(static_cast<int>(argv.size()), argv.data());
}

void CefCommandLine::AddToken(const std::string& token) {
    // Two leading dashes count before one. A bare "-" or "--" is kept as a plain argument, and a
    // "--" does not stop later tokens being read as switches. For example, "--size=10" gives name
    // "size" and value "10", and "-v" gives name "v" with an empty value.
    const std::size_t dashes = token.rfind("--", 0) == 0 ? 2 : (token.rfind('-', 0) == 0 ? 1 : 0);
    if (dashes == 0 || token.size() == dashes) {
        arguments.push_back(token);
        return;
    }
    const std::size_t equals = token.find('=');
    const std::string name =
        token.substr(dashes, equals == std::string::npos ? std::string::npos : equals - dashes);
    // A switch without "=" gets an empty value, the same as "--name=", and GetArgv writes both
    // back as "--name".
    AppendSwitchWithValue(name, equals == std::string::npos ? std::string() : token.substr(equals + 1));
}

bool CefCommandLine::HasSwitch(const CefString& name) const {
    return switches.count(name.ToString()) != 0;
}

CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
    auto found = switches.find(name.ToString());
    return found == switches.end() ? CefString() : CefString(found->second);
}

void CefCommandLine::AppendSwitch(const CefString& name) {
    AppendSwitchWithValue(name, CefString());
}

void CefCommandLine::AppendSwitchWithValue(const CefString& name, const CefString& value) {
    const std::string key = name.ToString();
    // A repeated name keeps its first position in the ordered list but takes the newest value, in
    // both the list and the map.
    if (switches.count(key) == 0)
        ordered.emplace_back(key, value.ToString());
    else
        for (auto& [orderedName, orderedValue] : ordered)
            if (orderedName == key)
                orderedValue = value.ToString();
    switches[key] = value.ToString();
}

void CefCommandLine::AppendArgument(const CefString& argument) {
    arguments.push_back(argument.ToString());
}

std::vector<std::string> CefCommandLine::GetArgv() const {
    std::vector<std::string> argv{program};
    for (const auto& [name, value] : ordered)
        argv.push_back(value.empty() ? "--" + name : "--" + name + "=" + value);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return argv;
}
