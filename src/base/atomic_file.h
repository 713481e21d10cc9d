#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kalvory {

// Writes the bytes to `path` so that the path holds either its old content or
// the whole new content, never a part: the bytes go to a new temporary file in
// the same folder (".NAME.PID-N.tmp"), are flushed to the disk, and the
// temporary file is then renamed over `path`. A file that is replaced keeps
// its permissions; a new one gets the usual ones (0666 less the umask).
//
// Returns nothing on success, or the system's description of the first error
// ("No such file or directory", "Permission denied", ...) for the caller to
// show with the path. On an error the temporary file is removed and `path` is
// left as it was.
std::optional<std::string> WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace kalvory
