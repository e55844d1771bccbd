#pragma once
// Where a download started by the page is saved: the user's download folder
// (else the home folder), under the name the page suggested, made safe and
// numbered like the export folder's "name (2).ext" so that no existing file
// is ever replaced.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvelo {

// The suggested name when it is a valid export file name; otherwise a safe
// one: control and reserved characters become "_", leading and trailing dots
// and spaces go, a device name gets a "_" in front, an over-long name is cut
// (its extension kept), and nothing left gives "download".
std::string safeDownloadName(std::string_view suggested);

// The first of `name`, "stem (2).ext" … "stem (9999).ext" that `taken` does
// not report; nothing when all are taken.
std::optional<std::string> freeDownloadName(const std::string& name,
                                            const std::function<bool(const std::string&)>& taken);

// The user's download folder when it is set and exists, else the home folder.
std::string downloadFolder();
// The same choice between a configured folder (may be null) and the home folder.
std::string chooseDownloadFolder(const char* configured, const char* home);

// The full path a suggested download is saved to, in `folder` (default: the
// download folder); nothing when no free name is left. A name counts as taken
// when anything exists under it, a dangling link included.
std::optional<std::string> downloadPathFor(std::string_view suggested,
                                           const std::optional<std::string>& folder = std::nullopt);

}  // namespace corvelo
