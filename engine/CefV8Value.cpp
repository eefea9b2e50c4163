#include "engine/CefV8.h"

#include <variant>

namespace {

// Values made by native code; the engine turns them into script values when they cross into a page.
class SimpleV8Value : public CefV8Value {
public:
    using Value = std::variant<std::monostate, CefString, int, bool>;
    // Built in place: moving a whole variant in makes GCC warn that its string may be uninitialized.
    template <typename T>
    explicit SimpleV8Value(T initial) : value(std::in_place_type<T>, std::move(initial)) {}

    bool IsString() override { return std::holds_alternative<CefString>(value); }
    bool IsInt() override { return std::holds_alternative<int>(value); }
    bool IsBool() override { return std::holds_alternative<bool>(value); }
    bool IsUndefined() override { return std::holds_alternative<std::monostate>(value); }
    CefString GetStringValue() override { return IsString() ? std::get<CefString>(value) : CefString(); }
    int GetIntValue() override { return IsInt() ? std::get<int>(value) : 0; }
    bool GetBoolValue() override { return IsBool() && std::get<bool>(value); }

private:
    Value value;
    IMPLEMENT_REFCOUNTING(SimpleV8Value);
};

} // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
    return new SimpleV8Value(value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int value) {
    return new SimpleV8Value(value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) {
    return new SimpleV8Value(value);
}
CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
    return new SimpleV8Value(std::monostate());
}
