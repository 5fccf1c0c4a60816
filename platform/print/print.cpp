/*
 * Collects print data in a temporary file and hands it to CUPS as one document at submission.
 * Begin records the default destination and opens the file, Write appends, and Submit or Discard
 * ends the job and frees it. A failed write marks the job, so that Submit reports the loss instead
 * of printing part of the text.
 */
#include "print/print.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct PlatformPrintJob {
  // Only the name is kept; Submit looks it up again, so a destination removed in the meantime is
  // noticed.
  std::string destination;
  FILE* data = nullptr;
  bool failed = false;
};

namespace {

// An unlinked temporary file for reading and writing, or null.
FILE* UnlinkedTemporary() {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/flivo-print-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The open descriptor keeps the storage alive without a name, so the space is freed at the last
  // close even if the process dies.
  unlink(pattern.c_str());
  FILE* f = fdopen(fd, "w+");
  if (!f) close(fd);
  return f;
}

// Sends the file's contents as the document of a new job on dest.
bool SendJob(cups_dest_t* dest, FILE* data, const char* title, std::string* error) {
  cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
  int jobId = 0;
  bool sent = false;
  if (cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &jobId, title, 0, nullptr) == IPP_STATUS_OK &&
      cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, jobId, title, CUPS_FORMAT_TEXT, 0, nullptr, 1) ==
          HTTP_STATUS_CONTINUE) {
    char buffer[16384];
    bool written = true;
    size_t n;
    while (written && (n = std::fread(buffer, 1, sizeof buffer, data)) > 0)
      written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, n) == HTTP_STATUS_CONTINUE;
    // Finishing comes before the test of written, so the request is ended even after a failed
    // write; swapped, the short circuit would skip it.
    sent = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info) == IPP_STATUS_OK && written;
    if (!written && jobId > 0) cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, jobId);
  }
  if (!sent) *error = cupsLastErrorString();
  cupsFreeDestInfo(info);
  return sent;
}

}  // namespace

PlatformPrintJob* PlatformPrintBegin() {
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) return nullptr;
  auto* job = new PlatformPrintJob;
  job->destination = dest->name;
  cupsFreeDests(1, dest);
  job->data = UnlinkedTemporary();
  if (!job->data) {
    delete job;
    return nullptr;
  }
  return job;
}

bool PlatformPrintWrite(PlatformPrintJob* job, const void* data, size_t count) {
  if (!job || job->failed) return false;
  if (count && std::fwrite(data, 1, count, job->data) != count) job->failed = true;
  return !job->failed;
}

bool PlatformPrintSubmit(PlatformPrintJob* job, const char* title, std::string* error) {
  if (!job) return false;
  bool ok = true;
  // Buffered bytes may fail to reach the disk only now, so a flush error counts like a failed
  // write.
  const bool flushed = std::fflush(job->data) == 0 && !job->failed;
  const long size = std::ftell(job->data);
  if (!flushed) {
    *error = std::string("the print data could not be kept: ") + std::strerror(errno);
    ok = false;
  } else if (size > 0) {
    // The stream stands at its end after the writes, and C requires repositioning between writing
    // and reading.
    std::rewind(job->data);
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, job->destination.c_str(), nullptr);
    if (!dest) {
      *error = "the destination " + job->destination + " is gone: " + cupsLastErrorString();
      ok = false;
    } else {
      ok = SendJob(dest, job->data, title ? title : "", error);
      cupsFreeDests(1, dest);
    }
  }
  // Frees the job after a failure too, so the caller must not use it again either way.
  PlatformPrintDiscard(job);
  return ok;
}

void PlatformPrintDiscard(PlatformPrintJob* job) {
  if (!job) return;
  if (job->data) std::fclose(job->data);
  delete job;
}
