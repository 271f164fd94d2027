// CUPS's client library, opened the first time a program asks about printers, so a run that
// prints nothing does not map it.
#pragma once
#include <cups/cups.h>

namespace platform {

#define TARVO_CUPS_ROUTINES(ROUTINE) \
  ROUTINE(cupsAddOption) \
  ROUTINE(cupsCancelJob2) \
  ROUTINE(cupsCreateJob) \
  ROUTINE(cupsFinishDocument) \
  ROUTINE(cupsDoRequest) \
  ROUTINE(cupsFreeDests) \
  ROUTINE(cupsFreeJobs) \
  ROUTINE(cupsFreeOptions) \
  ROUTINE(cupsGetDest) \
  ROUTINE(cupsGetDests) \
  ROUTINE(cupsGetJobs2) \
  ROUTINE(cupsGetOption) \
  ROUTINE(cupsLastErrorString) \
  ROUTINE(cupsStartDocument) \
  ROUTINE(cupsWriteRequestData) \
  ROUTINE(ippAddString) \
  ROUTINE(ippDelete) \
  ROUTINE(ippFindAttribute) \
  ROUTINE(ippGetBoolean) \
  ROUTINE(ippGetCount) \
  ROUTINE(ippGetInteger) \
  ROUTINE(ippGetRange) \
  ROUTINE(ippGetResolution) \
  ROUTINE(ippGetString) \
  ROUTINE(ippNewRequest)

#define TARVO_CUPS_POINTER(name) decltype(&::name) name;
struct CupsRoutines {
  TARVO_CUPS_ROUTINES(TARVO_CUPS_POINTER)
};
#undef TARVO_CUPS_POINTER

// The library's routines; null when it cannot be opened (then there are no CUPS printers).
const CupsRoutines* Cups();

}  // namespace platform
