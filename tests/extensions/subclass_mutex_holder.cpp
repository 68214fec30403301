// The other process of the taskbar tests: takes the taskbar's subclass
// mutex in the device root it is started in (QX_DEVICE_ROOT), says so by
// making DONE.held, and lets the mutex go once DONE exists (half a minute
// at most, so that a test that fails first leaves no process behind).
//   subclass_mutex_holder DONE
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/windows.h"

int main(int argc, char** argv) {
  if (argc < 2) return 99;
  const std::string done = argv[1];
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"QX_SUBCLASS_TASKBAR");
  if (!mutex) return 40;
  const int held = open((done + ".held").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (held >= 0) close(held);
  for (int i = 0; i < 3000 && access(done.c_str(), F_OK) != 0; ++i) usleep(10000);
  CloseHandle(mutex);
  return 0;
}
