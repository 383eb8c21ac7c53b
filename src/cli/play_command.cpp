#include "cli/commands.h"
#include "pipeline/game_launch.h"

namespace palmshore {

// Prints nothing: the game's window is the result. The command returns as soon as the game runs.
Status run_play(const CommandContext& context) { return play_game(context.home); }

}  // namespace palmshore
