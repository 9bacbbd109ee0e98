/*
 * Creates Windows services from the service list and removes older ones of the same name.
 * install_service parses one item, opens the service manager and, when the item asks for
 * replacement, calls remove_existing_service before creating the new service.
 */
#include <windows.h>

#include "actions/win32/com_services.h"
#include "actions/service_rows.h"
#include "checks/win32/system_probes.h"
#include "base/win32/run_log.h"
#include "base/win32/run_state.h"

void remove_existing_service(SC_HANDLE manager, const char* service_name) {
  SC_HANDLE service = OpenServiceA(manager, service_name, SERVICE_ALL_ACCESS);
  if (service == nullptr) return;
  SERVICE_STATUS status = {};
  if (ControlService(service, SERVICE_CONTROL_STOP, &status)) {
    // The wait goes on only while the checkpoint rises between queries: 1 then 2 continues, 2 then
    // 2 gives up. The service sets the pause itself through its wait hint.
    while (status.dwCurrentState != SERVICE_STOPPED) {
      DWORD checkpoint = status.dwCheckPoint;
      Sleep(status.dwWaitHint);
      if (!QueryServiceStatus(service, &status) || status.dwCheckPoint <= checkpoint) break;
    }
  }
  // Deletion is asked for even when the service did not stop. Windows removes it once it has
  // stopped and all handles to it are closed.
  DeleteService(service);
  CloseServiceHandle(service);
}

int install_service(char* item) {
  ServiceDefinition definition;
  // The item holds the account's password: only the name goes to the log.
  if (!parse_service_item(item, &definition)) {
    log_line("service: malformed");
    return 0;
  }
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  const int redirected = run_settings.is_64bit_package != 0;
  if (redirected) redirection_off();
  SC_HANDLE service = nullptr;
  if (manager != nullptr) {
    // CreateServiceA fails while a service of that name exists, so the old one has to go first.
    if (definition.replace) remove_existing_service(manager, definition.service_name);
    service = CreateServiceA(manager, definition.service_name, definition.display_name, 0,
                             definition.service_type, definition.start_type, definition.error_control,
                             definition.binary_path, nullptr, nullptr, nullptr, definition.account,
                             definition.password);
    if (service != nullptr) CloseServiceHandle(service);
    CloseServiceHandle(manager);
  }
  log_line("service %s: %s", definition.service_name, service != nullptr ? "created" : "not created");
  if (redirected) redirection_restore();
  // The result says only that the item could be parsed; whether the service was created goes to
  // the log.
  return 1;
}
