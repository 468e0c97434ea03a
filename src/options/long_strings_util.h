// Word wrapping of long texts for the console (usage text, error reports).
#pragma once

#include "base/kx_string.h"

// Wraps `text` into lines of fewer than width - indent - 1 characters, breaking after blanks. Every
// output line ends with "\n"; lines after the first start with `indent` blanks; blanks inside the
// text are kept (a wrapped line may end with a blank). A word that does not fit on a fresh line
// makes the rest of the text one line. With width below indent + 1 the text is returned unwrapped
// with "\n" added; an empty text gives "\n". The empty text is also returned when memory runs out.
KX_string LongStringsUtil_ReformatLongString(const KX_string& text, int indent, int width);
