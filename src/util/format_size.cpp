#include "util/format_size.h"

#include "texts/message.h"

namespace palmshore {

// The English table holds the units, so the console and the window write sizes alike.
std::string format_size(std::uint64_t bytes) { return size_text(bytes, Language{}); }

}  // namespace palmshore
