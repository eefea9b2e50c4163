/*
 * Stores a list of typed slots. Setters grow the list as far as the index they write, and getters
 * return a default for a missing or differently typed slot.
 */
#include "engine/CefValues.h"

bool CefListValue::SetSize(std::size_t size) {
    // Shrinking drops trailing values. New slots are empty and read back as defaults.
    values.resize(size);
    return true;
}

template <class T> bool CefListValue::Set(std::size_t index, T value) {
    // On an empty list, Set at index 5 grows it to six slots, and slots 0 to 4 stay empty.
    if (index >= values.size())
        values.resize(index + 1);
    values[index] = std::move(value);
    return true;
}

bool CefListValue::SetString(std::size_t index, const CefString& value) {
    return Set(index, value);
}
bool CefListValue::SetInt(std::size_t index, int value) {
    return Set(index, value);
}
bool CefListValue::SetBool(std::size_t index, bool value) {
    return Set(index, value);
}

CefString CefListValue::GetString(std::size_t index) const {
    // Asking for the wrong type gives the default: after SetInt(0, 1), GetString(0) is empty.
    const CefString* value = index < values.size() ? std::get_if<CefString>(&values[index]) : nullptr;
    return value ? *value : CefString();
}

int CefListValue::GetInt(std::size_t index) const {
    const int* value = index < values.size() ? std::get_if<int>(&values[index]) : nullptr;
    return value ? *value : 0;
}

bool CefListValue::GetBool(std::size_t index) const {
    const bool* value = index < values.size() ? std::get_if<bool>(&values[index]) : nullptr;
    return value ? *value : false;
}
