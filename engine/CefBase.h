// Reference counting, strings and small value types shared by the whole engine interface.
// The names follow the embedded engine's own API so that the rest of the process reads the same on every
// platform; the implementations behind them are ours (engine/chromium, engine/testing).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

/// Intrusive reference counting: every engine object that is shared carries its own count.
class CefBaseRefCounted {
public:
    virtual void AddRef() const = 0;
    virtual bool Release() const = 0;
    virtual bool HasOneRef() const = 0;
    virtual bool HasAtLeastOneRef() const = 0;

protected:
    virtual ~CefBaseRefCounted() = default;
};

/// The counter behind IMPLEMENT_REFCOUNTING.
class CefRefCount {
public:
    void AddRef() const { count.fetch_add(1, std::memory_order_relaxed); }
    /// True when this release dropped the last reference.
    bool Release() const { return count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    bool HasOneRef() const { return count.load(std::memory_order_acquire) == 1; }
    bool HasAtLeastOneRef() const { return count.load(std::memory_order_acquire) != 0; }

private:
    mutable std::atomic<std::int32_t> count{0};
};

/// Implements the four counting operations for a class that derives from one or more engine interfaces.
#define IMPLEMENT_REFCOUNTING(ClassName)                                                                     \
public:                                                                                                      \
    void AddRef() const override {                                                                           \
        refCount_.AddRef();                                                                                  \
    }                                                                                                        \
    bool Release() const override {                                                                          \
        if (refCount_.Release()) {                                                                           \
            delete static_cast<const ClassName*>(this);                                                      \
            return true;                                                                                     \
        }                                                                                                    \
        return false;                                                                                        \
    }                                                                                                        \
    bool HasOneRef() const override {                                                                        \
        return refCount_.HasOneRef();                                                                        \
    }                                                                                                        \
    bool HasAtLeastOneRef() const override {                                                                 \
        return refCount_.HasAtLeastOneRef();                                                                 \
    }                                                                                                        \
                                                                                                             \
private:                                                                                                     \
    CefRefCount refCount_

/// Strong reference to an intrusively counted object.
template <class T> class CefRefPtr {
public:
    CefRefPtr() = default;
    CefRefPtr(std::nullptr_t) {}
    CefRefPtr(T* object) : ptr(object) {
        if (ptr)
            ptr->AddRef();
    }
    CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.ptr) {}
    template <class U> CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
    CefRefPtr(CefRefPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    ~CefRefPtr() {
        if (ptr)
            ptr->Release();
    }
    CefRefPtr& operator=(CefRefPtr other) noexcept {
        std::swap(ptr, other.ptr);
        return *this;
    }

    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }
    bool operator==(const CefRefPtr& other) const { return ptr == other.ptr; }

private:
    T* ptr = nullptr;
};

/// The engine's text type: UTF-16 inside, converted to UTF-8 or wide text at the edges.
class CefString {
public:
    CefString() = default;
    CefString(const char* utf8) : CefString(std::string(utf8 ? utf8 : "")) {}
    CefString(const std::string& utf8);
    CefString(const std::wstring& wide);
    CefString(std::u16string utf16) : text(std::move(utf16)) {}

    std::string ToString() const;
    std::wstring ToWString() const;
    const std::u16string& ToString16() const { return text; }
    bool empty() const { return text.empty(); }
    std::size_t length() const { return text.size(); }
    bool operator==(const CefString& other) const { return text == other.text; }

private:
    std::u16string text;
};

using CefWindowHandle = std::uint64_t;

struct CefRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    void Set(int newX, int newY, int newWidth, int newHeight) { *this = {newX, newY, newWidth, newHeight}; }
};

struct CefRange {
    std::int32_t from = 0;
    std::int32_t to = 0;
};

enum CefThreadId { TID_UI = 0 };

enum cef_state_t { STATE_DEFAULT = 0, STATE_ENABLED, STATE_DISABLED };
