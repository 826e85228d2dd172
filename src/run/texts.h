#pragma once

// The run's own screen texts, in code page 437: the square that opens the
// messages is the byte 0xFE. (The list's texts are in phonelist/list_file,
// the progress and summary lines' in screen/lines.)

#include <array>
#include <string_view>

namespace teldir::run::texts {

inline constexpr std::string_view kBanner = "\xFE TELDIR " TELDIR_VERSION " Phonelist from USERS.BBS";
inline constexpr std::string_view kParameterLabel = "\xFE Benutze Parameter: ";
inline constexpr std::string_view kDone = "\xFE Fertig! :-) USERS.TXT wurde geschrieben.";
inline constexpr std::string_view kErrorMessage = "\xFE Error! Finde Datei(en) nicht oder Datei(en) sind Fehlerhaft !";

// The help screen, written right after the banner.
inline constexpr std::array<std::string_view, 15> kHelpLines = {
    "\xFE HILFE! ",
    "",
    "  TELDIR  /  TELDIR <xxx-yyy>  /  TELDIR <zzz->  /  TELDIR <***>",
    "",
    "  xxx  - min Security Level  Beispiel: TELDIR xxx-yyy",
    "  yyy  - max Security Level            TELDIR xxx-yyy",
    "  zzz  - von Security Level            TELDIR zzz-",
    "  ***  - nur Security Level            TELDIR ***",
    "",
    "  TELDIR arbeitet nur, wenn die USERS.BBS im Directory von TELDIR liegt.",
    "  Erlaubt sind alle Zahlen von 1-32000, wobei die erste Zahl kleiner sein",
    "  muss wie die zweite Zahl. Ohne Angabe des Userlevels wird eine Liste er-",
    "  stellt von Userlevel 1 - 32000.",
    "",
    "",
};

}  // namespace teldir::run::texts
