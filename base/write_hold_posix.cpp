// The hold on Linux: a logind inhibitor lock for sleep and shutdown, taken
// over the system bus (org.freedesktop.login1.Manager.Inhibit, mode "block")
// and kept as the descriptor logind hands back; closing it releases the lock.
// No system bus, no logind, or a refusal: the write goes on without a hold.
#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "base/unique_handle.h"
#include "base/write_hold.h"

namespace morvel {
namespace {

// How long the bus may take to answer: a bus that does not answer must not
// hold up a write the user asked for.
constexpr int BusReplyTimeoutMs = 2000;

// The small part of libdbus this needs, each object freed by its owner.
struct ErrorHolder {
  DBusError Error;
  ErrorHolder() { dbus_error_init(&Error); }
  ~ErrorHolder() { dbus_error_free(&Error); }
  ErrorHolder(const ErrorHolder&) = delete;
  ErrorHolder& operator=(const ErrorHolder&) = delete;
  std::string Text() const {
    return dbus_error_is_set(&Error) ? std::string(Error.message) : std::string("no answer");
  }
};
struct ConnectionCloser {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
struct MessageUnref {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionCloser>;
using Message = std::unique_ptr<DBusMessage, MessageUnref>;

class LogindHold final : public WriteHoldSystem {
 public:
  bool Hold(std::string_view reason, std::string* why) override {
    const auto refuse = [why](std::string text) {
      if (why != nullptr) *why = std::move(text);
      return false;
    };
    ErrorHolder error;
    // A private connection of the program's own, never one a library shares,
    // to the system bus as the environment names it now (libdbus would keep
    // the first address it read for the whole process).
    const char* named = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string address =
        named != nullptr && *named != '\0' ? named : "unix:path=/run/dbus/system_bus_socket";
    Connection bus(dbus_connection_open_private(address.c_str(), &error.Error));
    if (!bus) return refuse("no system bus: " + error.Text());
    dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
    if (dbus_bus_register(bus.get(), &error.Error) == FALSE) {
      return refuse("the system bus did not take the program: " + error.Text());
    }

    Message call(dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1",
                                              "org.freedesktop.login1.Manager", "Inhibit"));
    if (!call) return refuse("out of memory");
    const std::string what = "sleep:shutdown";
    const std::string who(WriteHoldWho);
    const std::string reasonText(reason);
    const std::string mode = "block";
    const char* whatText = what.c_str();
    const char* whoText = who.c_str();
    const char* whyText = reasonText.c_str();
    const char* modeText = mode.c_str();
    if (dbus_message_append_args(call.get(), DBUS_TYPE_STRING, &whatText, DBUS_TYPE_STRING,
                                 &whoText, DBUS_TYPE_STRING, &whyText, DBUS_TYPE_STRING, &modeText,
                                 DBUS_TYPE_INVALID) == FALSE) {
      return refuse("out of memory");
    }
    Message reply(dbus_connection_send_with_reply_and_block(bus.get(), call.get(),
                                                            BusReplyTimeoutMs, &error.Error));
    if (!reply) return refuse("logind did not take the lock: " + error.Text());
    int fd = -1;
    if (dbus_message_get_args(reply.get(), &error.Error, DBUS_TYPE_UNIX_FD, &fd,
                              DBUS_TYPE_INVALID) == FALSE) {
      return refuse("logind's answer held no lock: " + error.Text());
    }
    // The lock lasts while this descriptor is open; the bus is no longer needed.
    lock_.Reset(fd);
    return true;
  }

  void Release() override { lock_.Reset(); }

 private:
  UniqueFd lock_;
};

}  // namespace

std::unique_ptr<WriteHoldSystem> SystemWriteHold() {
  return std::make_unique<LogindHold>();
}

}  // namespace morvel
