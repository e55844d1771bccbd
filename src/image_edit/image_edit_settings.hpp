#pragma once
// Which image-edit provider the editing service forwards to, if any: an
// OpenAI-compatible API named by environment variables, or else by a
// settings file in the user's configuration folder that only the user can
// read. Nothing is set up by default.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvelo {

struct ProviderSettings {
  std::string baseUrl;  // "https://host/v1", without a trailing "/"
  std::string key;      // sent only as the provider's bearer token
  std::string model;
  // Test stand-ins only: plain http to this machine's loopback address.
  bool loopbackHttp = false;

  // POST address of an edit.
  std::string editsUrl() const { return baseUrl + "/images/edits"; }
};

struct ProviderSources {
  // A variable's value, or nothing when unset or empty.
  std::function<std::optional<std::string>(const char* name)> environment;
  std::filesystem::path settingsFile;
};

// The process's environment, and "$XDG_CONFIG_HOME/corvelo/image-edit.json"
// (by default "~/.config/corvelo/image-edit.json").
ProviderSources systemProviderSources();

// Nothing when no provider is set up at all. Fails with a sentence when the
// setup is there but unusable (a variable missing, a settings file others
// can read, an address that is not https).
std::optional<ProviderSettings> loadProviderSettings(const ProviderSources& sources);

// What the availability check answers when nothing is set up.
std::string providerSetupHint(const ProviderSources& sources);

}  // namespace corvelo
