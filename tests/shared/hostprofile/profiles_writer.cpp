// A desktop program made only of shared/ and qxplatform, as the host
// profile editor is: it writes the profiles.dat named by its argument (a
// desktop path) with two hosts, one with a secret value, and exits 0 when
// the file was written.
#include <cstdio>
#include <cstring>

#include "platform/windows.h"
#include "shared/hostprofile/host_profile_files.h"

int main(int argc, char** argv) {
  qx::platform::UseDesktopWorld();
  if (argc != 2) {
    std::fprintf(stderr, "usage: profiles_writer <profiles.dat>\n");
    return 2;
  }
  HostProfileNode* list = nullptr;
  HostProfile* vt = Append_host_profile(&list, "VT220");
  HostProfile* ibm = Append_host_profile(&list, "IBM-3179-2");
  if (!vt || !ibm) return 1;
  std::strcpy(vt->server_alias_name, "Warehouse");
  std::strcpy(vt->server_ip_address, "10.1.2.3");
  std::strcpy(vt->password_to_use, "s3cret!");
  std::strcpy(ibm->server_alias_name, "Ledger");
  std::strcpy(ibm->server_ip_address, "ledger.example");
  ibm->port_number = 992;
  const int result = Write_host_profiles(argv[1], list);
  Free_profile_list(&list);
  return result == 0 ? 0 : 1;
}
