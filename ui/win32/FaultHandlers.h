// Faults of the module's C run-time library leave the module as
// non-continuable structured exceptions with codes of its own, instead of
// ending the host process.
#pragma once

#include <cstdint>

constexpr uint32_t kSignalFaultCode = 0x6F8E1DC8;            // argument: the signal number
constexpr uint32_t kPureCallFaultCode = 0xF6538887;          // no arguments
constexpr uint32_t kInvalidParameterFaultCode = 0xD142B808;  // no arguments

// SIGINT, SIGTERM, SIGBREAK and SIGABRT handlers, a silent abort, the
// pure-call and the invalid-parameter handlers; each stays in force for
// every later fault.
void InstallFaultHandlers();
