// Exports of the fault-test build of the module: each commits one run-time
// fault inside the module. Each returns 0 only if the fault came back.
#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

extern "C" void __cdecl _purecall(void);

// Outside an anonymous namespace: with every override in sight the
// optimiser would call Derived::Value directly.
namespace fault_triggers {

class Base;
int CallValue(const Base& object);

class Base {
public:
    // The call goes through the vtable of a Base under construction.
    Base() { CallValue(*this); }
    virtual ~Base() = default;
    virtual int Value() const = 0;
};

// Opaque to the optimiser, which would otherwise drop a call it can prove
// to be pure.
__attribute__((noipa)) int CallValue(const Base& object)
{
    return object.Value();
}

class Derived : public Base {
public:
    int Value() const override { return 1; }
};

}  // namespace fault_triggers

using fault_triggers::Derived;

extern "C" {

__declspec(dllexport) int TriggerAbort(int)
{
    std::abort();
}

__declspec(dllexport) int TriggerSignal(int signalNumber)
{
    std::raise(signalNumber);
    return 0;
}

__declspec(dllexport) int TriggerPureCall(int)
{
    Derived derived;
    return derived.Value() - 1;
}

// What code from a compiler that calls the run-time library's handler
// reaches.
__declspec(dllexport) int TriggerCrtPureCall(int)
{
    _purecall();
    return 0;
}

__declspec(dllexport) int TriggerInvalidParameter(int)
{
    char* volatile destination = nullptr;
    return strcpy_s(destination, 0, "x") == 0 ? 1 : 0;
}

}
