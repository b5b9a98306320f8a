#pragma once
// Owning COM pointers and the one-method handler objects that WebView2 calls back.

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <functional>
#include <utility>

namespace kestrel::windows {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr& other) : p_(other.p_) {
        if (p_) p_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes a reference the caller already owns (an object made with one reference).
    static ComPtr adopt(T* p) {
        ComPtr result;
        result.p_ = p;
        return result;
    }
    // Adds a reference of its own (a pointer handed in by a callback).
    static ComPtr share(T* p) {
        if (p) p->AddRef();
        return adopt(p);
    }

    void reset() {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For out-parameters: releases what it held.
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }

    template <class U>
    ComPtr<U> query(const IID& iid) const {
        ComPtr<U> result;
        if (p_) p_->QueryInterface(iid, result.put_void());
        return result;
    }

private:
    T* p_ = nullptr;
};

// A handler object for one of WebView2's callback interfaces, all of which have one method,
// Invoke, after IUnknown's three. Made with one reference, which the caller hands on.
template <class Interface, class... Args>
class Handler final : public Interface {
public:
    Handler(const IID& iid, std::function<HRESULT(Args...)> invoke) : iid_(iid), invoke_(std::move(invoke)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

private:
    std::atomic<ULONG> references_{1};
    const IID& iid_;
    std::function<HRESULT(Args...)> invoke_;
};

template <class Interface, class... Args, class F>
ComPtr<Interface> make_handler(const IID& iid, F&& invoke) {
    return ComPtr<Interface>::adopt(new Handler<Interface, Args...>(iid, std::forward<F>(invoke)));
}

// A text the system allocated with CoTaskMemAlloc.
struct CoTaskText {
    wchar_t* text = nullptr;
    CoTaskText() = default;
    CoTaskText(const CoTaskText&) = delete;
    CoTaskText& operator=(const CoTaskText&) = delete;
    ~CoTaskText() { CoTaskMemFree(text); }
    wchar_t** put() {
        CoTaskMemFree(text);
        text = nullptr;
        return &text;
    }
};

}  // namespace kestrel::windows
