// What winsock.cpp asks of the infrared model (irda.h) for sockets of
// family AF_IRDA. Results are 0 or the device's error number.
#pragma once

#include <memory>

#include "platform/net/irda.h"

namespace qx::net::irda {

struct Link;

// A new infrared socket's link; null (WSAEAFNOSUPPORT) without a model.
std::shared_ptr<Link> Open();
void Close(Link& link);
int Connect(Link& link, const void* address, int length);
// Bytes taken, or -1 with *error.
int Send(Link& link, const char* data, int length, int* error);
int Shutdown(Link& link, int how);
int GetOption(Link& link, int name, char* value, int* length);
int SetOption(Link& link, int name, const char* value, int length);

}  // namespace qx::net::irda
