// Where the tool keeps data it needs only while it runs: --temp DIR, else
// $TMPDIR, else /tmp, as sox and the C library's own users expect.
#pragma once

#include <cstdio>
#include <string>

// The folder: `chosen` (--temp) when given, else $TMPDIR when set, else /tmp.
std::string TemporaryFolder(const std::string& chosen);

// A file in `folder` that has no name (O_TMPFILE; where the file system has
// none, a file removed as soon as it is open), so that nothing is left
// behind whatever ends the process. Null, with errno set, on failure.
std::FILE* OpenUnnamedTemporary(const std::string& folder);
