// How many files may run at once: what -j asks for, held to what the
// process may open. Each running file holds a few descriptors (input,
// output, its copy for libsndfile, beat list, plot, the guard's held mix),
// so -j 1024 under `ulimit -n 64` would fail files with EMFILE.
#pragma once

// `asked` jobs, fewer where the open-file limit cannot take them; at least 1.
unsigned BoundJobs(unsigned asked);
