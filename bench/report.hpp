// The run's report: the processor, the figures in a CSV file, and the
// targets, each against its own baseline from the same run.
#pragma once

#include <string>

namespace bench {

// The processor as the operating system names it: model, vendor, and the
// sizes of the caches of the first core. No commas, so that it fits a CSV
// field.
std::string processor();

// Every figure of the run, one row each, the processor in every row.
void write_csv(const std::string& path, const std::string& cpu);

// The targets, each against its own baseline from the same run; with
// --versus, each call over the other build's where it took the input;
// sparse calls' time per stored entry.
void report_targets();

}  // namespace bench
