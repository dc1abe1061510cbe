// An in-memory registry for tests of port discovery: keys by their full path,
// values in the order they were added, subkeys in the order they were created,
// and a few ways to make reads fail.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_discovery.h"

namespace morvel::testing_support {

class FakeRegistry : public RegistryView {
 public:
  // A text value; creates the key and its parents. Setting a name again
  // replaces the data and keeps the value's place.
  FakeRegistry& SetText(std::string_view keyPath, std::string_view name, std::string_view text);
  // A value that exists but is not text (binary data, a number).
  FakeRegistry& SetNonText(std::string_view keyPath, std::string_view name);
  // An empty key and its parents.
  FakeRegistry& AddKey(std::string_view keyPath);
  // The key exists (and is listed by its parent) but cannot be opened.
  FakeRegistry& DenyOpen(std::string_view keyPath);
  // The key opens, but listing its value names fails.
  FakeRegistry& FailValueListing(std::string_view keyPath);
  // The device that DeviceFor names for a value of the serial port key.
  FakeRegistry& SetDevice(std::string_view valueName, std::string_view device);

  std::unique_ptr<RegistryKey> OpenKey(std::string_view path) const override;
  std::string DeviceFor(std::string_view valueName) const override;

  // Every path given to OpenKey, in order.
  const std::vector<std::string>& OpenedPaths() const { return opened_; }

  struct Value {
    std::string Name;
    std::optional<std::string> Text;  // nullopt: not text
  };
  struct Key {
    std::vector<Value> Values;
    std::vector<std::string> Subkeys;
    bool DenyOpen = false;
    bool FailValueListing = false;
  };

 private:
  Key& Ensure(std::string_view keyPath);

  std::map<std::string, Key, std::less<>> keys_;
  std::map<std::string, std::string, std::less<>> devices_;
  mutable std::vector<std::string> opened_;
};

}  // namespace morvel::testing_support
