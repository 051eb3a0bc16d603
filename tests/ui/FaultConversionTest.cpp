// Run-time faults inside the module reach the host's handler as
// non-continuable structured exceptions with the module's codes, a host
// that asks to continue never gets back into the module, and the handlers
// stay in force for the next fault.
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
constexpr int kCaught = 63;
constexpr int kEveryOneCaught = 64;
constexpr int kTimesEach = 3;

void Report(const EXCEPTION_RECORD* record)
{
    std::fprintf(stderr, "exception %08lX flags %lu args %lu",
                 static_cast<unsigned long>(record->ExceptionCode),
                 static_cast<unsigned long>(record->ExceptionFlags),
                 static_cast<unsigned long>(record->NumberParameters));
    for (DWORD i = 0; i < record->NumberParameters && i < EXCEPTION_MAXIMUM_PARAMETERS; ++i)
        std::fprintf(stderr, " %lu", static_cast<unsigned long>(record->ExceptionInformation[i]));
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

// The host's last-resort handler: reports each exception and asks to
// continue; the system's refusal ends the process.
LONG WINAPI ReportAndContinue(EXCEPTION_POINTERS* pointers)
{
    Report(pointers->ExceptionRecord);
    if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_NONCONTINUABLE_EXCEPTION)
        ExitProcess(kNotContinued);
    return EXCEPTION_CONTINUE_EXECUTION;
}

// A host that survives faults: the faulting thread reports the exception
// and ends, and the rest of the process goes on.
LONG WINAPI ReportAndEndThread(EXCEPTION_POINTERS* pointers)
{
    Report(pointers->ExceptionRecord);
    ExitThread(kCaught);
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

Trigger FindTrigger(const char* trigger)
{
    const HMODULE module = LoadFaultModule();
    auto function = reinterpret_cast<Trigger>(reinterpret_cast<void*>(GetProcAddress(module, trigger)));
    if (function == nullptr) {
        std::fprintf(stderr, "no export %s\n", trigger);
        std::exit(90);
    }
    return function;
}

[[noreturn]] void RunTrigger(const char* trigger, int argument)
{
    const Trigger function = FindTrigger(trigger);
    SetUnhandledExceptionFilter(&ReportAndContinue);
    function(argument);
    std::fprintf(stderr, "returned into the host\n");
    std::fflush(stderr);
    ExitProcess(kReturned);
}

struct TriggerCall {
    Trigger function;
    int argument;
};

DWORD WINAPI CallTrigger(void* parameter)
{
    const auto* call = static_cast<const TriggerCall*>(parameter);
    call->function(call->argument);
    return kReturned;
}

// Commits the fault again and again in one process, each time on a thread
// of its own that the fault ends.
[[noreturn]] void RunTriggerRepeatedly(const char* trigger, int argument)
{
    TriggerCall call{FindTrigger(trigger), argument};
    SetUnhandledExceptionFilter(&ReportAndEndThread);
    for (int i = 0; i < kTimesEach; ++i) {
        const HANDLE thread = CreateThread(nullptr, 0, &CallTrigger, &call, 0, nullptr);
        WaitForSingleObject(thread, INFINITE);
        DWORD code = 0;
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        if (code != kCaught) {
            std::fprintf(stderr, "the thread ended with %lu\n", static_cast<unsigned long>(code));
            std::fflush(stderr);
            ExitProcess(kReturned);
        }
    }
    ExitProcess(kEveryOneCaught);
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

// The run-time library resets a signal's handler before it calls it; the
// module's must come back each time.
TEST_P(FaultConversion, IsConvertedEveryTime)
{
    const Fault& fault = GetParam();
    std::string expected = "^";
    for (int i = 0; i < kTimesEach; ++i)
        expected += std::string(fault.report) + "\n";
    EXPECT_EXIT(RunTriggerRepeatedly(fault.trigger, fault.argument),
                testing::ExitedWithCode(kEveryOneCaught), expected + "$");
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
