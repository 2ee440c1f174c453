// SPDX-License-Identifier: Apache-2.0
// File-system queries. Errors are returned as codes; nothing throws.
#pragma once

#include <system_error>

#include "vorn/StringRef.h"

namespace vorn::sys::fs {

enum class AccessMode { Exist, Write, Execute };

// Success when `path` can be accessed in `mode`; otherwise the error that the
// system reported (for example no_such_file_or_directory).
std::error_code access(StringRef path, AccessMode mode);

} // namespace vorn::sys::fs
