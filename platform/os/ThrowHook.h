// The hook on the C++ throw: every exception thrown in the process, handled or not, is shown
// to the installed observers at the moment of the throw, with the raw return addresses of the
// call frames (captured cheaply; turned into function, file and line only when text is
// needed), and again when a catch clause takes it. The hook itself lives in ThrowHook.cpp,
// linked into every program as an object file.
#pragma once

#include <QString>

#include <cstdint>
#include <typeinfo>

/// One call frame as captured at the throw.
struct TThrowFrame {
    std::uintptr_t code = 0;  ///< the address inside the frame's function (return address less one)
    std::uintptr_t frame = 0; ///< the frame's stack address
};

/// Receives throws and catches. Called on the thread that throws, before any handler runs, with
/// the hook's mutex held; a throw made while an observer runs is not reported again.
class ThrowObserver {
public:
    virtual ~ThrowObserver() = default;
    /// A throw of `object` of `type`. `frames[0]` is the function that threw, then its callers.
    virtual void Thrown(void* object, const std::type_info& type, const TThrowFrame* frames, int count) = 0;
    /// A catch clause took `object`; `handler` is an address inside the catching function.
    virtual void Caught(void* object, std::uintptr_t handler) = 0;
};

/// Adds an observer (not owned). The first one also switches the hook on.
void AddThrowObserver(ThrowObserver* observer);
/// Removes an observer; when it returns, the observer is no longer being called.
void RemoveThrowObserver(ThrowObserver* observer);

/// Where an address lies in the program.
struct TCodeLocation {
    QString module;                 ///< the executable or library file
    QString procedure;              ///< the function, demangled ("" when unknown)
    QString file;                   ///< the source file ("" when unknown)
    int line = 0;                   ///< the source line (0 when unknown)
    std::uintptr_t symbolStart = 0; ///< the start of the symbol holding the address (0 when unknown)
    /// The function's linkage name, the same for all parts of one function (the compiler moves
    /// cold code such as catch clauses into parts of their own); "" when unknown.
    QString function;
};

/// Resolves an address from the program's debug information and symbol tables.
TCodeLocation ResolveCodeAddress(std::uintptr_t address);

/// True when the hook is linked into this program (false only in a program built without it).
bool ThrowHookLinked();
