// Every export runs its body through GuardedExport, so that no C++
// exception of any kind leaves the module: one that escapes the body makes
// the export return its failure value, written once at the call. The
// structured exceptions of the fault handlers are no C++ exceptions and
// still reach the host.
#pragma once

#include <type_traits>

template <typename Body>
std::invoke_result_t<Body> GuardedExport(std::invoke_result_t<Body> failure, Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

// For the one export without a result.
template <typename Body>
void GuardedExport(Body&& body) noexcept
{
    try {
        body();
    } catch (...) {
    }
}
