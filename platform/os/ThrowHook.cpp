// The hook on the C++ throw that lets the exception logger record every thrown exception.
// Linked into every executable as an object file (see cmake/Corvane.cmake): in a static
// library the linker would drop it, because nothing refers to it by name.
//
// __cxa_throw and __cxa_begin_catch are defined here, in namespace __cxxabiv1 as the runtime
// declares them, and pass on to the runtime's own definitions found with dlsym(RTLD_NEXT).
// At the throw only raw addresses are captured (the unwinder's walk of the stack); names,
// files and lines come from GCC's libbacktrace when a log's text is built.
#include "platform/os/ThrowHook.h"

#include <QByteArray>
#include <QFileInfo>

#include <atomic>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <mutex>
#include <unwind.h>
#include <vector>

#if __has_include(<backtrace.h>)
#include <backtrace.h>
#define CORVANE_HAVE_BACKTRACE 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ASAN 1
#endif
#endif
#ifdef CORVANE_ASAN
// AddressSanitizer's own wrapper of __cxa_throw gives way to this one: do what it does, so the
// frames the unwinding skips are not reported as poisoned later.
extern "C" void __asan_handle_no_return();
#endif

namespace {

constexpr int maxFrames = 64;

std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<ThrowObserver*>& observers() {
    static std::vector<ThrowObserver*> list;
    return list;
}
std::atomic<int> observerCount{0};
thread_local bool inHook = false;

struct Capture {
    TThrowFrame frames[maxFrames];
    int count = 0;
    int skip = 0;
};

_Unwind_Reason_Code captureFrame(_Unwind_Context* context, void* data) {
    auto* capture = static_cast<Capture*>(data);
    int beforeInstruction = 0;
    std::uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    if (ip == 0)
        return _URC_END_OF_STACK;
    if (capture->skip > 0) {
        --capture->skip;
        return _URC_NO_REASON;
    }
    // A return address points after the call; the call itself is one byte earlier.
    if (!beforeInstruction)
        --ip;
    capture->frames[capture->count++] = TThrowFrame{ip, std::uintptr_t(_Unwind_GetCFA(context))};
    return capture->count < maxFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

using ThrowFunction = void (*)(void*, std::type_info*, void (*)(void*));
using BeginCatchFunction = void* (*)(void*);

template <typename F> F runtimeFunction(const char* name) {
    void* found = ::dlsym(RTLD_NEXT, name);
    if (!found)
        std::abort(); // the C++ runtime is always there; without it nothing could be thrown
    return reinterpret_cast<F>(found);
}

} // namespace

namespace __cxxabiv1 {

extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
    static const ThrowFunction next = runtimeFunction<ThrowFunction>("__cxa_throw");
    if (observerCount.load(std::memory_order_acquire) > 0 && !inHook) {
        inHook = true;
        Capture capture;
        capture.skip = 1; // this hook's own frame
        _Unwind_Backtrace(captureFrame, &capture);
        {
            std::lock_guard lock(hookMutex());
            for (ThrowObserver* observer : observers())
                observer->Thrown(object, *type, capture.frames, capture.count);
        }
        inHook = false;
    }
#ifdef CORVANE_ASAN
    __asan_handle_no_return();
#endif
    next(object, type, destructor);
    __builtin_unreachable();
}

extern "C" void* __cxa_begin_catch(void* unwindHeader) noexcept {
    static const BeginCatchFunction next = runtimeFunction<BeginCatchFunction>("__cxa_begin_catch");
    void* object = next(unwindHeader);
    if (observerCount.load(std::memory_order_acquire) > 0 && !inHook && object) {
        inHook = true;
        const auto handler = std::uintptr_t(__builtin_return_address(0)) - 1;
        {
            std::lock_guard lock(hookMutex());
            for (ThrowObserver* observer : observers())
                observer->Caught(object, handler);
        }
        inHook = false;
    }
    return object;
}

} // namespace __cxxabiv1

void AddThrowObserver(ThrowObserver* observer) {
    std::lock_guard lock(hookMutex());
    observers().push_back(observer);
    observerCount.store(int(observers().size()), std::memory_order_release);
}

void RemoveThrowObserver(ThrowObserver* observer) {
    std::lock_guard lock(hookMutex());
    std::erase(observers(), observer);
    observerCount.store(int(observers().size()), std::memory_order_release);
}

bool ThrowHookLinked() {
    return true;
}

#ifdef CORVANE_HAVE_BACKTRACE
namespace {

backtrace_state* backtraceState() {
    static backtrace_state* state = backtrace_create_state(nullptr, 1, nullptr, nullptr);
    return state;
}

struct Lookup {
    TCodeLocation* location;
    bool found = false;
};

QString demangle(const char* name) {
    if (!name)
        return QString();
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && plain ? plain : name);
    std::free(plain);
    return text;
}

int takeLine(void* data, std::uintptr_t, const char* file, int line, const char* function) {
    auto* lookup = static_cast<Lookup*>(data);
    // The first call describes the innermost (possibly inlined) function at the address.
    if (!lookup->found && (file || function)) {
        lookup->found = true;
        lookup->location->file = QString::fromUtf8(file ? file : "");
        lookup->location->line = line;
        lookup->location->procedure = demangle(function);
    }
    return 0;
}

void takeSymbol(void* data, std::uintptr_t, const char* symbol, std::uintptr_t start, std::uintptr_t) {
    auto* location = static_cast<TCodeLocation*>(data);
    location->symbolStart = start;
    if (!symbol)
        return;
    QString name = QString::fromUtf8(symbol);
    // "f.cold", "f.part.0": parts the compiler split off one function.
    const qsizetype dot = name.indexOf(u'.', 1);
    if (dot > 0)
        name.truncate(dot);
    location->function = name;
    if (location->procedure.isEmpty())
        location->procedure = demangle(name.toUtf8().constData());
}

void ignoreError(void*, const char*, int) {}

} // namespace
#endif

TCodeLocation ResolveCodeAddress(std::uintptr_t address) {
    TCodeLocation location;
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(address), &info) && info.dli_fname)
        location.module = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName();
#ifdef CORVANE_HAVE_BACKTRACE
    if (backtrace_state* state = backtraceState()) {
        Lookup lookup{&location};
        backtrace_pcinfo(state, address, takeLine, ignoreError, &lookup);
        backtrace_syminfo(state, address, takeSymbol, ignoreError, &location);
    }
#endif
    if (location.procedure.isEmpty() && info.dli_sname)
        location.procedure = QString::fromUtf8(info.dli_sname);
    if (location.symbolStart == 0)
        location.symbolStart = std::uintptr_t(info.dli_saddr);
    if (location.function.isEmpty() && info.dli_sname)
        location.function = QString::fromUtf8(info.dli_sname);
    return location;
}
