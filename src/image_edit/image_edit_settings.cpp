/*
 * Finds the URL, key and model of the image-edit provider and checks them before they are handed
 * out. loadProviderSettings asks the environment first and turns to the settings file only when
 * none of the three variables has a value. Both routes end in checked, which returns the settings
 * or throws a Failure with a sentence for the user. Having no setup is not a failure: it gives an
 * empty optional, and providerSetupHint words that case.
 */
#include "src/image_edit/image_edit_settings.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "assistant/curl_handles.hpp"
#include "engine/failure.hpp"
#include "src/lib/unique_fd.hpp"

namespace corvelo {
namespace {

constexpr const char* kUrlVariable = "CORVELO_IMAGE_EDIT_URL";
constexpr const char* kKeyVariable = "CORVELO_IMAGE_EDIT_KEY";
constexpr const char* kModelVariable = "CORVELO_IMAGE_EDIT_MODEL";
// For test stand-ins of a provider on this machine; see loopbackHttp.
constexpr const char* kLoopbackHttpVariable = "CORVELO_IMAGE_EDIT_ALLOW_LOOPBACK_HTTP";
constexpr std::size_t kSettingsFileLimit = 64 * 1024;

// An empty variable counts as unset, as ProviderSources::environment promises.
std::optional<std::string> fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

std::string readOwnSettingsFile(const std::filesystem::path& path) {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
  // from hanging on a FIFO. The checks below use the descriptor, so they describe the very file
  // that is read even if the path is replaced meanwhile.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    const int error = errno;
    throw Failure("The image-edit settings file " + path.string() + " could not be opened: " + osErrorText(error) +
                  ".");
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw Failure("The image-edit settings file " + path.string() + " is not a regular file.");
  }
  // It holds a key: only its owner, the user, may read it.
  if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    // The mask 077 covers group and others: 0640 & 077 is 040 and ends here, while 0600 and 0400
    // give 0 and pass.
    throw Failure("The image-edit settings file " + path.string() +
                  " can be read by other users; make it yours and readable only by you (chmod 600).");
  }
  if (static_cast<std::size_t>(info.st_size) > kSettingsFileLimit) {
    throw Failure("The image-edit settings file " + path.string() + " is too large.");
  }
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // The file can shrink after fstat; cutting to the bytes read drops the unfilled zeros.
  text.resize(done);
  return text;
}

// Refuses empty text and ASCII control characters, tabs and line breaks included. The bytes are
// read as unsigned so that UTF-8 text passes: as negative signed values they would fall below
// 0x20.
bool oneLine(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return false;
  }
  return !text.empty();
}

bool isLoopbackHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

// Checks the address and answers it without a trailing "/".
std::string checkedBaseUrl(std::string url, bool loopbackHttp) {
  ensureCurlStarted();
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    throw Failure("The image-edit address is not a valid URL.");
  }
  // A part the URL lacks comes back as an empty string, which the checks below rely on.
  auto part = [&](CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), which, &text, 0) != CURLUE_OK || !text) return std::string();
    CurlText owned(text);
    return std::string(owned.get());
  };
  const std::string scheme = part(CURLUPART_SCHEME);
  const bool plainLoopback = loopbackHttp && scheme == "http" && isLoopbackHost(part(CURLUPART_HOST));
  if (scheme != "https" && !plainLoopback) throw Failure("The image-edit address must start with https://.");
  // editsUrl appends its path to this text, so after a query such as "?x=1" the path would become
  // part of the query.
  if (!part(CURLUPART_USER).empty() || !part(CURLUPART_QUERY).empty() || !part(CURLUPART_FRAGMENT).empty()) {
    throw Failure("The image-edit address must be a plain base address such as https://api.openai.com/v1.");
  }
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// The key travels in a request header, where a line break would end the header early.
ProviderSettings checked(ProviderSettings settings) {
  if (!oneLine(settings.key)) throw Failure("The image-edit key must be one line of text.");
  if (!oneLine(settings.model)) throw Failure("The image-edit model must be one line of text.");
  settings.baseUrl = checkedBaseUrl(settings.baseUrl, settings.loopbackHttp);
  return settings;
}

}  // namespace

ProviderSources systemProviderSources() {
  ProviderSources sources;
  sources.environment = fromEnvironment;
  std::filesystem::path config;
  // A relative XDG_CONFIG_HOME is ignored in favour of HOME. With neither usable, settingsFile
  // stays empty and only the environment can set up a provider.
  if (auto xdg = fromEnvironment("XDG_CONFIG_HOME"); xdg && xdg->starts_with("/")) {
    config = *xdg;
  } else if (auto home = fromEnvironment("HOME")) {
    config = std::filesystem::path(*home) / ".config";
  }
  if (!config.empty()) sources.settingsFile = config / "corvelo" / "image-edit.json";
  return sources;
}

std::optional<ProviderSettings> loadProviderSettings(const ProviderSources& sources) {
  ProviderSettings settings;
  // Only the exact value "1" counts. The flag is read before the source is chosen, so it also
  // applies to a URL from the settings file.
  settings.loopbackHttp = sources.environment(kLoopbackHttpVariable) == std::optional<std::string>("1");
  auto url = sources.environment(kUrlVariable);
  auto key = sources.environment(kKeyVariable);
  auto model = sources.environment(kModelVariable);
  if (url || key || model) {
    // A partial set is refused rather than filled up from the file, so a key is never paired with
    // an address from the other source.
    if (!url || !key || !model) {
      throw Failure(std::string("Set all three of ") + kUrlVariable + ", " + kKeyVariable + " and " +
                    kModelVariable + " to use an image-edit provider.");
    }
    settings.baseUrl = *url;
    settings.key = *key;
    settings.model = *model;
    return checked(std::move(settings));
  }
  if (sources.settingsFile.empty()) return std::nullopt;
  struct stat info {};
  // Only a missing file means "not set up". lstat also finds a dangling link, which then fails in
  // readOwnSettingsFile with a message instead of passing as absent.
  if (::lstat(sources.settingsFile.c_str(), &info) != 0 && errno == ENOENT) return std::nullopt;
  // With exceptions off, broken JSON gives a discarded value that is no object, so every field
  // below is empty and the same Failure covers it.
  const auto json = nlohmann::json::parse(readOwnSettingsFile(sources.settingsFile), nullptr, false);
  auto field = [&](const char* name) {
    // contains must come first, because operator[] on a const object requires the key to exist.
    return json.is_object() && json.contains(name) && json[name].is_string() ? json[name].get<std::string>()
                                                                             : std::string();
  };
  settings.baseUrl = field("url");
  settings.key = field("key");
  settings.model = field("model");
  if (settings.baseUrl.empty() || settings.key.empty() || settings.model.empty()) {
    throw Failure("The image-edit settings file " + sources.settingsFile.string() +
                  " must be a JSON object with \"url\", \"key\" and \"model\".");
  }
  return checked(std::move(settings));
}

std::string providerSetupHint(const ProviderSources& sources) {
  std::string hint = std::string("Generative editing is not set up. To use an OpenAI-compatible image API, set ") +
                     kUrlVariable + " (such as https://api.openai.com/v1), " + kKeyVariable + " and " +
                     kModelVariable + " before starting Corvelo";
  if (!sources.settingsFile.empty()) {
    hint += ", or write them as \"url\", \"key\" and \"model\" into " + sources.settingsFile.string() +
            " readable only by you";
  }
  return hint + ".";
}

}  // namespace corvelo
