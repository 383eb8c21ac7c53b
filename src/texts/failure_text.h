// The window's reading of a failure that reached it as an English sentence.
//
// The lower layers report failures as English text (std::expected<T, std::string>): the console
// prints it and the log keeps it. Their sentences of our own are the English "failure." texts of
// the tables, so the window can take such a text apart again into its key and values, and show
// it in its own language. Values from outside (paths, addresses, the system's and the tools'
// words) stay as they came; a value that is itself one of our sentences is read the same way.
#pragma once

#include <string_view>

#include "texts/message.h"

namespace palmshore {

// The failure as a message that renders in English to `text` exactly. A text none of the
// sentences matches comes back whole, as the tool or system wrote it.
Message failure_message(std::string_view text);

}  // namespace palmshore
