#include "screen/output_charset.h"

#include <gtest/gtest.h>

namespace teldir::screen {
namespace {

TEST(OutputCharset, ANameStatesUtf8InItsCodesetPartAlone) {
  const std::pair<const char*, bool> cases[] = {
      {"C.UTF-8", true},
      {"de_DE.utf8", true},
      {"en_US.Utf-8", true},
      {"de_DE.UTF8@euro", true},
      {"C", false},
      {"POSIX", false},
      {"", false},
      {"UTF-8", false},  // a locale of that name, with no codeset part
      {"de_DE", false},
      {"de_DE.ISO-8859-1", false},
      {"de_DE.IBM437", false},
      {"de_DE.utf16", false},
      {"de_DE.utf8x", false},
      {"de_DE.utf", false},
      {"de_DE@euro.utf8", false},  // the modifier's, not a codeset
  };
  for (const auto& [name, utf8] : cases) EXPECT_EQ(names_utf8(name), utf8) << name;
}

}  // namespace
}  // namespace teldir::screen
