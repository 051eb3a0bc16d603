#include "ui/win32/FaultHandlers.h"

#include <windows.h>

#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace {

void __cdecl OnSignal(int signalNumber)
{
    // The run-time library reset the handler to the default before this
    // call; without it the next signal would end the host.
    std::signal(signalNumber, &OnSignal);
    const ULONG_PTR argument = static_cast<ULONG_PTR>(signalNumber);
    ::RaiseException(kSignalFaultCode, EXCEPTION_NONCONTINUABLE, 1, &argument);
}

void __cdecl OnPureCall()
{
    ::RaiseException(kPureCallFaultCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

void __cdecl OnInvalidParameter(const wchar_t*, const wchar_t*, const wchar_t*, unsigned int,
                                uintptr_t)
{
    ::RaiseException(kInvalidParameterFaultCode, EXCEPTION_NONCONTINUABLE, 0, nullptr);
}

}

// GCC's vtables send a pure virtual call here, never to the run-time
// library's pure-call handler; left undefined, the slot is null and the
// call jumps to address 0.
extern "C" void __cxa_pure_virtual()
{
    OnPureCall();
}

void InstallFaultHandlers()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGBREAK, SIGABRT})
        std::signal(signalNumber, &OnSignal);
    // abort only raises SIGABRT: no message, no fault report.
    _set_abort_behavior(0, ~0u);
    _set_purecall_handler(&OnPureCall);
    _set_invalid_parameter_handler(&OnInvalidParameter);
}
