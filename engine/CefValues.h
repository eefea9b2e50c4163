// Process messages and the list values they carry between the renderer and the main process.
#pragma once

#include "engine/CefBase.h"

#include <variant>
#include <vector>

/// An ordered list of simple values.
class CefListValue : public CefBaseRefCounted {
public:
    static CefRefPtr<CefListValue> Create() { return new CefListValue(); }

    std::size_t GetSize() const { return values.size(); }
    bool SetSize(std::size_t size);
    bool SetString(std::size_t index, const CefString& value);
    bool SetInt(std::size_t index, int value);
    bool SetBool(std::size_t index, bool value);
    /// Empty / 0 / false when the index holds another type or is out of range.
    CefString GetString(std::size_t index) const;
    int GetInt(std::size_t index) const;
    bool GetBool(std::size_t index) const;

private:
    using Value = std::variant<std::monostate, CefString, int, bool>;
    template <class T> bool Set(std::size_t index, T value);
    std::vector<Value> values;

    IMPLEMENT_REFCOUNTING(CefListValue);
};

/// A named message with an argument list.
class CefProcessMessage : public CefBaseRefCounted {
public:
    static CefRefPtr<CefProcessMessage> Create(const CefString& name) { return new CefProcessMessage(name); }

    CefString GetName() const { return name; }
    CefRefPtr<CefListValue> GetArgumentList() const { return arguments; }

private:
    explicit CefProcessMessage(CefString messageName) : name(std::move(messageName)) {}

    CefString name;
    CefRefPtr<CefListValue> arguments = CefListValue::Create();

    IMPLEMENT_REFCOUNTING(CefProcessMessage);
};

enum CefProcessId { PID_BROWSER = 0, PID_RENDERER = 1 };
