// Run-time faults inside the module reach the host's handler as
// non-continuable structured exceptions with the module's codes, and a
// host that asks to continue never gets back into the module.
#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using Trigger = int(__cdecl*)(int);

constexpr int kNotContinued = 37;
constexpr int kReturned = 91;

// The host's last-resort handler: reports each exception and asks to
// continue; the system's refusal ends the process.
LONG WINAPI ReportAndContinue(EXCEPTION_POINTERS* pointers)
{
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    std::fprintf(stderr, "exception %08lX flags %lu args %lu",
                 static_cast<unsigned long>(record->ExceptionCode),
                 static_cast<unsigned long>(record->ExceptionFlags),
                 static_cast<unsigned long>(record->NumberParameters));
    for (DWORD i = 0; i < record->NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i)
        std::fprintf(stderr, " %lu", static_cast<unsigned long>(record->ExceptionInformation[i]));
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    if (record->ExceptionCode == EXCEPTION_NONCONTINUABLE_EXCEPTION)
        ExitProcess(kNotContinued);
    return EXCEPTION_CONTINUE_EXECUTION;
}

HMODULE LoadFaultModule()
{
    const HMODULE module = LoadLibraryW(L"cadenz_faults.dll");
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load cadenz_faults.dll\n");
        std::exit(90);
    }
    return module;
}

[[noreturn]] void RunTrigger(const char* trigger, int argument)
{
    const HMODULE module = LoadFaultModule();
    auto function = reinterpret_cast<Trigger>(reinterpret_cast<void*>(GetProcAddress(module, trigger)));
    if (function == nullptr) {
        std::fprintf(stderr, "no export %s\n", trigger);
        std::exit(90);
    }
    SetUnhandledExceptionFilter(&ReportAndContinue);
    function(argument);
    std::fprintf(stderr, "returned into the host\n");
    std::fflush(stderr);
    ExitProcess(kReturned);
}

struct Fault {
    const char* trigger;
    int argument;
    const char* report;  // what the host's handler sees first
};

void PrintTo(const Fault& fault, std::ostream* out)
{
    *out << fault.trigger << "(" << fault.argument << ")";
}

class FaultConversion : public testing::TestWithParam<Fault> {};

TEST_P(FaultConversion, ReachesTheHostAsANonContinuableException)
{
    const Fault& fault = GetParam();
    const std::string expected = std::string("^") + fault.report +
                                 "\nexception C0000025 flags 1 args 0\n$";
    EXPECT_EXIT(RunTrigger(fault.trigger, fault.argument), testing::ExitedWithCode(kNotContinued),
                expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultConversion,
    testing::Values(
        Fault{"TriggerAbort", 0, "exception 6F8E1DC8 flags 1 args 1 22"},
        Fault{"TriggerPureCall", 0, "exception F6538887 flags 1 args 0"},
        Fault{"TriggerCrtPureCall", 0, "exception F6538887 flags 1 args 0"},
        Fault{"TriggerInvalidParameter", 0, "exception D142B808 flags 1 args 0"},
        Fault{"TriggerSignal", SIGINT, "exception 6F8E1DC8 flags 1 args 1 2"},
        Fault{"TriggerSignal", SIGTERM, "exception 6F8E1DC8 flags 1 args 1 15"},
        Fault{"TriggerSignal", SIGBREAK, "exception 6F8E1DC8 flags 1 args 1 21"},
        Fault{"TriggerSignal", SIGABRT, "exception 6F8E1DC8 flags 1 args 1 22"}),
    [](const testing::TestParamInfo<Fault>& info) {
        return std::string(info.param.trigger + 7) + std::to_string(info.param.argument);
    });

// abort is told to stay silent: no message, no fault report.
TEST(FaultConversionSetUp, LoadingTheModuleSilencesAbort)
{
    LoadFaultModule();
    EXPECT_EQ(_set_abort_behavior(0, 0), 0u);
    EXPECT_NE(_get_purecall_handler(), nullptr);
    EXPECT_NE(_get_invalid_parameter_handler(), nullptr);
}

}  // namespace
