// Gives the file named by its last argument the attributes its other
// arguments name, then prints those it has of them: "attributes HSI".
//   file_attributes.exe [+h] [+s] [+i] FILE   (hidden, system, not indexed)

#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: file_attributes [+h] [+s] [+i] FILE\n", stderr);
    return 2;
  }
  const std::string name = argv[argc - 1];
  const std::wstring wide(name.begin(), name.end());  // the tests' names are ASCII
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    std::fprintf(stderr, "file_attributes: %s: error %lu\n", name.c_str(), GetLastError());
    return 1;
  }
  for (int i = 1; i < argc - 1; ++i) {
    const std::string flag = argv[i];
    if (flag == "+h") attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (flag == "+s") attributes |= FILE_ATTRIBUTE_SYSTEM;
    if (flag == "+i") attributes |= FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  }
  if (argc > 2 && SetFileAttributesW(wide.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) == 0) {
    std::fprintf(stderr, "file_attributes: %s: error %lu\n", name.c_str(), GetLastError());
    return 1;
  }
  attributes = GetFileAttributesW(wide.c_str());
  std::string letters;
  if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) letters += 'H';
  if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0) letters += 'S';
  if ((attributes & FILE_ATTRIBUTE_NOT_CONTENT_INDEXED) != 0) letters += 'I';
  std::printf("attributes %s\n", letters.c_str());
  return 0;
}
