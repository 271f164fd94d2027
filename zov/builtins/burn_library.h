// The routines of the system's disc-burning library (libburn), loaded on the first burner a
// script makes: most runs never burn a disc, and mapping and binding the library would
// otherwise be part of every run's start-up.
#pragma once
#include <libburn/libburn.h>

struct BurnLibrary {
  decltype(&burn::burn_initialize) initialize;
  decltype(&burn::burn_msgs_set_severities) setMessageSeverities;
  decltype(&burn::burn_msgs_obtain) obtainMessage;
  decltype(&burn::burn_drive_scan) scan;
  decltype(&burn::burn_drive_info_free) freeDriveInfo;
  decltype(&burn::burn_drive_get_adr) driveAddress;
  decltype(&burn::burn_drive_scan_and_grab) grab;
  decltype(&burn::burn_drive_release) release;
  decltype(&burn::burn_drive_re_assess) reassess;
  decltype(&burn::burn_disc_get_status) discStatus;
  decltype(&burn::burn_disc_create) discCreate;
  decltype(&burn::burn_disc_free) discFree;
  decltype(&burn::burn_session_create) sessionCreate;
  decltype(&burn::burn_session_free) sessionFree;
  decltype(&burn::burn_disc_add_session) addSession;
  decltype(&burn::burn_track_create) trackCreate;
  decltype(&burn::burn_track_free) trackFree;
  decltype(&burn::burn_track_define_data) defineData;
  decltype(&burn::burn_track_set_source) setSource;
  decltype(&burn::burn_session_add_track) addTrack;
  decltype(&burn::burn_source_free) sourceFree;
  decltype(&burn::burn_write_opts_new) optionsNew;
  decltype(&burn::burn_write_opts_free) optionsFree;
  decltype(&burn::burn_write_opts_set_simulate) setSimulate;
  decltype(&burn::burn_write_opts_set_underrun_proof) setUnderrunProof;
  decltype(&burn::burn_write_opts_set_perform_opc) setPerformOpc;
  decltype(&burn::burn_write_opts_auto_write_type) autoWriteType;
  decltype(&burn::burn_disc_available_space) availableSpace;
  decltype(&burn::burn_disc_write) write;
  decltype(&burn::burn_drive_get_status) driveStatus;
  decltype(&burn::burn_drive_wrote_well) wroteWell;
};

// The routines, the library initialised and its messages kept from the standard error; null
// when the library or one of its routines cannot be loaded.
const BurnLibrary* LoadBurnLibrary();
