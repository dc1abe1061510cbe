/*
 * An in-memory registry. Ensure creates a key and, recursively, each missing parent, and records
 * each new key's name in its parent's subkey list. The setters all go through Ensure, so setting a
 * value or a failure flag also creates the key. OpenKey logs every path asked for and hands out a
 * FakeKey holding a copy of the stored key, so later setters do not change a key that is already
 * open.
 */
#include "support/fake_registry.h"

#include <algorithm>

namespace morvel::testing_support {
namespace {

class FakeKey : public RegistryKey {
 public:
  explicit FakeKey(const FakeRegistry::Key& key) : key_(key) {}

  // A key flagged for failed listing gives nullopt; otherwise names come in insertion order, each
  // once, since the setters replace a value of the same name.
  std::optional<std::vector<std::string>> ValueNames() const override {
    if (key_.FailValueListing) return std::nullopt;
    std::vector<std::string> names;
    for (const FakeRegistry::Value& v : key_.Values) names.push_back(v.Name);
    return names;
  }
  bool HasValue(std::string_view name) const override { return Find(name) != nullptr; }
  // Gives nullopt both for a missing value and for a non-text one, whose Text is nullopt.
  std::optional<std::string> ReadText(std::string_view name) const override {
    const FakeRegistry::Value* v = Find(name);
    if (v == nullptr) return std::nullopt;
    return v->Text;
  }
  std::vector<std::string> SubkeyNames() const override { return key_.Subkeys; }

 private:
  // Linear search; returns a pointer into this key's own copy, valid while the FakeKey lives.
  const FakeRegistry::Value* Find(std::string_view name) const {
    const auto it = std::find_if(key_.Values.begin(), key_.Values.end(),
                                 [&](const FakeRegistry::Value& v) { return v.Name == name; });
    return it == key_.Values.end() ? nullptr : &*it;
  }

  FakeRegistry::Key key_;  // a copy: the key stays as it was when it was opened
};

}  // namespace

// Example: with nothing stored, "A\\B\\C" first makes "A" with no parent, then "A\\B" with "B" in
// A's subkeys, then "A\\B\\C" with "C" in A\\B's subkeys. An existing key returns early, so a
// child's name is never added twice; std::map keeps the parent reference valid across the later
// insert.
FakeRegistry::Key& FakeRegistry::Ensure(std::string_view keyPath) {
  const auto it = keys_.find(keyPath);
  if (it != keys_.end()) return it->second;
  const std::size_t cut = keyPath.rfind('\\');
  if (cut != std::string_view::npos) {
    Key& parent = Ensure(keyPath.substr(0, cut));
    parent.Subkeys.emplace_back(keyPath.substr(cut + 1));
  }
  return keys_.emplace(std::string(keyPath), Key{}).first->second;
}

FakeRegistry& FakeRegistry::SetText(std::string_view keyPath, std::string_view name,
                                    std::string_view text) {
  // Replacing in place keeps the value's position in the listing order.
  Key& key = Ensure(keyPath);
  for (Value& v : key.Values) {
    if (v.Name == name) {
      v.Text = std::string(text);
      return *this;
    }
  }
  key.Values.push_back(Value{std::string(name), std::string(text)});
  return *this;
}

FakeRegistry& FakeRegistry::SetNonText(std::string_view keyPath, std::string_view name) {
  // Like SetText, but it leaves the value present with no text, which ReadText reports as nullopt
  // while HasValue stays true.
  Key& key = Ensure(keyPath);
  for (Value& v : key.Values) {
    if (v.Name == name) {
      v.Text.reset();
      return *this;
    }
  }
  key.Values.push_back(Value{std::string(name), std::nullopt});
  return *this;
}

FakeRegistry& FakeRegistry::AddKey(std::string_view keyPath) {
  Ensure(keyPath);
  return *this;
}

FakeRegistry& FakeRegistry::DenyOpen(std::string_view keyPath) {
  // Because Ensure runs, a denied key still exists and is listed in its parent's subkeys; only
  // OpenKey refuses it.
  Ensure(keyPath).DenyOpen = true;
  return *this;
}

FakeRegistry& FakeRegistry::FailValueListing(std::string_view keyPath) {
  Ensure(keyPath).FailValueListing = true;
  return *this;
}

FakeRegistry& FakeRegistry::SetDevice(std::string_view valueName, std::string_view device) {
  devices_[std::string(valueName)] = std::string(device);
  return *this;
}

std::unique_ptr<RegistryKey> FakeRegistry::OpenKey(std::string_view path) const {
  // The path is logged before the lookup, so failed and denied opens appear in OpenedPaths too;
  // opened_ is mutable for this const method.
  opened_.emplace_back(path);
  const auto it = keys_.find(path);
  if (it == keys_.end() || it->second.DenyOpen) return nullptr;
  return std::make_unique<FakeKey>(it->second);
}

std::string FakeRegistry::DeviceFor(std::string_view valueName) const {
  const auto it = devices_.find(valueName);
  // A value name with no device set gives an empty string.
  return it == devices_.end() ? std::string() : it->second;
}

}  // namespace morvel::testing_support
