// The extraction phase that the install loop runs first, chosen by
// payload_source: the payload cabinets into the working folder's "~pd30",
// the volume copy, or nothing (files already in the working folder).
#include <windows.h>

#include <cstring>

#include "base/win32/path_helpers.h"
#include "base/setting_values.h"
#include "base/win32/run_state.h"
#include "install/win32/direct_writes.h"
#include "install/win32/install.h"
#include "payload/win32/payload.h"
#include "ui/win32/progress_display.h"

int run_extraction_phase(HWND owner, char* extraction_folder) {
  const int32_t source = run_settings.payload_source;
  if (source == payload_in_resources || source == payload_in_cabinets) {
    char root[MAX_PATH];
    lstrcpynA(root, source == payload_in_resources ? working_folder : exe_folder, sizeof root);
    append_path(root, "");
    lstrcpynA(extraction_folder, working_folder, MAX_PATH);
    append_path(extraction_folder, MAX_PATH, payload_extract_subfolder);
    make_folder_path(extraction_folder);
    // The phase finds "~pd30" below the working folder itself; afterwards
    // the extraction folder is the run's working folder.
    const EntryDestinations* destinations = begin_direct_writes(extraction_folder);
    const int extracted = source == payload_in_resources ? extract_payload(root, owner, destinations)
                                                         : extract_payload_from_volumes(root, owner, destinations);
    end_direct_writes();
    lstrcpynA(working_folder, extraction_folder, sizeof working_folder);
    show_progress_now();
    return extracted;
  }
  lstrcpynA(extraction_folder, working_folder, MAX_PATH);
  if (source == payload_uncompressed && run_settings.volume_count > 0) {
    const int copied = copy_payload_volumes(owner);
    show_progress_now();
    return copied;
  }
  return 1;
}
