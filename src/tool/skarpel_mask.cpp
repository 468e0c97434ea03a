// Program arguments as they may appear in the log: passwords masked, by the same rules the engine
// uses for the command lines it logs.
#include "common/argument_mask.h"
#include "tool/skarpel_options.h"

KX_string SkarpelMaskArgument(const char* argument) {
    return UpdcomUtilsMaskArgument(argument != nullptr ? argument : "");
}
