// Bytes requested from the global allocation functions so far.
#pragma once

#include <cstddef>

std::size_t AllocatedBytes();
