/*
 * Builds the German locales that tests need with localedef and keeps them under
 * TELDIR_TEST_LOCALES, so that later runs find them ready. A request for a character map becomes a
 * locale name, which is looked up there and built only if absent; the result carries either the
 * directory for LOCPATH or the reason there is none. LocaleInUse then switches the process to such
 * a locale for as long as the object lives.
 */
#include "support/locales.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace teldir::testing {
namespace {

namespace fs = std::filesystem;

// The character map may be there compressed or plain; either will do.
bool source_exists(const std::string& source, const std::string& charmap) {
  return fs::exists("/usr/share/i18n/locales/" + source) &&
         (fs::exists("/usr/share/i18n/charmaps/" + charmap + ".gz") ||
          fs::exists("/usr/share/i18n/charmaps/" + charmap));
}

// The output path holds a slash, so localedef writes a directory there, not into the system's
// locale archive. If it cannot be started, the child ends with 127, which counts as failure.
bool run_localedef(const std::string& source, const std::string& charmap, const std::string& output) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execlp("localedef", "localedef", "-i", source.c_str(), "-f", charmap.c_str(), output.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // localedef reports warnings with status 1 and still writes the locale.
  return WIFEXITED(status) && WEXITSTATUS(status) <= 1 && fs::exists(output + "/LC_CTYPE");
}

}  // namespace

bool made_locale(const std::string& name, const std::string& source, const std::string& charmap, std::string& locpath,
                 std::string& reason) {
  const fs::path home = TELDIR_TEST_LOCALES;
  if (fs::exists(home / name / "LC_CTYPE")) {
    locpath = home.string();
    return true;
  }
  if (std::system("command -v localedef >/dev/null 2>&1") != 0) {
    reason = "localedef is not installed (Debian package locales)";
    return false;
  }
  if (!source_exists(source, charmap)) {
    reason = "no locale source " + source + " or character map " + charmap + " under /usr/share/i18n";
    return false;
  }
  std::error_code error;
  fs::create_directories(home, error);
  // Made aside and renamed into place, so that tests running at the same
  // time never see half a locale.
  std::string aside = (home / ".making-XXXXXX").string();
  // The directory is made inside `home`, so the rename stays within one file system. mkdtemp also
  // fails if `home` could not be created, which covers the error ignored above.
  if (::mkdtemp(aside.data()) == nullptr) {
    reason = "cannot make a directory under " + home.string();
    return false;
  }
  const bool made = run_localedef(source, charmap, aside + "/" + name);
  if (made) fs::rename(aside + "/" + name, home / name, error);  // fails harmlessly when another test was first
  fs::remove_all(aside, error);
  // What counts is whether the locale is there now, not who made it: a test that lost the race to
  // rename still succeeds.
  if (!fs::exists(home / name / "LC_CTYPE")) {
    reason = "localedef could not make " + name;
    return false;
  }
  locpath = home.string();
  return true;
}

namespace {

MadeLocale locale_of(const std::string& charmap) {
  MadeLocale locale;
  locale.name = "de_DE." + charmap;
  locale.made = made_locale(locale.name, "de_DE", charmap, locale.locpath, locale.reason);
  return locale;
}

}  // namespace

MadeLocale latin1_locale() { return locale_of("ISO-8859-1"); }

MadeLocale cp437_locale() { return locale_of("IBM437"); }

MadeLocale ibm850_locale() { return locale_of("IBM850"); }

LocaleInUse::LocaleInUse(const std::string& name, const std::string& locpath) {
  // LOCPATH has to be set before setlocale, which looks there for the locale.
  if (!locpath.empty()) ::setenv("LOCPATH", locpath.c_str(), 1);
  taken = std::setlocale(LC_CTYPE, name.c_str()) != nullptr;
}

// Goes back to "C" and no LOCPATH, not to earlier values, so two of these objects must not
// overlap.
LocaleInUse::~LocaleInUse() {
  std::setlocale(LC_CTYPE, "C");
  ::unsetenv("LOCPATH");
}

}  // namespace teldir::testing
