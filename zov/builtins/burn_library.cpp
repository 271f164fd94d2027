// Loads the burning library by the soname of the version it was built against
// (TARVO_LIBBURN_SONAME, set by the build from the development link).
#include "zov/builtins/burn_library.h"

#include "zov/builtins/library_binding.h"

namespace {

// Load opens the library, fills one static table with its routines, initialises it and returns the
// table, or null as soon as a step fails. LoadBurnLibrary runs it on its first call and keeps the
// answer, so callers must test for null before they use a routine.
const BurnLibrary* Load() {
  static BurnLibrary b;
  // RTLD_NOW resolves the library's own function references here, so an unmet one fails the load
  // and not a later call in the middle of a burn. RTLD_LOCAL keeps its symbols from serving
  // libraries loaded afterwards.
  void* library = dlopen(TARVO_LIBBURN_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  // The chain stops at the first name that cannot be bound, leaving the later fields null; the
  // half-filled table is then never handed out. A field added to BurnLibrary needs its own line
  // here.
  const bool bound =
      Bind(library, "burn_initialize", &b.initialize) &&
      Bind(library, "burn_msgs_set_severities", &b.setMessageSeverities) &&
      Bind(library, "burn_msgs_obtain", &b.obtainMessage) && Bind(library, "burn_drive_scan", &b.scan) &&
      Bind(library, "burn_drive_info_free", &b.freeDriveInfo) && Bind(library, "burn_drive_get_adr", &b.driveAddress) &&
      Bind(library, "burn_drive_scan_and_grab", &b.grab) && Bind(library, "burn_drive_release", &b.release) &&
      Bind(library, "burn_drive_re_assess", &b.reassess) && Bind(library, "burn_disc_get_status", &b.discStatus) &&
      Bind(library, "burn_disc_create", &b.discCreate) && Bind(library, "burn_disc_free", &b.discFree) &&
      Bind(library, "burn_session_create", &b.sessionCreate) && Bind(library, "burn_session_free", &b.sessionFree) &&
      Bind(library, "burn_disc_add_session", &b.addSession) && Bind(library, "burn_track_create", &b.trackCreate) &&
      Bind(library, "burn_track_free", &b.trackFree) && Bind(library, "burn_track_define_data", &b.defineData) &&
      Bind(library, "burn_track_set_source", &b.setSource) && Bind(library, "burn_session_add_track", &b.addTrack) &&
      Bind(library, "burn_source_free", &b.sourceFree) && Bind(library, "burn_write_opts_new", &b.optionsNew) &&
      Bind(library, "burn_write_opts_free", &b.optionsFree) &&
      Bind(library, "burn_write_opts_set_simulate", &b.setSimulate) &&
      Bind(library, "burn_write_opts_set_underrun_proof", &b.setUnderrunProof) &&
      Bind(library, "burn_write_opts_set_perform_opc", &b.setPerformOpc) &&
      Bind(library, "burn_write_opts_auto_write_type", &b.autoWriteType) &&
      Bind(library, "burn_disc_available_space", &b.availableSpace) && Bind(library, "burn_disc_write", &b.write) &&
      Bind(library, "burn_drive_get_status", &b.driveStatus) && Bind(library, "burn_drive_wrote_well", &b.wroteWell);
  // The order matters: initialize may be called only once it is bound, and libburn wants it called
  // before its other routines.
  if (!bound || !b.initialize()) return nullptr;
  // Failures are queued for the burner to read back as its texts, and nothing is printed.
  b.setMessageSeverities(const_cast<char*>("SORRY"), const_cast<char*>("NEVER"), const_cast<char*>("libburn: "));
  return &b;
}

}  // namespace

const BurnLibrary* LoadBurnLibrary() {
  // A null result is remembered too, so a failed load is not tried again during the run.
  static const BurnLibrary* loaded = Load();
  return loaded;
}
