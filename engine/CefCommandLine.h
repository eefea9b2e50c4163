// Command lines of the main process and of the engine's child processes.
#pragma once

#include "engine/CefBase.h"

#include <map>
#include <vector>

/// Switches ("--name" or "--name=value") and plain arguments. Switch names are kept without dashes.
class CefCommandLine : public CefBaseRefCounted {
public:
    static CefRefPtr<CefCommandLine> CreateCommandLine();

    /// The main process's own command line, as set by InitGlobalCommandLine.
    static CefRefPtr<CefCommandLine> GetGlobalCommandLine();
    static void InitGlobalCommandLine(int argc, const char* const* argv);

    void InitFromArgv(int argc, const char* const* argv);
    /// Parses a whole command line: program, then blank-separated arguments; double quotes group.
    void InitFromString(const CefString& commandLine);

    bool IsValid() const { return !program.empty() || !switches.empty(); }
    bool HasSwitch(const CefString& name) const;
    CefString GetSwitchValue(const CefString& name) const;
    void AppendSwitch(const CefString& name);
    void AppendSwitchWithValue(const CefString& name, const CefString& value);
    void AppendArgument(const CefString& argument);

    CefString GetProgram() const { return program; }
    /// Switches in the order they were first given.
    std::vector<std::pair<std::string, std::string>> GetSwitches() const { return ordered; }
    std::vector<std::string> GetArguments() const { return arguments; }
    /// Program, switches ("--name" or "--name=value") and arguments, ready for exec.
    std::vector<std::string> GetArgv() const;

private:
    void AddToken(const std::string& token);

    std::string program;
    std::vector<std::pair<std::string, std::string>> ordered;
    std::map<std::string, std::string> switches;
    std::vector<std::string> arguments;

    IMPLEMENT_REFCOUNTING(CefCommandLine);
};
