#pragma once

#include <string>

namespace teldir::testing {

// A locale the machine may not have ready, made with localedef from its
// source and character map (such as "de_DE" and "ISO-8859-1") and kept in
// the build tree for later tests. On success `locpath` is the directory to
// give as LOCPATH, with the locale under `name` in it; otherwise `reason`
// says why it could not be made, for the test to skip with.
bool made_locale(const std::string& name, const std::string& source, const std::string& charmap, std::string& locpath,
                 std::string& reason);

// One of the locales the tests use, made when it can be.
struct MadeLocale {
  std::string name;
  std::string locpath;
  std::string reason;  // why it could not be made
  bool made = false;
};

MadeLocale latin1_locale();  // de_DE.ISO-8859-1
MadeLocale cp437_locale();   // de_DE.IBM437
MadeLocale ibm850_locale();  // de_DE.IBM850, Western Europe's code page

// Sets LC_CTYPE of the test process to a locale for as long as it lives,
// then back to "C".
struct LocaleInUse {
  LocaleInUse(const std::string& name, const std::string& locpath = {});
  ~LocaleInUse();
  LocaleInUse(const LocaleInUse&) = delete;
  LocaleInUse& operator=(const LocaleInUse&) = delete;

  bool taken = false;
};

}  // namespace teldir::testing
