#pragma once

#include <string>

// The program's fixed screen texts, as the tests expect to see them: in
// code page 437 as the program writes them, and as a UTF-8 terminal shows
// them.
namespace teldir::testing::texts {

inline const std::string kBanner = "\xFE TELDIR 1.01 Phonelist from USERS.BBS";
inline const std::string kParameters = "\xFE Benutze Parameter:  1 - 32000";
inline const std::string kDone = "\xFE Fertig! :-) USERS.TXT wurde geschrieben.";
inline const std::string kError = "\xFE Error! Finde Datei(en) nicht oder Datei(en) sind Fehlerhaft !";

inline const std::string kBannerUtf8 = "■ TELDIR 1.01 Phonelist from USERS.BBS";
inline const std::string kParametersUtf8 = "■ Benutze Parameter:  1 - 32000";
inline const std::string kDoneUtf8 = "■ Fertig! :-) USERS.TXT wurde geschrieben.";
inline const std::string kErrorUtf8 = "■ Error! Finde Datei(en) nicht oder Datei(en) sind Fehlerhaft !";

}  // namespace teldir::testing::texts
