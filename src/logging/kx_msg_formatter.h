// KX_MsgFormatter: turns a log-line template with variables ("${NAME}", names in any case) into
// lines. The template is split once into literal pieces and variable pieces; formatting walks the
// pieces. Known variables: SOURCE LEVEL YEAR MONTH DAY HOUR MINUTE SECOND WEEKDAY TZOFFSET TZ
// HOST FULLHOST PROGRAM PID TID MSG WINDATE WINTIME; unknown ones vanish from the output.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/kx_string.h"

// Variable numbers of the template pieces (0 is a literal piece).
enum KX_MsgVariable : uint32_t {
    KX_MSGVAR_TEXT = 0,
    KX_MSGVAR_SOURCE = 1,
    KX_MSGVAR_LEVEL = 2,
    KX_MSGVAR_YEAR = 3,
    KX_MSGVAR_MONTH = 4,
    KX_MSGVAR_DAY = 5,
    KX_MSGVAR_HOUR = 6,
    KX_MSGVAR_MINUTE = 7,
    KX_MSGVAR_SECOND = 8,
    KX_MSGVAR_WEEKDAY = 9,
    KX_MSGVAR_TZOFFSET = 10,
    KX_MSGVAR_TZ = 11,
    KX_MSGVAR_HOST = 12,
    KX_MSGVAR_FULLHOST = 13,
    KX_MSGVAR_PROGRAM = 14,
    KX_MSGVAR_PID = 15,
    KX_MSGVAR_TID = 16,
    KX_MSGVAR_MSG = 17,
    KX_MSGVAR_WINDATE = 18,
    KX_MSGVAR_WINTIME = 19,
};

class KX_MsgFormatter {
public:
    struct Piece {
        uint32_t variable = KX_MSGVAR_TEXT;
        KX_string text;  // literal text (variable pieces leave it empty)
    };

    KX_MsgFormatter() noexcept = default;
    virtual ~KX_MsgFormatter() = default;
    KX_MsgFormatter(const KX_MsgFormatter&) = delete;
    KX_MsgFormatter& operator=(const KX_MsgFormatter&) = delete;

    virtual KX_string Format(int level, const KX_string& message, const KX_string& source) const;

    const KX_string& template_text() const noexcept { return template_; }
    const std::vector<Piece>& pieces() const noexcept { return pieces_; }

private:
    friend int KX_MsgFormatter_InitConstructor(KX_MsgFormatter*, const KX_string&);
    friend void KX_MsgFormatter_Destructor(KX_MsgFormatter*);

    KX_string template_;
    std::vector<Piece> pieces_;
};

// Splits the template (stored as a shared copy). 0; 22 for null; 12 without memory.
int KX_MsgFormatter_InitConstructor(KX_MsgFormatter* formatter, const KX_string& template_text);
// A new formatter in *out (an old one there is destroyed first). 0; 22 for a null address; 12.
int KX_MsgFormatter_Constructor(std::unique_ptr<KX_MsgFormatter>* out,
                                const KX_string& template_text);
// A new line; KX_EMPTY_STRING for a null formatter or an empty template.
KX_string KX_MsgFormatter_Format(const KX_MsgFormatter* formatter, int level,
                                 const KX_string& message, const KX_string& source);
// Empties the formatter (pieces and template); the object itself stays with its owner.
void KX_MsgFormatter_Destructor(KX_MsgFormatter* formatter);

// The name of a level: 0/1 DEBUG, 2 INFO, 3 WARNING, 4 ALERT, 5 ERROR, 6 FATAL, 10 MAX_LEVEL,
// anything else UNDEFINED.
const char* KX_MsgFormatter_LevelName(int level);
