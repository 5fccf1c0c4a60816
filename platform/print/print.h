// Printing to the system's printers through CUPS.
//
// A job collects its data in an unlinked temporary file (in $TMPDIR, else
// /tmp) and reaches the printer only when it is submitted, as one
// text/plain job to the destination that was the default when the job
// began: PRINTER or LPDEST when set, else the user's and then the server's
// default destination.
#pragma once
#include <cstddef>
#include <string>

struct PlatformPrintJob;

// Starts a job for the default destination. Null when there is none (no
// CUPS server, no destination) or the temporary file cannot be made. The
// job is freed by PlatformPrintSubmit or PlatformPrintDiscard.
PlatformPrintJob* PlatformPrintBegin();
// Appends data to the job; false when the temporary file cannot take it
// (the job then fails at its submission).
bool PlatformPrintWrite(PlatformPrintJob* job, const void* data, size_t count);
// Sends the collected data as one job titled title and frees the job. An
// empty job sends nothing. False, with *error describing it, when the data
// could not be kept or CUPS refused or failed the job.
bool PlatformPrintSubmit(PlatformPrintJob* job, const char* title, std::string* error);
// Frees the job without sending it.
void PlatformPrintDiscard(PlatformPrintJob* job);
