// Asking an X server or a Wayland compositor for a connection.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "app/display.h"

namespace morvel {
namespace {

// X11: the X protocol library that the toolkit's X11 platform uses itself,
// loaded only for this question (it reads DISPLAY's forms and the
// authorisation as the toolkit will). Three of its calls, by their C names.
struct XConnection;
using XConnect = XConnection* (*)(const char* display, int* screen);
using XHasError = int (*)(XConnection* connection);
using XDisconnect = void (*)(XConnection* connection);

bool XServerAnswers(const std::string& name) {
  void* library = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;  // the toolkit could not reach X11 either
  const auto connect = reinterpret_cast<XConnect>(dlsym(library, "xcb_connect"));
  const auto hasError = reinterpret_cast<XHasError>(dlsym(library, "xcb_connection_has_error"));
  const auto disconnect = reinterpret_cast<XDisconnect>(dlsym(library, "xcb_disconnect"));
  bool answers = false;
  if (connect != nullptr && hasError != nullptr && disconnect != nullptr) {
    // On error the library still hands back a connection object to be freed.
    XConnection* connection = connect(name.c_str(), nullptr);
    if (connection != nullptr) {
      answers = hasError(connection) == 0;
      disconnect(connection);
    }
  }
  dlclose(library);
  return answers;
}

bool SocketAnswers(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int socketFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socketFd < 0) return false;
  const bool answers =
      connect(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  close(socketFd);
  return answers;
}

}  // namespace

bool DisplayAnswers(DisplayServer server, const std::string& name) {
  switch (server) {
    case DisplayServer::X11:
      return XServerAnswers(name);
    case DisplayServer::Wayland:
      return SocketAnswers(name);
  }
  return false;
}

}  // namespace morvel
