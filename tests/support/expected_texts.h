#pragma once

#include <string>

// The program's fixed screen texts, as the tests expect to see them: as the
// C locale shows them, with ASCII stand-ins, and as a UTF-8 terminal shows
// them.
namespace teldir::testing::texts {

inline const std::string kBanner = "* TELDIR 1.01 Phonelist from USERS.BBS";
inline const std::string kParameters = "* Benutze Parameter:  1 - 32000";
inline const std::string kDone = "* Fertig! :-) USERS.TXT wurde geschrieben.";
inline const std::string kError = "* Error! Finde Datei(en) nicht oder Datei(en) sind Fehlerhaft !";

inline const std::string kBannerUtf8 = "■ TELDIR 1.01 Phonelist from USERS.BBS";
inline const std::string kParametersUtf8 = "■ Benutze Parameter:  1 - 32000";
inline const std::string kDoneUtf8 = "■ Fertig! :-) USERS.TXT wurde geschrieben.";
inline const std::string kErrorUtf8 = "■ Error! Finde Datei(en) nicht oder Datei(en) sind Fehlerhaft !";

// The list's header and footer, byte for byte.
inline const std::string kListHeader =
    " \r\n"
    "Full user name                Citycode/Country            Phonenumber  LastDate\r\n"
    "-------------------------------------------------------------------------------\r\n";

inline std::string list_footer(const std::string& range, int listed, int total) {
  return "-------------------------------------------------------------------------------\r\nTELDIR 1.01\r\n"
         "Userlevel zwischen   :" +
         range + "\r\nUser in dieser Liste : " + std::to_string(listed) +
         "\r\nGesamt Userzahl      : " + std::to_string(total) + "\r\n \r\n";
}

}  // namespace teldir::testing::texts
